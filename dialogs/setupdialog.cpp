/*
 * Binds the sheet's tab pages to one SetupSheetModel, which SetupDialog owns and the pages hold by
 * reference. A page creates its widgets in build(), and exchange() moves values into them when
 * dx.saving() is false and back to the model when it is true. Vehicle, locale, size limit, margin
 * and confidence reach the model while the user edits, so other pages can follow them before OK.
 * activated() brings a page up to date when it comes to the front, and values() produces the
 * result from a stored copy of the model.
 */
#include "dialogs/setupdialog.h"

#include <QTabWidget>

#include "ui_setupdialogp1.h"
#include "ui_setupdialogp2.h"
#include "ui_setupdialogp3.h"
#include "framework/localelist.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// textEdited comes from the user's typing and not from setText, so filling the edits from code
// leaves the check as it was.
void ConnectReloadEdits(QAbstractButton* check, std::initializer_list<QLineEdit*> edits) {
  for (QLineEdit* e : edits) QObject::connect(e, &QLineEdit::textEdited, check, [check] { check->setChecked(true); });
}

void ConnectEnablingCheck(QAbstractButton* check, std::initializer_list<QWidget*> widgets) {
  // A QList copy, because the array behind an initializer_list is gone once the call returns,
  // while the lambda runs on later toggles.
  const QList<QWidget*> list(widgets);
  const auto follow = [check, list] {
    for (QWidget* w : list) w->setEnabled(check->isChecked());
  };
  // toggled also fires when code changes the check, so the widgets follow a load too. It is silent
  // while the state stays the same, hence the direct call of follow() for the starting state.
  QObject::connect(check, &QAbstractButton::toggled, check, follow);
  follow();
}

// ---- Input Data -------------------------------------------------------------------------------

SetupDialogP2::SetupDialogP2(SetupSheetModel& model) : PropertyPage(QStringLiteral("Input Data")), m_model(model) {
  setObjectName(QStringLiteral("SetupDialogP2"));
}

SetupDialogP2::~SetupDialogP2() = default;

void SetupDialogP2::build() {
  m_ui = std::make_unique<Ui::SetupDialogP2>();
  m_ui->setupUi(this);
  // The choice goes to the model at once, not at the next exchange, because the other pages derive
  // their units words, size limit and enabled groups from m_vehicle.
  connect(m_ui->vehicleCombo, &QComboBox::activated, this, [this](int index) {
    m_model.work.m_vehicle = index;
    refresh();
  });
  ConnectReloadEdits(m_ui->reloadCheck, {m_ui->hoursEdit, m_ui->minutesEdit, m_ui->secondsEdit});
}

void SetupDialogP2::refresh() {
  if (!m_ui) return;
  // Vehicle 1 is stocks; any other value counts as futures, as in VehicleUnitsWord.
  const bool futures = m_model.work.m_vehicle != 1;
  m_ui->pointValueLabel->setText(QStringLiteral("Point Value (futures only, ") + q(m_model.CurrencySymbol()) +
                                 QStringLiteral("):* "));
  m_ui->defaultSizeUnits->setText(futures ? QStringLiteral("contracts per trade") : QStringLiteral("shares per trade"));
  m_ui->pointValueLabel->setEnabled(futures);
  m_ui->pointValueEdit->setEnabled(futures);
}

void SetupDialogP2::exchange(DataExchange& dx) {
  AnalysisSettings& a = m_model.work;
  dx.comboIndex(m_ui->vehicleCombo, a.m_vehicle);
  dx.number(m_ui->pointValueEdit, a.m_pointValue);
  dx.comboIndex(m_ui->plSourceCombo, a.m_profitLossSource);
  dx.integer(m_ui->defaultSizeEdit, a.m_defaultSize, SetupSheetModel::kAtLeastOne);
  dx.check(m_ui->percentCheck, a.m_plRiskInPercent);
  dx.check(m_ui->costsCheck, a.m_plIncludesCosts);
  dx.check(m_ui->slippageCheck, a.m_pricesIncludeSlippage);
  dx.check(m_ui->reloadCheck, m_model.autoReload);
  dx.integer(m_ui->hoursEdit, m_model.reload.hours, ReloadParts::kPartRange);
  dx.integer(m_ui->minutesEdit, m_model.reload.minutes, ReloadParts::kPartRange);
  dx.integer(m_ui->secondsEdit, m_model.reload.seconds, ReloadParts::kPartRange);
  if (!dx.saving()) refresh();
}

