/*
 * Builds the main window, turns menu, toolbar and shortcut input into command ids, and follows the
 * active document window. The constructor makes the actions, handlers and first menu set; Create
 * must follow to make the bars, panes and polling timer, and restorePlacement needs those parts. A
 * triggered action goes through runCommand along commandChain, after which updateCommandUi asks
 * the same kind of chain for the actions' states. activeFrame decides which window counts as
 * active, and onSubWindowActivated fits menus, title and states to it. Document changes and pane
 * close requests come back as posted events handled in event().
 */
#include "app/mainwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QCheckBox>
#include <QScreen>
#include <QShortcutEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/documentwindow.h"
#include "app/charttoolbar.h"
#include "app/documentui.h"
#include "app/summarypane.h"
#include "app/menus.h"
#include "app/portfoliodocument.h"
#include "app/portfolioview.h"
#include "app/marketsystemview.h"
#include "app/application.h"
#include "app/marketsystemdocument.h"
#include "app/splashwindow.h"
#include "framework/appsettings.h"
#include "framework/applicationlook.h"
#include "platform/commandids.h"
#include "platform/commandtable.h"
#include "framework/dialogrunner.h"
#include "framework/doctemplate.h"
#include "framework/document.h"
#include "framework/helpkeys.h"
#include "framework/helpwindow.h"
#include "framework/postedevents.h"
#include "framework/view.h"
#include "platform/uiservices.h"
#include "reports/summaryitems.h"

// Holds the default only until the MainWindow constructor loads the saved look; Create then
// applies it, and the look commands compare their ids with it.
int g_applicationLook = AppSettings::kDefaultApplicationLook;

namespace {

// The active document as the toolbar, the summary pane and the results windows see it.
ActiveDocument ActiveDocumentOf(Document* document, View* view) {
  auto* doc = qobject_cast<AnalysisDocument*>(document);
  if (!doc) return {};  // no document window, or a kind these panes do not follow
  return {doc, qobject_cast<ChartView*>(view)};
}

// The toolbar pictures: a small rounded tile with a short mark per command.
QIcon tileIcon(const QString& mark, QColor colour) {
  // The longer the mark, the smaller its type, so that it fits the 28-pixel tile: one character is
  // drawn at 18 pixels, two at 14, three or more at 11.
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour.darker(160), 2));
  p.setBrush(colour);
  p.drawRoundedRect(QRectF(2, 2, 28, 28), 6, 6);
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(mark.size() > 2 ? 11 : mark.size() > 1 ? 14 : 18);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(2, 2, 28, 28), Qt::AlignCenter, mark);
  return QIcon(pm);
}

QIcon toolbarIcon(const commands::Icon& icon) {
  // A command without a mark gets a null icon. QColor built from a QRgb ignores the alpha bits, so
  // the tile is opaque whatever the table holds there.
  if (!icon.mark) return {};
  return tileIcon(QString::fromLatin1(icon.mark), QColor(QRgb(icon.colour)));
}

}  // namespace

// The order of the last three calls matters: applyMenuSet puts existing actions into the menus and
// gives them their shortcuts, so createActions must have filled m_actions first. The toolbars and
// panes do not exist until Create.
MainWindow::MainWindow(Application* app, QWidget* parent)
    : QMainWindow(parent), m_app(app), m_mdiArea(new QMdiArea), m_pSplashWnd(std::make_unique<SplashWindow>()) {
  setObjectName(QStringLiteral("CMainFrame"));
  setWindowTitle(QStringLiteral("QVX"));
  m_mdiArea->setObjectName(QStringLiteral("documentArea"));
  m_mdiArea->setViewMode(QMdiArea::TabbedView);
  m_mdiArea->setDocumentMode(true);
  m_mdiArea->setTabsClosable(true);
  m_mdiArea->setTabsMovable(true);
  m_mdiArea->setTabPosition(QTabWidget::North);
  // Closing a window activates the one the user had before it, not the first tab.
  m_mdiArea->setActivationOrder(QMdiArea::ActivationHistoryOrder);
  setCentralWidget(m_mdiArea);
  // A null window, sent when the area loses its active window, leaves m_activeFrame as it was;
  // activeFrame() falls back on that remembered window.
  connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
    if (auto* f = qobject_cast<ChildFrame*>(w)) m_activeFrame = f;
    onSubWindowActivated();
  });
  g_applicationLook = AppSettings::applicationLook();
  setAcceptDrops(true);
  InstallHelpKeys();
  createActions();
  registerCommands();
  applyMenuSet(menus::kMainSet);
}

MainWindow::~MainWindow() {
  // The document windows go after this object's own parts: they must not call back into it.
  disconnect(m_mdiArea, nullptr, this, nullptr);
  for (ChildFrame* f : frames()) disconnect(f, nullptr, this, nullptr);
}

