/*
 * Binds the controls of two modal sizing dialogs to their models. Each constructor fills captions
 * and fields from the model and sets which inputs are enabled; after that, exchange carries values
 * between fields and model in either direction. The buttons that calculate or close first save the
 * fields, and stop when one does not read. The portfolio dialog has a single set of member
 * controls, so the shown member must be stored before another is shown, and the list and controls
 * are refreshed afterwards.
 */
#include "dialogs/tradesizedialogs.h"

#include <QSignalBlocker>

#include "framework/columnwidths.h"
#include "framework/dataexchange.h"
#include "ui_porttradesize.h"
#include "ui_tradesizedialog.h"

// ---- Trade Size --------------------------------------------------------------------------------

TradeSizeDialog::TradeSizeDialog(const TradeSizeValues& values, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TradeSizeDialog>()), m_model(values) {
  m_ui->setupUi(this);
  m_ui->riskLabel->setText(QString::fromStdString(m_model.riskCaption()));
  m_ui->equityLabel->setText(QString::fromStdString(m_model.equityCaption()));
  m_ui->sizeWordLabel->setText(QString::fromStdString(m_model.sizeWord()));
  QLabel* lines[] = {m_ui->settingsLine1, m_ui->settingsLine2, m_ui->settingsLine3,
                     m_ui->settingsLine4, m_ui->settingsLine5, m_ui->settingsLine6};
  const std::array<std::string, 6> texts = m_model.settingsLines();
  for (std::size_t i = 0; i < texts.size(); ++i) lines[i]->setText(QString::fromStdString(texts[i]));

  exchange(false);
  m_ui->riskLabel->setEnabled(m_model.riskEnabled());
  m_ui->riskEdit->setEnabled(m_model.riskEnabled());
  m_ui->priceLabel->setEnabled(m_model.priceEnabled());
  m_ui->priceEdit->setEnabled(m_model.priceEnabled());
  m_ui->atrLabel->setEnabled(m_model.atrEnabled());
  m_ui->atrEdit->setEnabled(m_model.atrEnabled());

  connect(m_ui->calculateButton, &QPushButton::clicked, this, &TradeSizeDialog::calculate);
  connect(m_ui->closeButton, &QPushButton::clicked, this, &TradeSizeDialog::closeButton);
}

// Defined here because unique_ptr needs the complete Ui type to delete it, and the header only
// declares that type.
TradeSizeDialog::~TradeSizeDialog() = default;

// One list of bindings serves both directions, so loading and saving cannot drift apart. The
// result texts travel with the inputs.
bool TradeSizeDialog::exchange(bool saving) {
  DataExchange dx(saving ? DataExchange::Direction::Save : DataExchange::Direction::Load);
  TradeSizeValues& v = m_model.m_values;
  dx.number(m_ui->riskEdit, v.risk);
  dx.number(m_ui->atrEdit, v.atr);
  dx.number(m_ui->equityEdit, v.equity);
  dx.number(m_ui->priceEdit, v.price);
  dx.text(m_ui->sizeEdit, v.sizeText);
  dx.text(m_ui->costEdit, v.costText);
  return !dx.failed();
}

void TradeSizeDialog::calculate() {
  if (!exchange(true)) return;
  m_model.Calculate();
  exchange(false);
}

// Closes through done() because accept() is overridden to calculate: calling that here would size
// a trade and leave the dialog open.
void TradeSizeDialog::closeButton() {
  if (exchange(true)) done(QDialog::Accepted);
}

// ---- Trade Size (Portfolio) ----------------------------------------------------------------------

PortTradeSize::PortTradeSize(const PortTradeSizeValues& values, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::PortTradeSize>()), m_model(values) {
  m_ui->setupUi(this);
  m_ui->equityLabel->setText(QString::fromStdString(m_model.equityCaption()));
  QTreeWidget* list = m_ui->systemList;
  const int widths[] = {25, 150, 70, 60, 50, 75};
  for (int c = 0; c < 6; ++c) list->setColumnWidth(c, widths[c]);
  // A white list with black text whatever the application's look.
  QPalette white = list->palette();
  white.setColor(QPalette::Base, Qt::white);
  white.setColor(QPalette::AlternateBase, Qt::white);
  white.setColor(QPalette::Text, Qt::black);
  list->setPalette(white);

  {
    MemberControls none;
    exchange(false, none);  // the equity
  }
  loadSystemInputs();
  updateControls();
  fillSystemList();

  // At member 0 this asks for -1; Show wraps the index into the members.
  connect(m_ui->previousButton, &QPushButton::clicked, this, [this] { moveTo(m_model.shown() - 1); });
  connect(m_ui->nextButton, &QPushButton::clicked, this, [this] { moveTo(m_model.shown() + 1); });
  connect(m_ui->calculateButton, &QPushButton::clicked, this, &PortTradeSize::calculatePositionSizes);
  connect(m_ui->exitButton, &QPushButton::clicked, this, &PortTradeSize::exitButton);
  // clicked comes from the user and not from setChecked, so loading a member does not run these
  // handlers.
  connect(m_ui->excludeCheck, &QCheckBox::clicked, this, &PortTradeSize::updateControls);
  connect(m_ui->openCheck, &QCheckBox::clicked, this, &PortTradeSize::updateControls);
  // Typing an open size implies an open trade. setChecked emits no clicked signal, hence the
  // direct call to updateControls.
  connect(m_ui->openSizeEdit, &QLineEdit::textEdited, this, [this] {
    m_ui->openCheck->setChecked(true);
    updateControls();
  });
  connect(m_ui->riskEdit, &QLineEdit::textEdited, this, [this] {
    m_ui->riskRadio->setChecked(true);
    updateControls();
  });
  connect(m_ui->stopEdit, &QLineEdit::textEdited, this, [this] {
    m_ui->stopRadio->setChecked(true);
    updateControls();
  });
  connect(m_ui->riskRadio, &QRadioButton::clicked, this, &PortTradeSize::updateControls);
  connect(m_ui->stopRadio, &QRadioButton::clicked, this, &PortTradeSize::updateControls);
  connect(list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // Rebuilding the list changes the current item by code; m_filling keeps that from being taken
    // as the user's choice. The item is null when no row is current.
    if (m_filling || !item) return;
    const int row = m_ui->systemList->indexOfTopLevelItem(item);
    // The summary rows and the shown member's own row do nothing.
    if (row < 0 || row >= m_model.memberCount() || row == m_model.shown()) return;
    // moveTo can rebuild the list and delete the clicked item, so item must not be used after it.
    moveTo(row);
  });
}

