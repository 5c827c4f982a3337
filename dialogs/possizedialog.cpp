/*
 * Builds the two pages of the position sizing sheet and moves values between their widgets and
 * their working data. On the method page a chosen list row or source goes into the
 * PosSizeMethodModel, select() lets the model work out the rest, and display() writes the result
 * into the widgets. On the crossover page, clicks and edits on the three rules go through apply(),
 * which leaves the decision to ApplyCrossoverEvent. build() creates m_ui, so it must run before
 * anything that touches a widget.
 */
#include "dialogs/possizedialog.h"

#include <QButtonGroup>
#include <QLayout>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>

#include "ui_possizedialogp1.h"
#include "ui_possizedialogp3.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Qt treats radio buttons under one parent as a single exclusive set; a group of its own lets each
// direction pair hold its own choice.
void pairUp(QWidget* owner, QAbstractButton* a, QAbstractButton* b) {
  auto* group = new QButtonGroup(owner);
  group->addButton(a);
  group->addButton(b);
}

}  // namespace

// ---- Method page ------------------------------------------------------------------------------

PosSizeDialogP1::PosSizeDialogP1(const PosSizeMethodModel& model)
    : PropertyPage(QStringLiteral("Position Sizing Method")), m_model(model) {
  setObjectName(QStringLiteral("PosSizeDialogP1"));
}

// Defined here because unique_ptr needs the complete Ui::PosSizeDialogP1 to delete it, and the
// header only forward-declares it.
PosSizeDialogP1::~PosSizeDialogP1() = default;

void PosSizeDialogP1::build() {
  m_ui = std::make_unique<Ui::PosSizeDialogP1>();
  m_ui->setupUi(this);
  const AnalysisSettings probe;
  // Rows are added in list position order, so a row number can be stored as m_model.position
  // unchanged. The captions come from a default AnalysisSettings, not from the model.
  for (int p = 0; p < kSizingUndefined; ++p) m_ui->methodList->addItem(q(probe.DescribeMethodListItem(p, 0).listCaption));
  connect(m_ui->methodList, &QListWidget::currentRowChanged, this, [this](int row) {
    m_model.position = row;
    select();
  });
  // activated fires only on a user's choice, so setCurrentIndex in exchange() does not come back
  // through here.
  connect(m_ui->sourceCombo, &QComboBox::activated, this, [this](int index) {
    m_model.source = index;
    select();
  });
  reserveRoomForEveryMethod();
}

// PosSizeMethodModel::Apply writes nothing unless this flag is set, so a page that never opened
// leaves the analysis alone.
void PosSizeDialogP1::opening() { m_model.opened = true; }

void PosSizeDialogP1::select() {
  m_model.Select();
  display(m_model);
}

void PosSizeDialogP1::display(const PosSizeMethodModel& model) {
  const Analysis::MethodListItem& item = model.item();
  m_ui->methodName->setText(q(item.listCaption));
  m_ui->notesText->setText(q(item.description));
  QLabel* captions[] = {m_ui->caption1, m_ui->caption2, m_ui->caption3};
  QLabel* units[] = {m_ui->unit1, m_ui->unit2, m_ui->unit3};
  QLineEdit* edits[] = {m_ui->value1Edit, m_ui->value2Edit, m_ui->value3Edit};
  const std::string* before[] = {&item.caption1, &item.caption2, &item.caption3};
  const std::string* after[] = {&item.unit1, &item.unit2, &item.unit3};
  for (int v = 0; v < 3; ++v) {
    const bool shown = model.Visible(v);
    captions[v]->setText(shown ? q(*before[v]) : QString());
    units[v]->setText(shown ? q(*after[v]) : QString());
    edits[v]->setText(DataExchange::formatNumber(model.values[static_cast<std::size_t>(v)]));
    edits[v]->setReadOnly(model.ReadOnly(v));
    edits[v]->setVisible(shown);
  }
}