// Runs once, after the constructor. The main toolbar is made before DocumentUi, which is handed it
// as a busy bar, and DocumentUi before the chart toolbar and summary pane, which it supplies.
bool MainWindow::Create() {
  m_bToolbarRangeEdited = false;
  m_pSplashWnd->m_bEnabled = 1;
  m_pSplashWnd->m_nDuration = 2500;
  m_pSplashWnd->Create(this);
  OnApplicationLook(g_applicationLook);

  m_wndToolBar = addToolBar(QStringLiteral("Main Toolbar"));
  m_wndToolBar->setObjectName(QStringLiteral("MainToolbar"));
  m_wndToolBar->setIconSize(QSize(16, 16));
  // An id of 0 stands for a separator. Any other id must be one that createActions made an action
  // for; the button shares that action with the menus, so its enabled and checked state needs no
  // separate upkeep.
  for (const menus::ToolButton& b : menus::MainToolbar()) {
    if (!b.id) {
      m_wndToolBar->addSeparator();
      continue;
    }
    QAction* a = action(b.id);
    const commands::Command* c = commands::Find(b.id);
    if (c && c->icon.mark) a->setIcon(toolbarIcon(c->icon));
    if (!b.tip.empty()) a->setToolTip(QString::fromStdString(b.tip));
    m_wndToolBar->addAction(a);
  }

  m_docUi = new DocumentUi(this);
  // The document is looked up anew at each call, so no pointer to a closed document is kept here.
  m_docUi->setActiveDocumentProvider([this] { return ActiveDocumentOf(activeDocument(), activeView()); });
  m_docUi->setBusyBars({m_wndToolBar, statusBar()});
  // DocumentUi gets the address of the flag, so both objects work on the same value.
  m_docUi->setRangeEditedFlag(&m_bToolbarRangeEdited);
  // A close request is posted, not carried out on the spot, so the window that asks can finish its
  // current event first. Qt takes ownership of the message, and event() passes it to the matching
  // OnClose method.
  m_docUi->setCloseRequestPoster([this](DocumentUi::Window window, int code) {
    posted::Type type = posted::ClosePerfResults;
    switch (window) {
      case DocumentUi::Window::SimResults: type = posted::ClosePerfResults; break;
      case DocumentUi::Window::PortResults: type = posted::ClosePortResults; break;
      case DocumentUi::Window::EquityTable: type = posted::CloseEquityTable; break;
      case DocumentUi::Window::PortEquityTable: type = posted::ClosePortEquityTable; break;
    }
    QCoreApplication::postEvent(this, new posted::Message(type, code));
  });
  m_wndChartToolBar = m_docUi->chartToolBar();
  m_wndChartToolBar->setObjectName(QStringLiteral("ChartToolbar"));
  // A row of its own: beside the main toolbar, Recalculate and the end date fell into the
  // overflow menu at the default window size.
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(m_wndChartToolBar);

  QLabel* idle = new QLabel(QStringLiteral("For Help, press F1"));
  idle->setObjectName(QStringLiteral("idleMessage"));
  statusBar()->addWidget(idle, 1);
  // An empty text means that the temporary message has ended, so the idle text comes back.
  connect(statusBar(), &QStatusBar::messageChanged, idle, [idle](const QString& m) { idle->setVisible(m.isEmpty()); });

  m_wndSummaryPane = m_docUi->summaryPane();
  m_wndSummaryPane->widget()->setMinimumSize(200, 200);
  addDockWidget(Qt::RightDockWidgetArea, m_wndSummaryPane);

  // States can change without a command being run, so they are polled about three times a second.
  // The direct call below sets them before the first tick.
  auto* idleTimer = new QTimer(this);
  connect(idleTimer, &QTimer::timeout, this, [this] { updateCommandUi(); });
  idleTimer->start(300);
  updateCommandUi();
  return true;
}

