/*
 * Shows and edits the position sizing of a portfolio's members on a sheet with two pages. The
 * members page opens a working copy of the methods, sources and values, and its list is rebuilt
 * from that copy after each accepted change. The two smaller dialogs each edit a model of their
 * own: user actions go to the model, and showMethod() then redraws the controls from it. Typed
 * numbers reach a model through saveValues(), which must run before a change of source or method.
 * The sheet's values() hands the working copy back, and the portfolio's sizing entries are not
 * written here.
 */
#include "dialogs/portpsdialog.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QTabWidget>

#include "dialogs/possizemodel.h"
#include "framework/columnwidths.h"
#include "framework/dialogrunner.h"
#include "framework/helpwindow.h"
#include "ui_portpsdialogp1.h"
#include "ui_portpsmethdlg.h"
#include "ui_pssetalldialog.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The three parameter rows of an item: captions, units, values, and which edits show.
template <class Model>
void ShowRows(const Model& model, const Analysis::MethodListItem& item, QLabel* const (&captions)[3],
              QLabel* const (&units)[3], QLineEdit* const (&edits)[3]) {
  const std::string* before[] = {&item.caption1, &item.caption2, &item.caption3};
  const std::string* after[] = {&item.unit1, &item.unit2, &item.unit3};
  for (int v = 0; v < 3; ++v) {
    const bool shown = model.Visible(v);
    captions[v]->setText(shown ? q(*before[v]) : QString());
    units[v]->setText(shown ? q(*after[v]) : QString());
    // setText does not emit textEdited, so filling the fields does not count as typing in the Set
    // All dialog.
    edits[v]->setText(DataExchange::formatNumber(model.values[static_cast<std::size_t>(v)]));
    edits[v]->setVisible(shown);
  }
}

// A row here is a list position, not a method code; DescribeMethodListItem() translates it. Its
// second argument is 1, the same as in PSSetAllModel::Show(), so that names and items match.
void FillMethodNames(QComboBox* combo) {
  const Analysis probe;
  for (int p = 0; p < kSizingUndefined; ++p) combo->addItem(q(probe.DescribeMethodListItem(p, 1).listCaption));
}

}  // namespace

// ---- Position Sizing Method -------------------------------------------------------------------

PortPSMethDlg::PortPSMethDlg(const PortPSMethModel& values, QWidget* parent)
    : QDialog(parent), m_model(values), m_ui(std::make_unique<Ui::PortPSMethDlg>()) {
  m_ui->setupUi(this);
  const Portfolio& portfolio = m_model.portfolio();
  const int member = m_model.member();
  setObjectName(QStringLiteral("PortPSMethDlg"));
  m_ui->numberEdit->setText(QString::number(member + 1));
  // A member number outside the vector takes the method names from the portfolio's combined
  // system, so the list is filled in that case too.
  const Analysis& names = member >= 0 && member < static_cast<int>(portfolio.m_members.size())
                              ? portfolio.m_members[static_cast<std::size_t>(member)].m_analysis
                              : portfolio.m_combined.m_analysis;
  for (int p = 0; p < kSizingUndefined; ++p) m_ui->methodList->addItem(q(names.DescribeMethodListItem(p, 0).listCaption));
  {
    const QSignalBlocker block(m_ui->methodList);
    m_ui->methodList->setCurrentRow(m_model.position);
  }
  m_ui->sourceCombo->setCurrentIndex(m_model.source);
  connect(m_ui->buttons, &QDialogButtonBox::accepted, this, &PortPSMethDlg::accept);
  connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &PortPSMethDlg::reject);
  connect(m_ui->buttons, &QDialogButtonBox::helpRequested, this, [this] { ShowHelpFor(this); });
  // Connected after the starting row is set, so opening the dialog does not count as a choice.
  connect(m_ui->methodList, &QListWidget::currentRowChanged, this, [this](int row) {
    m_model.SelectPosition(row);
    showMethod();
  });
  connect(m_ui->sourceCombo, &QComboBox::activated, this, [this](int index) {
    // The typed values are checked, then the source's own are shown.
    if (!saveValues()) {
      const QSignalBlocker block(m_ui->sourceCombo);
      // The box already shows the new entry when this slot runs, while the model still has the old
      // source; this brings the two together again.
      m_ui->sourceCombo->setCurrentIndex(m_model.source);
      return;
    }
    // The save has to come before this: saveValues() skips read-only fields, and once the source
    // were the member file, all three would be read-only and the numbers just typed would be lost.
    m_model.SelectSource(index);
    showMethod();
  });
  // Show() fills the item and the values that showMethod() reads; the constructor of this model
  // does not call it.
  m_model.Show();
  showMethod();
}

PortPSMethDlg::~PortPSMethDlg() = default;

