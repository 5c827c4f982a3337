#pragma once
// A document window: a tab of the main window's document area whose client is split into up
// to two rows and two columns of views of the document. It refuses to close while its document
// is busy and asks before the last window of a modified document closes.
#include <QList>
#include <QMdiSubWindow>

#include "framework/commandtarget.h"

class DocTemplate;
class Document;
class QSplitter;
class View;

class ChildFrame : public QMdiSubWindow, public CommandTarget {
  Q_OBJECT
 public:
  ChildFrame(Document* document, DocTemplate* docTemplate);
  ~ChildFrame() override;

  Document* document() const { return m_document; }
  // The pane that last had the focus (the first pane when none has had it).
  View* activeView() const;
  QList<View*> panes() const;
  bool isSplit() const { return panes().size() > 1; }
  // 1 pane to 2 x 2 panes and back. Removing panes is refused while the document is busy,
  // because a running operation may be using their views.
  bool split();
  bool unsplit();
  void activateNextPane(bool previous);
  void updateTitle();

  // Closes the window without asking (the document is closing).
  void destroyFrame();

 Q_SIGNALS:
  // The window has left the document area (it is deleted later).
  void frameRemoved();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Runs before the framework's close once the busy check has passed.
  virtual void beforeClose() {}
  // The window became the active document window.
  virtual void onActivated() {}

 private:
  View* addPane(QSplitter* row);
  QSplitter* m_rows = nullptr;
  Document* m_document;
  DocTemplate* m_template;
  View* m_lastFocused = nullptr;
  QMetaObject::Connection m_focusWatch;
  bool m_destroying = false;
};
