#include "dialogs/tradesizedialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "framework/dataexchange.h"

namespace {

QLineEdit* MakeEdit(QWidget* parent, const char* name, bool readOnly = false) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromUtf8(name));
  e->setReadOnly(readOnly);
  return e;
}

QLabel* MakeLabel(QWidget* parent, const std::string& text, const char* name = nullptr) {
  auto* l = new QLabel(QString::fromStdString(text), parent);
  if (name) l->setObjectName(QString::fromUtf8(name));
  return l;
}

QPushButton* MakeButton(QWidget* parent, const char* text, const char* name, bool isDefault) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setObjectName(QString::fromUtf8(name));
  b->setAutoDefault(isDefault);
  b->setDefault(isDefault);
  return b;
}

}  // namespace

// ---- Trade Size --------------------------------------------------------------------------------

TradeSizeDialog::TradeSizeDialog(MarketSystem& system, QWidget* parent) : QDialog(parent), m_model(system) {
  setObjectName(QStringLiteral("TradeSizeDialog"));
  setWindowTitle(QStringLiteral("Trade Size"));

  auto* inputs = new QGroupBox(QStringLiteral("Enter values for..."), this);
  auto* inputGrid = new QGridLayout(inputs);
  m_riskEdit = MakeEdit(this, "riskEdit");
  m_atrEdit = MakeEdit(this, "atrEdit");
  m_equityEdit = MakeEdit(this, "equityEdit");
  m_priceEdit = MakeEdit(this, "priceEdit");
  QLabel* riskLabel = MakeLabel(this, m_model.riskCaption(), "riskLabel");
  QLabel* atrLabel = MakeLabel(this, "Current average true range (ATR):", "atrLabel");
  QLabel* priceLabel = MakeLabel(this, "Current market price/expected entry:", "priceLabel");
  inputGrid->addWidget(riskLabel, 0, 0);
  inputGrid->addWidget(m_riskEdit, 0, 1);
  inputGrid->addWidget(atrLabel, 1, 0);
  inputGrid->addWidget(m_atrEdit, 1, 1);
  inputGrid->addWidget(MakeLabel(this, m_model.equityCaption(), "equityLabel"), 2, 0);
  inputGrid->addWidget(m_equityEdit, 2, 1);
  inputGrid->addWidget(priceLabel, 3, 0);
  inputGrid->addWidget(m_priceEdit, 3, 1);

  auto* settings = new QGroupBox(QStringLiteral("Current Settings"), this);
  auto* settingsLayout = new QVBoxLayout(settings);
  int line = 0;
  for (const std::string& text : m_model.settingsLines()) {
    const std::string name = "settingsLine" + std::to_string(++line);
    settingsLayout->addWidget(MakeLabel(this, text, name.c_str()));
  }

  auto* results = new QGroupBox(QStringLiteral("Results"), this);
  auto* resultGrid = new QGridLayout(results);
  m_sizeEdit = MakeEdit(this, "sizeEdit", true);
  m_costEdit = MakeEdit(this, "costEdit", true);
  resultGrid->addWidget(MakeLabel(this, "Position size for next trade:"), 0, 0);
  resultGrid->addWidget(m_sizeEdit, 0, 1);
  resultGrid->addWidget(MakeLabel(this, m_model.sizeWord(), "sizeWordLabel"), 0, 2);
  resultGrid->addWidget(MakeLabel(this, "Trade cost/required margin:"), 1, 0);
  resultGrid->addWidget(m_costEdit, 1, 1);

  QPushButton* calculateButton = MakeButton(this, "Calculate", "calculateButton", true);
  QPushButton* closeButton = MakeButton(this, "Close", "closeButton", false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(calculateButton);
  buttons->addWidget(closeButton);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(inputs);
  layout->addWidget(settings);
  layout->addWidget(results);
  layout->addLayout(buttons);

  exchange(false);
  riskLabel->setEnabled(m_model.riskEnabled());
  m_riskEdit->setEnabled(m_model.riskEnabled());
  priceLabel->setEnabled(m_model.priceEnabled());
  m_priceEdit->setEnabled(m_model.priceEnabled());
  atrLabel->setEnabled(m_model.atrEnabled());
  m_atrEdit->setEnabled(m_model.atrEnabled());

  connect(calculateButton, &QPushButton::clicked, this, &TradeSizeDialog::calculate);
  connect(closeButton, &QPushButton::clicked, this, &TradeSizeDialog::closeButton);
}

TradeSizeDialog::~TradeSizeDialog() = default;

bool TradeSizeDialog::exchange(bool saving) {
  DataExchange dx(saving ? DataExchange::Direction::Save : DataExchange::Direction::Load);
  dx.number(m_riskEdit, m_model.m_risk);
  dx.number(m_atrEdit, m_model.m_atr);
  dx.number(m_equityEdit, m_model.m_equity);
  dx.number(m_priceEdit, m_model.m_price);
  dx.text(m_sizeEdit, m_model.m_sizeText);
  dx.text(m_costEdit, m_model.m_costText);
  return !dx.failed();
}

void TradeSizeDialog::calculate() {
  if (!exchange(true)) return;
  m_model.Calculate();
  exchange(false);
}

void TradeSizeDialog::closeButton() {
  if (exchange(true)) done(QDialog::Accepted);
}

// ---- Trade Size (Portfolio) ----------------------------------------------------------------------

PortTradeSize::PortTradeSize(Portfolio& portfolio, QWidget* parent) : QDialog(parent), m_model(portfolio) {
  setObjectName(QStringLiteral("PortTradeSize"));
  setWindowTitle(QStringLiteral("Trade Size (Portfolio)"));

  m_equityLabel = MakeLabel(this, m_model.equityCaption(), "equityLabel");
  m_equityEdit = MakeEdit(this, "equityEdit");
  m_memberEdit = MakeEdit(this, "memberEdit", true);
  m_memberEdit->setMaximumWidth(60);
  QPushButton* previousButton = MakeButton(this, "<- Previous MS", "previousButton", false);
  QPushButton* nextButton = MakeButton(this, "Next MS ->", "nextButton", false);
  m_excludeCheck = new QCheckBox(QStringLiteral("No new entry; exclude MS"), this);
  m_excludeCheck->setObjectName(QStringLiteral("excludeCheck"));
  m_openCheck = new QCheckBox(QStringLiteral("Open trade. Positon size:"), this);
  m_openCheck->setObjectName(QStringLiteral("openCheck"));
  m_openSizeEdit = MakeEdit(this, "openSizeEdit");

  auto* riskBox = new QGroupBox(QStringLiteral("Trade Risk:"), this);
  auto* riskGrid = new QGridLayout(riskBox);
  m_riskRadio = new QRadioButton(QStringLiteral("Risk Value:"), this);
  m_riskRadio->setObjectName(QStringLiteral("riskRadio"));
  m_stopRadio = new QRadioButton(QStringLiteral("Stop Price:"), this);
  m_stopRadio->setObjectName(QStringLiteral("stopRadio"));
  auto* riskGroup = new QButtonGroup(this);
  riskGroup->addButton(m_riskRadio, 0);
  riskGroup->addButton(m_stopRadio, 1);
  m_riskEdit = MakeEdit(this, "riskEdit");
  m_riskCaption = MakeLabel(this, "", "riskCaption");
  m_stopEdit = MakeEdit(this, "stopEdit");
  riskGrid->addWidget(m_riskRadio, 0, 0);
  riskGrid->addWidget(m_riskEdit, 0, 1);
  riskGrid->addWidget(m_riskCaption, 0, 2);
  riskGrid->addWidget(m_stopRadio, 1, 0);
  riskGrid->addWidget(m_stopEdit, 1, 1);

  m_priceLabel = MakeLabel(this, "Entry/Market Price:", "priceLabel");
  m_priceEdit = MakeEdit(this, "priceEdit");
  m_atrLabel = MakeLabel(this, "Ave True Range (ATR):", "atrLabel");
  m_atrEdit = MakeEdit(this, "atrEdit");

  m_list = new QTreeWidget(this);
  m_list->setObjectName(QStringLiteral("systemList"));
  m_list->setRootIsDecorated(false);
  m_list->setUniformRowHeights(true);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setColumnCount(6);
  m_list->setHeaderLabels({QString(), QStringLiteral("Market System"), QStringLiteral("Trade Risk"),
                           QStringLiteral("ATR"), QStringLiteral("Size"), QStringLiteral("Cost/Margin")});
  const int widths[] = {25, 150, 70, 60, 50, 75};
  for (int c = 0; c < 6; ++c) m_list->setColumnWidth(c, widths[c]);
  // A white list with black text whatever the application's look.
  QPalette white = m_list->palette();
  white.setColor(QPalette::Base, Qt::white);
  white.setColor(QPalette::AlternateBase, Qt::white);
  white.setColor(QPalette::Text, Qt::black);
  m_list->setPalette(white);
  m_list->setMinimumWidth(450);

  QPushButton* calculateButton = MakeButton(this, "Calculate Position Sizes", "calculateButton", true);
  QPushButton* exitButton = MakeButton(this, "Exit", "exitButton", false);

  auto* form = new QGridLayout;
  form->addWidget(m_equityLabel, 0, 0);
  form->addWidget(m_equityEdit, 0, 1);
  form->addWidget(MakeLabel(this, "Market System (MS):"), 1, 0);
  auto* memberRow = new QHBoxLayout;
  memberRow->addWidget(m_memberEdit);
  memberRow->addWidget(previousButton);
  memberRow->addWidget(nextButton);
  form->addLayout(memberRow, 1, 1);
  form->addWidget(m_excludeCheck, 2, 0, 1, 2);
  form->addWidget(m_openCheck, 3, 0);
  form->addWidget(m_openSizeEdit, 3, 1);
  form->addWidget(riskBox, 4, 0, 1, 2);
  form->addWidget(m_priceLabel, 5, 0);
  form->addWidget(m_priceEdit, 5, 1);
  form->addWidget(m_atrLabel, 6, 0);
  form->addWidget(m_atrEdit, 6, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(calculateButton);
  buttons->addWidget(exitButton);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(m_list);
  layout->addLayout(buttons);

  {
    MemberControls none;
    exchange(false, none);  // the equity
  }
  loadSystemInputs();
  updateControls();
  fillSystemList();

  connect(previousButton, &QPushButton::clicked, this, [this] { moveTo(m_model.shown() - 1); });
  connect(nextButton, &QPushButton::clicked, this, [this] { moveTo(m_model.shown() + 1); });
  connect(calculateButton, &QPushButton::clicked, this, &PortTradeSize::calculatePositionSizes);
  connect(exitButton, &QPushButton::clicked, this, &PortTradeSize::exitButton);
  connect(m_excludeCheck, &QCheckBox::clicked, this, &PortTradeSize::updateControls);
  connect(m_openCheck, &QCheckBox::clicked, this, &PortTradeSize::updateControls);
  connect(m_openSizeEdit, &QLineEdit::textEdited, this, [this] {
    m_openCheck->setChecked(true);
    updateControls();
  });
  connect(m_riskEdit, &QLineEdit::textEdited, this, [this] {
    m_riskRadio->setChecked(true);
    updateControls();
  });
  connect(m_stopEdit, &QLineEdit::textEdited, this, [this] {
    m_stopRadio->setChecked(true);
    updateControls();
  });
  connect(m_riskRadio, &QRadioButton::clicked, this, &PortTradeSize::updateControls);
  connect(m_stopRadio, &QRadioButton::clicked, this, &PortTradeSize::updateControls);
  connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (m_filling || !item) return;
    const int row = m_list->indexOfTopLevelItem(item);
    // The summary rows and the shown member's own row do nothing.
    if (row < 0 || row >= m_model.memberCount() || row == m_model.shown()) return;
    moveTo(row);
  });
}

