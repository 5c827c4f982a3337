#pragma once
// The dockable "Performance Summary" pane: a read-only two-column list of the active
// document's key figures under one heading, the help text of the current line below it, a
// right-click menu ("View Full Results", "Copy") and double clicks that open or close the
// results window. A double click on the caption never floats the pane.
#include <QDockWidget>
#include <QString>
#include <QStringList>

#include <functional>

#include "app/summarypanemodel.h"
#include "reports/summaryitems.h"

class QAction;
class QFontMetrics;
class QLabel;
class QMenu;
class QTreeWidget;

// The lines a value takes in a column `width` pixels wide: the whole value when it fits, else
// broken at blanks between words, never inside a number nor before a currency or percent sign
// that follows one. A piece that cannot be broken takes a line of its own, however wide (the
// pane keeps its value column at least that wide). Every character is shown.
QStringList SummaryValueLines(const QString& text, const QFontMetrics& metrics, int width);
// The width of the widest piece of the value that no line may break.
int SummaryValueMinimumWidth(const QString& text, const QFontMetrics& metrics);

class SummaryPane : public QDockWidget {
  Q_OBJECT
 public:
  static constexpr int kViewFullResults = 32827;
  static constexpr int kCopy = 57634;

  explicit SummaryPane(QWidget* parent = nullptr);
  ~SummaryPane() override;

  // Replaces the contents: one expanded group named by the title, one line per label.
  void ShowSummary(SummaryItems items);
  // The title and a tab, then label, tab, value for each line; every line ends in CR LF.
  QString GetSummaryText() const;
  void OnCopySummary();
  // Opens or closes the results window of the active document.
  void OnViewFullResults();

  // What the pane needs to know of the active document, and how to toggle its results window
  // (both set by the main frame).
  void setActiveDocumentProvider(std::function<summarypane::ActiveDocument()> provider) {
    m_active = std::move(provider);
  }
  void setToggleResults(std::function<void()> toggle) { m_toggle = std::move(toggle); }

  // The right-click menu with its items set from the active document (the caller shows it).
  QMenu* contextMenu();
  // Wide enough for the longest label beside a value in the millions, in the pane's font.
  int preferredWidth() const;
  QTreeWidget* tree() const { return m_tree; }
  // The lines the value of summary row `row` is shown on now.
  QStringList shownValueLines(int row) const;
  QLabel* helpLabel() const { return m_help; }
  const SummaryItems& items() const { return m_items; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  summarypane::ActiveDocument activeDocument() const;
  void toggleIfAllowed();
  void showHelpOf(int row);
  // The value column as wide as the widest unbreakable value, the labels narrowed for it when
  // the pane is narrow.
  void fitColumns();
  // The columns' widths that show a label and a value of these text widths whole.
  int labelColumnNeeds(int labelWidth) const;
  int valueColumnNeeds(int valueWidth) const;

  SummaryItems m_items;
  QTreeWidget* m_tree = nullptr;
  QLabel* m_help = nullptr;
  QMenu* m_menu = nullptr;
  QAction* m_viewResultsAction = nullptr;
  QAction* m_copyAction = nullptr;
  std::function<summarypane::ActiveDocument()> m_active;
  std::function<void()> m_toggle;
};
