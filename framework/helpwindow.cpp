#include "framework/helpwindow.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "framework/helptopics.h"
#include "framework/readablecolour.h"

namespace {

const QString kHelpFolder = QStringLiteral(":/help/");
const QString kIndexPage = QString::fromLatin1(kHelpContentsPage);
const QString kKeywordIndexPage = QStringLiteral("help_index.htm");

struct PageRef {
  QString page;
  QString anchor;
};

// Only plain page names of our own folder are shown: no folders, no other schemes.
PageRef ResolvePage(const QString& pageName) {
  static const QRegularExpression plainName(QStringLiteral("^([A-Za-z0-9_-]+\\.html?)(?:#([A-Za-z0-9_-]+))?$"));
  const QRegularExpressionMatch m = plainName.match(pageName);
  if (m.hasMatch() && QFile::exists(kHelpFolder + m.captured(1))) return {m.captured(1), m.captured(2)};
  return {kIndexPage, QString()};
}

QUrl PageUrl(const QString& page) { return QUrl(QStringLiteral("qrc") + kHelpFolder + page); }

// ---- Searching every page -------------------------------------------------------------------
// Each page is read once into a document of its own, so that a search across pages matches
// exactly what the find on the open page matches. The window keeps the documents.

using PageDocuments = std::map<QString, std::unique_ptr<QTextDocument>>;

const QTextDocument& PageDocument(PageDocuments& documents, const QString& page) {
  std::unique_ptr<QTextDocument>& document = documents[page];
  if (!document) {
    document = std::make_unique<QTextDocument>();
    QFile file(kHelpFolder + page);
    if (file.open(QIODevice::ReadOnly)) document->setHtml(QString::fromUtf8(file.readAll()));
  }
  return *document;
}

int PlacesIn(const QTextDocument& document, const QString& text) {
  int places = 0;
  for (QTextCursor c = document.find(text, 0); !c.isNull(); c = document.find(text, c)) ++places;
  return places;
}

struct PageHit {
  QString page;
  QString title;
  int places = 0;
};

// The pages other than `except` that hold `text`, those that hold it most often first.
std::vector<PageHit> PagesHolding(PageDocuments& documents, const QString& text, const QString& except) {
  std::vector<PageHit> hits;
  if (text.isEmpty()) return hits;
  const QStringList pages = QDir(kHelpFolder).entryList({QStringLiteral("*.htm")}, QDir::Files, QDir::Name);
  for (const QString& page : pages) {
    if (page == except) continue;
    const QTextDocument& document = PageDocument(documents, page);
    if (const int places = PlacesIn(document, text))
      hits.push_back({page, document.metaInformation(QTextDocument::DocumentTitle), places});
  }
  std::stable_sort(hits.begin(), hits.end(), [](const PageHit& a, const PageHit& b) {
    return a.places != b.places ? a.places > b.places : a.title.localeAwareCompare(b.title) < 0;
  });
  return hits;
}

// ---- Colours ------------------------------------------------------------------------------
// The pages carry no colours of their own: text, headings, links and table shading come from
// the palette of the visual style, each pushed towards black or white until it reads on the
// page (readablecolour.h).

QString StyleSheetFor(const QPalette& p) {
  const QColor base = p.color(QPalette::Base);
  const QColor text = Readable(p.color(QPalette::Text), base);
  const QColor heading = Readable(p.color(QPalette::Highlight), base);
  const QColor link = Readable(p.color(QPalette::Link), base);
  const QColor muted = Readable(Blend(text, base, 0.3), base);
  const QColor shade = Blend(base, p.color(QPalette::Highlight), 0.15);
  const QColor shadeText = Readable(text, shade);
  const QColor boxBackground = Blend(base, text, 0.06);
  const QColor boxText = Readable(text, boxBackground);
  const QColor rule = Blend(base, text, 0.45);
  const auto n = [](const QColor& c) { return c.name(); };
  return QStringLiteral(
             "body { color: %1; }\n"
             "h1, h2, h3 { color: %2; }\n"
             "a { color: %3; }\n"
             ".nav, .note { color: %4; }\n"
             "th { background-color: %5; color: %6; }\n"
             "table { border-color: %9; }\n"
             ".formula, .example { background-color: %7; color: %8; }\n")
      .arg(n(text), n(heading), n(link), n(muted), n(shade), n(shadeText), n(boxBackground), n(boxText), n(rule));
}

// ---- The window -----------------------------------------------------------------------------

class HelpWindow final : public QMainWindow {
 public:
  HelpWindow() {
    setObjectName(QStringLiteral("helpWindow"));
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_browser = new QTextBrowser(central);
    m_browser->setObjectName(QStringLiteral("helpBrowser"));
    // Links are followed by hand so that nothing outside the compiled-in pages is ever loaded.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    layout->addWidget(m_browser);
    layout->addWidget(buildFindBar(central));
    setCentralWidget(central);

    QToolBar* bar = addToolBar(QStringLiteral("Navigation"));
    bar->setObjectName(QStringLiteral("helpNavigation"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const auto icon = [this](QStyle::StandardPixmap which) { return style()->standardIcon(which); };
    QAction* back = bar->addAction(icon(QStyle::SP_ArrowBack), QStringLiteral("Back"));
    QAction* forward = bar->addAction(icon(QStyle::SP_ArrowForward), QStringLiteral("Forward"));
    QAction* home = bar->addAction(icon(QStyle::SP_DirHomeIcon), QStringLiteral("Contents"));
    QAction* index = bar->addAction(icon(QStyle::SP_FileDialogListView), QStringLiteral("Index"));
    QAction* find = bar->addAction(icon(QStyle::SP_FileDialogContentsView), QStringLiteral("Find"));
    back->setObjectName(QStringLiteral("helpBack"));
    forward->setObjectName(QStringLiteral("helpForward"));
    home->setObjectName(QStringLiteral("helpContents"));
    index->setObjectName(QStringLiteral("helpIndex"));
    find->setObjectName(QStringLiteral("helpFind"));
    back->setShortcut(QKeySequence::Back);
    forward->setShortcut(QKeySequence::Forward);
    find->setShortcut(QKeySequence::Find);
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QAction::triggered, m_browser, &QTextBrowser::backward);
    connect(forward, &QAction::triggered, m_browser, &QTextBrowser::forward);
    connect(home, &QAction::triggered, this, [this] { showPage({kIndexPage, QString()}); });
    connect(index, &QAction::triggered, this, [this] { showPage({kKeywordIndexPage, QString()}); });
    connect(find, &QAction::triggered, this, &HelpWindow::openFindBar);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &HelpWindow::followLink);
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this] {
      setWindowTitle(QStringLiteral("QVX Help - ") + m_browser->documentTitle());
    });

