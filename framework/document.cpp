/*
 * Carries out saving, closing and the question about unsaved changes for a document. Save, Save As
 * and a Yes to that question all end in doSave, which settles the target, obtains its lock, writes
 * the file and only then takes over the new name. The lock obtained on opening stays in m_lock
 * until the document closes or a save replaces it.
 */
#include "framework/document.h"

#include <QFileInfo>

#include "framework/childframe.h"
#include "platform/commandids.h"
#include "framework/doctemplate.h"
#include "framework/view.h"
#include "platform/documentlock.h"
#include "platform/uiservices.h"

Document::Document() {
  addCommand(cmd::FileSave, [this] { doFileSave(); });
  addCommand(cmd::FileSaveAs, [this] { onFileSaveAs(); });
  addCommand(cmd::FileClose, [this] {
    // Busy is tested first, so the user is not asked about changes when the close could not go
    // ahead anyway.
    if (isBusy() || !saveModified()) return;
    onCloseDocument();
  });
}

Document::~Document() = default;

void Document::setPathName(const QString& path, bool addToRecent) {
  // Kept in absolute form because doSave and DocManager::findOpenDocument compare this path for
  // equality.
  m_pathName = QFileInfo(path).absoluteFilePath();
  setTitle(QFileInfo(path).fileName());
  if (addToRecent && m_template) m_template->manager().recentFiles().add(m_pathName);
}

void Document::setTitle(const QString& title) {
  m_title = title;
  Q_EMIT titleChanged();
}

bool Document::onNewDocument() {
  deleteContents();
  // Cleared after deleteContents, so a mark set while emptying the document does not survive.
  m_modified = false;
  return true;
}

void Document::onCloseDocument() {
  // A running operation may be using the document and its views.
  if (m_closing || isBusy()) return;
  // Set before the frames go, so a second close arriving during their destruction returns at the
  // guard above.
  m_closing = true;
  // A copy, because removeFrame edits m_frames.
  const QList<ChildFrame*> frames = m_frames;
  for (ChildFrame* f : frames) f->destroyFrame();
  deleteContents();
  m_lock.reset();
  if (m_template) m_template->removeDocument(this);
  // Deletion waits for the event loop: the Close command that leads here is a handler held by this
  // very object.
  deleteLater();
}

void Document::removeFrame(ChildFrame* frame) {
  m_frames.removeAll(frame);
  for (ChildFrame* f : m_frames) f->updateTitle();
}

bool Document::saveModified() {
  if (!m_modified) return true;
  const QString name = m_pathName.isEmpty() ? m_title : m_pathName;
  const platform::MessageResult answer =
      platform::ui().showMessage(QStringLiteral("Save changes to %1?").arg(name).toStdString(),
                                 platform::MessageButtons::YesNoCancel, platform::MessageIcon::Warning);
  // Yes counts only if the save succeeds, No gives up the changes, and any other answer stops the
  // caller.
  switch (answer) {
    case platform::MessageResult::Yes: return doFileSave();
    case platform::MessageResult::No: return true;
    default: return false;
  }
}

bool Document::doFileSave() {
  if (m_pathName.isEmpty()) return doSave(QString());
  return doSave(m_pathName);
}

std::optional<QString> Document::chooseSavePath() {
  platform::FileChoice choice;
  choice.title = "Save As";
  choice.helpKey = "SaveAsDialog";
  if (m_template) {
    choice.filter = (m_template->filterName() + QStringLiteral(";;All Files (*)")).toStdString();
    // The template's extension has a leading dot and the suffix goes without it: ".qvx" becomes
    // "qvx".
    choice.defaultSuffix = m_template->extension().mid(1).toStdString();
  }
  QString initial = m_pathName;
  if (initial.isEmpty()) {
    initial = m_title;
    // An untitled "MarketSystem1" is offered as "MarketSystem1.qvx"; a title that already contains
    // a dot stays as it is.
    if (m_template && !initial.contains(QLatin1Char('.'))) initial += m_template->extension();
  }
  choice.initialPath = initial.toStdString();
  const std::optional<std::string> chosen = platform::ui().chooseFileToSave(choice);
  if (!chosen || chosen->empty()) return std::nullopt;
  return QString::fromStdString(*chosen);
}

bool Document::openLocked(const QString& path) {
  platform::LockedOpen locked = platform::lockDocumentToOpen(QFileInfo(path).absoluteFilePath().toStdString());
  if (locked.choice == platform::OpenChoice::Cancel) return false;
  // Held before reading starts, so the file is read under the lock; a failed read gives it up
  // again below.
  m_lock = std::move(locked.lock);
  m_readOnly = locked.choice == platform::OpenChoice::ReadOnly;
  if (onOpenDocument(path)) return true;
  m_lock.reset();
  return false;
}

bool Document::doSave(const QString& path, bool replace) {
  QString target = path;
  if (target.isEmpty()) {
    const std::optional<QString> chosen = chooseSavePath();
    if (!chosen) return false;
    target = *chosen;
  }
  const QString full = QFileInfo(target).absoluteFilePath();
  const bool ownFile = !m_pathName.isEmpty() && full == m_pathName;
  // Another process holds the file open: writing over it would drop that window's saves. A
  // name chosen in the file dialog is the user's own choice, asked about below.
  if (ownFile && m_readOnly && !path.isEmpty()) {
    const platform::MessageResult answer = platform::ui().showMessage(
        m_pathName.toStdString() + " was opened read-only, so it is not saved over. Save the document under another "
                                   "name?",
        platform::MessageButtons::YesNo, platform::MessageIcon::Information);
    // The empty path makes the inner call ask for a name and also skips this branch, so the
    // question is not repeated.
    return answer == platform::MessageResult::Yes && doSave(QString(), replace);
  }
  // The lock goes with the document to its new file; a file another process holds open is
  // written over only when the user says so.
  std::unique_ptr<platform::DocumentLock> targetLock;
  // Only the document's own file, with its lock in hand, needs no new one; any other target must
  // be locked before writing.
  const bool locked = ownFile && !m_readOnly && m_lock;
  if (!locked && !platform::lockDocumentToSave(full.toStdString(), targetLock)) return false;
  // On failure targetLock is released on return, while the path, m_lock and m_readOnly keep their
  // values.
  if (!onSaveDocument(target)) return false;
  // Without replace, a newly obtained lock lasts only for this call and the document keeps its
  // name.
  if (replace) {
    if (!locked) m_lock = std::move(targetLock);
    m_readOnly = false;
    setPathName(target);
  }
  return true;
}

void Document::onFileSaveAs() { doSave(QString()); }

void Document::updateAllViews(View* sender, int hint) {
  // Raised before the views are told, so each onUpdate of one round sees the same new number.
  ++m_updateSerial;
  const QList<View*> views = m_views;
  for (View* v : views)
    if (v != sender) v->onUpdate(sender, hint);
}