// Makes one action per command id, shared by the menus, the toolbar and the shortcuts. Each
// carries its id as data, which is how updateActions finds the command again.
void MainWindow::createActions() {
  m_styleGroup = new QActionGroup(this);
  m_styleGroup->setExclusive(true);
  for (int id : menus::AllCommandIds()) {
    auto* a = new QAction(QString::fromStdString(menus::Caption(id)), this);
    a->setObjectName(QStringLiteral("cmd%1").arg(id));
    a->setData(id);
    const commands::Command* c = commands::Find(id);
    // Tests the first character, so a command with an empty status text gets no status tip.
    if (c && *c->status) a->setStatusTip(QString::fromUtf8(c->status));
    if (c && c->check != commands::Check::None) a->setCheckable(true);
    if (c && c->check == commands::Check::Radio) m_styleGroup->addAction(a);
    connect(a, &QAction::triggered, this, [this, id] { runCommand(id); });
    addAction(a);  // shortcuts work whichever menus are shown
    // Qt delivers a shortcut event to the action itself, so the filter must sit on each action for
    // eventFilter to settle ambiguous keys.
    a->installEventFilter(this);
    m_actions[id] = a;
  }
  menuBar()->installEventFilter(this);
  // The recent file actions stay without text until fillRecentFiles names them. They belong to
  // this window, so emptying a menu does not delete them.
  for (int id = cmd::FileMruFirst; id <= cmd::FileMruLast; ++id) {
    auto* a = new QAction(this);
    a->setObjectName(QStringLiteral("cmd%1").arg(id));
    a->setData(id);
    connect(a, &QAction::triggered, this, [this, id] { runCommand(id); });
    m_actions[id] = a;
  }
}

// Binds command ids to handlers and, where the state can vary, to a callback that reports it. The
// handlers run only later, so they may name bars and panes that Create has yet to make; the state
// callbacks test those pointers because they can be asked earlier.
void MainWindow::registerCommands() {
  // With no document open, or with one that is not a portfolio, the new document is a market
  // system.
  addCommand(cmd::FileNewSameType, [this] {
    if (m_app) m_app->NewDocumentOfType(qobject_cast<PortfolioDocument*>(activeDocument()) ? QStringLiteral("Portfolio")
                                                                                   : QStringLiteral("MarketSystem"));
  });
  // One handler serves the whole range. Exactly the id equal to g_applicationLook reports itself
  // checked, which moves the radio mark after a change of look.
  addCommandRange(cmd::AppLookFirst, cmd::AppLookLast, [this](int id) { OnApplicationLook(id); },
                  [](int id, CommandState& s) {
                    s.radio = true;
                    s.checked = id == g_applicationLook;
                  });
  addCommand(cmd::ViewToolbar, [this] { m_wndToolBar->setVisible(!m_wndToolBar->isVisible()); },
             [this](int, CommandState& s) { s.checked = m_wndToolBar && m_wndToolBar->isVisible(); });
  addCommand(cmd::ViewStatusBar, [this] { statusBar()->setVisible(!statusBar()->isVisible()); },
             [this](int, CommandState& s) { s.checked = statusBar()->isVisible(); });
  addCommand(cmd::ViewSummaryPane,
             [this] {
               const bool show = !m_wndSummaryPane->isVisible();
               m_wndSummaryPane->setVisible(show);
               if (show) m_wndSummaryPane->raise();
             },
             [this](int, CommandState& s) { s.checked = m_wndSummaryPane && m_wndSummaryPane->isVisible(); });
  addCommand(cmd::ViewCustomize, [this] { OnViewCustomize(); });
  // This table is gone once the method returns, so each lambda below captures its own copy of the
  // window value.
  const std::pair<int, DocumentUi::Window> windowCommands[] = {
      {cmd::ViewEquityTable, DocumentUi::Window::EquityTable},
      {cmd::ViewPerformanceResults, DocumentUi::Window::SimResults},
      {cmd::ViewPortEquityTable, DocumentUi::Window::PortEquityTable},
      {cmd::ViewPortPerformanceResults, DocumentUi::Window::PortResults},
  };
  for (const auto& [id, window] : windowCommands) {
    addCommand(id,
               [this, window] {
                 if (m_docUi) m_docUi->toggle(window);
               },
               [this, window](int, CommandState& s) {
                 // Before Create there is no DocumentUi, and a default state stands in for its
                 // answer.
                 const DocumentUi::CommandState state = m_docUi ? m_docUi->commandState(window) : DocumentUi::CommandState{};
                 s.enabled = state.enabled;
                 s.checked = state.checked;
               });
  }
  addCommand(cmd::WindowManager, [this] { OnWindowManager(); });
  // Opens a further window on the same document. The handler uses the document's template without
  // testing it, so the command must stay disabled while there is none.
  addCommand(cmd::WindowNew,
             [this] {
               if (Document* d = activeDocument()) d->docTemplate()->createNewFrame(d);
             },
             [this](int, CommandState& s) { s.enabled = activeDocument() && activeDocument()->docTemplate(); });
  // Goes through closeEvent, so leaving by the menu asks the same questions as closing the window.
  addCommand(cmd::AppExit, [this] { close(); });
  for (int id : {cmd::HelpFinder, cmd::DefaultHelp}) addCommand(id, [this] { ShowHelpTopic(QString(), this); });
  addCommand(cmd::Help, [this] { ShowHelpFor(helpTarget()); });
  addCommand(cmd::ContextHelp, [] { StartContextHelp(); });
}

