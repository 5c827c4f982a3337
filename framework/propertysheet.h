#pragma once
// A dialog of tabbed pages. A page builds its controls the first time it is shown and is then
// "opened"; only opened pages are loaded and validated. OK validates the opened pages, the
// active one first, and stays on the first page whose values do not read.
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
  // Builds the controls (once) and loads them from the model.
  void open();

 protected:
  // Creates the page's controls inside this widget.
  virtual void build() = 0;
  // Loads the controls from the model or saves them into it.
  virtual void exchange(DataExchange& dx) = 0;

 private:
  friend class PropertySheet;
  QString m_title;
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

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void openCurrent();

  QTabWidget* m_tabs;
  QDialogButtonBox* m_buttons;
  std::vector<PropertyPage*> m_pages;
  int m_activeAtOk = -1;
};