// Shows every listed method in turn, on a copy of the model, and keeps the largest size hint. The
// widgets are left showing the last method until the loading exchange() calls select().
void PosSizeDialogP1::reserveRoomForEveryMethod() {
  // The page asks at once for the room of its largest method, so that choosing another one
  // never grows the sheet: OK and Cancel stay where they are. A hidden edit keeps its row.
  for (QLineEdit* edit : {m_ui->value1Edit, m_ui->value2Edit, m_ui->value3Edit}) {
    QSizePolicy policy = edit->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    edit->setSizePolicy(policy);
  }
  ensurePolished();
  QSize room;
  for (int p = 0; p < m_ui->methodList->count(); ++p) {
    PosSizeMethodModel probe = m_model;
    probe.Select(p, probe.source);
    display(probe);
    // The page is not shown yet: its layouts are worked out again by hand.
    for (QWidget* w : findChildren<QWidget*>()) w->updateGeometry();
    for (QLayout* l : findChildren<QLayout*>()) l->invalidate();
    // Width and height grow separately: hints of 300x200 and 280x240 give a room of 300x240.
    room = room.expandedTo(layout()->totalSizeHint());
  }
  m_room = room;
}

QSize PosSizeDialogP1::sizeHint() const { return QWidget::sizeHint().expandedTo(m_room); }

void PosSizeDialogP1::exchange(DataExchange& dx) {
  if (!dx.saving()) {
    // setCurrentRow would emit currentRowChanged and run select() before the source combo is set;
    // the block leaves that to the one call below.
    const QSignalBlocker block(m_ui->methodList);
    m_ui->methodList->setCurrentRow(m_model.position);
    m_ui->sourceCombo->setCurrentIndex(m_model.source);
    select();
    return;
  }
  // Read-only and hidden values are the source's, not the user's: only the edits in use are read.
  QLineEdit* edits[] = {m_ui->value1Edit, m_ui->value2Edit, m_ui->value3Edit};
  // With a source other than kUser nothing is read. With kUser and a paramFromTrades method the
  // first value is skipped, while the visible second and third ones are read.
  for (int v = 0; v < 3; ++v)
    if (m_model.Visible(v) && !m_model.ReadOnly(v)) dx.number(edits[v], m_model.values[static_cast<std::size_t>(v)]);
}

// ---- Crossover page ---------------------------------------------------------------------------

PosSizeDialogP3::PosSizeDialogP3(const CrossoverSettings& crossover, bool portfolio)
    : PropertyPage(QStringLiteral("Equity Curve Crossovers")), settings(crossover), m_portfolio(portfolio) {
  setObjectName(portfolio ? QStringLiteral("PortPSDialogP2") : QStringLiteral("PosSizeDialogP3"));
}

PosSizeDialogP3::~PosSizeDialogP3() = default;

void PosSizeDialogP3::build() {
  m_ui = std::make_unique<Ui::PosSizeDialogP3>();
  m_ui->setupUi(this);
  m_ui->deactivateCheck->setVisible(m_portfolio);
  // The stop rule's sentence runs on under the text of its check box.
  QStyleOptionButton box;
  box.initFrom(m_ui->stopCheck);
  // The left edge of the contents rectangle is where the check box's text begins, so the label
  // lines up with it whatever the style's indicator width.
  m_ui->label14->setIndent(style()->subElementRect(QStyle::SE_CheckBoxContents, &box, m_ui->stopCheck).left());
  pairUp(this, m_ui->stopAbove, m_ui->stopBelow);
  pairUp(this, m_ui->increaseAbove, m_ui->increaseBelow);
  pairUp(this, m_ui->decreaseBelow, m_ui->decreaseAbove);
  using E = CrossoverEvent;
  // clicked and textEdited come only from the user, so the setChecked calls in apply() and the
  // loading in exchange() raise no further events.
  connect(m_ui->stopCheck, &QCheckBox::clicked, this, [this](bool on) { apply(on ? E::StopChecked : E::StopCleared); });
  connect(m_ui->increaseCheck, &QCheckBox::clicked, this,
          [this](bool on) { apply(on ? E::IncreaseChecked : E::IncreaseCleared); });
  connect(m_ui->decreaseCheck, &QCheckBox::clicked, this,
          [this](bool on) { apply(on ? E::DecreaseChecked : E::DecreaseCleared); });
  for (QAbstractButton* b : {m_ui->stopAbove, m_ui->stopBelow})
    connect(b, &QAbstractButton::clicked, this, [this] { apply(E::StopDirection); });
  for (QAbstractButton* b : {m_ui->increaseAbove, m_ui->increaseBelow})
    connect(b, &QAbstractButton::clicked, this, [this] { apply(E::IncreaseTouched); });
  for (QAbstractButton* b : {m_ui->decreaseBelow, m_ui->decreaseAbove})
    connect(b, &QAbstractButton::clicked, this, [this] { apply(E::DecreaseTouched); });
  connect(m_ui->increaseEdit, &QLineEdit::textEdited, this, [this] { apply(E::IncreaseTouched); });
  connect(m_ui->decreaseEdit, &QLineEdit::textEdited, this, [this] { apply(E::DecreaseTouched); });
}

