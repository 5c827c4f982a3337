/*
 * Every scroll, whether from a bar, a key or the wheel, becomes a ReportScrollCode that scrollBy
 * hands to the report, and the report moves the bars by calling back into setScrollInfo and
 * showScrollBar. The scroll position belongs to the report, and paintEvent reads it from there
 * rather than from the bars. A report is set with setReport first and laid out with layoutReport
 * after it; without one, layout, scrolling and painting do nothing.
 */
#include "reports/reportview.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "reports/qtreportcanvas.h"

ReportView::ReportView(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("reportView"));
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  QPalette palette = viewport()->palette();
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Window, Qt::white);
  viewport()->setPalette(palette);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  // With both policies off Qt shows no bar by itself; from here on only showScrollBar changes
  // them.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // actionTriggered comes before the bar takes on its new value, so the report can still put
  // another position in its place.
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
          [this](int action) { onBarAction(Qt::Vertical, action); });
  connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
          [this](int action) { onBarAction(Qt::Horizontal, action); });
}

// This neither lays the report out nor touches the bars. The pointer is used by later paints and
// resizes, so it must be replaced, with nullptr if need be, before the report is destroyed.
void ReportView::setReport(Report* report) {
  m_report = report;
  viewport()->update();
}

int ReportView::clientHeight() const { return viewport()->height(); }
int ReportView::clientWidth() const { return viewport()->width(); }

// Uses the same vertical DPI as the canvas in paintEvent, so text is measured at the scale it is
// drawn at.
QtReportMeasurer ReportView::screenMeasurer() const {
  return QtReportMeasurer::forDevice(*viewport(), viewport()->logicalDpiY());
}

// The view does not keep `lines`: a later resize updates the scroll ranges only, and a caller that
// wants Layout run for the new size must call this again.
void ReportView::layoutReport(const ReportMarkup& lines) {
  if (!m_report) return;
  m_report->Layout(lines, clientHeight(), clientWidth(), screenMeasurer());
  applyBars();
  viewport()->update();
}

void ReportView::applyBars() {
  // Showing or hiding a bar resizes the client area, which comes back here through
  // resizeEvent; a few rounds settle it.
  if (!m_report || m_applyDepth > 3) return;
  // The depth runs from 1 to 4 and a fifth nested call returns at once, so two bars that keep
  // changing each other's need cannot recurse without end.
  ++m_applyDepth;
  m_report->ShowScrollBars(clientHeight(), clientWidth(), this);
  --m_applyDepth;
}

void ReportView::setScrollInfo(ReportScrollBar bar, const ReportScrollInfo& info) {
  QScrollBar* sb = bar == ReportScrollBar::Vertical ? verticalScrollBar() : horizontalScrollBar();
  // Without the blocker, moving the slider would emit actionTriggered and come back through
  // onBarAction as a new scroll.
  const QSignalBlocker blocker(sb);
  // The upper end never falls below info.min, even when limit() does.
  sb->setRange(info.min, std::max(info.min, info.limit()));
  sb->setPageStep(std::max(1, info.page));
  sb->setSingleStep(1);
  sb->setValue(info.pos);
  // During a bar action Qt takes the slider position as the new value once the handler returns, so
  // this is what overrides its own step.
  sb->setSliderPosition(info.pos);
}

void ReportView::showScrollBar(ReportScrollBar bar, bool show) {
  const Qt::ScrollBarPolicy policy = show ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  if (bar == ReportScrollBar::Vertical) {
    if (verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
  } else {
    if (horizontalScrollBarPolicy() != policy) setHorizontalScrollBarPolicy(policy);
  }
}

void ReportView::onBarAction(Qt::Orientation orientation, int action) {
  QScrollBar* sb = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
  ReportScrollCode code;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = ReportScrollCode::LineDown; break;
    case QAbstractSlider::SliderSingleStepSub: code = ReportScrollCode::LineUp; break;
    case QAbstractSlider::SliderPageStepAdd: code = ReportScrollCode::PageDown; break;
    case QAbstractSlider::SliderPageStepSub: code = ReportScrollCode::PageUp; break;
    case QAbstractSlider::SliderToMinimum: code = ReportScrollCode::Top; break;
    case QAbstractSlider::SliderToMaximum: code = ReportScrollCode::Bottom; break;
    case QAbstractSlider::SliderMove: code = ReportScrollCode::ThumbTrack; break;
    default: return;
  }
  // The slider has already moved by Qt's own step; the report decides where it really goes.
  // scrollBy sets the slider to the position the report chose.
  const int thumb = sb->sliderPosition();
  scrollBy(orientation, code, thumb);
}