    resize(680, 600);
  }

  void showPage(const PageRef& ref) {
    m_browser->document()->setDefaultStyleSheet(StyleSheetFor(palette()));
    m_browser->setSource(PageUrl(ref.page));
    if (!ref.anchor.isEmpty()) m_browser->scrollToAnchor(ref.anchor);
  }

 protected:
  // Escape, which neither the page nor the find text uses, leaves the find bar first when it is
  // typed there, and otherwise closes the window.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
      QMainWindow::keyPressEvent(event);
      return;
    }
    if (m_findBar->isVisible() && m_findBar->isAncestorOf(focusWidget())) {
      closeFindBar();
    } else {
      close();
    }
  }

  void changeEvent(QEvent* event) override {
    QMainWindow::changeEvent(event);
    // A new visual style: the page is drawn again in its colours, at the same place. The window
    // hears of a new palette before the browser in it, which takes the window's.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && m_browser &&
        !m_browser->source().isEmpty()) {
      const int position = m_browser->verticalScrollBar()->value();
      m_browser->document()->setDefaultStyleSheet(StyleSheetFor(palette()));
      m_browser->reload();
      m_browser->verticalScrollBar()->setValue(position);
    }
  }

 private:
  QWidget* buildFindBar(QWidget* parent) {
    m_findBar = new QWidget(parent);
    m_findBar->setObjectName(QStringLiteral("helpFindBar"));
    auto* column = new QVBoxLayout(m_findBar);
    column->setContentsMargins(6, 4, 6, 4);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    row->addWidget(new QLabel(QStringLiteral("Find:"), m_findBar));
    m_findText = new QLineEdit(m_findBar);
    m_findText->setObjectName(QStringLiteral("helpFindText"));
    m_findText->setClearButtonEnabled(true);
    row->addWidget(m_findText, 1);
    auto* previous = new QToolButton(m_findBar);
    previous->setObjectName(QStringLiteral("helpFindPrevious"));
    previous->setText(QStringLiteral("Previous"));
    auto* next = new QToolButton(m_findBar);
    next->setObjectName(QStringLiteral("helpFindNext"));
    next->setText(QStringLiteral("Next"));
    auto* allPages = new QToolButton(m_findBar);
    allPages->setObjectName(QStringLiteral("helpFindAllPages"));
    allPages->setText(QStringLiteral("Other Pages"));
    allPages->setToolTip(QStringLiteral("List the other pages of the help that hold the text"));
    row->addWidget(previous);
    row->addWidget(next);
    row->addWidget(allPages);
    m_findStatus = new QLabel(m_findBar);
    m_findStatus->setObjectName(QStringLiteral("helpFindStatus"));
    row->addWidget(m_findStatus);
    // The other pages that hold the text; choosing one shows it at the first place.
    m_pagesList = new QListWidget(m_findBar);
    m_pagesList->setObjectName(QStringLiteral("helpFindPages"));
    m_pagesList->setUniformItemSizes(true);
    m_pagesList->setMaximumHeight(m_pagesList->fontMetrics().height() * 7);
    m_pagesList->hide();
    column->addWidget(m_pagesList);
    connect(m_findText, &QLineEdit::textEdited, this, [this] { findText(FindFrom::Selection); });
    connect(m_findText, &QLineEdit::returnPressed, this, [this] { findText(FindFrom::AfterSelection); });
    connect(next, &QToolButton::clicked, this, [this] { findText(FindFrom::AfterSelection); });
    connect(previous, &QToolButton::clicked, this, [this] { findText(FindFrom::Backward); });
    connect(allPages, &QToolButton::clicked, this, [this] {
      if (m_findText->text().isEmpty()) return;
      listOtherPages();
      m_findStatus->setText(!m_pagesList->isHidden() ? QString() : QStringLiteral("Not found on other pages"));
    });
    connect(m_pagesList, &QListWidget::itemClicked, this, &HelpWindow::openListedPage);
    connect(m_pagesList, &QListWidget::itemActivated, this, &HelpWindow::openListedPage);
    m_findBar->hide();
    return m_findBar;
  }

  void openFindBar() {
    m_findBar->show();
    m_findText->setFocus();
    m_findText->selectAll();
  }

  void closeFindBar() {
    m_findBar->hide();
    m_pagesList->hide();
    m_browser->setFocus();
  }

  QString shownPage() const { return m_browser->source().fileName(); }

  // Lists the other pages that hold the find text; the list hides when none does.
  void listOtherPages() {
    const QString text = m_findText->text();
    m_pagesList->clear();
    const std::vector<PageHit> hits = PagesHolding(m_pageDocuments, text, shownPage());
    for (const PageHit& hit : hits) {
      auto* item = new QListWidgetItem(hit.title, m_pagesList);
      item->setData(Qt::UserRole, hit.page);
      item->setToolTip(hit.places == 1 ? QStringLiteral("1 place") : QStringLiteral("%1 places").arg(hit.places));
    }
    m_pagesList->setVisible(!hits.empty());
    if (!hits.empty()) m_pagesList->setCurrentRow(0);
    m_listedFor = text;
  }

  // Shows a listed page with the first place of the find text selected; the list stays for the
  // next page.
  void openListedPage(QListWidgetItem* item) {
    if (!item) return;
    const QString page = item->data(Qt::UserRole).toString();
    if (page != shownPage()) showPage({page, QString()});
    m_browser->setTextCursor(QTextCursor(m_browser->document()));
    findText(FindFrom::AfterSelection);
  }

  enum class FindFrom { Selection, AfterSelection, Backward };

  // Finds the text from the current match on, wrapping round at the end (or the start). Where
  // the page does not hold it, the old match is no longer marked and the other pages that hold
  // it are listed.
  void findText(FindFrom from) {
    const QString text = m_findText->text();
    m_findStatus->clear();
    if (text.isEmpty()) {
      m_pagesList->hide();
      return;
    }
    QTextCursor cursor = m_browser->textCursor();
    QTextDocument::FindFlags flags;
    if (from == FindFrom::Backward) flags |= QTextDocument::FindBackward;
    if (from == FindFrom::Selection) cursor.setPosition(cursor.selectionStart());
    QTextCursor found = m_browser->document()->find(text, cursor, flags);
    if (found.isNull()) {
      QTextCursor wrap(m_browser->document());
      if (from == FindFrom::Backward) wrap.movePosition(QTextCursor::End);
      found = m_browser->document()->find(text, wrap, flags);
    }
    if (found.isNull()) {
      cursor.setPosition(cursor.selectionStart());
      m_browser->setTextCursor(cursor);
      listOtherPages();
      m_findStatus->setText(!m_pagesList->isHidden() ? QStringLiteral("Not found on this page")
                                                     : QStringLiteral("Not found"));
      return;
    }
    m_browser->setTextCursor(found);
    m_browser->ensureCursorVisible();
    // A list made for other words no longer answers this search.
    if (!m_pagesList->isHidden() && m_listedFor.compare(text, Qt::CaseInsensitive) != 0) m_pagesList->hide();
  }

  void followLink(const QUrl& link) {
    const QUrl target = m_browser->source().resolved(link);
    if (target.scheme() != QStringLiteral("qrc") || !target.path().startsWith(kHelpFolder.mid(1)))
      return;  // outside links are not followed: the help works without a network
    const QString page = target.path().mid(kHelpFolder.size() - 1);
    if (target.hasFragment() && page == m_browser->source().path().mid(kHelpFolder.size() - 1)) {
      m_browser->scrollToAnchor(target.fragment());
      return;
    }
    showPage(ResolvePage(target.hasFragment() ? page + QLatin1Char('#') + target.fragment() : page));
  }

  QTextBrowser* m_browser = nullptr;
  QWidget* m_findBar = nullptr;
  QLineEdit* m_findText = nullptr;
  QLabel* m_findStatus = nullptr;
  QListWidget* m_pagesList = nullptr;
  QString m_listedFor;  // the find text the pages list was made for
  PageDocuments m_pageDocuments;
};

