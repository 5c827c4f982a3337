/*
 * Runs the dependency-rule form on a private copy of the fields. Clicks and typed numbers change
 * the choices at once through the model's functions, and showChoices() then sets the radios from
 * them. The numbers move separately: exchange() loads them at the end of construction and reads
 * them back in accept(). Since the choices change before OK, values() is meaningful only once the
 * dialog has been accepted.
 */
#include "dialogs/dependdialog.h"

#include <QButtonGroup>

#include "framework/dataexchange.h"
#include "framework/helpwindow.h"
#include "ui_dependdialog.h"

namespace {

// Button ids count from 0 in list order, and the handlers use them directly as the numbers in
// DependChoices, so the order of each list matters. The owner deletes the group, which is why the
// direction groups can drop the returned pointer.
QButtonGroup* group(QWidget* owner, std::initializer_list<QAbstractButton*> buttons) {
  auto* g = new QButtonGroup(owner);
  int id = 0;
  for (QAbstractButton* b : buttons) g->addButton(b, id++);
  return g;
}

}  // namespace

DependDialog::DependDialog(const DependValues& values, QWidget* parent) : DependDialog(values, false, parent) {}

// Shared by both dialogs; the flag picks the names and decides whether the deactivate box is shown
// and exchanged.
DependDialog::DependDialog(const DependValues& values, bool portfolio, QWidget* parent)
    : QDialog(parent), fields(values.fields), m_ui(std::make_unique<Ui::DependDialog>()),
      m_portfolio(portfolio) {
  m_ui->setupUi(this);
  setObjectName(portfolio ? QStringLiteral("PortDepDialog") : QStringLiteral("DependDialog"));
  setWindowTitle(portfolio ? QStringLiteral("Portfolio Dependency Rules") : QStringLiteral("Dependency Rules"));
  // The form holds the box in either case, so the market-system dialog hides it.
  m_ui->deactivateCheck->setVisible(portfolio);
  m_ui->buttons->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help);
  connect(m_ui->buttons, &QDialogButtonBox::accepted, this, &DependDialog::accept);
  connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &DependDialog::reject);
  connect(m_ui->buttons, &QDialogButtonBox::helpRequested, this, [this] { ShowHelpFor(this); });

  Ui::DependDialog& u = *m_ui;
  m_basic = group(this, {u.basicNone, u.basicPositive, u.basicNegative});
  m_win = group(this, {u.winNone, u.winSkipRadio, u.winUnitsRadio, u.winPctRadio});
  m_loss = group(this, {u.lossNone, u.lossSkipRadio, u.lossUnitsRadio, u.lossPctRadio, u.lossAddRadio});
  group(this, {u.winUnitsIncrease, u.winUnitsDecrease});
  group(this, {u.winPctIncrease, u.winPctDecrease});
  group(this, {u.lossUnitsIncrease, u.lossUnitsDecrease});
  group(this, {u.lossPctIncrease, u.lossPctDecrease});

  // idClicked comes from the user's clicks and not from setChecked(), so showChoices() does not
  // call these handlers again.
  connect(m_basic, &QButtonGroup::idClicked, this, [this](int id) {
    fields.choices = BasicChosen(fields.choices, id);
    showChoices();
  });
  connect(m_win, &QButtonGroup::idClicked, this, [this](int id) {
    // Id 0 clears the win row alone and leaves the basic rule standing, whereas WinRowChosen()
    // would reset it. From {1, 0, 0} a click on "none" stays {1, 0, 0}; a click on row 2 gives {0,
    // 2, 0}.
    fields.choices = id == 0 ? DependChoices{fields.choices.basic, 0, fields.choices.loss} : WinRowChosen(fields.choices, id);
    showChoices();
  });
  connect(m_loss, &QButtonGroup::idClicked, this, [this](int id) {
    // The same for losses: "none" keeps both the basic rule and the win row.
    fields.choices = id == 0 ? DependChoices{fields.choices.basic, fields.choices.win, 0} : LossRowChosen(fields.choices, id);
    showChoices();
  });
  // Typing a row's numbers selects the row.
  const auto rowEdits = [this](std::initializer_list<QLineEdit*> edits, bool win, int row) {
    for (QLineEdit* e : edits)
      connect(e, &QLineEdit::textEdited, this, [this, win, row] {
        fields.choices = win ? WinRowChosen(fields.choices, row) : LossRowChosen(fields.choices, row);
        showChoices();
      });
  };
  // The row numbers must match the radio ids given by the groups above: 1 skip, 2 units, 3
  // percent, and 4 add for losses.
  rowEdits({u.winSkipN, u.winSkipM}, true, 1);
  rowEdits({u.winUnitsN, u.winUnitsK}, true, 2);
  rowEdits({u.winPctN, u.winPctX}, true, 3);
  rowEdits({u.lossSkipN, u.lossSkipM}, false, 1);
  rowEdits({u.lossUnitsN, u.lossUnitsK}, false, 2);
  rowEdits({u.lossPctN, u.lossPctX}, false, 3);
  rowEdits({u.lossAddN, u.lossAddK}, false, 4);

  // Loading comes after the groups exist, because exchange() calls showChoices(), which uses them.
  DataExchange dx(DataExchange::Direction::Load);
  exchange(dx);
  const QString word = QString::fromStdString(values.unitsWord);
  for (QLabel* l : {u.winUnitsWord, u.lossUnitsWord, u.lossAddWord}) l->setText(word);
}