// ---- Account Settings -------------------------------------------------------------------------

SetupDialogP1::SetupDialogP1(SetupSheetModel& model)
    : PropertyPage(QStringLiteral("Account Settings")), m_model(model) {
  setObjectName(QStringLiteral("SetupDialogP1"));
}

SetupDialogP1::~SetupDialogP1() = default;

void SetupDialogP1::build() {
  m_ui = std::make_unique<Ui::SetupDialogP1>();
  m_ui->setupUi(this);
  m_ui->marginPctCombo->setMinimumContentsLength(6);
  FillLocaleCombo(m_ui->localeCombo, m_model.lcid);
  // A readable number from 1 up is recorded as it is typed, so it survives a change of page.
  // Typing 250 passes 2, 25 and 250 in turn; clearing the edit passes nothing and the model keeps
  // the last number.
  connect(m_ui->limitEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
    // A limit that does not read yet is reported at OK, not while it is being typed.
    if (const auto v = ParseDialogInt(text.toStdString()); v && *v >= 1) m_model.LimitEdited(*v);
  });
  connect(m_ui->localeCombo, &QComboBox::activated, this, [this](int index) {
    // The index refers to the list FillLocaleCombo built, so both functions must agree on its
    // order. The captions of this page are redone now, those of the other pages when they are
    // activated.
    m_model.lcid = LocaleAtListIndex(index);
    refreshCaptions();
  });
  // The combo is editable, and picking an entry and typing text arrive by different signals, so
  // both are connected. A margin of 50 shows a leverage of 2.00:1.
  connect(m_ui->marginPctCombo, &QComboBox::activated, this, [this](int index) {
    m_model.MarginText(m_ui->marginPctCombo->itemText(index).toStdString());
    m_ui->leverageEdit->setText(q(m_model.Leverage()));
  });
  connect(m_ui->marginPctCombo->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
    m_model.MarginText(text.toStdString());
    m_ui->leverageEdit->setText(q(m_model.Leverage()));
  });
  connect(m_ui->amountEdit, &QLineEdit::textEdited, this, [this] { m_ui->withdrawCheck->setChecked(true); });
}

void SetupDialogP1::opening() { m_model.OpenAccountPage(); }

void SetupDialogP1::refreshCaptions() {
  m_ui->startingLabel->setText(q(m_model.CurrencyCaption("Starting account size (")));
  m_ui->marginLabel->setText(q(m_model.CurrencyCaption("Initial margin per contract (")));
  m_ui->futSlipLabel->setText(q(m_model.CurrencyCaption("Round turn slippage per contract (")));
  m_ui->futCommLabel->setText(q(m_model.CurrencyCaption("Round turn commission and fees per contract (")));
  m_ui->stockSlipLabel->setText(q(m_model.CurrencyCaption("Slippage per side (")));
  m_ui->stockCommLabel->setText(q(m_model.CurrencyCaption("Commissions and fees per side (")));
}

// ActivateAccountPage comes first: it picks shownLimit for the vehicle chosen now and notes that
// vehicle as the one later edits belong to. Writing the limit with setText does not emit
// textEdited, so it does not count as typed.
void SetupDialogP1::activate() {
  if (!m_ui) return;
  m_model.ActivateAccountPage();
  m_ui->limitEdit->setText(QString::number(m_model.shownLimit));
  m_ui->limitUnits->setText(QString::fromLatin1(m_model.UnitsWord()));
  const bool stocks = m_model.work.m_vehicle == 1;
  m_ui->stocksGroup->setEnabled(stocks);
  m_ui->futuresGroup->setEnabled(!stocks);
}

