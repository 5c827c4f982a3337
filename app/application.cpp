#include "app/application.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QToolBar>

#include <iostream>

#include "app/aboutdialog.h"
#include "app/apptradeimporthost.h"
#include "app/documentwindow.h"
#include "app/introhelpdlg.h"
#include "app/mainwindow.h"
#include "app/portfoliodocument.h"
#include "app/portfolioview.h"
#include "app/marketsystemdocument.h"
#include "app/marketsystemview.h"
#include "app/splashwindow.h"
#include "engine/model/tradefilereader.h"
#include "framework/appsettings.h"
#include "platform/commandids.h"
#include "framework/dialogrunner.h"
#include "framework/printsetup.h"
#include "platform/uiservices.h"

Application::Application() = default;

Application::~Application() {
  m_mainFrame.reset();
  m_pMainFrame = nullptr;
}

void Application::registerTemplates() {
  m_docManager.addTemplate(
      QStringLiteral("MarketSystem"), QStringLiteral("MarketSystem Files (*.qvx)"), QStringLiteral(".qvx"),
      {[] { return new MarketSystemDocument; },
       [this](Document* d, DocTemplate* t) { return new DocumentWindow(d, t, m_pMainFrame); },
       [](Document* d) { return new MarketSystemView(static_cast<MarketSystemDocument*>(d)); }});
  m_docManager.addTemplate(
      QStringLiteral("Portfolio"), QStringLiteral("Portfolio Files (*.qvxport)"), QStringLiteral(".qvxport"),
      {[] { return new PortfolioDocument; },
       [this](Document* d, DocTemplate* t) { return new PortfolioDocumentWindow(d, t, m_pMainFrame); },
       [](Document* d) { return new PortfolioView(static_cast<PortfolioDocument*>(d)); }});
}

void Application::registerCommands() {
  addCommand(cmd::AppAbout, [this] { OnAppAbout(); });
  addCommand(cmd::FileNew, [this] { NewDocumentOfType(QStringLiteral("MarketSystem")); });
  addCommand(cmd::FileNewMarketSystem, [this] { NewDocumentOfType(QStringLiteral("MarketSystem")); });
  addCommand(cmd::FileNewPortfolio, [this] { NewDocumentOfType(QStringLiteral("Portfolio")); });
  addCommand(cmd::FileOpen, [this] { OnFileOpen(); });
  addCommand(cmd::FilePrintSetup, [this] { RunPrintSetup(m_pMainFrame); });
  addCommand(cmd::HelpGettingStarted, [this] { OnHelpGettingStarted(); });
  addCommandRange(cmd::FileMruFirst, cmd::FileMruLast, [this](int id) {
    const QStringList paths = m_docManager.recentFiles().paths();
    const int i = id - cmd::FileMruFirst;
    if (i >= paths.size()) return;
    const QString path = paths[i];
    // An entry that no longer opens leaves the list.
    if (!OpenDocumentFile(path)) m_docManager.recentFiles().remove(path);
  }, [this](int id, CommandState& s) { s.enabled = id - cmd::FileMruFirst < m_docManager.recentFiles().paths().size(); });
}

bool Application::InitInstance(const QStringList& arguments) {
  m_docManager.recentFiles().load();
  registerTemplates();
  registerCommands();

  m_mainFrame = std::make_unique<MainWindow>(this);
  m_pMainFrame = m_mainFrame.get();
  m_docManager.showFrame = [this](ChildFrame* f) { m_pMainFrame->showFrame(f); };
  m_docManager.activateFrame = [this](ChildFrame* f) { m_pMainFrame->activateFrame(f); };
  if (!m_pMainFrame->Create()) return false;

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("QVX: position sizing and analysis of trading systems"));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A market system (.qvx) or portfolio (.qvxport) to open."));
  if (!parser.parse(arguments)) {
    std::cerr << "qvx: " << parser.errorText().toStdString() << '\n';
    return false;
  }
  if (parser.isSet(QStringLiteral("help"))) {
    std::cout << parser.helpText().toStdString();
    return false;
  }
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) {
    std::cerr << "qvx: give at most one document to open\n";
    return false;
  }
  if (files.isEmpty()) {
    if (!restoreWorkspace() && !NewDocumentOfType(QStringLiteral("MarketSystem"))) return false;
    if (!m_pMainFrame->activeFrame()) {
      if (!NewDocumentOfType(QStringLiteral("MarketSystem"))) return false;
      m_pMainFrame->mainToolBar()->show();
    }
  } else if (!OpenDocumentFile(files.front())) {
    std::cerr << "qvx: cannot open " << files.front().toStdString() << '\n';
    return false;
  }

  m_pMainFrame->m_nStartHelp = AppSettings::startHelp();
  m_pMainFrame->restorePlacement();
  m_pMainFrame->show();
  if (ChildFrame* f = m_pMainFrame->activeFrame()) m_pMainFrame->activateFrame(f);
  if (m_pMainFrame->m_nStartHelp == 0) {
    m_pMainFrame->splash()->Destroy();
    m_pMainFrame->runCommand(cmd::HelpGettingStarted);
  }
  return true;
}

bool Application::restoreWorkspace() {
  const QStringList paths = AppSettings::openDocuments();
  const int active = AppSettings::activeDocument();
  Document* activeDoc = nullptr;
  bool any = false;
  for (int i = 0; i < paths.size(); ++i) {
    // A file deleted since the last run is left out without a message.
    if (!QFileInfo(paths[i]).isFile()) continue;
    Document* d = OpenDocumentFile(paths[i]);
    any = any || d;
    if (i == active) activeDoc = d;
  }
  if (activeDoc && !activeDoc->frames().isEmpty()) m_pMainFrame->activateFrame(activeDoc->frames().front());
  return any;
}

bool Application::NewDocumentOfType(const QString& docName) {
  DocTemplate* t = m_docManager.findTemplate(docName);
  if (!t) return false;
  t->openDocumentFile(QString());
  return true;
}

namespace {
// The template name for a document path; empty when the path is not a document.
QString docNameForPath(const QString& path) {
  const std::string ext = TradeFileExtension(path.toStdString());
  for (const DocumentExtension& d : kDocumentExtensions)
    if (ext == d.extension) return QString::fromLatin1(d.docName);
  return {};
}
}  // namespace

Document* Application::OpenDocumentFile(const QString& path) {
  const QString docName = docNameForPath(path);
  return docName.isEmpty() ? nullptr : OpenWithTemplate(docName, path);
}

Document* Application::OpenWithTemplate(const QString& docName, const QString& path) {
  DocTemplate* t = m_docManager.findTemplate(docName);
  return t ? t->openDocumentFile(path) : nullptr;
}

void Application::OnFileOpen() {
  AppTradeImportHost host(*this);
  RunFileOpen(host);
}

void Application::OnHelpGettingStarted() {
  IntroHelpDlg dialog(m_pMainFrame->m_nStartHelp != 0, m_pMainFrame);
  dialog.setObjectName(QStringLiteral("IntroHelpDlg"));
  if (RunModal(dialog) == QDialog::Accepted) m_pMainFrame->m_nStartHelp = dialog.noStartHelp() ? 1 : 0;
}

void Application::OnAppAbout() {
  AboutDialog dialog(m_pMainFrame);
  dialog.setObjectName(QStringLiteral("CAboutDlg"));
  RunModal(dialog);
}
