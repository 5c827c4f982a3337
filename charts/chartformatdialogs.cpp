/*
 * Binds Qt controls to the chart format and equity curve models and runs both dialogs modally.
 * Each dialog edits its own copy of the model, and the Run functions return that copy only after
 * OK, so Cancel needs no undo. On the format sheet, fonts, colours, widths and the curve flags
 * reach the model as the user acts, while exchange carries the remaining values between controls
 * and model. The two pages share one model: curve flags set on the first decide which controls the
 * second enables when its tab is shown.
 */
#include "charts/chartformatdialogs.h"

#include "charts/chart.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>
#include <utility>

#include "framework/dialogrunner.h"
#include "ui_viewformatdialogp1.h"
#include "ui_viewformatdialogp2.h"
#include "platform/uiservices.h"

namespace {

// One shared set for all dialogs, created on first use. A picker that is set replaces the matching
// Qt dialog; an empty one leaves the Qt dialog in use.
ChartFormatPickers& pickers() {
  static ChartFormatPickers p;
  return p;
}

// Unpacks red from the low byte: 0x800000 becomes red 0, green 0, blue 128. fromQColor is the
// inverse and drops alpha.
QColor toQColor(ChartColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
ChartColor fromQColor(const QColor& c) {
  return ChartColor(c.red()) | (ChartColor(c.green()) << 8) | (ChartColor(c.blue()) << 16);
}

std::optional<ChosenFont> chooseFont(QWidget* parent, const std::string& face, int points) {
  if (pickers().chooseFont) return pickers().chooseFont(parent, face, points);
  QFont initial(QString::fromStdString(face).left(32));
  // QFont needs a point size above zero; otherwise the default size stays.
  if (points > 0) initial.setPointSize(points);
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, initial, parent);
  // getFont returns a font on cancel as well, so only `ok` tells the two cases apart.
  if (!ok) return std::nullopt;
  return ChosenFont{chosen.family().toStdString(), chosen.pointSizeF()};
}

std::optional<ChartColor> chooseColor(QWidget* parent, ChartColor initial) {
  if (pickers().chooseColor) return pickers().chooseColor(parent, initial);
  const QColor chosen = QColorDialog::getColor(toQColor(initial), parent);
  // QColorDialog reports cancel as an invalid colour, which becomes nullopt and makes colorChosen
  // keep the old one.
  if (!chosen.isValid()) return std::nullopt;
  return fromQColor(chosen);
}

}  // namespace

void SetChartFormatPickers(ChartFormatPickers p) { pickers() = std::move(p); }

// ---------------------------------------------------------------------------------------------

FontSample::FontSample(QWidget* parent) : QWidget(parent) {}

// Only stores the values and schedules a repaint; paintEvent builds the font and the caption from
// them.
void FontSample::setFont(const std::string& face, int points) {
  m_face = face;
  m_points = points;
  update();
}

QString FontSample::text() const { return QStringLiteral("%1 %2 pt").arg(QString::fromStdString(m_face)).arg(m_points); }

QSize FontSample::sizeHint() const { return {240, 40}; }

void FontSample::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QFont font(QString::fromStdString(m_face));
  // Guides Qt to a sans serif substitute when the stored face is not installed.
  font.setStyleHint(QFont::SansSerif);
  if (m_points > 0) font.setPointSize(m_points);
  painter.setFont(font);
  painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---------------------------------------------------------------------------------------------

ViewFormatDialogP1::ViewFormatDialogP1(ChartFormatSheetModel& model, QWidget* parent)
    : PropertyPage(QStringLiteral("Fonts and Options"), parent), m(model) {
  setObjectName(QStringLiteral("ViewFormatDialogP1"));
}

// Defined here, where the included ui header makes the Ui class complete, as destroying m_ui
// requires.
ViewFormatDialogP1::~ViewFormatDialogP1() = default;

void ViewFormatDialogP1::build() {
  m_ui = std::make_unique<Ui::ViewFormatDialogP1>();
  m_ui->setupUi(this);
  // Font choices go straight into the model through these slots, so exchange has no font values to
  // save.
  connect(m_ui->titleFont, &QPushButton::clicked, this, &ViewFormatDialogP1::OnTitleFont);
  connect(m_ui->labelFont, &QPushButton::clicked, this, &ViewFormatDialogP1::OnLabelsFont);
  // The second page enables its curve controls from these flags, also before this page's
  // values are taken at OK.
  connect(m_ui->movingAverage, &QCheckBox::clicked, this, [this](bool on) { m.fonts.m_bMovingAverage = on; });
  // QCheckBox::clicked comes from user clicks and not from setChecked, so filling the boxes from
  // the model does not run these handlers.
  connect(m_ui->idealCurve, &QCheckBox::clicked, this, [this](bool on) { m.fonts.m_bIdealCurve = on; });
  connect(m_ui->newHighs, &QCheckBox::clicked, this, [this](bool on) { m.fonts.m_bNewHighs = on; });
}

