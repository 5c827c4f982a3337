#pragma once
// The document windows of the two document kinds. Both tell the main window to refresh its
// document panes when they become active or go away, and take the main window's results
// windows of their kind with them when the last window of that kind closes.
#include <QPointer>

#include "framework/childframe.h"

class MainWindow;

class DocumentWindow : public ChildFrame {
  Q_OBJECT
 public:
  DocumentWindow(Document* document, DocTemplate* docTemplate, MainWindow* mainFrame);
  ~DocumentWindow() override;

  MainWindow* mainFrame() const { return m_mainFrame; }

 protected:
  void onActivated() override;
  void beforeClose() override;
  // A window's own close takes the results windows in beforeClose.
  void closeEvent(QCloseEvent* event) override;
  // The two close messages this kind posts when its last window closes.
  virtual void postCloseResults();
  // Windows of this frame's own class in the main window that still show a document, this
  // one included until it is taken from its document.
  int countWindowsOfMyKind() const;

  QPointer<MainWindow> m_mainFrame;

 private:
  bool m_inClose = false;
};

class PortfolioDocumentWindow : public DocumentWindow {
  Q_OBJECT
 public:
  using DocumentWindow::DocumentWindow;

 protected:
  void postCloseResults() override;
};