PortTradeSize::~PortTradeSize() = default;

bool PortTradeSize::exchange(bool saving, MemberControls& c) {
  DataExchange dx(saving ? DataExchange::Direction::Save : DataExchange::Direction::Load);
  dx.number(m_equityEdit, m_model.m_equity);
  if (m_model.memberCount() > 0) {
    dx.check(m_excludeCheck, c.excluded);
    dx.check(m_openCheck, c.openTrade);
    dx.integer(m_openSizeEdit, c.openSize);
    dx.radio({m_riskRadio, m_stopRadio}, c.riskMode);
    dx.number(m_riskEdit, c.riskValue);
    dx.number(m_stopEdit, c.stopPrice);
    dx.number(m_priceEdit, c.price);
    dx.number(m_atrEdit, c.atr);
  }
  return !dx.failed();
}

bool PortTradeSize::storeSystemInputs() {
  MemberControls c;
  if (!exchange(true, c)) return false;
  m_model.Store(c);
  return true;
}

void PortTradeSize::loadSystemInputs() {
  const QSignalBlocker blockRisk(m_riskEdit), blockStop(m_stopEdit), blockOpen(m_openSizeEdit);
  MemberControls c = m_model.Load();
  exchange(false, c);
  m_memberEdit->setText(QString::number(m_model.shown() + 1));
}