// Runs in both directions: loading fills the controls, saving reads them back. The length is
// handled apart from the rest because its text can be refused.
void ViewFormatDialogP1::exchange(DataExchange& dx) {
  Ui::ViewFormatDialogP1& u = *m_ui;
  dx.text(u.title, m.fonts.m_strTitle);
  dx.check(u.markers, m.fonts.m_bMarkers);
  dx.check(u.grid, m.fonts.m_bGrid);
  dx.check(u.newHighs, m.fonts.m_bNewHighs);
  dx.check(u.idealCurve, m.fonts.m_bIdealCurve);
  dx.check(u.areaFill, m.fonts.m_bAreaFill);
  dx.check(u.movingAverage, m.fonts.m_bMovingAverage);
  // Stops before the length is read, so an earlier failure is not followed by a second message.
  if (dx.failed()) return;
  QLineEdit* length = u.movingAverageLength;
  if (dx.saving()) {
    // A refused text leaves the model's previous length in place.
    if (const auto error = m.setMovingAverageLengthText(length->text().toStdString())) dx.refuse(length, *error);
  } else {
    length->setText(QString::number(m.fonts.m_nMovingAverageLength));
    // The samples have no value of their own to exchange, so they are redrawn from the model after
    // each load.
    refreshSamples();
  }
}

void ViewFormatDialogP1::refreshSamples() {
  m_ui->titleSample->setFont(m.fonts.m_strTitleFace, m.fonts.m_nTitlePointSize);
  m_ui->labelSample->setFont(m.fonts.m_strLabelFace, m.fonts.m_nLabelPointSize);
  repaint();
}

// The chooser opens with the current face and size. Cancel returns nullopt and leaves the model
// unchanged.
void ViewFormatDialogP1::OnTitleFont() {
  if (const auto f = chooseFont(this, m.fonts.m_strTitleFace, m.fonts.m_nTitlePointSize))
    m.setTitleFont(f->face, f->points);
  refreshSamples();
}

void ViewFormatDialogP1::OnLabelsFont() {
  if (const auto f = chooseFont(this, m.fonts.m_strLabelFace, m.fonts.m_nLabelPointSize))
    m.setLabelFont(f->face, f->points);
  refreshSamples();
}

// ---------------------------------------------------------------------------------------------

ViewFormatDialogP2::ViewFormatDialogP2(ChartFormatSheetModel& model, QWidget* parent)
    : PropertyPage(QStringLiteral("Lines and Colors"), parent), m(model) {
  setObjectName(QStringLiteral("ViewFormatDialogP2"));
}

ViewFormatDialogP2::~ViewFormatDialogP2() = default;

// Fills the boxes, records them by enum value and connects them. The m_colors and m_widths slots
// must follow the enum order, because exchange pairs them with the model's arrays by position.
void ViewFormatDialogP2::build() {
  m_ui = std::make_unique<Ui::ViewFormatDialogP2>();
  m_ui->setupUi(this);
  Ui::ViewFormatDialogP2& u = *m_ui;
  // Its index is the scheme index: the entries stay in insertion order.
  for (const ColorScheme& scheme : ChartColorSchemes()) u.colorScheme->addItem(QString::fromLatin1(scheme.name));
  // Added after the six presets, so it gets index 6, the value FindColorScheme returns when
  // nothing matches.
  u.colorScheme->addItem(QString::fromLatin1(kNoSchemeName));
  const std::pair<CurveColor, QComboBox*> colors[] = {{CurveColor::Equity, u.equityColor},
                                                      {CurveColor::SizeBars, u.sizeBarColor},
                                                      {CurveColor::MovingAverage, u.movingAverageColor},
                                                      {CurveColor::Ideal, u.idealColor},
                                                      {CurveColor::NewHigh, u.newHighColor}};
  for (const auto& [c, box] : colors) {
    for (const char* name : ChartColorNames()) box->addItem(QString::fromLatin1(name));
    m_colors[int(c)] = box;
    // QComboBox::activated reports user choices only, so setCurrentIndex elsewhere does not call
    // back here. It also fires when the current entry is picked again, which lets the user reopen
    // the colour dialog from "other...".
    connect(box, &QComboBox::activated, this, [this, c](int i) { OnSelchangeColor(c, i); });
  }
  const std::pair<CurveWidth, QComboBox*> widths[] = {{CurveWidth::Equity, u.equityWidth},
                                                      {CurveWidth::MovingAverage, u.movingAverageWidth},
                                                      {CurveWidth::Ideal, u.idealWidth}};
  for (const auto& [w, box] : widths) {
    for (const char* name : ChartLineWidthNames()) box->addItem(QString::fromLatin1(name));
    m_widths[int(w)] = box;
    connect(box, &QComboBox::activated, this, [this, w](int i) { OnSelchangeWidth(w, i); });
  }
  connect(u.colorScheme, &QComboBox::activated, this, &ViewFormatDialogP2::OnSelchangeColorScheme);
  // Must come last: it uses m_colors and m_widths, which are filled above.
  OnSetActive();
}

