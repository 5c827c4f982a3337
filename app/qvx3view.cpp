#include "app/qvx3view.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/mainframe.h"
#include "app/qvx3doc.h"
#include "framework/commandids.h"

CQVX3View::CQVX3View(CQVX3Doc* document, QWidget* parent) : View(document, parent), m_text(new QLabel) {
  setObjectName(QStringLiteral("CQVX3View"));
  m_text->setAlignment(Qt::AlignCenter);
  m_text->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_text);
}

CQVX3Doc* CQVX3View::GetDocument() const { return static_cast<CQVX3Doc*>(document()); }

void CQVX3View::onUpdate(View*, int) {
  const CQVX3Doc* doc = GetDocument();
  if (!doc) return;
  const MarketSystem& ms = doc->m_system;
  QString text = QStringLiteral("Market system \"%1\"\n%2 trades").arg(doc->title()).arg(ms.m_sequence.m_tradeCount);
  if (ms.m_tradesInDataSource)
    text += QStringLiteral("\nTrades file: %1").arg(QString::fromStdString(ms.m_dataSourcePath));
  m_text->setText(text);
}

void CQVX3View::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return View::mouseDoubleClickEvent(event);
  if (auto* frame = qobject_cast<CMainFrame*>(window())) frame->runCommand(cmd::FormatChart);
}