// The clicked box has already toggled when this runs. With stop on and increase just checked,
// before is {1, 1, 0} and IncreaseChecked turns it into {0, 1, 0}.
void PosSizeDialogP3::apply(CrossoverEvent event) {
  const CrossoverChecks before{m_ui->stopCheck->isChecked() ? 1 : 0, m_ui->increaseCheck->isChecked() ? 1 : 0,
                               m_ui->decreaseCheck->isChecked() ? 1 : 0};
  const CrossoverChecks after = ApplyCrossoverEvent(before, event);
  m_ui->stopCheck->setChecked(after.stop != 0);
  m_ui->increaseCheck->setChecked(after.increase != 0);
  m_ui->decreaseCheck->setChecked(after.decrease != 0);
}

void PosSizeDialogP3::exchange(DataExchange& dx) {
  CrossoverSettings& s = settings;
  dx.check(m_ui->stopCheck, s.stop);
  dx.radio({m_ui->stopAbove, m_ui->stopBelow}, s.stopDirection);
  dx.check(m_ui->increaseCheck, s.increase);
  dx.number(m_ui->increaseEdit, s.increasePercent, CrossoverSettings::kIncreasePercentRange);
  dx.radio({m_ui->increaseAbove, m_ui->increaseBelow}, s.increaseDirection);
  dx.check(m_ui->decreaseCheck, s.decrease);
  dx.number(m_ui->decreaseEdit, s.decreasePercent, CrossoverSettings::kDecreasePercentRange);
  // This pair lists Below first, unlike the other two, because the value ends up in
  // m_eqDecreaseAbove and not in a Below flag. The button order is part of the stored meaning.
  dx.radio({m_ui->decreaseBelow, m_ui->decreaseAbove}, s.decreaseDirection);
  dx.integer(m_ui->lengthEdit, s.maLength, CrossoverSettings::kLengthRange);
  dx.check(m_ui->showCheck, s.showMovingAverage);
  dx.comboIndex(m_ui->typeCombo, s.maType);
  if (m_portfolio) dx.check(m_ui->deactivateCheck, deactivateMembers);
  // Must follow the loading of the three boxes, since apply() reads its state from them. Stored
  // flags with both stop and a resize rule on are shown with stop off.
  if (!dx.saving()) apply(CrossoverEvent::Open);
}

// ---- The sheet --------------------------------------------------------------------------------

PosSizeDialog::PosSizeDialog(const PosSizeValues& values, QWidget* parent)
    : PropertySheet(QStringLiteral("Position Sizing"), parent) {
  setObjectName(QStringLiteral("PosSizeDialog"));
  m_method = new PosSizeDialogP1(values.method);
  m_crossover = new PosSizeDialogP3(values.crossover);
  addPage(m_method);
  addPage(m_crossover);
  setStartPage(values.page);
}

PosSizeValues PosSizeDialog::values() const {
  return {activePageAtOk(), m_method->model(), m_crossover->settings};
}

