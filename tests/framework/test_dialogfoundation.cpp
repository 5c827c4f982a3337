// The dialog foundation: reading typed values, and OK and the keys on a sheet of pages.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "engine/model/installedlocales.h"
#include "framework/dataexchange.h"
#include "framework/localelist.h"
#include "framework/propertysheet.h"
#include "support/recordinguiservices.h"

TEST(DataExchange, ParsesInTheCLocaleAndRefusesTrailingText) {
  struct Case {
    const char* text;
    std::optional<int> integer;
    std::optional<double> number;
  } cases[] = {
      {"42", 42, 42.0},       {" -7 ", -7, -7.0},        {"+3", 3, 3.0},
      {"1.5", {}, 1.5},       {"1,5", {}, {}},           {"12abc", {}, {}},
      {"", {}, {}},           {"   ", {}, {}},           {"99999999999", {}, 99999999999.0},
      {"1e3", {}, 1000.0},    {"nan", {}, {}},           {"inf", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDialogInt(c.text), c.integer) << c.text;
    EXPECT_EQ(ParseDialogDouble(c.text), c.number) << c.text;
  }
}

namespace {

// A value that does not read, the message a save shows for it, and a good value after it.
struct BadValue {
  const char* text;
  bool ranged;
  bool integer;
  const char* message;
};
constexpr BadValue kBadValues[] = {
    {"x", false, true, "Enter an integer."},
    {"x", false, false, "Enter a number."},
    {"11", true, true, "Enter an integer between 1 and 10."},
    {"0.25", true, false, "Enter a number between 0.5 and 2."},
};

// Reads `c` into i or d, then "5" into j.
void ExchangeBadThenGood(DataExchange& dx, const BadValue& c, QLineEdit& edit, QLineEdit& later, std::int32_t& i,
                         double& d, std::int32_t& j) {
  edit.setText(c.text);
  later.setText("5");
  if (c.integer && c.ranged) dx.integer(&edit, i, platform::IntRange{1, 10});
  else if (c.integer) dx.integer(&edit, i);
  else if (c.ranged) dx.number(&edit, d, platform::NumberRange{0.5, 2.0});
  else dx.number(&edit, d);
  dx.integer(&later, j);
}

}  // namespace

TEST(DataExchange, TheFirstBadValueShowsItsMessageAndStopsTheExchange) {
  for (const BadValue& c : kBadValues) {
    RecordingUiServices ui;
    QLineEdit edit, later;
    ui.expectMessage(c.message);
    DataExchange dx(DataExchange::Direction::Save);
    std::int32_t i = -1, j = -1;
    double d = -1;
    ExchangeBadThenGood(dx, c, edit, later, i, d, j);
    EXPECT_TRUE(dx.failed());
    EXPECT_EQ(dx.failedControl(), &edit);
    EXPECT_EQ(i, -1);
    EXPECT_EQ(d, -1);
    EXPECT_EQ(j, -1) << "the exchange went on after a failure";
  }
}

TEST(DataExchange, APeekSkipsABadValueQuietlyAndReadsTheRest) {
  for (const BadValue& c : kBadValues) {
    RecordingUiServices ui;  // fails on any message
    QLineEdit edit, later;
    DataExchange dx(DataExchange::Direction::Peek);
    std::int32_t i = -1, j = -1;
    double d = -1;
    ExchangeBadThenGood(dx, c, edit, later, i, d, j);
    SCOPED_TRACE(c.message);
    EXPECT_FALSE(dx.failed());
    EXPECT_EQ(i, -1);
    EXPECT_EQ(d, -1);
    EXPECT_EQ(j, 5);
    EXPECT_EQ(edit.text(), QString::fromUtf8(c.text)) << "a peek leaves the controls alone";
  }
}

namespace {

// A page with one ranged integer, counting how often it was built.
class NumberPage : public PropertyPage {
 public:
  NumberPage(const QString& title, std::int32_t& value) : PropertyPage(title), m_value(value) {}
  QLineEdit* edit = nullptr;
  int builds = 0;

 protected:
  void build() override {
    ++builds;
    edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("value"));
    (new QVBoxLayout(this))->addWidget(edit);
  }
  void exchange(DataExchange& dx) override { dx.integer(edit, m_value, platform::IntRange{1, 10}); }

 private:
  std::int32_t& m_value;
};

// A page that starts with a choice in a combo box that takes no typing (a list box does the
// same): such a box takes the Tab of a Ctrl+Tab as a letter to look for among its items.
class ChoicePage : public PropertyPage {
 public:
  ChoicePage() : PropertyPage(QStringLiteral("Choice")) {}
  QComboBox* choice = nullptr;

