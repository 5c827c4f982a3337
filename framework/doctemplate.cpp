/*
 * Makes documents through the factories given to each template, keeps the list of those that are
 * open and gives them frames. A document joins its template's list before it is filled and leaves
 * it again if that fails, so a frame is made only for one that was filled. The manager owns the
 * templates, searches across their lists and supplies the callbacks that place and activate
 * frames.
 */
#include "framework/doctemplate.h"

#include <QFileInfo>

#include "framework/childframe.h"
#include "framework/document.h"
#include "framework/view.h"

DocTemplate::DocTemplate(DocManager& manager, QString docName, QString filterName, QString extension,
                         Classes classes)
    : m_manager(manager),
      m_docName(std::move(docName)),
      m_filterName(std::move(filterName)),
      m_extension(std::move(extension)),
      m_classes(std::move(classes)) {}

DocTemplate::~DocTemplate() {
  // Loops over a copy, so a change to m_documents during the deletions does not disturb the
  // iteration.
  const QList<Document*> docs = m_documents;
  for (Document* d : docs) delete d;
}

Document* DocTemplate::openDocumentFile(const QString& path) {
  if (!path.isEmpty()) {
    if (Document* open = m_manager.findOpenDocument(path)) {
      if (!open->frames().isEmpty() && m_manager.activateFrame) m_manager.activateFrame(open->frames().front());
      return open;
    }
  }
  Document* doc = m_classes.document();
  if (!doc) return nullptr;
  // Must be set before setPathName below, which reaches the recent-file list through the template.
  doc->m_template = this;
  m_documents.append(doc);
  bool ok;
  if (path.isEmpty()) {
    ok = doc->onNewDocument();
    // The number rises only on success, so a document that fails to start uses none up.
    if (ok) doc->setTitle(m_docName + QString::number(++m_untitledCount));
  } else {
    ok = doc->openLocked(path);
    if (ok) doc->setPathName(path);
  }
  if (!ok) {
    // The base destructor does not take the document off the list; without this call m_documents
    // would keep a dangling pointer.
    removeDocument(doc);
    delete doc;
    return nullptr;
  }
  createNewFrame(doc);
  return doc;
}

ChildFrame* DocTemplate::createNewFrame(Document* document) {
  ChildFrame* frame = m_classes.frame(document, this);
  if (m_manager.showFrame) m_manager.showFrame(frame);
  for (ChildFrame* f : document->frames()) f->updateTitle();
  for (View* v : frame->panes()) v->onInitialUpdate();
  if (m_manager.activateFrame) m_manager.activateFrame(frame);
  return frame;
}

View* DocTemplate::createView(Document* document) { return m_classes.view(document); }

void DocTemplate::removeDocument(Document* document) { m_documents.removeAll(document); }

DocTemplate& DocManager::addTemplate(QString docName, QString filterName, QString extension,
                                     DocTemplate::Classes classes) {
  m_templates.push_back(std::make_unique<DocTemplate>(*this, std::move(docName), std::move(filterName),
                                                      std::move(extension), std::move(classes)));
  return *m_templates.back();
}

DocTemplate* DocManager::findTemplate(const QString& docName) const {
  for (const auto& t : m_templates)
    if (t->docName() == docName) return t.get();
  return nullptr;
}

Document* DocManager::findOpenDocument(const QString& path) const {
  // setPathName stores absolute paths, so the argument is made absolute too before the exact
  // comparison. Untitled documents have an empty path and are passed over.
  const QString full = QFileInfo(path).absoluteFilePath();
  for (Document* d : documents())
    if (!d->pathName().isEmpty() && d->pathName() == full) return d;
  return nullptr;
}

QList<Document*> DocManager::documents() const {
  QList<Document*> all;
  for (const auto& t : m_templates) all += t->documents();
  return all;
}