QWidget* MainWindow::helpTarget() const {
  // The pane or bar with the keyboard focus; the document window's view when the focus rests on
  // the window itself or on the area that holds the document windows. The window's own focus
  // child is asked: it is kept while a dialog or the help window is the active window.
  QWidget* focus = focusWidget();
  View* view = activeView();
  const bool onDocumentArea = focus && (focus == m_mdiArea || m_mdiArea->isAncestorOf(focus));
  // The view is chosen when nothing has the focus, when the focus is in another window, or when it
  // is in the document area but outside the view. With the focus on a document tab, for example,
  // help is about the view; with it on a toolbar button, the button is returned below.
  if (view && (!focus || focus->window() != this || (onDocumentArea && !view->isAncestorOf(focus) && focus != view)))
    return view;
  if (focus && focus->window() == this) return focus;
  return const_cast<MainWindow*>(this);
}

// Returns null for an id without an action; fillMenu relies on this to leave such items out.
QAction* MainWindow::action(int id) const {
  auto it = m_actions.find(id);
  return it == m_actions.end() ? nullptr : it->second;
}

ChildFrame* MainWindow::activeFrame() const {
  // The area forgets its active window while the main window is hidden or inactive; the
  // window last activated stays the active document window.
  const QList<QMdiSubWindow*> list = m_mdiArea->subWindowList();
  // The choices are tried in this order: the area's own active window, the one remembered in
  // m_activeFrame, the area's current window, and the last in its list.
  if (QMdiSubWindow* w = m_mdiArea->activeSubWindow()) return qobject_cast<ChildFrame*>(w);
  // The pointer alone is not enough: a window taken out of the area may not be deleted yet, and it
  // must no longer count as active.
  if (m_activeFrame && list.contains(m_activeFrame.data())) return m_activeFrame;
  if (QMdiSubWindow* w = m_mdiArea->currentSubWindow()) return qobject_cast<ChildFrame*>(w);
  return list.isEmpty() ? nullptr : qobject_cast<ChildFrame*>(list.back());
}

Document* MainWindow::activeDocument() const {
  ChildFrame* f = activeFrame();
  return f ? f->document() : nullptr;
}

View* MainWindow::activeView() const {
  ChildFrame* f = activeFrame();
  return f ? f->activeView() : nullptr;
}

// Lists the windows in the order they were made, whatever order they were used in; windows of
// another class are left out.
QList<ChildFrame*> MainWindow::frames() const {
  QList<ChildFrame*> list;
  for (QMdiSubWindow* w : m_mdiArea->subWindowList(QMdiArea::CreationOrder))
    if (auto* f = qobject_cast<ChildFrame*>(w)) list.append(f);
  return list;
}

// Call this once per frame: the connections made with lambdas cannot be unique, so a second call
// would double them. The document connections are unique because several frames may show the same
// document.
void MainWindow::showFrame(ChildFrame* frame) {
  m_mdiArea->addSubWindow(frame);
  // The area does not report that no window is active once the last one has gone.
  connect(frame, &ChildFrame::frameRemoved, this, [this] { onSubWindowActivated(); });
  // The panes must let go of a document when it is destroyed, or they would keep a dangling
  // pointer.
  if (Document* d = frame->document(); d && m_docUi)
    connect(d, &QObject::destroyed, m_docUi, &DocumentUi::forgetDocument, Qt::UniqueConnection);
  // The panes show the document again after the event that changed it.
  if (auto* d = qobject_cast<AnalysisDocument*>(frame->document()))
    connect(d, &AnalysisDocument::changed, this, &MainWindow::postRefreshDocUi, Qt::UniqueConnection);
  // A document saved under a new name shows it in the main window's title too.
  connect(frame, &QWidget::windowTitleChanged, this, [this, frame] {
    // Only the active frame may change the main title; a background window that is renamed shows
    // its new title when it is activated.
    if (frame == activeFrame() && frame->document())
      setWindowTitle(QStringLiteral("QVX - %1").arg(frame->document()->title()));
  });
  frame->showMaximized();
}

// The frame is remembered first, and the update is called directly, because the area may not
// report the activation while the main window is hidden or inactive. A repeated update does no
// harm: applyMenuSet returns at once for the set already in use.
void MainWindow::activateFrame(ChildFrame* frame) {
  m_activeFrame = frame;
  m_mdiArea->setActiveSubWindow(frame);
  onSubWindowActivated();
}

