#include "dialogs/paramstudiesdialog.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPolygon>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "framework/dataexchange.h"
#include "framework/qttextmeasurer.h"
#include "platform/uiservices.h"

namespace {

// Right of and below the plot rectangle: room for the frame's pen and the X labels.
constexpr int kPlotAreaWidth = kPlotLeft + kPlotWidth + 24;
constexpr int kPlotAreaHeight = kPlotTop + kPlotHeight + 24;
constexpr qint64 kPaintIntervalMs = 50;

qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

// ---- Plot ------------------------------------------------------------------------------------

void PaintParamPlot(QPainter& painter, const ParamPlotDisplay& d) {
  const QPen framePen(Qt::black, 2, Qt::SolidLine);
  const auto drawFrame = [&] {
    painter.setPen(framePen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(QPolygon({QPoint(d.left, d.top), QPoint(d.right, d.top), QPoint(d.right, d.bottom),
                                   QPoint(d.left, d.bottom), QPoint(d.left, d.top)}));
  };
  drawFrame();

  painter.setPen(QPen(QColor(160, 160, 164), 1, Qt::DotLine));
  for (const ParamPlotDisplay::Line& l : d.grid) painter.drawLine(l.x1, l.y1, l.x2, l.y2);

  const double dpiY = painter.device() ? painter.device()->logicalDpiY() : 96.0;
  painter.setPen(Qt::black);
  for (const ParamPlotDisplay::Text& t : d.texts) {
    painter.setFont(qtFontFor(platform::FontSpec{"Arial", t.height, true}, dpiY, dpiY));
    painter.drawText(QRect(t.x, t.y, 10000, 1000), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     QString::fromStdString(t.text));
  }

  if (!d.curve.empty()) {
    QPolygon curve(static_cast<int>(d.curve.size()));
    for (std::size_t i = 0; i < d.curve.size(); ++i) curve.setPoint(static_cast<int>(i), d.curve[i].x, d.curve[i].y);
    painter.setPen(QPen(QColor(0, 0, 255), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (curve.size() == 1)
      painter.drawPoint(curve.point(0));
    else
      painter.drawPolyline(curve);
  }
  drawFrame();
}

ParamStudiesPlot::ParamStudiesPlot(const ParamStudyRunner& runner, const std::uint32_t& lcid, QWidget* parent)
    : QWidget(parent), m_runner(runner), m_lcid(lcid) {
  setObjectName(QStringLiteral("plotArea"));
  setFixedSize(kPlotAreaWidth, kPlotAreaHeight);
}

QSize ParamStudiesPlot::sizeHint() const { return {kPlotAreaWidth, kPlotAreaHeight}; }

void ParamStudiesPlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  const QtTextMeasurer measurer(logicalDpiX(), logicalDpiY(), logicalDpiY());
  const ParamStudySettings& s = m_runner.settings();
  PaintParamPlot(painter, LayoutParamPlot(m_runner.xs(), m_runner.ys(), m_runner.pointsDone(), s.minX, s.maxX,
                                          m_lcid, measurer));
}

// ---- Dialog ----------------------------------------------------------------------------------

ParamStudiesDialog::ParamStudiesDialog(MarketSystem& copy, QWidget* parent)
    : QDialog(parent), m_system(copy), m_runner(copy), m_lcid(copy.m_displayLcid) {
  setObjectName(QStringLiteral("ParamStudiesDialog"));
  setWindowTitle(QStringLiteral("Parameter Studies"));
  // The whole dialog is white, its controls included.
  // Black text on white whatever the application's look.
  QPalette white = palette();
  for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase})
    white.setColor(role, Qt::white);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    white.setColor(QPalette::Active, role, Qt::black);
    white.setColor(QPalette::Inactive, role, Qt::black);
    white.setColor(QPalette::Disabled, role, QColor(128, 128, 128));
  }
  setPalette(white);
  setAutoFillBackground(true);

  m_plot = new ParamStudiesPlot(m_runner, m_lcid, this);

  m_yList = new QComboBox(this);
  m_yList->setObjectName(QStringLiteral("yList"));
  for (const char* name : kParamStudyYNames) m_yList->addItem(QString::fromUtf8(name));
  m_xList = new QComboBox(this);
  m_xList->setObjectName(QStringLiteral("xList"));
  for (const char* name : kParamStudyXNames) m_xList->addItem(QString::fromUtf8(name));