void SetupDialogP1::exchange(DataExchange& dx) {
  AnalysisSettings& a = m_model.work;
  // Margin and leverage are loaded here but not read back on saving, since the handlers connected
  // in build() have already passed the margin to the model.
  if (!dx.saving()) {
    refreshCaptions();
    m_ui->marginPctCombo->setEditText(q(m_model.MarginShown()));
    m_ui->leverageEdit->setText(q(m_model.Leverage()));
  }
  dx.number(m_ui->startingEdit, a.m_startingEquity);
  // Read into a copy, so that shownLimit still holds the earlier number when LimitRead compares
  // the two. Reading straight into shownLimit would hide the difference.
  std::int32_t limit = m_model.shownLimit;
  dx.integer(m_ui->limitEdit, limit, SetupSheetModel::kAtLeastOne);
  if (dx.saving() && !dx.failed()) m_model.LimitRead(limit);
  dx.number(m_ui->marginEdit, m_model.initialMargin);
  dx.number(m_ui->futSlipEdit, a.m_futuresSlippage);
  dx.number(m_ui->futCommEdit, a.m_futuresCommission);
  dx.number(m_ui->stockSlipEdit, a.m_stockSlippage);
  dx.comboIndex(m_ui->stockSlipUnit, a.m_slippagePerTrade);
  dx.number(m_ui->stockCommEdit, a.m_stockCommission);
  dx.comboIndex(m_ui->stockCommUnit, a.m_commissionPerTrade);
  dx.check(m_ui->withdrawCheck, a.m_withdrawalsOn);
  dx.number(m_ui->amountEdit, a.m_withdrawalAmount);
  dx.radio({m_ui->fixedRadio, m_ui->percentRadio}, m_model.withdrawalRadio);
  dx.comboIndex(m_ui->periodCombo, a.m_withdrawalPeriod);
  if (!dx.saving()) activate();
}

// ---- Options ----------------------------------------------------------------------------------

SetupDialogP3::SetupDialogP3(SetupSheetModel& model) : PropertyPage(QStringLiteral("Options")), m_model(model) {
  setObjectName(QStringLiteral("SetupDialogP3"));
}

SetupDialogP3::~SetupDialogP3() = default;

void SetupDialogP3::build() {
  m_ui = std::make_unique<Ui::SetupDialogP3>();
  m_ui->setupUi(this);
  // clicked reports the user's clicks but not setChecked, so exchange() calls enableByChecks()
  // itself after a load. The casts give the braced list one element type.
  for (QAbstractButton* b : {static_cast<QAbstractButton*>(m_ui->minSizeCheck), static_cast<QAbstractButton*>(m_ui->fixedStartCheck),
                             static_cast<QAbstractButton*>(m_ui->unitsCheck)})
    connect(b, &QAbstractButton::clicked, this, [this] { enableByChecks(); });
  // These checks are followed through toggled, which covers loads as well, so enableByChecks()
  // leaves them out.
  ConnectEnablingCheck(m_ui->runsCheck, {m_ui->runsEdit});
  ConnectEnablingCheck(m_ui->fallCheck, {m_ui->fallPercentEdit, m_ui->fallTradesEdit});
  ConnectEnablingCheck(m_ui->riseCheck, {m_ui->risePercentEdit, m_ui->riseTradesEdit});
  m_ui->confidenceCombo->setMinimumContentsLength(6);
  connect(m_ui->confidenceCombo, &QComboBox::activated, this, [this](int index) {
    m_model.ConfidenceText(m_ui->confidenceCombo->itemText(index).toStdString());
  });
  connect(m_ui->confidenceCombo->lineEdit(), &QLineEdit::textEdited, this,
          [this](const QString& text) { m_model.ConfidenceText(text.toStdString()); });
}

void SetupDialogP3::refresh() {
  if (!m_ui) return;
  m_ui->equityCurrency->setText(QStringLiteral("(") + q(m_model.CurrencySymbol()) + QStringLiteral(")"));
  const QString word = QString::fromLatin1(m_model.UnitsWord());
  for (QLabel* l : {m_ui->minSizeUnits, m_ui->fixedStartUnits, m_ui->unitSizeUnits}) l->setText(word);
}

void SetupDialogP3::enableByChecks() {
  m_ui->minSizeEdit->setEnabled(m_ui->minSizeCheck->isChecked());
  const bool fixedStart = m_ui->fixedStartCheck->isChecked();
  m_ui->fixedStartSizeEdit->setEnabled(fixedStart);
  m_ui->fixedStartEquityEdit->setEnabled(fixedStart);
  m_ui->equityCurrency->setEnabled(fixedStart);
  m_ui->unitSizeEdit->setEnabled(m_ui->unitsCheck->isChecked());
}

