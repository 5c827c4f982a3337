#include "framework/helpwindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolBar>
#include <QUrl>

namespace {

const QString kHelpFolder = QStringLiteral(":/help/");
const QString kIndexPage = QStringLiteral("index.htm");

// Only plain page names of our own folder are shown: no folders, no other schemes.
QString ResolvePage(const QString& pageName) {
  static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_-]+\\.html?$"));
  if (plainName.match(pageName).hasMatch() && QFile::exists(kHelpFolder + pageName))
    return pageName;
  return kIndexPage;
}

QUrl PageUrl(const QString& page) { return QUrl(QStringLiteral("qrc") + kHelpFolder + page); }

class HelpWindow final : public QMainWindow {
 public:
  HelpWindow() {
    setObjectName(QStringLiteral("helpWindow"));
    setAttribute(Qt::WA_QuitOnClose, false);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("helpBrowser"));
    // Links are followed by hand so that nothing outside the compiled-in pages is ever loaded.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    setCentralWidget(m_browser);

    QToolBar* bar = addToolBar(QStringLiteral("Navigation"));
    bar->setObjectName(QStringLiteral("helpNavigation"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const auto icon = [this](QStyle::StandardPixmap which) { return style()->standardIcon(which); };
    QAction* back = bar->addAction(icon(QStyle::SP_ArrowBack), QStringLiteral("Back"));
    QAction* forward = bar->addAction(icon(QStyle::SP_ArrowForward), QStringLiteral("Forward"));
    QAction* home = bar->addAction(icon(QStyle::SP_DirHomeIcon), QStringLiteral("Contents"));
    back->setShortcut(QKeySequence::Back);
    forward->setShortcut(QKeySequence::Forward);
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QAction::triggered, m_browser, &QTextBrowser::backward);
    connect(forward, &QAction::triggered, m_browser, &QTextBrowser::forward);
    connect(home, &QAction::triggered, this, [this] { showPage(kIndexPage); });
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &HelpWindow::followLink);
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this] {
      setWindowTitle(QStringLiteral("QVX Help - ") + m_browser->documentTitle());
    });
    resize(640, 560);
  }

  void showPage(const QString& page) { m_browser->setSource(PageUrl(page)); }

 private:
  void followLink(const QUrl& link) {
    const QUrl target = m_browser->source().resolved(link);
    if (target.scheme() != QStringLiteral("qrc") || !target.path().startsWith(kHelpFolder.mid(1)))
      return;  // outside links are not followed: the help works without a network
    const QString page = target.path().mid(kHelpFolder.size() - 1);
    if (target.hasFragment() && page == m_browser->source().path().mid(kHelpFolder.size() - 1)) {
      m_browser->scrollToAnchor(target.fragment());
      return;
    }
    m_browser->setSource(PageUrl(ResolvePage(page)));
    if (target.hasFragment())
      m_browser->scrollToAnchor(target.fragment());
  }

  QTextBrowser* m_browser = nullptr;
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
  window->show();
  window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->raise();
  window->activateWindow();
}

QString HelpTopicTitle(const QString& pageName) {
  QFile file(kHelpFolder + ResolvePage(pageName));
  if (!file.open(QIODevice::ReadOnly))
    return QString();
  QTextDocument document;
  document.setHtml(QString::fromUtf8(file.readAll()));
  return document.metaInformation(QTextDocument::DocumentTitle);
}