// Saving takes only the box indexes; the colours and twips were already set by the handlers.
// Deriving them from the indexes here would lose custom colours and in-between widths.
void ViewFormatDialogP2::exchange(DataExchange& dx) {
  for (int i = 0; i < kCurveColorCount; ++i) dx.comboIndex(m_colors[i], m.lines.colorIndexes[std::size_t(i)]);
  for (int i = 0; i < kCurveWidthCount; ++i) dx.comboIndex(m_widths[i], m.lines.widthIndexes[std::size_t(i)]);
  dx.comboIndex(m_ui->colorScheme, m.lines.m_nSchemeIndex);
}

void ViewFormatDialogP2::OnSetActive() {
  if (!m_ui) return;  // not built yet: the page enables its controls when it is built
  // Equity and size bars are left out because the model enables them unconditionally.
  for (CurveColor c : {CurveColor::MovingAverage, CurveColor::Ideal, CurveColor::NewHigh})
    m_colors[int(c)]->setEnabled(m.colorEnabled(c));
  for (CurveWidth w : {CurveWidth::MovingAverage, CurveWidth::Ideal}) m_widths[int(w)]->setEnabled(m.widthEnabled(w));
}

void ViewFormatDialogP2::OnSelchangeColor(CurveColor c, int index) {
  if (m.selectColor(c, index)) {
    // The old colour is still in the model here, so it serves as the dialog's starting colour.
    m.colorChosen(c, chooseColor(this, m.color(c)));
    // After a cancel the box still shows "other..."; this puts back the entry of the unchanged
    // colour.
    m_colors[int(c)]->setCurrentIndex(m.colorIndex(c));
  }
  // One changed colour can break or complete a preset, so the scheme box follows: it moves to "NA"
  // or to the preset that now matches.
  m_ui->colorScheme->setCurrentIndex(m.lines.m_nSchemeIndex);
}

void ViewFormatDialogP2::OnSelchangeWidth(CurveWidth w, int index) { m.selectWidth(w, index); }

void ViewFormatDialogP2::OnSelchangeColorScheme(int index) {
  m.selectScheme(index);
  // Reloads every box on the page, since a scheme replaces all five colours. If "NA" was picked
  // the model did not change, and the scheme box returns to its previous entry.
  DataExchange dx(DataExchange::Direction::Load);
  exchange(dx);
}

// ---------------------------------------------------------------------------------------------

ViewFormatDialog::ViewFormatDialog(const ChartFormatSheetModel& values, QWidget* parent)
    : PropertySheet(QStringLiteral("Chart Format"), parent),
      m(values),
      m_fontsPage(new ViewFormatDialogP1(m)),
      m_linesPage(new ViewFormatDialogP2(m)) {
  setObjectName(QStringLiteral("ViewFormatDialog"));
  addPage(m_fontsPage);
  addPage(m_linesPage);
  setStartPage(values.m_nActivePage);
  // The flags may have changed on the first page since this one was last shown, so its controls
  // are enabled anew on each visit.
  connect(tabs(), &QTabWidget::currentChanged, this, [this](int i) {
    if (page(i) == m_linesPage) m_linesPage->OnSetActive();
  });
}

void ViewFormatDialog::accept() {
  PropertySheet::accept();
  // The base class may leave the sheet open, so the page is recorded only once the result is
  // Accepted.
  if (result() == QDialog::Accepted) m.m_nActivePage = activePageAtOk();
}

// ---------------------------------------------------------------------------------------------

