#pragma once
// The document windows of the two document kinds. Both tell the main window to refresh its
// document panes when they become active or go away, and take the main window's results
// windows of their kind with them when the last window of that kind closes.
#include <QPointer>

#include "framework/childframe.h"

class CMainFrame;

class CChildFrame : public ChildFrame {
  Q_OBJECT
 public:
  CChildFrame(Document* document, DocTemplate* docTemplate, CMainFrame* mainFrame);
  ~CChildFrame() override;

  CMainFrame* mainFrame() const { return m_mainFrame; }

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

  QPointer<CMainFrame> m_mainFrame;

 private:
  bool m_inClose = false;
};

class CPortChildFrame : public CChildFrame {
  Q_OBJECT
 public:
  using CChildFrame::CChildFrame;

 protected:
  void postCloseResults() override;
};