PortTradeSize::~PortTradeSize() = default;

bool PortTradeSize::exchange(bool saving, MemberControls& c) {
  DataExchange dx(saving ? DataExchange::Direction::Save : DataExchange::Direction::Load);
  dx.number(m_ui->equityEdit, m_model.equity());
  if (m_model.memberCount() > 0) {
    dx.check(m_ui->excludeCheck, c.excluded);
    dx.check(m_ui->openCheck, c.openTrade);
    dx.integer(m_ui->openSizeEdit, c.openSize);
    // The order of the buttons gives the value: riskRadio is 0 and stopRadio 1, the same coding
    // updateControls uses.
    dx.radio({m_ui->riskRadio, m_ui->stopRadio}, c.riskMode);
    dx.number(m_ui->riskEdit, c.riskValue);
    dx.number(m_ui->stopEdit, c.stopPrice);
    dx.number(m_ui->priceEdit, c.price);
    dx.number(m_ui->atrEdit, c.atr);
  }
  return !dx.failed();
}

// The member's values pass through a local copy, so the stored member stays as it was when a field
// does not read. The equity goes straight into the model.
bool PortTradeSize::storeSystemInputs() {
  MemberControls c;
  if (!exchange(true, c)) return false;
  m_model.Store(c);
  return true;
}

void PortTradeSize::loadSystemInputs() {
  // Showing a member's values is not typing: it must not switch the radios or the check.
  const QSignalBlocker blockRisk(m_ui->riskEdit), blockStop(m_ui->stopEdit), blockOpen(m_ui->openSizeEdit);
  MemberControls c = m_model.Load();
  // This also rewrites the equity field from the model, so a typed equity must be saved before.
  exchange(false, c);
  m_ui->memberEdit->setText(QString::number(m_model.shown() + 1));
}

// Takes just the switches from the widgets and leaves the numbers at 0, so it works while a number
// is half typed.
void PortTradeSize::updateControls() {
  MemberControls c;
  c.excluded = m_ui->excludeCheck->isChecked() ? 1 : 0;
  c.openTrade = m_ui->openCheck->isChecked() ? 1 : 0;
  c.riskMode = m_ui->stopRadio->isChecked() ? 1 : 0;
  const MemberEnabling e = m_model.Enabling(c);
  m_ui->riskCaption->setText(QString::fromStdString(m_model.riskCaption()));
  for (QWidget* w : std::initializer_list<QWidget*>{m_ui->riskRadio, m_ui->stopRadio, m_ui->riskEdit, m_ui->stopEdit,
                                                    m_ui->riskCaption})
    w->setEnabled(e.risk);
  m_ui->priceEdit->setEnabled(e.price);
  m_ui->priceLabel->setEnabled(e.price);
  m_ui->atrEdit->setEnabled(e.atr);
  m_ui->atrLabel->setEnabled(e.atr);
}

void PortTradeSize::fillSystemList() {
  m_filling = true;
  QTreeWidget* list = m_ui->systemList;
  list->clear();
  for (const TradeSizeRow& row : m_model.Rows()) {
    QStringList texts;
    for (const std::string& t : row) texts << QString::fromStdString(t);
    list->addTopLevelItem(new QTreeWidgetItem(texts));
  }
  if (QTreeWidgetItem* shown = list->topLevelItem(m_model.shown())) list->setCurrentItem(shown);
  // Sizes, costs and the totals of a large account outgrow the opening widths.
  WidenColumnsToContents(list);
  m_filling = false;
}

// The order matters: Store writes to the shown member, so after Show the old controls would land
// in the new member. The list and controls follow Show because they take the shown index from the
// model.
void PortTradeSize::moveTo(int member) {
  if (!storeSystemInputs()) return;
  m_model.Show(member);
  fillSystemList();
  loadSystemInputs();
  updateControls();
}

void PortTradeSize::calculatePositionSizes() {
  if (!storeSystemInputs()) return;
  m_model.Calculate(m_model.equity());
  fillSystemList();
}

void PortTradeSize::exitButton() {
  if (storeSystemInputs()) done(QDialog::Accepted);
}