void PortTradeSize::updateControls() {
  MemberControls c;
  c.excluded = m_excludeCheck->isChecked() ? 1 : 0;
  c.openTrade = m_openCheck->isChecked() ? 1 : 0;
  c.riskMode = m_stopRadio->isChecked() ? 1 : 0;
  const MemberEnabling e = m_model.Enabling(c);
  m_riskCaption->setText(QString::fromStdString(m_model.riskCaption()));
  for (QWidget* w : std::initializer_list<QWidget*>{m_riskRadio, m_stopRadio, m_riskEdit, m_stopEdit, m_riskCaption})
    w->setEnabled(e.risk);
  m_priceEdit->setEnabled(e.price);
  m_priceLabel->setEnabled(e.price);
  m_atrEdit->setEnabled(e.atr);
  m_atrLabel->setEnabled(e.atr);
}

void PortTradeSize::fillSystemList() {
  m_filling = true;
  m_list->clear();
  for (const TradeSizeRow& row : m_model.Rows()) {
    QStringList texts;
    for (const std::string& t : row) texts << QString::fromStdString(t);
    m_list->addTopLevelItem(new QTreeWidgetItem(texts));
  }
  if (QTreeWidgetItem* shown = m_list->topLevelItem(m_model.shown())) m_list->setCurrentItem(shown);
  m_filling = false;
}

void PortTradeSize::moveTo(int member) {
  if (!storeSystemInputs()) return;
  m_model.Show(member);
  fillSystemList();
  loadSystemInputs();
  updateControls();
}

void PortTradeSize::calculatePositionSizes() {
  if (!storeSystemInputs()) return;
  m_model.Calculate(m_model.m_equity);
  fillSystemList();
}

void PortTradeSize::exitButton() {
  MemberControls c;
  if (exchange(true, c)) done(QDialog::Accepted);
}
