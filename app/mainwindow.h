#pragma once
// The program's one main window: menus, toolbars, status bar and the "Performance Summary"
// dock around the tabbed document area. It owns one action per command id; a command runs
// along the chain active view, its document, its window, this window, the application.
#include <QMainWindow>
#include <QPointer>

#include <map>
#include <memory>

#include "app/menus.h"
#include "framework/commandtarget.h"

class Application;
class SplashWindow;
class DocumentUi;
class Portfolio;
class ChildFrame;
class Document;
class QAction;
class QActionGroup;
class QDockWidget;
class QMdiArea;
class QMenu;
class QToolBar;
class View;

extern int g_applicationLook;

class MainWindow : public QMainWindow, public CommandTarget {
  Q_OBJECT
 public:
  explicit MainWindow(Application* app = nullptr, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The window's creation: splash, style, bars, dock; false when a part could not be made.
  bool Create();

  QMdiArea* documentArea() const { return m_mdiArea; }
  Application* app() const { return m_app; }
  ChildFrame* activeFrame() const;
  Document* activeDocument() const;
  View* activeView() const;
  QList<ChildFrame*> frames() const;
  void activateFrame(ChildFrame* frame);
  void showFrame(ChildFrame* frame);

  QAction* action(int id) const;
  CommandChain commandChain() const;
  CommandState commandState(int id) const;
  // Runs the command when it is enabled now; false when it did not run.
  bool runCommand(int id);
  // Asks every command for its state and shows it on its action.
  void updateCommandUi();
  // 128, 129 or 132: the menu and shortcut set in use.
  int currentMenuSet() const { return m_menuSet; }

  void OnApplicationLook(int id);
  SplashWindow* splash() const { return m_pSplashWnd.get(); }
  QToolBar* mainToolBar() const { return m_wndToolBar; }
  QToolBar* chartToolBar() const { return m_wndChartToolBar; }
  QDockWidget* summaryPane() const { return m_wndSummaryPane; }
  // The chart toolbar, summary pane and results and equity table windows of the active document.
  DocumentUi* documentUi() const { return m_docUi; }
  // Ends as Exit ends when the user answers No to saving: every document closes unsaved,
  // taking what only this process made of it (the copy of a new document's trades, its locks).
  void endWithoutSaving();
  // Restores the saved placement, or places the window at its default size, centred.
  void restorePlacement();
  // How many of a posted message (posted::Type) the window has handled.
  int receivedCount(int type) const {
    auto it = m_received.find(type);
    return it == m_received.end() ? 0 : it->second;
  }

  int m_bSummaryShowsMarketSystem = 1;
  const void* m_pLastMarketSystemDoc = nullptr;
  const void* m_pLastPortfolioDoc = nullptr;
  int m_nStartHelp = 0;
  int m_nFirstTrade = 0;
  int m_nLastTrade = 0;
  bool m_bToolbarRangeEdited = false;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void createActions();
  // Remembers the open documents and the window's placement for the next start, then closes
  // every document, after asking to save each one changed when `askToSave`; false when the
  // user kept one open.
  bool closeDocuments(bool askToSave);
  void registerCommands();
  // What F1 tells about: the focused pane or bar, or the active document's view.
  QWidget* helpTarget() const;
  void applyMenuSet(int set);
  void fillMenu(QMenu* menu, const std::vector<menus::Item>& items);
  void fillRecentFiles(QMenu* menu);
  void fillWindowList(QMenu* menu);
  void updateActions(const QList<QAction*>& actions);
  void onSubWindowActivated();
  void OnWindowManager();
  void OnViewCustomize();
  void OnRefreshDocUI();
  // The refresh of the document panes, after the current event.
  void postRefreshDocUi();
  void OnCloseEquityTable();
  void OnClosePortEquityTable();
  void OnClosePerfResults();
  void OnClosePortResults();

  Application* m_app;
  QMdiArea* m_mdiArea;
  QToolBar* m_wndToolBar = nullptr;
  QToolBar* m_wndChartToolBar = nullptr;
  QDockWidget* m_wndSummaryPane = nullptr;
  DocumentUi* m_docUi = nullptr;
  std::unique_ptr<SplashWindow> m_pSplashWnd;
  std::map<int, QAction*> m_actions;
  QActionGroup* m_styleGroup = nullptr;
  QPointer<ChildFrame> m_activeFrame;
  // The menus of each set, made the first time the set is shown and kept from then on.
  std::map<int, QList<QMenu*>> m_menuSets;
  int m_menuSet = 0;
  std::map<int, int> m_received;
  bool m_ended = false;  // the documents are closed: the window closes without a word
};