void PortPSMethDlg::showMethod() {
  const Analysis::MethodListItem& item = m_model.item();
  m_ui->methodName->setText(q(item.listCaption));
  m_ui->notesText->setText(q(item.description));
  QLabel* const captions[3] = {m_ui->caption1, m_ui->caption2, m_ui->caption3};
  QLabel* const units[3] = {m_ui->unit1, m_ui->unit2, m_ui->unit3};
  QLineEdit* const edits[3] = {m_ui->value1Edit, m_ui->value2Edit, m_ui->value3Edit};
  ShowRows(m_model, item, captions, units, edits);
  for (int v = 0; v < 3; ++v) edits[v]->setReadOnly(m_model.ReadOnly(v));
}

// All or nothing: the fields are read into a copy, which replaces the model's values once none has
// failed. Hidden and read-only fields are not read, so their values keep full precision instead of
// passing through the displayed text.
bool PortPSMethDlg::saveValues() {
  DataExchange dx(DataExchange::Direction::Save);
  QLineEdit* const edits[3] = {m_ui->value1Edit, m_ui->value2Edit, m_ui->value3Edit};
  std::array<double, 3> typed = m_model.values;
  for (int v = 0; v < 3; ++v)
    if (m_model.Visible(v) && !m_model.ReadOnly(v)) dx.number(edits[v], typed[static_cast<std::size_t>(v)]);
  if (dx.failed()) return false;
  m_model.values = typed;
  return true;
}

void PortPSMethDlg::accept() {
  if (!saveValues()) return;
  QDialog::accept();
}

// ---- Set All Position Sizing ------------------------------------------------------------------

PSSetAllDialog::PSSetAllDialog(const PSSetAllModel& values, QWidget* parent)
    : QDialog(parent), m_model(values), m_ui(std::make_unique<Ui::PSSetAllDialog>()) {
  m_ui->setupUi(this);
  setObjectName(QStringLiteral("PSSetAllDialog"));
  FillMethodNames(m_ui->methodCombo);
  connect(m_ui->buttons, &QDialogButtonBox::accepted, this, &PSSetAllDialog::accept);
  connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &PSSetAllDialog::reject);
  connect(m_ui->buttons, &QDialogButtonBox::helpRequested, this, [this] { ShowHelpFor(this); });
  connect(m_ui->methodCombo, &QComboBox::activated, this, [this](int index) {
    if (!saveValues()) return;
    m_model.MethodChosen(index);
    showMethod();
  });
  connect(m_ui->sourceCombo, &QComboBox::activated, this, [this](int index) {
    if (!saveValues()) return;
    m_model.SourceChosen(index);
    showMethod();
  });
  connect(m_ui->methodCheck, &QCheckBox::clicked, this, [this](bool on) {
    if (!saveValues()) return;
    m_model.MethodCheckClicked(on);
    showMethod();
  });
  connect(m_ui->sourceCheck, &QCheckBox::clicked, this, [this](bool on) { m_model.sourceOn = on ? 1 : 0; });
  for (QLineEdit* e : {m_ui->value1Edit, m_ui->value2Edit, m_ui->value3Edit})
    connect(e, &QLineEdit::textEdited, this, [this] {
      m_model.ValueTyped();
      // setChecked does not emit clicked, so the tick does not run the handler above, which would
      // try to save a half-typed number.
      m_ui->methodCheck->setChecked(true);
    });
  showMethod();
}

PSSetAllDialog::~PSSetAllDialog() = default;

// Redraws the source controls as well as the rows, because the model's Show() may have changed the
// source, its tick and whether it is enabled. Setting an index or a tick by code emits neither
// activated nor clicked, so the handlers are not called again.
void PSSetAllDialog::showMethod() {
  m_ui->methodCheck->setChecked(m_model.methodOn != 0);
  m_ui->methodCombo->setCurrentIndex(m_model.position);
  QLabel* const captions[3] = {m_ui->caption1, m_ui->caption2, m_ui->caption3};
  QLabel* const units[3] = {m_ui->unit1, m_ui->unit2, m_ui->unit3};
  QLineEdit* const edits[3] = {m_ui->value1Edit, m_ui->value2Edit, m_ui->value3Edit};
  ShowRows(m_model, m_model.item(), captions, units, edits);
  m_ui->sourceCheck->setChecked(m_model.sourceOn != 0);
  m_ui->sourceCombo->setCurrentIndex(m_model.source);
  m_ui->sourceCheck->setEnabled(m_model.sourceEnabled);
  m_ui->sourceCombo->setEnabled(m_model.sourceEnabled);
}

bool PSSetAllDialog::saveValues() {
  DataExchange dx(DataExchange::Direction::Save);
  QLineEdit* const edits[3] = {m_ui->value1Edit, m_ui->value2Edit, m_ui->value3Edit};
  std::array<double, 3> typed = m_model.values;
  for (int v = 0; v < 3; ++v)
    if (m_model.Visible(v)) dx.number(edits[v], typed[static_cast<std::size_t>(v)]);
  if (dx.failed()) return false;
  m_model.values = typed;
  return true;
}

void PSSetAllDialog::accept() {
  if (!saveValues()) return;
  QDialog::accept();
}

// ---- Position Sizing Methods ------------------------------------------------------------------

PortPSDialogP1::PortPSDialogP1(Portfolio& portfolio)
    : PropertyPage(QStringLiteral("Position Sizing Methods")), m_portfolio(portfolio) {
  setObjectName(QStringLiteral("PortPSDialogP1"));
}

