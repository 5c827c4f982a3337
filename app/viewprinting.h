#pragma once
// Printing and print preview of a chart view: Print (with the print dialog), print without the
// dialog, and Print Preview. Each page lays out and draws a copy of the view's chart.
#include <cstddef>
#include <functional>

class ChartView;
class QPrinter;

// What the progress window says while a chart prints.
inline constexpr const char* kPrintingChartText = "Printing the chart...";

// The page rectangle of the chart's logical units (`unitsPerInch` per inch) in printer pixels:
// left and right by the horizontal resolution, top and bottom by the vertical one, truncated.
struct PrintRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const PrintRect&) const = default;
};
PrintRect PrintPageRect(const PrintRect& units, int unitsPerInch, double dpiX, double dpiY);

// Registers the three printing commands on the view.
void AddPrintCommands(ChartView& view);

// Lays out a copy of the view's chart for the printer's page and draws it; false when the
// printer could not be painted on.
bool PrintChart(ChartView& view, QPrinter& printer);

// For tests: called on the thread that draws a printed chart (beside the window's thread for File >
// Print), once its page is drawn and right before Qt writes it out, so that something can be made
// to happen at that moment. Empty: none.
void setBeforeChartPageWrittenHook(std::function<void()> hook);
