/*
 * Declares a plain main window whose constructor does all its setup.
 */
#pragma once
#include <QMainWindow>

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  explicit CMainFrame(QWidget* parent = nullptr);
};