QPointer<HelpWindow> g_helpWindow;

void DeleteHelpWindow() { delete g_helpWindow.data(); }

}  // namespace

void ShowHelpTopic(const QString& pageName, QWidget* parent) {
  const bool made = g_helpWindow.isNull();
  if (made) {
    g_helpWindow = new HelpWindow;
    // The window has no owner; remove it while the application object still exists.
    static const bool cleanupAdded = (qAddPostRoutine(DeleteHelpWindow), true);
    Q_UNUSED(cleanupAdded);
  }
  HelpWindow* window = g_helpWindow.data();
  window->showPage(ResolvePage(pageName));
  if (made) {
    QRect over;
    if (parent)
      over = parent->window()->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
      over = screen->availableGeometry();
    if (over.isValid()) {
      QRect frame = window->frameGeometry();
      frame.moveCenter(over.center());
      window->move(frame.topLeft());
    }
  }
  // A modal dialog blocks every window shown before it; the help opened from it must not be.
  const QWidget* modal = QApplication::activeModalWidget();
  const Qt::WindowModality wanted = modal && modal != window ? Qt::ApplicationModal : Qt::NonModal;
  if (window->windowModality() != wanted) {
    window->hide();
    window->setWindowModality(wanted);
  }
  window->show();
  window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->raise();
  window->activateWindow();
}

void ShowHelpFor(QWidget* widget) { ShowHelpTopic(HelpPageForWidget(widget), widget); }

QString HelpTopicTitle(const QString& pageName) {
  QFile file(kHelpFolder + ResolvePage(pageName).page);
  if (!file.open(QIODevice::ReadOnly))
    return QString();
  QTextDocument document;
  document.setHtml(QString::fromUtf8(file.readAll()));
  return document.metaInformation(QTextDocument::DocumentTitle);
}
