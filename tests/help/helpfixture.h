#pragma once
// The help window as a user sees it: whether it shows, the page and the title it shows.
#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QWidget>

#include <vector>

namespace helptest {

inline QWidget* HelpWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QStringLiteral("helpWindow")) return w;
  return nullptr;
}

inline QTextBrowser* HelpBrowser() {
  QWidget* window = HelpWindow();
  return window ? window->findChild<QTextBrowser*>(QStringLiteral("helpBrowser")) : nullptr;
}

inline bool HelpShown() { return HelpWindow() && HelpWindow()->isVisible(); }

// The page shown, without its folder; empty while the window is closed.
inline QString ShownPage() {
  if (!HelpShown()) return QString();
  return HelpBrowser()->source().fileName();
}

// The title of the page shown; empty while the window is closed.
inline QString ShownTitle() { return HelpShown() ? HelpBrowser()->documentTitle() : QString(); }

inline void CloseHelp() {
  if (QWidget* w = HelpWindow()) w->close();
}

// ---- Reading a page's claims -----------------------------------------------------------------

// The HTML of a page of the help as the program has it compiled in.
inline QString HelpPageHtml(const QString& page) {
  QFile file(QStringLiteral(":/help/") + page);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// What a reader reads in a piece of a page: tags gone, entities read, white space collapsed.
inline QString ReadText(const QString& html) { return QTextDocumentFragment::fromHtml(html).toPlainText().simplified(); }

// The whole text of a page.
inline QString HelpPageText(const QString& page) {
  QTextDocument document;
  document.setHtml(HelpPageHtml(page));
  return document.toPlainText().simplified();
}

// The body rows of the table with id `id` of a page (the heading row left out), as the HTML of
// each cell.
inline std::vector<QStringList> HelpTableRows(const QString& page, const QString& id) {
  const QRegularExpression table(QStringLiteral("<table[^>]*id=\"%1\"[^>]*>(.*?)</table>").arg(id),
                                 QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression row(QStringLiteral("<tr>(.*?)</tr>"), QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression cell(QStringLiteral("<td>(.*?)</td>"), QRegularExpression::DotMatchesEverythingOption);
  std::vector<QStringList> rows;
  const QString html = table.match(HelpPageHtml(page)).captured(1);
  for (auto r = row.globalMatch(html); r.hasNext();) {
    QStringList cells;
    const QString inner = r.next().captured(1);
    for (auto c = cell.globalMatch(inner); c.hasNext();) cells << c.next().captured(1);
    if (!cells.isEmpty()) rows.push_back(cells);
  }
  return rows;
}

// The words a piece of HTML shows in bold, in order.
inline QStringList BoldTexts(const QString& html) {
  static const QRegularExpression bold(QStringLiteral("<b>(.*?)</b>"), QRegularExpression::DotMatchesEverythingOption);
  QStringList texts;
  for (auto m = bold.globalMatch(html); m.hasNext();) texts << ReadText(m.next().captured(1));
  return texts;
}

}  // namespace helptest
