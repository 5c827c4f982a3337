#include "framework/childframe.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QSplitter>

#include "platform/commandids.h"
#include "framework/doctemplate.h"
#include "framework/document.h"
#include "framework/view.h"

ChildFrame::ChildFrame(Document* document, DocTemplate* docTemplate)
    : m_document(document), m_template(docTemplate) {
  setObjectName(QStringLiteral("ChildFrame"));
  m_rows = new QSplitter(Qt::Vertical);
  m_rows->setChildrenCollapsible(false);
  auto* row = new QSplitter(Qt::Horizontal);
  row->setChildrenCollapsible(false);
  m_rows->addWidget(row);
  addPane(row);
  setWidget(m_rows);
  m_document->addFrame(this);
  connect(m_document, &Document::titleChanged, this, &ChildFrame::updateTitle);
  connect(this, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
    if (!(before & Qt::WindowActive) && (now & Qt::WindowActive)) onActivated();
  });
  m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    for (View* v : panes())
      if (now && (now == v || v->isAncestorOf(now))) m_lastFocused = v;
  });

  addCommand(cmd::WindowSplit, [this] { isSplit() ? unsplit() : split(); },
             [this](int, CommandState& s) {
               s.enabled = !isSplit() || !m_document->isBusy();
               s.checked = isSplit();
             });
  addCommand(cmd::NextPane, [this] { activateNextPane(false); },
             [this](int, CommandState& s) { s.enabled = isSplit(); });
  addCommand(cmd::PrevPane, [this] { activateNextPane(true); },
             [this](int, CommandState& s) { s.enabled = isSplit(); });
}

ChildFrame::~ChildFrame() {
  // The panes' widgets go after this part of the object, and their deletion moves the focus.
  disconnect(m_focusWatch);
  if (m_document) m_document->removeFrame(this);
}

View* ChildFrame::addPane(QSplitter* row) {
  View* view = m_template->createView(m_document);
  view->setMinimumSize(10, 10);
  row->addWidget(view);
  return view;
}

QList<View*> ChildFrame::panes() const {
  QList<View*> list;
  for (int r = 0; r < m_rows->count(); ++r) {
    auto* row = static_cast<QSplitter*>(m_rows->widget(r));
    for (int c = 0; c < row->count(); ++c) list.append(static_cast<View*>(row->widget(c)));
  }
  return list;
}

View* ChildFrame::activeView() const {
  const QList<View*> list = panes();
  if (list.contains(m_lastFocused)) return m_lastFocused;
  return list.isEmpty() ? nullptr : list.front();
}

bool ChildFrame::split() {
  if (isSplit()) return false;
  auto* first = static_cast<QSplitter*>(m_rows->widget(0));
  View* added = addPane(first);
  auto* second = new QSplitter(Qt::Horizontal);
  second->setChildrenCollapsible(false);
  m_rows->addWidget(second);
  QList<View*> fresh{added, addPane(second), addPane(second)};
  // Four equal panes.
  const int h = qMax(20, m_rows->height()), w = qMax(20, m_rows->width());
  m_rows->setSizes({h / 2, h - h / 2});
  first->setSizes({w / 2, w - w / 2});
  second->setSizes({w / 2, w - w / 2});
  for (View* v : fresh) {
    v->show();
    v->onInitialUpdate();
  }
  return true;
}

bool ChildFrame::unsplit() {
  if (!isSplit() || m_document->isBusy()) return false;
  View* keep = activeView();
  for (View* v : panes())
    if (v != keep) delete v;
  auto* first = static_cast<QSplitter*>(m_rows->widget(0));
  if (keep->parentWidget() != first) first->addWidget(keep);
  while (m_rows->count() > 1) delete m_rows->widget(1);
  m_lastFocused = keep;
  return true;
}

void ChildFrame::activateNextPane(bool previous) {
  const QList<View*> list = panes();
  if (list.size() < 2) return;
  int i = list.indexOf(activeView());
  i = (i + (previous ? list.size() - 1 : 1)) % list.size();
  m_lastFocused = list[i];
  list[i]->setFocus(Qt::OtherFocusReason);
}

void ChildFrame::updateTitle() {
  if (!m_document) return;
  const QList<ChildFrame*>& frames = m_document->frames();
  QString title = m_document->title();
  if (m_document->isReadOnly()) title += QStringLiteral(" [Read-Only]");
  if (frames.size() > 1) title += QStringLiteral(":%1").arg(frames.indexOf(this) + 1);
  setWindowTitle(title);
}

void ChildFrame::destroyFrame() {
  if (m_destroying) return;
  m_destroying = true;
  if (m_document) {
    // The views go with the window now, though their widgets are deleted later.
    for (View* v : panes()) m_document->removeView(v);
    m_document->removeFrame(this);
    m_document = nullptr;
  }
  // Closed as the area's own close button closes a window: the area then activates the next
  // window and keeps it maximised. Taken out of the area and hidden instead, it would leave
  // the other windows restored to a tiny size over an empty area.
  setAttribute(Qt::WA_DeleteOnClose);
  close();
  Q_EMIT frameRemoved();
}

void ChildFrame::closeEvent(QCloseEvent* event) {
  if (!m_destroying) {
    event->ignore();
    if (!m_document || m_document->isBusy()) return;
    beforeClose();
    if (m_document->frames().size() > 1)
      destroyFrame();
    else if (m_document->saveModified())
      m_document->onCloseDocument();
    if (!m_destroying) return;  // the user kept the document
  }
  // This close ends the window, also when the document's own close (which cannot close a
  // window that is already closing) came from inside it.
  QMdiSubWindow::closeEvent(event);
}