void ReportView::scrollBy(Qt::Orientation orientation, ReportScrollCode code, int thumb) {
  if (!m_report) return;
  if (orientation == Qt::Vertical)
    m_report->OnVScroll(code, thumb, clientHeight(), this);
  else
    m_report->OnHScroll(code, thumb, clientWidth(), this);
  viewport()->update();
}

void ReportView::paintEvent(QPaintEvent* event) {
  if (!m_report) return;
  QPainter painter(viewport());
  painter.setClipRect(event->rect());
  // QRect::bottom() is the last row inside: an area from 0 with height 100 gives 99, and 100 is
  // passed.
  QtReportCanvas canvas(painter, viewport()->logicalDpiY(), event->rect().bottom() + 1);
  m_report->Draw(canvas, m_report->m_nScrollX, m_report->m_nTop - m_report->m_nScrollY, clientHeight(),
                 clientWidth(), nullptr);
}

void ReportView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (!m_report) return;
  m_report->UpdateScrollRanges(clientHeight(), clientWidth());
  applyBars();
  viewport()->update();
}

void ReportView::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  const bool horizontal = delta.x() != 0 && delta.y() == 0;
  // Touchpads send small steps: they add up to whole notches of 120.
  m_wheelRemainder += horizontal ? delta.x() : delta.y();
  // Division truncates toward zero, so both directions behave alike: three steps of 50 reach 150,
  // giving one notch with 30 kept, and three of -50 give -1 with -30 kept. With no whole notch the
  // loop below does not run.
  const int notches = m_wheelRemainder / 120;
  m_wheelRemainder -= notches * 120;
  const ReportScrollCode code = notches > 0 ? ReportScrollCode::LineUp : ReportScrollCode::LineDown;
  const int lines = std::abs(notches) * QApplication::wheelScrollLines();
  for (int i = 0; i < lines; ++i) scrollBy(horizontal ? Qt::Horizontal : Qt::Vertical, code);
  event->accept();
}

void ReportView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up: scrollBy(Qt::Vertical, ReportScrollCode::LineUp); break;
    case Qt::Key_Down: scrollBy(Qt::Vertical, ReportScrollCode::LineDown); break;
    case Qt::Key_PageUp: scrollBy(Qt::Vertical, ReportScrollCode::PageUp); break;
    case Qt::Key_PageDown: scrollBy(Qt::Vertical, ReportScrollCode::PageDown); break;
    case Qt::Key_Left: scrollBy(Qt::Horizontal, ReportScrollCode::LineUp); break;
    case Qt::Key_Right: scrollBy(Qt::Horizontal, ReportScrollCode::LineDown); break;
    case Qt::Key_Home: scrollBy(Qt::Vertical, ReportScrollCode::Top); break;
    case Qt::Key_End: scrollBy(Qt::Vertical, ReportScrollCode::Bottom); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
  }
  event->accept();
}

void ReportView::contextMenuEvent(QContextMenuEvent* event) {
  if (!m_contextMenu) return;
  // From the keyboard the menu opens at the top-left of the report rather than at a point the
  // mouse never chose.
  const QPoint global = event->reason() == QContextMenuEvent::Keyboard ? viewport()->mapToGlobal(QPoint(10, 10))
                                                                       : event->globalPos();
  m_contextMenu(global);
  event->accept();
}

// The offsets are not needed, since paintEvent draws from the report's own position.
void ReportView::scrollContentsBy(int, int) { viewport()->update(); }
