#pragma once
// The view of a market-system document. Until the chart view lands it shows what the document
// holds in words.
#include "framework/view.h"

class CQVX3Doc;
class QLabel;

class CQVX3View : public View {
  Q_OBJECT
 public:
  explicit CQVX3View(CQVX3Doc* document, QWidget* parent = nullptr);
  CQVX3Doc* GetDocument() const;
  void onUpdate(View* sender, int hint) override;

 protected:
  // A double-click on the chart formats it.
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QLabel* m_text;
};