EqCurveSelectDlg::EqCurveSelectDlg(const EqCurveSelectModel& values, QWidget* parent)
    : QDialog(parent),
      m(values),
      m_portfolio(new QRadioButton(QStringLiteral("Portfolio Equity Curve"))),
      m_member(new QRadioButton(QStringLiteral("Market System Equity Curve:"))),
      m_number(new QLineEdit),
      m_up(new QToolButton),
      m_down(new QToolButton) {
  setObjectName(QStringLiteral("EqCurveSelectDlg"));
  setWindowTitle(QStringLiteral("Equity Curve Selection"));
  m_portfolio->setObjectName(QStringLiteral("portfolioCurve"));
  m_member->setObjectName(QStringLiteral("memberCurve"));
  m_number->setObjectName(QStringLiteral("systemNumber"));
  m_number->setMaximumWidth(70);
  m_up->setObjectName(QStringLiteral("up"));
  m_down->setObjectName(QStringLiteral("down"));
  m_up->setArrowType(Qt::UpArrow);
  m_down->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {m_up, m_down}) {
    b->setAutoRepeat(true);
    // Keeps the keyboard focus in the number field while the arrows are clicked.
    b->setFocusPolicy(Qt::NoFocus);
  }
  auto* arrows = new QVBoxLayout;
  arrows->setSpacing(0);
  arrows->addWidget(m_up);
  arrows->addWidget(m_down);
  auto* memberRow = new QHBoxLayout;
  memberRow->addWidget(m_member);
  memberRow->addWidget(m_number);
  memberRow->addLayout(arrows);
  memberRow->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("OK"));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  // Setting the layout on the dialog makes it the parent of the widgets created above without one,
  // so it also deletes them.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_portfolio);
  layout->addLayout(memberRow);
  layout->addLayout(buttons);

  connect(ok, &QPushButton::clicked, this, &EqCurveSelectDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &EqCurveSelectDlg::reject);
  connect(m_up, &QToolButton::clicked, this, [this] { OnDeltaposSpin(1); });
  connect(m_down, &QToolButton::clicked, this, [this] { OnDeltaposSpin(-1); });
  // textEdited fires for typing but not for setText, so filling in the number below does not
  // switch the choice to the member curve.
  connect(m_number, &QLineEdit::textEdited, this, &EqCurveSelectDlg::OnChangeSystemNumber);
  m_number->installEventFilter(this);

  DataExchange dx(DataExchange::Direction::Load);
  // Button order must match the Selection values: portfolio 0, member 1.
  dx.radio({m_portfolio, m_member}, m.m_nSelection);
  m_number->setText(QString::number(m.m_nSystemNumber));
  // A portfolio without members has no member curve to choose.
  for (QWidget* w : std::initializer_list<QWidget*>{m_member, m_number, m_up, m_down})
    w->setEnabled(m.m_nSystemCount > 0);
}

// Makes the Up and Down keys in the number field act like the arrow buttons. Returning true keeps
// the line edit from handling the key as well.
bool EqCurveSelectDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_number && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      OnDeltaposSpin(key == Qt::Key_Up ? 1 : -1);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Steps from what is typed, even when it is out of range: with 5 members, "9" and Up give 5.
// Unreadable text leaves `current` at the model's last number, so "abc" after 3 and Down gives 2.
// The message is ignored because stepping puts a valid number in the field.
void EqCurveSelectDlg::OnDeltaposSpin(int step) {
  int current = m.m_nSystemNumber;
  ReadDialogInteger(m_number->text().toStdString(), INT_MIN, INT_MAX, current);
  m_number->setText(QString::number(m.step(current, step)));
  // Called directly because setText does not emit textEdited.
  OnChangeSystemNumber();
}

void EqCurveSelectDlg::OnChangeSystemNumber() {
  m.numberEdited();
  // Checking this radio button unchecks the portfolio button, its auto-exclusive sibling in the
  // same dialog.
  m_member->setChecked(true);
}

void EqCurveSelectDlg::accept() {
  DataExchange dx(DataExchange::Direction::Save);
  // The selection is read first because it decides whether the number is checked at all.
  dx.radio({m_portfolio, m_member}, m.m_nSelection);
  // The number names a member only when a member is chosen; for the portfolio curve it is
  // neither checked nor stored.
  if (m.m_nSelection == EqCurveSelectModel::kMemberCurve) {
    if (const auto error = m.setNumberText(m_number->text().toStdString())) {
      dx.refuse(m_number, *error);
      // Returning without QDialog::accept keeps the dialog open for a correction.
      return;
    }
  }
  QDialog::accept();
}

// ---------------------------------------------------------------------------------------------

std::optional<ChartFormatSheetModel> RunChartFormatSheet(const ChartFormatSheetModel& values) {
  // The sheet works on a copy of `values`, so the caller's model stays as it was; the edited one,
  // with the page active at OK, is returned.
  ViewFormatDialog sheet(values);
  if (RunModal(sheet) != QDialog::Accepted) return std::nullopt;
  return sheet.values();
}

std::optional<EqCurveSelectModel> RunEqCurveSelect(const EqCurveSelectModel& values) {
  EqCurveSelectDlg dialog(values);
  // Any result but Accepted, such as Cancel or closing the window, gives nullopt, which tells the
  // caller there is nothing to store.
  if (RunModal(dialog) != QDialog::Accepted) return std::nullopt;
  return dialog.values();
}