  m_minEdit = new QLineEdit(this);
  m_minEdit->setObjectName(QStringLiteral("minXEdit"));
  m_maxEdit = new QLineEdit(this);
  m_maxEdit->setObjectName(QStringLiteral("maxXEdit"));
  m_pointsEdit = new QLineEdit(this);
  m_pointsEdit->setObjectName(QStringLiteral("pointsEdit"));
  m_pointsEdit->setMaximumWidth(70);
  m_sequenceRadio = new QRadioButton(QStringLiteral("Current sequence of trades"), this);
  m_sequenceRadio->setObjectName(QStringLiteral("sequenceRadio"));
  m_monteCarloRadio = new QRadioButton(QStringLiteral("Monte Carlo analysis"), this);
  m_monteCarloRadio->setObjectName(QStringLiteral("monteCarloRadio"));
  m_plotButton = new QPushButton(QStringLiteral("PLOT CURVE"), this);
  m_plotButton->setObjectName(QStringLiteral("plotButton"));
  m_plotButton->setAutoDefault(false);

  auto* yColumn = new QVBoxLayout;
  yColumn->addStretch();
  yColumn->addWidget(m_yList);
  yColumn->addStretch();

  auto* xRow = new QHBoxLayout;
  xRow->addWidget(new QLabel(QStringLiteral("Min X Value"), this));
  xRow->addWidget(m_minEdit);
  xRow->addStretch();
  xRow->addWidget(m_xList);
  xRow->addStretch();
  xRow->addWidget(new QLabel(QStringLiteral("Max X Value"), this));
  xRow->addWidget(m_maxEdit);

  auto* calcBox = new QGroupBox(QStringLiteral("Calculate Y values using"), this);
  auto* calcLayout = new QVBoxLayout(calcBox);
  calcLayout->addWidget(m_sequenceRadio);
  calcLayout->addWidget(m_monteCarloRadio);
  auto* radios = new QButtonGroup(this);
  radios->addButton(m_sequenceRadio, 0);
  radios->addButton(m_monteCarloRadio, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(calcBox);
  bottom->addStretch();
  bottom->addWidget(new QLabel(QStringLiteral("Plot "), this));
  bottom->addWidget(m_pointsEdit);
  bottom->addWidget(new QLabel(QStringLiteral("points along curve"), this));
  bottom->addStretch();
  bottom->addWidget(m_plotButton);

  auto* grid = new QGridLayout(this);
  grid->addLayout(yColumn, 0, 0);
  grid->addWidget(m_plot, 0, 1);
  grid->addLayout(xRow, 1, 1);
  grid->addLayout(bottom, 2, 0, 1, 2);
  grid->setSizeConstraint(QLayout::SetFixedSize);

  exchange(false);
  onXChanged();  // the range of "Trade Size"
  connect(m_xList, &QComboBox::activated, this, [this] { onXChanged(); });
  connect(m_plotButton, &QPushButton::clicked, this, &ParamStudiesDialog::plotCurve);
}

ParamStudiesDialog::~ParamStudiesDialog() = default;

bool ParamStudiesDialog::exchange(bool saving) {
  DataExchange dx(saving ? DataExchange::Direction::Save : DataExchange::Direction::Load);
  dx.comboIndex(m_yList, m_settings.yIndex);
  dx.comboIndex(m_xList, m_settings.xIndex);
  dx.radio({m_sequenceRadio, m_monteCarloRadio}, m_settings.calc);
  dx.number(m_minEdit, m_settings.minX);
  dx.number(m_maxEdit, m_settings.maxX);
  dx.integer(m_pointsEdit, m_settings.points, 0, 10000);
  return !dx.failed();
}

void ParamStudiesDialog::onXChanged() {
  if (!exchange(true)) return;
  const ParamStudyRange range = ParamStudyDefaultRange(m_settings.xIndex, m_system.m_analysis);
  m_settings.minX = range.minX;
  m_settings.maxX = range.maxX;
  exchange(false);
}

void ParamStudiesDialog::setInputsEnabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{m_plotButton, m_sequenceRadio, m_monteCarloRadio, m_minEdit,
                                                    m_maxEdit, m_pointsEdit, m_yList, m_xList})
    w->setEnabled(enabled);
}

void ParamStudiesDialog::showProgress(bool last) {
  m_plot->update();
  const qint64 now = NowMs();
  if (!last && now - m_lastPaint < kPaintIntervalMs) return;
  m_lastPaint = now;
  if (last) m_plot->repaint();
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
  m_plotting = true;
  m_runner.Begin(m_settings);
  setInputsEnabled(false);
  {
    platform::WaitCursor wait;
    m_lastPaint = NowMs();
    while (!m_runner.Finished()) {
      m_runner.Step([this](platform::Event& done) { waitForMonteCarlo(done); });
      if (m_pointHook) m_pointHook(m_runner.pointsDone());
      showProgress(m_runner.Finished());
    }
    m_runner.End();
  }
  setInputsEnabled(true);
  m_plotting = false;
  m_plot->update();
}

void ParamStudiesDialog::reject() {
  if (m_plotting) return;  // a plot cannot be interrupted
  QDialog::reject();
}

void ParamStudiesDialog::closeEvent(QCloseEvent* event) {
  if (m_plotting) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}