void SetupDialogP3::exchange(DataExchange& dx) {
  AnalysisSettings& a = m_model.work;
  if (!dx.saving()) m_ui->confidenceCombo->setEditText(q(m_model.ConfidenceShown()));
  dx.check(m_ui->minSizeCheck, a.m_minSizeOn);
  dx.integer(m_ui->minSizeEdit, a.m_minSize, SetupSheetModel::kAtLeastOne);
  dx.check(m_ui->fixedStartCheck, a.m_fixedUntilOn);
  // This size and the equity below go to model fields outside work, so that Store() can leave the
  // analysis's own values in place when the check is off. The percent and trade fields of the fall
  // and rise tests work the same way.
  dx.integer(m_ui->fixedStartSizeEdit, m_model.fixedUntilSize, SetupSheetModel::kAtLeastOne);
  dx.number(m_ui->fixedStartEquityEdit, m_model.fixedUntilEquity);
  dx.check(m_ui->unitsCheck, a.m_tradeInUnits);
  // No range is passed here; Store() raises the unit size to at least 1 when trading in units is
  // on.
  dx.integer(m_ui->unitSizeEdit, m_model.unitSize);
  dx.integer(m_ui->samplesEdit, a.m_mcSamples, TestOptionRanges::kSamples);
  dx.radio({m_ui->allTradesRadio, m_ui->predictRadio}, a.m_mcMode);
  dx.integer(m_ui->predictEdit, m_model.predictTrades);
  dx.check(m_ui->fallCheck, a.m_mcFallTestOn);
  dx.number(m_ui->fallPercentEdit, m_model.fallPercent, TestOptionRanges::kTestPercent);
  dx.integer(m_ui->fallTradesEdit, m_model.fallTrades, TestOptionRanges::kTestTrades);
  dx.check(m_ui->riseCheck, a.m_mcRiseTestOn);
  dx.number(m_ui->risePercentEdit, m_model.risePercent, TestOptionRanges::kTestPercent);
  dx.integer(m_ui->riseTradesEdit, m_model.riseTrades, TestOptionRanges::kTestTrades);
  dx.check(m_ui->runsCheck, a.m_dependencyWindowsOn);
  dx.integer(m_ui->runsEdit, m_model.runsWindowLength, TestOptionRanges::kRunsWindow);
  dx.integer(m_ui->rulesEdit, a.m_tTestRules, TestOptionRanges::kRules);
  dx.comboIndex(m_ui->levelCombo, a.m_tTestLevel);
  dx.number(m_ui->riskFreeEdit, a.m_riskFreeRate);
  if (!dx.saving()) {
    refresh();
    enableByChecks();
  }
}

// ---- The sheet --------------------------------------------------------------------------------

SetupDialog::SetupDialog(const SetupValues& values, QWidget* parent)
    : PropertySheet(QStringLiteral("Analysis Setup"), parent) {
  setObjectName(QStringLiteral("SetupDialog"));
  m_model.Load(values);
  m_input = new SetupDialogP2(m_model);
  m_account = new SetupDialogP1(m_model);
  m_options = new SetupDialogP3(m_model);
  // The order of these calls gives the indexes 0, 1 and 2 that activated() tests.
  addPage(m_input);
  addPage(m_account);
  addPage(m_options);
  setStartPage(values.page);
  // After the sheet's own handler, which opens the page first.
  connect(tabs(), &QTabWidget::currentChanged, this, [this](int index) {
    // Tab changes before the sheet is visible are skipped; showEvent activates the page that is
    // current then.
    if (isVisible()) activated(index);
  });
}

void SetupDialog::showEvent(QShowEvent* event) {
  PropertySheet::showEvent(event);
  activated(currentPage());
}

// Another page may have changed what this one shows: choosing stocks on "Input Data" turns the
// units on "Options" from contracts to shares.
void SetupDialog::activated(int index) {
  if (index == 0) m_input->refresh();
  if (index == 1) m_account->activate();
  if (index == 2) m_options->refresh();
}

SetupValues SetupDialog::values() const {
  // Store() rewrites the working settings, so it runs on a copy; the live model stays as the pages
  // left it and the call can be repeated.
  SetupSheetModel stored = m_model;
  stored.Store();
  SetupValues r;
  r.page = activePageAtOk();
  r.analysis = stored.work;
  r.autoReload = stored.autoReload;
  r.reload = stored.reload;
  r.lcid = stored.lcid;
  // Store() does not put this length into work, so it travels beside the analysis until ApplySetup
  // limits it.
  r.runsWindowLength = stored.runsWindowLength;
  return r;
}