// Built afresh for each use, since the active window may have changed. View, document and frame
// are null when no window is open, and the application is null when the constructor was given
// none.
CommandChain MainWindow::commandChain() const {
  ChildFrame* f = activeFrame();
  View* v = f ? f->activeView() : nullptr;
  Document* d = f ? f->document() : nullptr;
  return {v, d, f, const_cast<MainWindow*>(this), m_app};
}

CommandState MainWindow::commandState(int id) const { return QueryCommand(commandChain(), id); }

bool MainWindow::runCommand(int id) {
  const bool ran = RunCommand(commandChain(), id);
  // A command changes what others may do (a split enables F6): the actions follow at once.
  updateCommandUi();
  return ran;
}

void MainWindow::updateActions(const QList<QAction*>& actions) {
  // One chain serves the whole pass, so all the states describe the same active document.
  const CommandChain chain = commandChain();
  for (QAction* a : actions) {
    bool ok = false;
    const int id = a->data().toInt(&ok);
    // Separators, submenus and the entries of the window list carry no id; they are skipped and
    // keep their own state.
    if (!ok || id <= 0) continue;
    const CommandState s = QueryCommand(chain, id);
    a->setEnabled(s.enabled);
    // An action becomes checkable the first time its command reports a check, and stays so, which
    // lets a later pass clear the mark. setChecked does not emit triggered, so showing a state
    // never runs the command.
    if (a->isCheckable() || s.checked) {
      a->setCheckable(true);
      a->setChecked(s.checked);
    }
  }
}

void MainWindow::updateCommandUi() {
  QList<QAction*> all;
  for (const auto& [id, a] : m_actions) all.append(a);
  updateActions(all);
  if (m_docUi) m_docUi->updateControls();
}

// Switches menus and shortcuts together. m_menuSet starts at 0, which is none of the sets, so the
// constructor's first call goes through.
void MainWindow::applyMenuSet(int set) {
  if (set == m_menuSet) return;
  m_menuSet = set;
  QMenuBar* bar = menuBar();
  // The menus left are kept, not deleted: a command chosen in a menu runs while that menu is
  // still at work on the stack, and the document it opens switches the set, with events handled
  // meanwhile under its progress window.
  bar->clear();
  // The lookup creates an empty list for a set not shown before, and that emptiness is the sign to
  // build its menus; later switches put the kept menus back on the bar.
  QList<QMenu*>& kept = m_menuSets[set];
  if (kept.isEmpty()) {
    for (const menus::Item& top : menus::MenuBar(set)) {
      QMenu* menu = bar->addMenu(QString::fromStdString(top.text));
      kept.append(menu);
      fillMenu(menu, top.items);
    }
  } else {
    for (QMenu* menu : kept) bar->addMenu(menu);
  }
  // Only the shortcuts of the set in use are live: F2 is either Setup or Portfolio Setup.
  std::map<int, QList<QKeySequence>> keys;
  // A command may have several key sequences, so they are gathered by id before being set. An
  // action missing from the map gets an empty list, which removes the keys it had in the previous
  // set.
  for (const menus::Shortcut& s : menus::Shortcuts(set))
    keys[s.id].append(QKeySequence(QString::fromStdString(s.keys), QKeySequence::PortableText));
  for (const auto& [id, a] : m_actions) {
    auto it = keys.find(id);
    a->setShortcuts(it == keys.end() ? QList<QKeySequence>() : it->second);
  }
}

// Fills one menu and calls itself for submenus. An item whose id has no action is left out.
void MainWindow::fillMenu(QMenu* menu, const std::vector<menus::Item>& items) {
  for (const menus::Item& item : items) {
    if (item.id == menus::kSeparator) {
      menu->addSeparator();
    } else if (item.id == menus::kSubmenu) {
      QMenu* sub = menu->addMenu(QString::fromStdString(item.text));
      fillMenu(sub, item.items);
    } else if (item.id == menus::kRecentFiles) {
      QMenu* recent = menu->addMenu(QStringLiteral("Recent File"));
      recent->setObjectName(QStringLiteral("recentFiles"));
      connect(recent, &QMenu::aboutToShow, this, [this, recent] { fillRecentFiles(recent); });
      // Filled at once as well, so that the submenu has its entries and enabled state before it is
      // first opened.
      fillRecentFiles(recent);
    } else if (item.id == menus::kWindowList) {
      menu->addAction(action(cmd::WindowManager));
      QMenu* windows = menu;
      // The windows are listed anew at each opening, below the items the menu already has.
      connect(windows, &QMenu::aboutToShow, this, [this, windows] { fillWindowList(windows); });
    } else if (QAction* a = action(item.id)) {
      menu->addAction(a);
    }
  }
  // Connected after fillWindowList, so in a menu with a window list it runs on the finished menu.
  // The states are then fresh when the menu appears, without waiting for the timer.
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { updateActions(menu->actions()); });
}