 protected:
  void build() override {
    choice = new QComboBox(this);
    choice->addItems({QStringLiteral("Futures"), QStringLiteral("Stocks")});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(choice);
    layout->addWidget(new QLineEdit(this));
  }
  void exchange(DataExchange&) override {}
};

}  // namespace

// Ctrl+Tab and Ctrl+Shift+Tab step through the pages, round the ends, wherever the keys are as
// the sheet opens or later, and the keys then go to the first control of the page shown: what is
// typed next lands there.
TEST(PropertySheet, CtrlTabStepsThePagesFromAnywhereAndTheKeysFollow) {
  RecordingUiServices ui;
  std::int32_t b = 4, c = 5;
  PropertySheet sheet(QStringLiteral("Settings"));
  auto* first = new ChoicePage;
  auto* second = new NumberPage(QStringLiteral("Second"), b);
  auto* third = new NumberPage(QStringLiteral("Third"), c);
  sheet.addPage(first);
  sheet.addPage(second);
  sheet.addPage(third);
  sheet.show();
  sheet.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
  EXPECT_EQ(QApplication::focusWidget(), first->choice);

  QPushButton* ok = sheet.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
  const std::vector<QWidget*> firstControls{first->choice, second->edit, third->edit};
  const struct Step {
    const char* what;
    QWidget* keysAt;  // none: where the sheet left them
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int page;
  } steps[] = {
      {"Ctrl+Tab from the combo box", nullptr, Qt::Key_Tab, Qt::ControlModifier, 1},
      {"Ctrl+Tab", nullptr, Qt::Key_Tab, Qt::ControlModifier, 2},
      {"Ctrl+Tab on the last page", nullptr, Qt::Key_Tab, Qt::ControlModifier, 0},
      {"Ctrl+Shift+Tab, as X11 gives it", nullptr, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 2},
      {"Ctrl+Shift+Tab", nullptr, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, 1},
      {"Ctrl+Tab from the OK button", ok, Qt::Key_Tab, Qt::ControlModifier, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.keysAt) step.keysAt->setFocus();
    QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
    EXPECT_EQ(sheet.currentPage(), step.page);
    EXPECT_EQ(QApplication::focusWidget(), firstControls[static_cast<std::size_t>(step.page)]);
  }
  // The keys come to an edit as by Tab, also from an edit of the page before: what is typed
  // replaces its text.
  QTest::keyClick(third->edit, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7"));
  EXPECT_EQ(second->edit->text(), "7");
}

TEST(PropertySheet, OkStaysOnTheFailingPageAndSkipsPagesNeverShown) {
  RecordingUiServices ui;
  std::int32_t a = 3, b = 4, c = 5;
  PropertySheet sheet(QStringLiteral("Settings"));
  auto* first = new NumberPage(QStringLiteral("First"), a);
  auto* second = new NumberPage(QStringLiteral("Second"), b);
  auto* third = new NumberPage(QStringLiteral("Third"), c);
  sheet.addPage(first);
  sheet.addPage(second);
  sheet.addPage(third);
  sheet.setStartPage(1);
  sheet.show();
  EXPECT_TRUE(second->opened());
  EXPECT_FALSE(first->opened());
  EXPECT_EQ(second->edit->text(), "4");

  sheet.tabs()->setCurrentIndex(0);
  ASSERT_TRUE(first->opened());
  first->edit->setText(QStringLiteral("12"));
  sheet.tabs()->setCurrentIndex(1);
  second->edit->setText(QStringLiteral("7"));

  ui.expectMessage("Enter an integer between 1 and 10.");
  sheet.accept();
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_EQ(sheet.currentPage(), 0);
  EXPECT_EQ(sheet.activePageAtOk(), -1);

  first->edit->setText(QStringLiteral("9"));
  sheet.accept();
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(sheet.activePageAtOk(), 0);
  EXPECT_EQ(a, 9);
  EXPECT_EQ(b, 7);
  EXPECT_EQ(c, 5);
  EXPECT_FALSE(third->opened());
  EXPECT_EQ(first->builds, 1);
}

TEST(LocaleList, SelectsTheLocaleOrTheFirstLine) {
  QComboBox combo;
  FillLocaleCombo(&combo, 0x0407);
  ASSERT_GT(combo.count(), 100);
  EXPECT_EQ(combo.count(), static_cast<int>(g_installedLocales.size()));
  EXPECT_EQ(LocaleAtListIndex(combo.currentIndex()), 0x0407u);
  EXPECT_TRUE(combo.currentText().startsWith("German (Germany)"));
  FillLocaleCombo(&combo, 0x7777);
  EXPECT_EQ(combo.currentIndex(), 0);
  EXPECT_EQ(LocaleAtListIndex(-1), 0u);
}
