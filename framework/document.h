#pragma once
// The document of the document/view framework: a path, a title, the modified mark, its views
// and frames, and the Save, Save As and Close commands with the question before anything
// unsaved is lost. A document lives while it has a frame; its template owns it.
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "framework/commandtarget.h"

class ChildFrame;
class DocTemplate;
class View;
namespace platform {
class DocumentLock;
}

class Document : public QObject, public CommandTarget {
  Q_OBJECT
 public:
  Document();
  ~Document() override;

  DocTemplate* docTemplate() const { return m_template; }
  const QString& pathName() const { return m_pathName; }
  // Names the document after a file: the title becomes the file name and the path enters the
  // recent-file list.
  void setPathName(const QString& path, bool addToRecent = true);
  const QString& title() const { return m_title; }
  void setTitle(const QString& title);
  bool isModified() const { return m_modified; }
  void setModifiedFlag(bool modified = true) {
    m_modified = modified;
    if (modified) ++m_revision;
  }
  // Raised by every change that marks the document modified, and by raiseRevision (a
  // recalculation, a stale summary): windows that show the document rebuild only when it moved.
  std::uint64_t revision() const { return m_revision; }
  void raiseRevision() { ++m_revision; }

  // While busy (a long operation runs on the document) it cannot be saved or closed.
  virtual bool isBusy() const { return false; }
  // Opened read-only because another process holds the document open: it is not saved over
  // its file (Save offers Save As).
  bool isReadOnly() const { return m_readOnly; }

  virtual void deleteContents() {}
  virtual bool onNewDocument();
  // Reads the file; false means the open failed (already reported) and no window appears.
  virtual bool onOpenDocument(const QString& path) = 0;
  // Writes the file; false means nothing usable was written (already reported, or refused silently).
  virtual bool onSaveDocument(const QString& path) = 0;
  // Closes the document with all its windows; the document is deleted afterwards. Nothing
  // happens while it is busy.
  virtual void onCloseDocument();

  // Before anything unsaved is lost: "Save changes to %1?" with Yes, No and Cancel. False
  // when the user cancels or the save fails.
  bool saveModified();
  // Saves under the current path, asking for one when the document has none.
  bool doFileSave();
  // Saves under `path`, or under a name the user chooses when `path` is empty; with `replace`
  // the document takes the new name.
  bool doSave(const QString& path, bool replace = true);
  virtual void onFileSaveAs();

  // Tells every view (but the sender) that the document changed.
  void updateAllViews(View* sender = nullptr, int hint = 0);
  // Counts the updates of the views, so that work that belongs to the document rather than
  // to one view runs once per update, whichever view gets it first.
  quint64 updateSerial() const { return m_updateSerial; }
  const QList<View*>& views() const { return m_views; }
  const QList<ChildFrame*>& frames() const { return m_frames; }

 Q_SIGNALS:
  void titleChanged();

 protected:
  // The file choice of Save As for this kind of document; nullopt when cancelled.
  std::optional<QString> chooseSavePath();

 private:
  friend class DocTemplate;
  friend class ChildFrame;
  friend class View;
  void addView(View* view) { m_views.append(view); }
  void removeView(View* view) { m_views.removeAll(view); }
  void addFrame(ChildFrame* frame) { m_frames.append(frame); }
  void removeFrame(ChildFrame* frame);

  // Opens the file under the lock beside it, asking first when another process holds it; false
  // when the user chose not to open it or it could not be read.
  bool openLocked(const QString& path);

  DocTemplate* m_template = nullptr;
  std::unique_ptr<platform::DocumentLock> m_lock;
  bool m_readOnly = false;
  QString m_pathName;
  QString m_title;
  bool m_modified = false;
  std::uint64_t m_revision = 1;
  bool m_closing = false;
  quint64 m_updateSerial = 0;
  QList<View*> m_views;
  QList<ChildFrame*> m_frames;
};
