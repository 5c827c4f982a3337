#include "app/portview.h"

#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/mainframe.h"
#include "app/portdoc.h"
#include "framework/commandids.h"

CPortView::CPortView(CPortDoc* document, QWidget* parent) : View(document, parent), m_text(new QLabel) {
  setObjectName(QStringLiteral("CPortView"));
  m_text->setAlignment(Qt::AlignCenter);
  m_text->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_text);
}

CPortDoc* CPortView::GetDocument() const { return static_cast<CPortDoc*>(document()); }

void CPortView::onUpdate(View*, int) {
  const CPortDoc* doc = GetDocument();
  if (!doc) return;
  const Portfolio& p = doc->m_portfolio;
  QString text = QStringLiteral("Portfolio \"%1\"\n%2 market systems").arg(doc->title()).arg(p.m_memberCount);
  for (const std::string& path : p.m_memberPaths) text += QLatin1Char('\n') + QFileInfo(QString::fromStdString(path)).fileName();
  m_text->setText(text);
}

void CPortView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return View::mouseDoubleClickEvent(event);
  if (auto* frame = qobject_cast<CMainFrame*>(window())) frame->runCommand(cmd::FormatChart);
}
