#pragma once
// A kind of document: its name ("MarketSystem"), file extension and filter, and the classes of
// its document, child frame and view. The manager holds the templates in their registration
// order and the recent-file list, and knows where frames go.
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "framework/recentfilelist.h"

class ChildFrame;
class DocManager;
class Document;
class View;

class DocTemplate {
 public:
  struct Classes {
    std::function<Document*()> document;
    std::function<ChildFrame*(Document*, DocTemplate*)> frame;
    std::function<View*(Document*)> view;
  };
  DocTemplate(DocManager& manager, QString docName, QString filterName, QString extension, Classes classes);
  ~DocTemplate();

  const QString& docName() const { return m_docName; }
  const QString& filterName() const { return m_filterName; }  // "MarketSystem Files (*.qvx)"
  const QString& extension() const { return m_extension; }    // ".qvx"
  DocManager& manager() const { return m_manager; }

  // An empty path makes a new untitled document ("MarketSystem1", ...). Otherwise the file is
  // read first; a file that is already open activates its window instead. Null when the
  // document could not be made or read (no window is left behind).
  Document* openDocumentFile(const QString& path);
  // One more window on the document (New Window).
  ChildFrame* createNewFrame(Document* document);
  View* createView(Document* document);

  const QList<Document*>& documents() const { return m_documents; }
  void removeDocument(Document* document);

 private:
  DocManager& m_manager;
  QString m_docName;
  QString m_filterName;
  QString m_extension;
  Classes m_classes;
  QList<Document*> m_documents;
  int m_untitledCount = 0;
};

class DocManager {
 public:
  DocTemplate& addTemplate(QString docName, QString filterName, QString extension, DocTemplate::Classes classes);
  const std::vector<std::unique_ptr<DocTemplate>>& templates() const { return m_templates; }
  DocTemplate* findTemplate(const QString& docName) const;  // exact, case-sensitive
  // The open document of this file, compared as absolute paths.
  Document* findOpenDocument(const QString& path) const;
  QList<Document*> documents() const;
  RecentFileList& recentFiles() { return m_recent; }

  // Where a new frame goes (the main window's document area), and how a frame is brought forward.
  std::function<void(ChildFrame*)> showFrame;
  std::function<void(ChildFrame*)> activateFrame;

 private:
  std::vector<std::unique_ptr<DocTemplate>> m_templates;
  RecentFileList m_recent;
};