void MainWindow::fillRecentFiles(QMenu* menu) {
  // This takes the shared recent file actions out of the menu without deleting them, as the menu
  // does not own them.
  menu->clear();
  if (!m_app) return;
  const RecentFileList& list = m_app->docManager().recentFiles();
  // Path i uses the action FileMruFirst + i, so three paths take the first three ids. Paths beyond
  // FileMruLast have no action and are not shown.
  for (int i = 0; i < list.paths().size() && i <= cmd::FileMruLast - cmd::FileMruFirst; ++i) {
    QAction* a = action(cmd::FileMruFirst + i);
    a->setText(list.menuText(i));
    menu->addAction(a);
  }
  menu->setEnabled(!list.paths().isEmpty());
}

void MainWindow::fillWindowList(QMenu* menu) {
  // Only entries marked by an earlier call are removed; an action without the property reads as
  // false. The loop walks a copy of the list, so removing from the menu does not disturb it.
  for (QAction* a : menu->actions())
    if (a->property("windowEntry").toBool()) {
      menu->removeAction(a);
      a->deleteLater();
    }
  const QList<ChildFrame*> list = frames();
  int n = 0;
  for (ChildFrame* f : list) {
    // Nine entries at most, so that each keeps a single digit as its access key: the third window
    // gets "&3" before its title. The rest can be reached through the window manager dialog.
    if (n == 9) break;
    // The title is filled in last, so a percent sign followed by a digit in it is not taken for a
    // place marker.
    QAction* a = menu->addAction(QStringLiteral("&%1 %2").arg(++n).arg(f->windowTitle()));
    a->setProperty("windowEntry", true);
    a->setCheckable(true);
    a->setChecked(f == activeFrame());
    // The window can close while its entry still exists; the guarded pointer then turns null and
    // the entry does nothing.
    QPointer<ChildFrame> target(f);
    connect(a, &QAction::triggered, this, [this, target] {
      if (target) activateFrame(target);
    });
  }
}

// Brings menus, title and command states in line with activeFrame(). It also runs when the last
// window has gone, and then goes back to the main set and the bare title. A document that is not a
// portfolio gets the market system set.
void MainWindow::onSubWindowActivated() {
  Document* d = activeDocument();
  int set = menus::kMainSet;
  if (d) set = qobject_cast<PortfolioDocument*>(d) ? menus::kPortfolioSet : menus::kMarketSystemSet;
  applyMenuSet(set);
  setWindowTitle(d ? QStringLiteral("QVX - %1").arg(d->title()) : QStringLiteral("QVX"));
  updateCommandUi();
}

// Each call posts a message of its own, and Qt does not merge them, so several changes in one
// event lead to as many refreshes.
void MainWindow::postRefreshDocUi() { QCoreApplication::postEvent(this, new posted::Message(posted::RefreshDocUi)); }

void MainWindow::OnRefreshDocUI() {
  // The test covers a message that arrives before Create has made DocumentUi; the four close
  // handlers below do the same.
  if (m_docUi) m_docUi->OnRefreshDocUI();
}

void MainWindow::OnCloseEquityTable() {
  if (m_docUi) m_docUi->close(DocumentUi::Window::EquityTable);
}

void MainWindow::OnClosePortEquityTable() {
  if (m_docUi) m_docUi->close(DocumentUi::Window::PortEquityTable);
}

void MainWindow::OnClosePerfResults() {
  if (m_docUi) m_docUi->close(DocumentUi::Window::SimResults);
}

void MainWindow::OnClosePortResults() {
  if (m_docUi) m_docUi->close(DocumentUi::Window::PortResults);
}

// Serves both Create, which applies the saved look, and the look commands. The global is what
// their state callback reads, and the setting carries the choice to the next start.
void MainWindow::OnApplicationLook(int id) {
  platform::WaitCursor wait;
  g_applicationLook = id;
  ApplyApplicationLook(id);
  update();
  AppSettings::setApplicationLook(id);
}

