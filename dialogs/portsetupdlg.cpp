/*
 * Shows the "Portfolio Setup" sheet and its two pages, which edit the sheet's own copies of the
 * member list and settings. Each page creates and wires its widgets in build(), and exchange()
 * then moves data between widgets and model in the direction dx.saving() gives. The member list,
 * the locale and the confidence don't wait for that: user actions write them to the model at once,
 * so exchange() only shows them. The live portfolio is not changed here; values() hands the edited
 * copies to the caller.
 */
#include "dialogs/portsetupdlg.h"

#include <QHeaderView>
#include <QTabWidget>

#include <algorithm>

#include "dialogs/setupdialog.h"
#include "engine/model/localenumber.h"
#include "framework/localelist.h"
#include "platform/uiservices.h"
#include "ui_portsetupdlgp1.h"
#include "ui_portsetupdlgp2.h"

namespace {

// The text is decoded as UTF-8.
QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// ---- Market Systems ---------------------------------------------------------------------------

PortSetupDlgP1::PortSetupDlgP1(PortSetupMembers& model) : PropertyPage(QStringLiteral("Market Systems")), m_model(model) {
  setObjectName(QStringLiteral("PortSetupDlgP1"));
}

// Defined here because the header only forward-declares the Ui class, and unique_ptr needs the
// complete type to delete it.
PortSetupDlgP1::~PortSetupDlgP1() = default;

void PortSetupDlgP1::build() {
  m_ui = std::make_unique<Ui::PortSetupDlgP1>();
  m_ui->setupUi(this);
  QHeaderView* header = m_ui->systemList->header();
  header->setStretchLastSection(true);
  // Number, name, location and description, in the order fillSystemList() fills them; the last
  // column stretches over the space left.
  const int widths[] = {25, 100, 150, 200};
  for (int c = 0; c < 4; ++c) m_ui->systemList->setColumnWidth(c, widths[c]);
  connect(m_ui->addButton, &QPushButton::clicked, this, [this] { addMarketSystems(); });
  connect(m_ui->removeButton, &QPushButton::clicked, this, [this] { removeMarketSystems(); });
  connect(m_ui->openButton, &QPushButton::clicked, this, [this] { openFiles(); });
  // The clicked item is not passed on: openFiles() works on the whole selection.
  connect(m_ui->systemList, &QTreeWidget::itemDoubleClicked, this, [this] { openFiles(); });
  connect(m_ui->systemList, &QTreeWidget::itemSelectionChanged, this, [this] { selectionChanged(); });
  ConnectReloadEdits(m_ui->reloadCheck, {m_ui->hoursEdit, m_ui->minutesEdit, m_ui->secondsEdit});
}

// ApplyPortfolioSetup() tests this flag; while it is false, the member list and reload settings
// are ignored at OK.
void PortSetupDlgP1::opening() { m_model.opened = true; }

// The list is only filled, never read back, because adding and removing have already changed
// m_model.paths.
void PortSetupDlgP1::exchange(DataExchange& dx) {
  if (!dx.saving()) {
    fillSystemList();
    activate();
  }
  dx.check(m_ui->reloadCheck, m_model.autoReload);
  dx.integer(m_ui->hoursEdit, m_model.reload.hours, ReloadParts::kPartRange);
  dx.integer(m_ui->minutesEdit, m_model.reload.minutes, ReloadParts::kPartRange);
  dx.integer(m_ui->secondsEdit, m_model.reload.seconds, ReloadParts::kPartRange);
}

void PortSetupDlgP1::activate() {
  // The widgets don't exist before build(), so an earlier call does nothing.
  if (!m_ui) return;
  m_ui->removeButton->setEnabled(false);
  m_ui->openButton->setEnabled(false);
}

// Rebuilds all rows in the order of m_model.paths, so that a row's index is also its path's index,
// which removing and opening rely on. The tree owns the items. Descriptions come from the cache,
// so refilling reads only files that are new or have changed.
void PortSetupDlgP1::fillSystemList() {
  QTreeWidget* list = m_ui->systemList;
  list->clear();
  QList<QTreeWidgetItem*> rows;
  for (std::size_t i = 0; i < m_model.paths.size(); ++i) {
    const std::string& path = m_model.paths[i];
    const MemberPathParts parts = SplitMemberPath(path);
    rows.append(new QTreeWidgetItem(QStringList{QString::number(i + 1), q(parts.name), q(parts.location),
                                                q(m_descriptions.Description(path))}));
  }
  list->addTopLevelItems(rows);
  m_ui->countEdit->setText(QString::number(m_model.count()));
}

std::vector<int> PortSetupDlgP1::selectedRows() const {
  std::vector<int> rows;
  for (QTreeWidgetItem* item : m_ui->systemList->selectedItems())
    rows.push_back(m_ui->systemList->indexOfTopLevelItem(item));
  // Qt promises no order for selectedItems(); sorting opens files from top to bottom. Selecting
  // the third row and then the first gives 0, 2.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void PortSetupDlgP1::selectionChanged() {
  const bool any = !m_ui->systemList->selectedItems().isEmpty();
  m_ui->removeButton->setEnabled(any);
  m_ui->openButton->setEnabled(any);
}

void PortSetupDlgP1::addMarketSystems() {
  platform::FileChoice choice;
  choice.title = "Select Market System(s)";
  choice.filter = "QVX Files (*.qvx);;All Files (*)";
  const auto chosen = platform::ui().chooseFilesToOpen(choice);
  // "All Files" lets the user pick files that Add() turns down; when none is accepted, the list
  // stays as it is.
  if (!chosen || m_model.Add(*chosen) == 0) return;
  fillSystemList();
}

void PortSetupDlgP1::removeMarketSystems() {
  const std::vector<int> rows = selectedRows();
  if (rows.empty()) return;
  m_model.Remove(rows);
  fillSystemList();
  // The rebuilt list has no selection, so neither button has a row to work on.
  m_ui->removeButton->setEnabled(false);
  m_ui->openButton->setEnabled(false);
}

void PortSetupDlgP1::openFiles() {
  if (!openFile) return;
  // Copied first: opening a document may run events that change the list.
  std::vector<std::string> paths;
  // indexOfTopLevelItem() gives -1 for an item it doesn't find, hence the range check before
  // indexing.
  for (int row : selectedRows())
    if (row >= 0 && row < m_model.count()) paths.push_back(m_model.paths[static_cast<std::size_t>(row)]);
  for (const std::string& path : paths) openFile(path);
}

// ---- Settings ---------------------------------------------------------------------------------

PortSetupDlgP2::PortSetupDlgP2(PortSetupSettings& model) : PropertyPage(QStringLiteral("Settings")), m_model(model) {
  setObjectName(QStringLiteral("PortSetupDlgP2"));
}

PortSetupDlgP2::~PortSetupDlgP2() = default;

void PortSetupDlgP2::build() {
  m_ui = std::make_unique<Ui::PortSetupDlgP2>();
  m_ui->setupUi(this);
  FillLocaleCombo(m_ui->localeCombo, m_model.lcid);
  // activated fires only for a choice by the user, so filling the combo doesn't write to the
  // model.
  connect(m_ui->localeCombo, &QComboBox::activated, this, [this](int index) {
    m_model.lcid = LocaleAtListIndex(index);
    updateCurrencyCaption();
  });
  m_ui->confidenceCombo->setMinimumContentsLength(6);
  connect(m_ui->confidenceCombo, &QComboBox::activated, this,
          [this](int index) { m_model.ConfidenceText(m_ui->confidenceCombo->itemText(index).toStdString()); });
  // textEdited covers typing and activated covers picking from the list. Neither fires for
  // setEditText(), so showing the stored confidence doesn't parse it back. The combo must be
  // editable, or lineEdit() is null.
  connect(m_ui->confidenceCombo->lineEdit(), &QLineEdit::textEdited, this,
          [this](const QString& text) { m_model.ConfidenceText(text.toStdString()); });
  ConnectEnablingCheck(m_ui->runsCheck, {m_ui->runsEdit});
  ConnectEnablingCheck(m_ui->fallCheck, {m_ui->fallPercentEdit, m_ui->fallTradesEdit});
  ConnectEnablingCheck(m_ui->riseCheck, {m_ui->risePercentEdit, m_ui->riseTradesEdit});
}

// Only the symbol follows the locale; the amount in the box is not converted.
void PortSetupDlgP2::updateCurrencyCaption() {
  m_ui->startingLabel->setText(QStringLiteral("Starting account size (") + q(GetCurrencySymbol(m_model.lcid)) +
                               QStringLiteral("):"));
}

void PortSetupDlgP2::exchange(DataExchange& dx) {
  PortSetupSettings& s = m_model;
  if (!dx.saving()) {
    updateCurrencyCaption();
    m_ui->confidenceCombo->setEditText(q(s.ConfidenceShown()));
  }
  dx.number(m_ui->startingEdit, s.startingEquity);
  dx.integer(m_ui->samplesEdit, s.mcSamples, TestOptionRanges::kSamples);
  dx.radio({m_ui->allTradesRadio, m_ui->predictRadio}, s.mcMode);
  // No range is passed here; To() raises a negative count to 0.
  dx.integer(m_ui->predictEdit, s.predictTrades);
  dx.check(m_ui->fallCheck, s.fallOn);
  dx.number(m_ui->fallPercentEdit, s.fallPercent, TestOptionRanges::kTestPercent);
  dx.integer(m_ui->fallTradesEdit, s.fallTrades, TestOptionRanges::kTestTrades);
  dx.check(m_ui->riseCheck, s.riseOn);
  dx.number(m_ui->risePercentEdit, s.risePercent, TestOptionRanges::kTestPercent);
  dx.integer(m_ui->riseTradesEdit, s.riseTrades, TestOptionRanges::kTestTrades);
  dx.check(m_ui->runsCheck, s.runsOn);
  dx.integer(m_ui->runsEdit, s.runsWindow, TestOptionRanges::kRunsWindow);
  dx.integer(m_ui->rulesEdit, s.tTestRules, TestOptionRanges::kRules);
  dx.comboIndex(m_ui->levelCombo, s.tTestLevel);
  dx.number(m_ui->riskFreeEdit, s.riskFree);
}

// ---- The sheet --------------------------------------------------------------------------------

PortSetupDlg::PortSetupDlg(const PortSetupValues& values, QWidget* parent)
    : PropertySheet(QStringLiteral("Portfolio Setup"), parent), m_members(values.members), m_settings(values.settings), m_range(values.range) {
  setObjectName(QStringLiteral("PortSetupDlg"));
  // The pages keep references to these members, so the sheet must hold them as long as the pages
  // are used.
  m_p1 = new PortSetupDlgP1(m_members);
  m_p2 = new PortSetupDlgP2(m_settings);
  addPage(m_p1);
  addPage(m_p2);
  setStartPage(values.page);
  connect(tabs(), &QTabWidget::currentChanged, this, [this](int index) {
    // Index 0 is the "Market Systems" page, added first. Tab changes while the sheet is hidden are
    // ignored.
    if (isVisible() && index == 0) m_p1->activate();
  });
}

PortSetupValues PortSetupDlg::values() const {
  PortSetupValues r;
  r.page = activePageAtOk();
  r.members = m_members;
  r.settings = m_settings;
  // Passed through unedited: it must still describe the trades shown before OK.
  r.range = m_range;
  return r;
}
