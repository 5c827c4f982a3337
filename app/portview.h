#pragma once
// The view of a portfolio document. Until the chart view lands it lists the members in words.
#include "framework/view.h"

class CPortDoc;
class QLabel;

class CPortView : public View {
  Q_OBJECT
 public:
  explicit CPortView(CPortDoc* document, QWidget* parent = nullptr);
  CPortDoc* GetDocument() const;
  void onUpdate(View* sender, int hint) override;

 protected:
  // A double-click on the chart formats it.
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QLabel* m_text;
};