// Call after Create: restoreState can only place bars and docks that already exist, and it matches
// them by object name. With no saved geometry, or one that Qt rejects, the default below is used.
void MainWindow::restorePlacement() {
  const QByteArray geometry = AppSettings::mainGeometry();
  if (!geometry.isEmpty() && restoreGeometry(geometry)) {
    restoreState(AppSettings::mainState());
    return;
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
  // For the fallback area of 1280 by 800 this gives 1088 by 680, and the move below puts the
  // window at (96, 60), half of the space left over.
  const QSize size(static_cast<int>(0.85 * avail.width()), static_cast<int>(0.85 * avail.height()));
  setGeometry(QRect(QPoint(10, 10), size));
  move(avail.center() - rect().center());
  // The pane gets its preferred width only in the default placement; a restored state brings its
  // own.
  if (auto* pane = qobject_cast<SummaryPane*>(m_wndSummaryPane))
    resizeDocks({pane}, {pane->preferredWidth()}, Qt::Horizontal);
}

bool MainWindow::event(QEvent* e) {
  const int type = static_cast<int>(e->type());
  // Counts each posted message before it is handled, for receivedCount(). The test needs the
  // posted types to be consecutive, from RefreshDocUi to ClosePortResults.
  if (type >= posted::RefreshDocUi && type <= posted::ClosePortResults) ++m_received[type];
  switch (type) {
    case posted::RefreshDocUi:
      OnRefreshDocUI();
      return true;
    case posted::CloseEquityTable: OnCloseEquityTable(); return true;
    case posted::ClosePortEquityTable: OnClosePortEquityTable(); return true;
    case posted::ClosePerfResults: OnClosePerfResults(); return true;
    case posted::ClosePortResults: OnClosePortResults(); return true;
    case QEvent::WindowActivate:
      // Updates the states without waiting for the timer; the event then still goes on to
      // QMainWindow, unlike the posted messages above.
      updateCommandUi();
      break;
    default: break;
  }
  return QMainWindow::event(e);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // A key that is both a command's shortcut and a menu title's mnemonic (Alt+P: "&Portfolio"
  // and Performance Results) runs the command: the shortcut table wins over the menu bar,
  // where Qt would call the key ambiguous and do neither.
  if (event->type() == QEvent::Shortcut) {
    auto* shortcut = static_cast<QShortcutEvent*>(event);
    // A key that matches one action alone is left to Qt. Only an ambiguous key, or one that
    // reached the menu bar, is looked up in the table.
    if (shortcut->isAmbiguous() || watched == menuBar()) {
      for (const auto& [id, a] : m_actions) {
        if (!a->shortcuts().contains(shortcut->key())) continue;
        // Only the current set's shortcuts are on the actions, so the match belongs to the menus
        // in view. The key is used up even when its command is disabled, so it does not open a
        // menu instead.
        if (a->isEnabled()) a->trigger();
        return true;
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Refused from the start, so that each early return below leaves the window open; only the ended
  // case and the last line accept.
  event->ignore();
  if (m_ended) {
    event->accept();
    return;
  }
  // No document may be closed under a running optimisation: start with the active window and
  // go round the tabs in order.
  QList<ChildFrame*> order = frames();
  if (ChildFrame* active = activeFrame()) {
    const int i = order.indexOf(active);
    // With windows A, B, C, D and C active, the order becomes C, D, A, B. An index of 0 needs no
    // turning.
    if (i > 0) order = order.mid(i) + order.mid(0, i);
  }
  for (ChildFrame* f : order) {
    // All windows are checked before any document is saved or closed, so a running optimisation
    // leaves everything as it was. Its window is brought forward so the user can see which one to
    // cancel.
    if (f->document() && f->document()->isBusy()) {
      activateFrame(f);
      platform::ui().showMessage("Optimization in progress. Please cancel before exiting.");
      return;
    }
  }
  if (!closeDocuments(true)) return;
  event->accept();
}

bool MainWindow::closeDocuments(bool askToSave) {
  // The open documents and the active one, for the next start.
  QStringList paths;
  int active = -1;
  // The list must be taken before any document closes, because closing removes the frames.
  // Documents without a path are left out, and a second window on the same document adds nothing.
  for (ChildFrame* f : frames()) {
    Document* d = f->document();
    if (!d || d->pathName().isEmpty() || paths.contains(d->pathName())) continue;
    // The index counts the listed paths, not the windows: with a saved file, an unnamed document
    // and an active saved file, it is 1. It stays -1 when the active document has no path.
    if (f == activeFrame()) active = static_cast<int>(paths.size());
    paths.append(d->pathName());
  }
  AppSettings::setOpenDocuments(paths, active);
  AppSettings::setStartHelp(m_nStartHelp);

  if (m_app) {
    // Every document is asked before the first is closed, so a user who cancels at the last
    // question still has all of them open.
    if (askToSave)
      for (Document* d : m_app->docManager().documents())
        if (!d->saveModified()) return false;
    for (Document* d : m_app->docManager().documents()) d->onCloseDocument();
  }
  AppSettings::setMainGeometry(saveGeometry());
  AppSettings::setMainState(saveState());
  return true;
}

// Without the questions closeDocuments always returns true, so its result is not needed. m_ended
// must be set before close(), as it makes closeEvent accept at once instead of checking and
// closing the documents again.
void MainWindow::endWithoutSaving() {
  closeDocuments(false);
  m_ended = true;
  close();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Anything that carries URLs is accepted here; dropEvent then opens only those that are local
  // files.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  if (!m_app || !event->mimeData()->hasUrls()) return;
  event->acceptProposedAction();
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) m_app->OpenDocumentFile(url.toLocalFile());
}

void MainWindow::OnWindowManager() {
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("WindowsDlg"));
  dialog.setWindowTitle(QStringLiteral("Windows"));
  auto* list = new QListWidget;
  list->setObjectName(QStringLiteral("windowList"));
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  const QList<ChildFrame*> all = frames();
  for (ChildFrame* f : all) list->addItem(f->windowTitle());
  if (ChildFrame* a = activeFrame()) list->setCurrentRow(static_cast<int>(all.indexOf(a)));
  auto* activate = new QPushButton(QStringLiteral("&Activate"));
  activate->setObjectName(QStringLiteral("activate"));
  auto* closeButton = new QPushButton(QStringLiteral("&Close Window(s)"));
  closeButton->setObjectName(QStringLiteral("closeWindows"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  buttons->addButton(activate, QDialogButtonBox::ActionRole);
  buttons->addButton(closeButton, QDialogButtonBox::ActionRole);
  // Row n of the list and entry n of frameRefs mean the same window, so whatever removes one must
  // remove the other. The pointers are guarded because a window may be deleted while the dialog is
  // open.
  QList<QPointer<ChildFrame>> frameRefs;
  for (ChildFrame* f : all) frameRefs.append(f);
  // The lambdas may capture locals by reference because RunModal returns before these go out of
  // scope.
  connect(activate, &QPushButton::clicked, &dialog, [&] {
    const int row = list->currentRow();
    if (row >= 0 && frameRefs[row]) activateFrame(frameRefs[row]);
    dialog.accept();
  });
  connect(closeButton, &QPushButton::clicked, &dialog, [&] {
    // Nothing is removed from the list in this loop, so the row numbers still fit frameRefs. A
    // window may refuse to close, for example when its user cancels, and its row then stays.
    for (QListWidgetItem* item : list->selectedItems()) {
      const int row = list->row(item);
      if (frameRefs[row]) frameRefs[row]->close();
    }
    // Goes from the last row to the first, so that removing a row does not shift those still to be
    // checked. A closed window may await deletion, hence the question whether the area still holds
    // it.
    for (int row = list->count() - 1; row >= 0; --row)
      if (!frameRefs[row] || !m_mdiArea->subWindowList().contains(frameRefs[row].data())) {
        delete list->takeItem(row);
        frameRefs.removeAt(row);
      }
  });
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(list);
  layout->addWidget(buttons);
  RunModal(dialog);
}

void MainWindow::OnViewCustomize() {
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("CustomizeDlg"));
  dialog.setWindowTitle(QStringLiteral("Customize"));
  struct Bar {
    const char* name;
    QWidget* widget;
  };
  // boxes is filled in the same order, so index i means the same bar in both when the choices are
  // applied at the end.
  const Bar bars[] = {{"Main Toolbar", m_wndToolBar},
                      {"Chart Toolbar", m_wndChartToolBar},
                      {"Performance Summary", m_wndSummaryPane},
                      {"Status Bar", statusBar()}};
  auto* layout = new QVBoxLayout(&dialog);
  QList<QCheckBox*> boxes;
  for (const Bar& b : bars) {
    auto* box = new QCheckBox(QString::fromLatin1(b.name));
    box->setObjectName(QString::fromLatin1(b.name));
    // A bar that does not exist shows as unticked and is passed over when the dialog is accepted.
    box->setChecked(b.widget && b.widget->isVisible());
    layout->addWidget(box);
    boxes.append(box);
  }
  auto* reset = new QPushButton(QStringLiteral("&Reset All"));
  reset->setObjectName(QStringLiteral("resetAll"));
  // The ticks take effect only with OK, but the bars and the pane move back to their places at
  // once, and Cancel does not undo that.
  connect(reset, &QPushButton::clicked, &dialog, [&] {
    for (QCheckBox* box : boxes) box->setChecked(true);
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
    addToolBar(Qt::TopToolBarArea, m_wndChartToolBar);
    m_wndSummaryPane->setFloating(false);
    addDockWidget(Qt::RightDockWidgetArea, m_wndSummaryPane);
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->addButton(reset, QDialogButtonBox::ResetRole);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  // Leaving by Cancel or by closing the dialog keeps each bar's visibility as it was.
  if (RunModal(dialog) != QDialog::Accepted) return;
  for (int i = 0; i < boxes.size(); ++i)
    if (bars[i].widget) bars[i].widget->setVisible(boxes[i]->isChecked());
}