PortPSDialogP1::~PortPSDialogP1() = default;

void PortPSDialogP1::build() {
  m_ui = std::make_unique<Ui::PortPSDialogP1>();
  m_ui->setupUi(this);
  const int widths[] = {20, 150, 100, 110, 160};
  for (int c = 0; c < 5; ++c) m_ui->memberList->setColumnWidth(c, widths[c]);
  m_ui->memberList->header()->setDefaultAlignment(Qt::AlignCenter);
  connect(m_ui->memberList, &QTreeWidget::itemSelectionChanged, this,
          [this] { m_ui->editButton->setEnabled(!m_ui->memberList->selectedItems().isEmpty()); });
  connect(m_ui->editButton, &QPushButton::clicked, this, [this] { editSelection(); });
  connect(m_ui->memberList, &QTreeWidget::itemDoubleClicked, this, [this] { editSelection(); });
  connect(m_ui->setAllButton, &QPushButton::clicked, this, [this] { setAll(); });
}

// RowText() works through the portfolio pointer that Open() stores, so this has to come before the
// list is filled.
void PortPSDialogP1::opening() {
  m_model.Open(m_portfolio);
  m_ui->setAllButton->setEnabled(m_model.count() > 0);
}

// Saving has nothing to do, because the two dialogs have already put their results into m_model.
void PortPSDialogP1::exchange(DataExchange& dx) {
  if (dx.saving()) return;
  fillMemberList();
  activate();
}

void PortPSDialogP1::activate() {
  if (m_ui) m_ui->editButton->setEnabled(false);
}

void PortPSDialogP1::fillMemberList() {
  QTreeWidget* list = m_ui->memberList;
  list->clear();
  QList<QTreeWidgetItem*> rows;
  for (int i = 0; i < m_model.count(); ++i) {
    const PortPSMembersModel::Row r = m_model.RowText(i);
    // The items have no parent until addTopLevelItems() hands them to the list, which then owns
    // them.
    auto* item = new QTreeWidgetItem(QStringList{q(r.number), q(r.name), q(r.method), q(r.source), q(r.values)});
    for (int c = 1; c < 5; ++c) item->setTextAlignment(c, Qt::AlignCenter);
    item->setToolTip(1, q(r.path));
    rows.append(item);
  }
  list->addTopLevelItems(rows);
  // Long member names, methods and parameter texts, and the headings in a larger font.
  WidenColumnsToContents(list);
}

void PortPSDialogP1::editSelection() {
  const QList<QTreeWidgetItem*> selected = m_ui->memberList->selectedItems();
  if (selected.isEmpty()) return;
  // A row's place in the list is taken as the member index, so sorting the list or adding other
  // rows would edit the wrong member.
  const int i = m_ui->memberList->indexOfTopLevelItem(selected.first());
  if (i < 0 || i >= m_model.count()) return;
  const auto k = static_cast<std::size_t>(i);
  // The dialog starts from the page's working entries, not from the portfolio, so earlier changes
  // made in this sheet show up again.
  PortPSMethDlg dlg(PortPSMethModel(m_portfolio, i, m_model.method[k], m_model.source[k], m_model.values[k]), this);
  if (RunModal(dlg) != QDialog::Accepted) return;
  const PortPSMethModel& chosen = dlg.values();
  m_model.SetMember(i, chosen.method, chosen.source, chosen.values);
  fillMemberList();
  activate();
}

void PortPSDialogP1::setAll() {
  PSSetAllDialog dlg(PSSetAllModel(m_model), this);
  if (RunModal(dlg) != QDialog::Accepted) return;
  // Apply() changes the page's entries alone; like a single edit, they reach the portfolio later
  // or, after Cancel, not from here.
  dlg.values().Apply(m_model);
  fillMemberList();
  activate();
}

// ---- The sheet --------------------------------------------------------------------------------

PortPSDialog::PortPSDialog(const PortPSValues& values, QWidget* parent)
    : PropertySheet(QStringLiteral("Position Sizing"), parent), m_portfolio(values.portfolio) {
  setObjectName(QStringLiteral("PortPSDialog"));
  // The pointer is dereferenced here, so values.portfolio must not be null, and the page keeps the
  // reference for its lookups.
  m_members = new PortPSDialogP1(*values.portfolio);
  m_crossover = new PosSizeDialogP3(values.crossover, true);
  m_crossover->deactivateMembers = values.deactivateMembers;
  addPage(m_members);
  addPage(m_crossover);
  setStartPage(values.page);
  // Index 0 is the members page because it is added first. The visibility test skips tab changes
  // made before the sheet is shown.
  connect(tabs(), &QTabWidget::currentChanged, this, [this](int index) {
    if (isVisible() && index == 0) m_members->activate();
  });
}

// The parts are given by position, so their order has to match PortPSValues.
PortPSValues PortPSDialog::values() const {
  return {activePageAtOk(), m_portfolio, m_members->model(), m_crossover->settings, m_crossover->deactivateMembers};
}