DependDialog::~DependDialog() = default;

// Each choice must be an id of its group (basic 0 to 2, win 0 to 3, loss 0 to 4), as button()
// returns null for any other.
void DependDialog::showChoices() {
  m_basic->button(fields.choices.basic)->setChecked(true);
  m_win->button(fields.choices.win)->setChecked(true);
  m_loss->button(fields.choices.loss)->setChecked(true);
}

// One list serves both directions, so loading and saving cannot pair a widget with different
// fields. The choices are only shown here, never read back, as the handlers keep them current.
void DependDialog::exchange(DataExchange& dx) {
  Ui::DependDialog& u = *m_ui;
  DependFields& f = fields;
  if (!dx.saving()) showChoices();
  dx.integer(u.winSkipN, f.winSkipN, DependFields::kCountRange);
  dx.integer(u.winSkipM, f.winSkipM, DependFields::kCountRange);
  dx.integer(u.winUnitsN, f.winUnitsN, DependFields::kCountRange);
  dx.radio({u.winUnitsIncrease, u.winUnitsDecrease}, f.winUnitsDirection);
  dx.integer(u.winUnitsK, f.winUnitsK);
  dx.integer(u.winPctN, f.winPctN, DependFields::kCountRange);
  dx.radio({u.winPctIncrease, u.winPctDecrease}, f.winPctDirection);
  dx.number(u.winPctX, f.winPctX);
  dx.integer(u.lossSkipN, f.lossSkipN, DependFields::kCountRange);
  dx.integer(u.lossSkipM, f.lossSkipM, DependFields::kCountRange);
  dx.integer(u.lossUnitsN, f.lossUnitsN, DependFields::kCountRange);
  dx.radio({u.lossUnitsIncrease, u.lossUnitsDecrease}, f.lossUnitsDirection);
  dx.integer(u.lossUnitsK, f.lossUnitsK);
  dx.integer(u.lossPctN, f.lossPctN, DependFields::kCountRange);
  dx.radio({u.lossPctIncrease, u.lossPctDecrease}, f.lossPctDirection);
  dx.number(u.lossPctX, f.lossPctX);
  dx.integer(u.lossAddN, f.lossAddN, DependFields::kCountRange);
  dx.integer(u.lossAddK, f.lossAddK);
  // Without the portfolio flag, deactivate keeps the value it came with.
  if (m_portfolio) dx.check(u.deactivateCheck, f.deactivate);
}

void DependDialog::accept() {
  // Read into a copy: a value that does not read leaves every field as it was.
  const DependFields before = fields;
  DataExchange dx(DataExchange::Direction::Save);
  exchange(dx);
  // On failure the dialog stays open. Numbers already read before the failing one are rolled back
  // too, while the choices stay as the user set them.
  if (dx.failed()) {
    const DependChoices choices = fields.choices;
    fields = before;
    fields.choices = choices;
    return;
  }
  QDialog::accept();
}
