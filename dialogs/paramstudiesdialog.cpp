/*
 * Lets the user set up a parameter study, runs it and draws the curve while the points come in.
 * One exchange routine moves the settings between the controls and m_settings; plotCurve() saves
 * them, hands them to the runner and steps it in a loop. The plot widget points at that same
 * runner and lays out the points done so far at each paint. Between points the dialog processes
 * events without user input, so m_plotting keeps the window from closing, or a second run from
 * starting, while plotCurve() is still on the stack.
 */
#include "dialogs/paramstudiesdialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QPainter>
#include <QPolygon>

#include "framework/dataexchange.h"
#include "framework/qttextmeasurer.h"
#include "framework/readablecolour.h"
#include "platform/uiservices.h"
#include "ui_paramstudiesdialog.h"

namespace {

// Right of and below the plot rectangle: room for the frame's pen and the X labels.
constexpr int kPlotAreaWidth = kPlotLeft + kPlotWidth + 24;
constexpr int kPlotAreaHeight = kPlotTop + kPlotHeight + 24;
constexpr qint64 kPaintIntervalMs = 50;

qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

// ---- Plot ------------------------------------------------------------------------------------

ParamPlotColours ParamPlotColoursFor(const QPalette& palette) {
  ParamPlotColours c;
  c.background = palette.color(QPalette::Base);
  c.frame = Readable(palette.color(QPalette::Text), c.background);
  // Between the two, a little nearer the base: on white about the (160, 160, 164) of old.
  c.grid = Blend(c.background, c.frame, 0.37);
  c.curve = Readable(QColor(0, 0, 255), c.background);
  return c;
}

// The frame is drawn twice: first beneath the rest and again at the end, so that grid lines and a
// curve touching the border do not cut into it.
void PaintParamPlot(QPainter& painter, const ParamPlotDisplay& d, const ParamPlotColours& colours) {
  const QPen framePen(colours.frame, 2, Qt::SolidLine);
  const auto drawFrame = [&] {
    painter.setPen(framePen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(QPolygon({QPoint(d.left, d.top), QPoint(d.right, d.top), QPoint(d.right, d.bottom),
                                   QPoint(d.left, d.bottom), QPoint(d.left, d.top)}));
  };
  drawFrame();

  painter.setPen(QPen(colours.grid, 1, Qt::DotLine));
  for (const ParamPlotDisplay::Line& l : d.grid) painter.drawLine(l.x1, l.y1, l.x2, l.y2);

  const double dpiY = painter.device() ? painter.device()->logicalDpiY() : 96.0;
  painter.setPen(colours.frame);
  for (const ParamPlotDisplay::Text& t : d.texts) {
    painter.setFont(qtFontFor(platform::FontSpec{"Arial", t.height, true}, dpiY, dpiY));
    painter.drawText(QRect(t.x, t.y, 10000, 1000), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     QString::fromStdString(t.text));
  }

  if (!d.curve.empty()) {
    QPolygon curve(static_cast<int>(d.curve.size()));
    for (std::size_t i = 0; i < d.curve.size(); ++i) curve.setPoint(static_cast<int>(i), d.curve[i].x, d.curve[i].y);
    painter.setPen(QPen(colours.curve, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // One point makes no line segment, so drawPolyline would show nothing after the first step of
    // a study; the round pen makes it a dot.
    if (curve.size() == 1)
      painter.drawPoint(curve.point(0));
    else
      painter.drawPolyline(curve);
  }
  drawFrame();
}

ParamStudiesPlot::ParamStudiesPlot(QWidget* parent) : QWidget(parent) {
  setFixedSize(kPlotAreaWidth, kPlotAreaHeight);
}

// Just the pointer is kept, so the runner has to live as long as the plot can paint. New points
// need an update(), not another call here. Null gives an empty plot.
void ParamStudiesPlot::setSource(const ParamStudyRunner* runner, std::uint32_t lcid) {
  m_runner = runner;
  m_lcid = lcid;
  update();
}

QSize ParamStudiesPlot::sizeHint() const { return {kPlotAreaWidth, kPlotAreaHeight}; }

void ParamStudiesPlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const ParamPlotColours colours = ParamPlotColoursFor(palette());
  painter.fillRect(rect(), colours.background);
  const QtTextMeasurer measurer(logicalDpiX(), logicalDpiY(), logicalDpiY());
  static const ParamStudySettings kNoPlot;
  static const std::vector<double> kNoPoints;
  const ParamStudySettings& s = m_runner ? m_runner->settings() : kNoPlot;
  PaintParamPlot(painter, LayoutParamPlot(m_runner ? m_runner->xs() : kNoPoints, m_runner ? m_runner->ys() : kNoPoints,
                                          m_runner ? m_runner->pointsDone() : 0, s.minX, s.maxX, m_lcid, measurer),
                 colours);
}

// ---- Dialog ----------------------------------------------------------------------------------

ParamStudiesDialog::ParamStudiesDialog(const ParamStudyValues& values, QWidget* parent)
    : QDialog(parent),
      m_ui(std::make_unique<Ui::ParamStudiesDialog>()),
      m_system(values.system),
      m_settings(values.settings) {
  m_ui->setupUi(this);
  m_ui->plotArea->setSource(&m_runner, m_system.m_info.displayLcid);
  for (const char* name : kParamStudyYNames) m_ui->yList->addItem(QString::fromUtf8(name));
  for (const char* name : kParamStudyXNames) m_ui->xList->addItem(QString::fromUtf8(name));

  exchange(false);
  // activated comes from the user's choice, not from setting the index by code, so loading the
  // controls leaves the range alone. Picking the same entry again also fires it and brings back
  // the default range.
  connect(m_ui->xList, &QComboBox::activated, this, [this] { onXChanged(); });
  connect(m_ui->plotButton, &QPushButton::clicked, this, &ParamStudiesDialog::plotCurve);
}

// Defined here because deleting m_ui needs the complete Ui type, which the header only forward
// declares.
ParamStudiesDialog::~ParamStudiesDialog() = default;

ParamStudySettings ParamStudiesDialog::values() const {
  ParamStudySettings settings = m_settings;
  DataExchange dx(DataExchange::Direction::Peek);
  exchange(dx, settings);
  return settings;
}

void ParamStudiesDialog::exchange(DataExchange& dx, ParamStudySettings& s) const {
  dx.comboIndex(m_ui->yList, s.yIndex);
  dx.comboIndex(m_ui->xList, s.xIndex);
  dx.radio({m_ui->sequenceRadio, m_ui->monteCarloRadio}, s.calc);
  dx.number(m_ui->minXEdit, s.minX);
  dx.number(m_ui->maxXEdit, s.maxX);
  dx.integer(m_ui->pointsEdit, s.points, ParamStudySettings::kPointsRange);
}

bool ParamStudiesDialog::exchange(bool saving) {
  DataExchange dx(saving ? DataExchange::Direction::Save : DataExchange::Direction::Load);
  exchange(dx, m_settings);
  return !dx.failed();
}

// The save comes first because the load at the end rewrites the bound controls: without it, a
// newly typed point count would fall back to the old one. It also puts the new xIndex into
// m_settings for the range lookup. The typed limits then give way to that range.
void ParamStudiesDialog::onXChanged() {
  if (!exchange(true)) return;
  const ParamStudyRange range = ParamStudyDefaultRange(m_settings.xIndex, m_system.m_analysis);
  m_settings.minX = range.minX;
  m_settings.maxX = range.maxX;
  exchange(false);
}

void ParamStudiesDialog::setInputsEnabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{m_ui->plotButton, m_ui->sequenceRadio, m_ui->monteCarloRadio,
                                                    m_ui->minXEdit, m_ui->maxXEdit, m_ui->pointsEdit, m_ui->yList,
                                                    m_ui->xList})
    w->setEnabled(enabled);
}

// update() only marks the plot for painting; processEvents() delivers the paint. With the last
// paint at 1000 ms, a point at 1030 returns early (30 < 50) and one at 1050 is shown. The last
// point skips this test and repaints at once.
void ParamStudiesDialog::showProgress(bool last) {
  m_ui->plotArea->update();
  const qint64 now = NowMs();
  if (!last && now - m_lastPaint < kPaintIntervalMs) return;
  m_lastPaint = now;
  if (last) m_ui->plotArea->repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ParamStudiesDialog::waitForMonteCarlo(platform::Event& done) {
  // The run goes on on its own threads; the window keeps painting while user input waits.
  while (!done.wait(20)) {
    const qint64 now = NowMs();
    if (now - m_lastPaint < kPaintIntervalMs) continue;
    m_lastPaint = now;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

void ParamStudiesDialog::plotCurve() {
  if (m_plotting || !exchange(true)) return;
  // Set before events are processed, since reject(), closeEvent() and the guard above rely on it.
  m_plotting = true;
  m_runner.Begin(m_settings);
  setInputsEnabled(false);
  {
    platform::WaitCursor wait;
    m_lastPaint = NowMs();
    // Finished() is asked again after the step, so that the last point gets its forced repaint. If
    // it is true from the start, the loop is skipped and the update() at the end shows the result.
    while (!m_runner.Finished()) {
      m_runner.Step([this](platform::Event& done) { waitForMonteCarlo(done); });
      if (m_pointHook) m_pointHook(m_runner.pointsDone());
      showProgress(m_runner.Finished());
    }
    m_runner.End();
  }
  setInputsEnabled(true);
  m_plotting = false;
  m_ui->plotArea->update();
}

void ParamStudiesDialog::reject() {
  if (m_plotting) return;  // a plot cannot be interrupted
  QDialog::reject();
}

// A close request is neither key nor mouse input, so processEvents() can deliver it in the middle
// of a plot; ignoring it keeps the dialog alive until the loop ends.
void ParamStudiesDialog::closeEvent(QCloseEvent* event) {
  if (m_plotting) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}
