#pragma once
// The printer settings every print and preview of the program starts from, changed by Print Setup.
class QPrinter;
class QWidget;

QPrinter& SharedPrinter();
// The page set-up dialog on the shared printer.
void RunPrintSetup(QWidget* parent);
