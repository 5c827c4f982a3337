#pragma once
// A dialog of tabbed pages. Every page builds its controls before the sheet first shows, so the
// sheet takes the size of its largest page at once and stays whole on the screen. A page is
// "opened" the first time it is shown; only opened pages are loaded and validated. The keys
// start on the first control of the page shown; Ctrl+Tab and Ctrl+Shift+Tab step through the
// pages from anywhere in the sheet and take the keys to the first control of the page they show.
// OK validates the opened pages, the active one first, and stays on the first page whose values
// do not read.
#include <QDialog>
#include <QWidget>

#include <vector>

#include "framework/dataexchange.h"

class QDialogButtonBox;
class QTabWidget;

class PropertyPage : public QWidget {
  Q_OBJECT
 public:
  explicit PropertyPage(const QString& title, QWidget* parent = nullptr) : QWidget(parent), m_title(title) {}
  QString title() const { return m_title; }
  bool opened() const { return m_opened; }
  // Builds the controls (once) without loading them.
  void create();
  // Builds the controls when needed, then (once) takes the page into use and loads them.
  void open();

 protected:
  // Creates the page's controls inside this widget; the model is left alone.
  virtual void build() = 0;
  // The page is shown for the first time, before its controls are loaded: the place to tell
  // the model that the page's values are in play.
  virtual void opening() {}
  // Loads the controls from the model or saves them into it.
  virtual void exchange(DataExchange& dx) = 0;

 private:
  friend class PropertySheet;
  QString m_title;
  bool m_built = false;
  bool m_opened = false;
};

class PropertySheet : public QDialog {
  Q_OBJECT
 public:
  explicit PropertySheet(const QString& title, QWidget* parent = nullptr);

  void addPage(PropertyPage* page);
  int pageCount() const { return static_cast<int>(m_pages.size()); }
  PropertyPage* page(int index) const { return m_pages.at(static_cast<std::size_t>(index)); }
  // The page shown first (clamped to the pages there are).
  void setStartPage(int index);
  int currentPage() const;
  // The page that was active when OK was pressed; -1 before.
  int activePageAtOk() const { return m_activeAtOk; }
  QTabWidget* tabs() const { return m_tabs; }

  void accept() override;
  void setVisible(bool visible) override;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void openCurrent();
  // Also when the keys are on another control of the page (`evenWithinPage`).
  void focusFirstControl(bool evenWithinPage = false);
  // Shows the page `step` pages on (back for a negative step, round the ends), its keys with it.
  void stepPage(int step);
  // Sized for the largest page, within the screen's room, and whole on the screen.
  void fitToPages();

  QTabWidget* m_tabs;
  QDialogButtonBox* m_buttons;
  std::vector<PropertyPage*> m_pages;
  int m_activeAtOk = -1;
};
