#pragma once
// A view of a document inside a child frame. A document may have several views: one per
// pane of a split frame and one per extra window.
#include <QPointer>
#include <QWidget>

#include "framework/commandtarget.h"
#include "framework/document.h"

class View : public QWidget, public CommandTarget {
  Q_OBJECT
 public:
  explicit View(Document* document, QWidget* parent = nullptr);
  ~View() override;

  Document* document() const { return m_document; }
  virtual void onInitialUpdate() { onUpdate(nullptr, 0); }
  virtual void onUpdate(View* sender, int hint);

 private:
  QPointer<Document> m_document;
};
