// The dialogs that open on what a document holds and hand back what the user chose, driven as a
// user does: the trade source, trades made from statistics and the trade size calculators.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QRegularExpression>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include "scenarios/scenario.h"

namespace scenario {
namespace {

class Dialogs : public Scenario {
 protected:
  // Runs the command of `keys` with its dialog answered by `action`, and waits for the answer.
  void inDialog(const QKeySequence& keys, const QString& match, ModalScript::Action action) {
    modals.expect(match, std::move(action));
    press(keys);
    EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
    Settle(100);
  }

  // The size column of "Trade Size (Portfolio)" for every member at the equity typed.
  QStringList nextTradeSizes(const QString& equity) { return tradeSizeColumn(equity, 4); }

  // "Trade Size (Portfolio)" calculated at `equity`: the members' rows of the table's `column`.
  QStringList tradeSizeColumn(const QString& equity, int column) {
    QStringList sizes;
    inDialog(QKeySequence(Qt::Key_F11), QStringLiteral("PortTradeSize"), [&](QWidget& d) {
      auto* edit = d.findChild<QLineEdit*>(QStringLiteral("equityEdit"));
      ASSERT_TRUE(edit);
      TypeInto(edit, equity);
      QTest::keyClick(edit, Qt::Key_Return);
      auto* list = d.findChild<QTreeWidget*>(QStringLiteral("systemList"));
      ASSERT_TRUE(list);
      for (int i = 0; i + 3 < list->topLevelItemCount(); ++i) sizes << list->topLevelItem(i)->text(column);
      Click(d, QStringLiteral("Exit"));
    });
    return sizes;
  }

  // "Trade Size" calculated for a risk and an equity typed: the size it shows.
  QString tradeSize(const QString& risk, const QString& equity) {
    QString size;
    inDialog(QKeySequence(Qt::Key_F11), QStringLiteral("TradeSizeDialog"), [&](QWidget& d) {
      auto* riskEdit = d.findChild<QLineEdit*>(QStringLiteral("riskEdit"));
      auto* equityEdit = d.findChild<QLineEdit*>(QStringLiteral("equityEdit"));
      ASSERT_TRUE(riskEdit && equityEdit);
      TypeInto(riskEdit, risk);
      TypeInto(equityEdit, equity);
      QTest::keyClick(equityEdit, Qt::Key_Return);
      size = d.findChild<QLineEdit*>(QStringLiteral("sizeEdit"))->text();
      Click(d, QStringLiteral("Close"));
    });
    return size;
  }

  // "Position Sizing": the method `name`, with `values` typed into its value rows, first to last.
  void chooseSizingMethod(const QString& name, const QStringList& values = {}) {
    inDialog(QKeySequence(Qt::Key_F3), QStringLiteral("Position Sizing"), [name, values](QWidget& d) {
      auto* list = d.findChild<QListWidget*>(QStringLiteral("methodList"));
      ASSERT_TRUE(list);
      const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
      ASSERT_FALSE(found.isEmpty()) << name.toStdString();
      list->scrollToItem(found.front());
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.front()).center());
      for (int i = 0; i < values.size(); ++i) {
        auto* value = d.findChild<QLineEdit*>(QStringLiteral("value%1Edit").arg(i + 1));
        ASSERT_TRUE(value && value->isVisible()) << i + 1;
        TypeInto(value, values[i]);
      }
      Click(d, QStringLiteral("OK"));
    });
  }
};

QLineEdit* edit(QWidget& d, const char* name) { return d.findChild<QLineEdit*>(QString::fromLatin1(name)); }

// "Trade Size" sizes the next trade by the document's method: risking 2 % of $250,000 at $2,000
// a contract buys 2 contracts.
TEST_F(Dialogs, TradeSizeSizesTheNextTradeByTheDocumentsMethod) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  chooseSizingMethod(QStringLiteral("Fixed risk/fixed fractional"));
  EXPECT_EQ(summaryValue(QStringLiteral("Fixed Fraction (%):")), QStringLiteral("2.000"));

  bool riskOpen = false;
  QString size, word;
  inDialog(QKeySequence(Qt::Key_F11), QStringLiteral("TradeSizeDialog"), [&](QWidget& d) {
    riskOpen = edit(d, "riskEdit")->isEnabled();
    TypeInto(edit(d, "riskEdit"), QStringLiteral("2000"));
    TypeInto(edit(d, "equityEdit"), QStringLiteral("250000"));
    QTest::keyClick(edit(d, "equityEdit"), Qt::Key_Return);
    size = edit(d, "sizeEdit")->text();
    word = d.findChild<QLabel*>(QStringLiteral("sizeWordLabel"))->text();
    Click(d, QStringLiteral("Close"));
  });
  EXPECT_TRUE(riskOpen);
  EXPECT_EQ(size, QStringLiteral("2"));
  EXPECT_EQ(word, QStringLiteral("contracts"));
}

// "Trade 5 contracts per trade until equity reaches $100,000": the level is reached at the
// first entry, so the pass sizes every trade by the method from then on, even when the equity
// falls back. "Trade Size" at $90,000 answers what the pass would trade next: 2 % of $90,000 at
// $600 a contract, 3 contracts, not the 5 of the level.
TEST_F(Dialogs, TradeSizeAfterTheStartingLevelSizesByTheMethod) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  chooseSizingMethod(QStringLiteral("Fixed risk/fixed fractional"));
  modals.expect(QStringLiteral("SetupDialog"), [](QWidget& d) {
    ShowPage(d, QStringLiteral("Account Settings"));
    TypeInto(d.findChild<QLineEdit*>(QStringLiteral("startingEdit")), QStringLiteral("100000"));
    ShowPage(d, QStringLiteral("Options"));
    auto* check = d.findChild<QCheckBox*>(QStringLiteral("fixedStartCheck"));
    ASSERT_TRUE(check && check->isVisible());
    if (!check->isChecked()) QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
    TypeInto(d.findChild<QLineEdit*>(QStringLiteral("fixedStartSizeEdit")), QStringLiteral("5"));
    TypeInto(d.findChild<QLineEdit*>(QStringLiteral("fixedStartEquityEdit")), QStringLiteral("100000"));
    Click(d, QStringLiteral("OK"));
  });
  press(QKeySequence(Qt::Key_F2));
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
  Settle(200);

  EXPECT_EQ(tradeSize(QStringLiteral("600"), QStringLiteral("90000")), QStringLiteral("3"));
}

// A futures document switched to stocks trades under the stock limit, whichever page of
// "Analysis Setup" the user opens first: the futures default of 5,000 shares would cap every
// trade without a word.
TEST_F(Dialogs, StocksTakeTheStockTradeSizeLimit) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  const auto limitShown = [](QWidget& d) {
    ShowPage(d, QStringLiteral("Account Settings"));
    return d.findChild<QLineEdit*>(QStringLiteral("limitEdit"))->text();
  };
  const auto chooseVehicle = [](QWidget& d, const QString& vehicle) {
    ShowPage(d, QStringLiteral("Input Data"));
    Choose(d.findChild<QComboBox*>(QStringLiteral("vehicleCombo")), vehicle);
  };
  QString futures, stocksFirst, stocksAtOk;
  // Input Data first.
  inDialog(QKeySequence(Qt::Key_F2), QStringLiteral("SetupDialog"), [&](QWidget& d) {
    chooseVehicle(d, QStringLiteral("Stocks"));
    stocksFirst = limitShown(d);
    Click(d, QStringLiteral("Cancel"));
  });
  // Account Settings first, then stocks, and OK on Input Data.
  inDialog(QKeySequence(Qt::Key_F2), QStringLiteral("SetupDialog"), [&](QWidget& d) {
    futures = limitShown(d);
    chooseVehicle(d, QStringLiteral("Stocks"));
    Click(d, QStringLiteral("OK"));
  });
  inDialog(QKeySequence(Qt::Key_F2), QStringLiteral("SetupDialog"), [&](QWidget& d) {
    stocksAtOk = limitShown(d);
    Click(d, QStringLiteral("Cancel"));
  });
  EXPECT_EQ(futures, QStringLiteral("5000"));
  EXPECT_EQ(stocksFirst, QStringLiteral("1000000"));
  EXPECT_EQ(stocksAtOk, QStringLiteral("1000000"));
}

// A limit the user typed on "Account Settings" stays when the vehicle changes on "Input Data"
// afterwards; it never turns into the other vehicle's default of 1,000,000 that nobody saw,
// also where the user typed the futures default itself.
TEST_F(Dialogs, ATypedTradeSizeLimitSurvivesAChangeOfVehicle) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  for (const QString& typed : {QStringLiteral("5000"), QStringLiteral("40")}) {
    SCOPED_TRACE(typed.toStdString());
    inDialog(QKeySequence(Qt::Key_F2), QStringLiteral("SetupDialog"), [&](QWidget& d) {
      // Back to futures after the first round; the first opens "Account Settings" first.
      auto* vehicleCombo = d.findChild<QComboBox*>(QStringLiteral("vehicleCombo"));
      if (vehicleCombo->currentText() != QStringLiteral("Futures")) {
        ShowPage(d, QStringLiteral("Input Data"));
        Choose(vehicleCombo, QStringLiteral("Futures"));
      }
      ShowPage(d, QStringLiteral("Account Settings"));
      TypeInto(d.findChild<QLineEdit*>(QStringLiteral("limitEdit")), typed);
      ShowPage(d, QStringLiteral("Input Data"));
      Choose(d.findChild<QComboBox*>(QStringLiteral("vehicleCombo")), QStringLiteral("Stocks"));
      Click(d, QStringLiteral("OK"));
    });
    QString limit, vehicle;
    inDialog(QKeySequence(Qt::Key_F2), QStringLiteral("SetupDialog"), [&](QWidget& d) {
      vehicle = d.findChild<QComboBox*>(QStringLiteral("vehicleCombo"))->currentText();
      ShowPage(d, QStringLiteral("Account Settings"));
      limit = d.findChild<QLineEdit*>(QStringLiteral("limitEdit"))->text();
      Click(d, QStringLiteral("Cancel"));
    });
    EXPECT_EQ(vehicle, QStringLiteral("Stocks"));
    EXPECT_EQ(limit, typed);
  }
}

// "Analysis Setup" that opens on "Input Data", whose first control is the vehicle box: Ctrl+Tab at
// once shows "Account Settings" with the keys in its first field, so the starting account typed
// next and Enter are what the document keeps.
TEST_F(Dialogs, CtrlTabAsAnalysisSetupOpensTakesTheTypingToTheNextPage) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  // OK on "Input Data": the sheet opens there next time.
  inDialog(QKeySequence(Qt::Key_F2), QStringLiteral("SetupDialog"), [](QWidget& d) {
    ShowPage(d, QStringLiteral("Input Data"));
    Click(d, QStringLiteral("OK"));
  });
  inDialog(QKeySequence(Qt::Key_F2), QStringLiteral("SetupDialog"), [](QWidget& d) {
    // Keys reach a window the window system made active, as the user's do; on a busy X server
    // that comes a moment after the dialog shows.
    ASSERT_TRUE(WaitUntil([&d] { return d.isActiveWindow(); }));
    Keys(&d, QKeySequence(Qt::CTRL | Qt::Key_Tab));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("25000"));
    Keys(&d, QKeySequence(Qt::Key_Return));
  });
  QString starting;
  inDialog(QKeySequence(Qt::Key_F2), QStringLiteral("SetupDialog"), [&starting](QWidget& d) {
    ShowPage(d, QStringLiteral("Account Settings"));
    starting = d.findChild<QLineEdit*>(QStringLiteral("startingEdit"))->text();
    Click(d, QStringLiteral("Cancel"));
  });
  EXPECT_EQ(starting, QStringLiteral("25000"));
}

// "Trade Size (Portfolio)" sizes every member once the equity is given; before, the sizes and
// the total are unknown.
TEST_F(Dialogs, PortfolioTradeSizeSizesEveryMember) {
  ASSERT_TRUE(start({example(QStringLiteral("futures-portfolio.qvxport"))}));
  QStringList before, after;
  QString total;
  inDialog(QKeySequence(Qt::Key_F11), QStringLiteral("PortTradeSize"), [&](QWidget& d) {
    auto* list = d.findChild<QTreeWidget*>(QStringLiteral("systemList"));
    ASSERT_TRUE(list);
    for (int i = 0; i < 2; ++i) before << list->topLevelItem(i)->text(4);
    TypeInto(edit(d, "equityEdit"), QStringLiteral("184692.50"));
    QTest::keyClick(edit(d, "equityEdit"), Qt::Key_Return);
    for (int i = 0; i < 2; ++i) after << list->topLevelItem(i)->text(4);
    total = list->topLevelItem(list->topLevelItemCount() - 1)->text(5);
    Click(d, QStringLiteral("Exit"));
  });
  EXPECT_EQ(before, QStringList({QStringLiteral("?"), QStringLiteral("?")}));
  ASSERT_EQ(after.size(), 2);
  for (const QString& s : after) EXPECT_TRUE(s.endsWith(QStringLiteral(" con"))) << s.toStdString();
  EXPECT_TRUE(total.startsWith(QLatin1Char('$'))) << total.toStdString();
}

// A member that shows its figures in German, in a portfolio that shows them in English (United
// States): "Position Sizing" names each member by its file, not by a path that reads alike for
// members of one folder, and shows their parameters as the portfolio's figures read.
TEST_F(Dialogs, PortfolioSizingShowsMembersByNameInThePortfoliosNumbers) {
  const QString portfolio = example(QStringLiteral("futures-portfolio.qvxport"));
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  inDialog(QKeySequence(Qt::Key_F2), QStringLiteral("SetupDialog"), [&](QWidget& d) {
    ShowPage(d, QStringLiteral("Account Settings"));
    auto* locales = d.findChild<QComboBox*>(QStringLiteral("localeCombo"));
    ASSERT_TRUE(locales);
    const int german = locales->findText(QStringLiteral("German (Germany)"), Qt::MatchStartsWith);
    ASSERT_GE(german, 0);
    Choose(locales, locales->itemText(german));
    Click(d, QStringLiteral("OK"));
  });
  chooseMenu({QStringLiteral("File"), QStringLiteral("Save")});
  quit();

  ASSERT_TRUE(start({portfolio}));
  ASSERT_NO_FATAL_FAILURE(sizeEveryMember(QStringLiteral("Fixed amount of equity"), QStringLiteral("User Selections"),
                                          {QStringLiteral("50000")}));
  QStringList names, values;
  inDialog(QKeySequence(Qt::Key_F3), QStringLiteral("PortPSDialog"), [&](QWidget& d) {
    auto* list = d.findChild<QTreeWidget*>(QStringLiteral("memberList"));
    ASSERT_TRUE(list);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      names << list->topLevelItem(i)->text(1);
      values << list->topLevelItem(i)->text(4);
    }
    Click(d, QStringLiteral("Cancel"));
  });
  EXPECT_EQ(names, QStringList({QStringLiteral("es-futures.qvx"), QStringLiteral("cl-crude.qvx")}));
  EXPECT_EQ(values, QStringList({QStringLiteral("Amount/Contract = $50,000.00"), QStringLiteral("Amount/Contract = $50,000.00")}));
  // "Trade Size (Portfolio)" reads the German member's cost in the portfolio's numbers too.
  const QStringList costs = tradeSizeColumn(QStringLiteral("150000"), 5);
  ASSERT_EQ(costs.size(), 2);
  for (const QString& cost : costs) EXPECT_TRUE(cost.startsWith(QLatin1Char('$'))) << cost.toStdString();
}

// Every member sized by fixed ratio (delta $5,000, two contracts to start), the range cut to the
// first 100 records, all of the first member's (2021 and 2022; the second trades in 2023), and
// the portfolio opened again so: the second member has traded nothing, and its next trade
// starts at two contracts, as its first entry in the range would.
TEST_F(Dialogs, PortfolioTradeSizeStartsAFixedRatioMemberWithoutTradesInTheRange) {
  const QString portfolio = example(QStringLiteral("futures-portfolio.qvxport"));
  ASSERT_TRUE(start({portfolio}));
  ASSERT_NO_FATAL_FAILURE(sizeEveryMember(QStringLiteral("Fixed ratio"), QStringLiteral("User Selections"),
                                          {QStringLiteral("5000"), QStringLiteral("2"), QStringLiteral("1")}));
  ASSERT_NO_FATAL_FAILURE(recalculateThrough(100));
  // A fee record is one of the hundred.
  ASSERT_TRUE(WaitUntil([this] { return summaryValue(QStringLiteral("Number of Trades:")) == QStringLiteral("99"); }))
      << summaryValue(QStringLiteral("Number of Trades:")).toStdString();
  chooseMenu({QStringLiteral("File"), QStringLiteral("Save")});
  quit();
  ASSERT_TRUE(start({portfolio}));
  ASSERT_EQ(summaryValue(QStringLiteral("Number of Trades:")), QStringLiteral("99"));

  const QStringList sizes = nextTradeSizes(QStringLiteral("150000"));
  ASSERT_EQ(sizes.size(), 2);
  EXPECT_EQ(sizes[1], QStringLiteral("2 con"));
}

// Every member takes a fixed size from its own file (one contract), the range ends at the first
// member's fee record of July 2021: its next trade is a trade all the same, of one contract, and
// "Position Sizing" shows that size.
TEST_F(Dialogs, PortfolioTradeSizeAfterAFeeRecordTakesTheMembersOwnSize) {
  ASSERT_TRUE(start({example(QStringLiteral("futures-portfolio.qvxport"))}));
  ASSERT_NO_FATAL_FAILURE(sizeEveryMember(QStringLiteral("Fixed size"), QStringLiteral("Market System Files")));
  ASSERT_NO_FATAL_FAILURE(recalculateThrough(60));
  ASSERT_TRUE(WaitUntil([this] { return summaryValue(QStringLiteral("Number of Trades:")) == QStringLiteral("59"); }))
      << summaryValue(QStringLiteral("Number of Trades:")).toStdString();
  EXPECT_EQ(nextTradeSizes(QStringLiteral("150000")), QStringList({QStringLiteral("1 con"), QStringLiteral("1 con")}));

  QStringList shown;
  inDialog(QKeySequence(Qt::Key_F3), QStringLiteral("PortPSDialog"), [&](QWidget& d) {
    auto* list = d.findChild<QTreeWidget*>(QStringLiteral("memberList"));
    ASSERT_TRUE(list);
    for (int i = 0; i < list->topLevelItemCount(); ++i) shown << list->topLevelItem(i)->text(4);
    Click(d, QStringLiteral("Cancel"));
  });
  EXPECT_EQ(shown, QStringList({QStringLiteral("Contracts = 1"), QStringLiteral("Contracts = 1")}));
}

// es-futures.qvx with its fee record of July 2021 moved before the first trade: sized by fixed
// ratio ($5,000 delta, one contract to start) it trades from its first trade on, as it does
// with the fee where it stood; and with the range ending at the fee record of August 2023,
// "Trade Size" opens on the risk of the trade before it, $1,337.50 a contract.
TEST_F(Dialogs, AFeeRecordNeitherStopsFixedRatioNorHidesTheLastTradesRisk) {
  const QString document = example(QStringLiteral("es-futures.qvx"));
  QFile file(path(QStringLiteral("es-futures-default.csv")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QList<QByteArray> lines = file.readAll().split('\n');
  file.close();
  const QByteArray fee = lines.takeAt(59);
  ASSERT_TRUE(fee.contains("7/15/2021 4:00:00 PM")) << fee.toStdString();
  lines.prepend(QByteArray(fee).replace("7/15/2021 4:00:00 PM", "1/4/2021 4:00:00 PM"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(lines.join('\n'));
  file.close();

  ASSERT_TRUE(start({document}));
  chooseSizingMethod(QStringLiteral("Fixed ratio"), {QStringLiteral("5000"), QStringLiteral("1"), QStringLiteral("1")});
  EXPECT_EQ(summaryValue(QStringLiteral("Position Sizing:")), QStringLiteral("Fixed Ratio"));
  EXPECT_EQ(summaryValue(QStringLiteral("Net Profit:")), QStringLiteral("$23,900.00"));
  EXPECT_EQ(summaryValue(QStringLiteral("Max Contracts:")), QStringLiteral("4"));

  chooseSizingMethod(QStringLiteral("Fixed risk/fixed fractional"));
  ASSERT_NO_FATAL_FAILURE(recalculateThrough(300));
  ASSERT_TRUE(WaitUntil([this] { return summaryValue(QStringLiteral("Number of Trades:")) == QStringLiteral("295"); }))
      << summaryValue(QStringLiteral("Number of Trades:")).toStdString();
  QString risk, size;
  inDialog(QKeySequence(Qt::Key_F11), QStringLiteral("TradeSizeDialog"), [&](QWidget& d) {
    risk = edit(d, "riskEdit")->text();
    TypeInto(edit(d, "equityEdit"), QStringLiteral("100000"));
    QTest::keyClick(edit(d, "equityEdit"), Qt::Key_Return);
    size = edit(d, "sizeEdit")->text();
    Click(d, QStringLiteral("Close"));
  });
  EXPECT_EQ(risk, QStringLiteral("1337.5"));
  // 2 % of $100,000 over $1,337.50 a contract.
  EXPECT_EQ(size, QStringLiteral("1"));
}

// es-futures.qvx sized by fixed risk from the sliding-window optimum (windows of 100 trades),
// its range ending at the fee record of August 2023: the next trade takes the window value of
// the last trade before the fee, so "Trade Size" sizes it as it would without the fee, never 0.
TEST_F(Dialogs, TradeSizeFromSlidingWindowsAfterAFeeRecord) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  chooseSizingMethod(QStringLiteral("Fixed risk/fixed fractional"));
  QStringList sizes;
  for (const int last : {299, 300}) {
    SCOPED_TRACE(last);
    ASSERT_NO_FATAL_FAILURE(recalculateThrough(last));
    chooseMenu({QStringLiteral("Analysis"), QStringLiteral("Optimize Position Sizing...")});
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle().startsWith(QStringLiteral("Optimize Position Sizing"))) window = w;
    ASSERT_TRUE(window);
    auto* sliding = window->findChild<QAbstractButton*>(QStringLiteral("slidingWindowRadio"));
    ASSERT_TRUE(sliding);
    QTest::mouseClick(sliding, Qt::LeftButton, {}, QPoint(6, sliding->height() / 2));
    TypeInto(window->findChild<QLineEdit*>(QStringLiteral("windowLengthEdit")), QStringLiteral("100"));
    Click(*window, QStringLiteral("Optimize"));
    auto* status = window->findChild<QLineEdit*>(QStringLiteral("statusEdit"));
    ASSERT_TRUE(WaitUntil([&] { return status->text() != QStringLiteral("In progress... Click Cancel to stop."); }, 120000));
    ASSERT_EQ(status->text(), QStringLiteral("Successful."));
    Click(*window, QStringLiteral("Close"));
    Settle();
    inDialog(QKeySequence(Qt::Key_F3), QStringLiteral("Position Sizing"), [](QWidget& d) {
      Choose(d.findChild<QComboBox*>(QStringLiteral("sourceCombo")), QStringLiteral("Sliding Window Opt, In-Sample"));
      Click(d, QStringLiteral("OK"));
    });
    sizes << tradeSize(QStringLiteral("2225"), QStringLiteral("100000"));
  }
  // The fee changes no trade: the same windows, the same next size.
  ASSERT_EQ(sizes.size(), 2);
  EXPECT_NE(sizes[0], QStringLiteral("0"));
  EXPECT_EQ(sizes[1], sizes[0]);
}

// es-futures.qvx as shipped, sized by fixed ratio, in Monte Carlo Analysis: shuffling carries
// one of its five fee records to the front in about eight samples of 500, and those samples
// trade all the same. At a confidence of 100 % each result is the worst that any sample gave,
// so "Max Number of Contracts" is the fewest contracts any sample held at its largest: 0 only
// where a sample traded nothing. The level table cannot tell it: a sample that trades may end
// at -0.6250 %, the five fees' sum, and a level of 95 to 100 % reads such a sample in about one
// run of a hundred (each run draws its own seed).
TEST_F(Dialogs, MonteCarloSamplesWithAFeeFirstTradeUnderFixedRatio) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  chooseSizingMethod(QStringLiteral("Fixed ratio"), {QStringLiteral("5000"), QStringLiteral("1"), QStringLiteral("1")});
  inDialog(QKeySequence(Qt::Key_F2), QStringLiteral("SetupDialog"), [](QWidget& d) {
    ShowPage(d, QStringLiteral("Options"));
    auto* confidence = d.findChild<QComboBox*>(QStringLiteral("confidenceCombo"));
    ASSERT_TRUE(confidence);
    TypeInto(confidence->lineEdit(), QStringLiteral("100"));
    Click(d, QStringLiteral("OK"));
  });
  QString text;
  inDialog(QKeySequence(Qt::Key_F4), QStringLiteral("Monte Carlo Results"), [&](QWidget& d) {
    auto* copy = d.findChild<QAction*>(QStringLiteral("reportCopy"));
    ASSERT_TRUE(copy);
    copy->trigger();
    text = QGuiApplication::clipboard()->text();
    static_cast<QDialog&>(d).reject();
  });
  ASSERT_TRUE(text.contains(QStringLiteral("MONTE CARLO RESULTS AT 100.0% CONFIDENCE"))) << text.toStdString();
  const QRegularExpressionMatch fewest =
      QRegularExpression(QStringLiteral("Max Number of Contracts:\\s*(\\d+)")).match(text);
  ASSERT_TRUE(fewest.hasMatch()) << text.toStdString();
  EXPECT_GT(fewest.captured(1).toInt(), 0) << text.toStdString();
}

// A file chosen in "Data Source" and then cancelled leaves the document as it was: its own file
// shown the next time, its figures, and nothing to save.
TEST_F(Dialogs, DataSourceCancelledKeepsTheDocumentsFile) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  // Saved first: the copy records where it is now, and nothing is left to save.
  chooseMenu({QStringLiteral("File"), QStringLiteral("Save")});
  const QString xml = example(QStringLiteral("cl-executions.xml"));
  const QString netProfit = summaryValue(QStringLiteral("Net Profit:"));

  QString first, chosen, again;
  modals.expect(QStringLiteral("SetupTradesDlg"), [&](QWidget& d) {
    first = edit(d, "pathEdit")->text();
    Click(d, QStringLiteral("selectButton"));
    chosen = edit(d, "pathEdit")->text();
    Click(d, QStringLiteral("Cancel"));
  });
  modals.expect(QStringLiteral("QFileDialog"), [xml](QWidget& d) { AnswerFileDialog(d, {xml}); });
  chooseMenu({QStringLiteral("Trades"), QStringLiteral("Data Source...")});
  EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
  EXPECT_TRUE(first.endsWith(QStringLiteral("es-futures-default.csv"))) << first.toStdString();
  EXPECT_TRUE(chosen.endsWith(QStringLiteral("cl-executions.xml"))) << chosen.toStdString();

  modals.expect(QStringLiteral("SetupTradesDlg"), [&](QWidget& d) {
    again = edit(d, "pathEdit")->text();
    Click(d, QStringLiteral("Cancel"));
  });
  chooseMenu({QStringLiteral("Trades"), QStringLiteral("Data Source...")});
  EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
  EXPECT_EQ(again, first);
  EXPECT_EQ(summaryValue(QStringLiteral("Net Profit:")), netProfit);
  // Quitting asks nothing: the document has no change to save.
  quit();
}

// Every method's parameter box on the Position Sizing page carries words that say what it
// holds; a percentage of equity or of the drawdown has a label before its box, as the other
// methods' boxes do: "Pos Value: [25] % of equity" says the position's value is that percent.
TEST_F(Dialogs, EveryParameterBoxIsLabelled) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  QStringList bare;
  QMap<QString, QString> shown;
  inDialog(QKeySequence(Qt::Key_F3), QStringLiteral("Position Sizing"), [&](QWidget& d) {
    auto* list = d.findChild<QListWidget*>(QStringLiteral("methodList"));
    ASSERT_TRUE(list);
    auto* caption = d.findChild<QLabel*>(QStringLiteral("caption1"));
    auto* unit = d.findChild<QLabel*>(QStringLiteral("unit1"));
    auto* value = edit(d, "value1Edit");
    ASSERT_TRUE(caption && unit && value);
    for (int row = 0; row < list->count(); ++row) {
      QListWidgetItem* item = list->item(row);
      list->scrollToItem(item);
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
      if (!value->isVisible()) continue;
      // A box with a bare sign beside it ("25 %") does not say what the number is.
      QString words = caption->text() + unit->text();
      words.remove(QRegularExpression(QStringLiteral("[^A-Za-z]")));
      if (words.isEmpty()) bare << item->text();
      shown[item->text()] = caption->text().simplified() + QStringLiteral(" [] ") + unit->text().simplified();
    }
    Click(d, QStringLiteral("Cancel"));
  });
  EXPECT_EQ(bare, QStringList());
  EXPECT_EQ(shown.value(QStringLiteral("Percent of equity")), QStringLiteral("Pos Value: [] % of equity"));
  EXPECT_EQ(shown.value(QStringLiteral("Margin target")), QStringLiteral("Margin: [] % of equity"));
  EXPECT_EQ(shown.value(QStringLiteral("Max drawdown method")), QStringLiteral("Max DD: [] % of drawdown"));
}

// Trades made from statistics fill an empty document: the summary counts them.
TEST_F(Dialogs, CreateTradesFillsTheEmptyDocument) {
  ASSERT_TRUE(start());
  EXPECT_EQ(summaryValue(QStringLiteral("Number of Trades:")), QStringLiteral("0"));
  modals.expect(QStringLiteral("MakeTradesDialog"), [](QWidget& d) {
    TypeInto(edit(d, "countEdit"), QStringLiteral("40"));
    Click(d, QStringLiteral("Create Trades"));
  });
  chooseMenu({QStringLiteral("Trades"), QStringLiteral("Create Trades From Statistics...")});
  EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
  Settle(200);
  EXPECT_EQ(summaryValue(QStringLiteral("Number of Trades:")), QStringLiteral("40"));
  modals.expect(QStringLiteral("Save changes"), [](QWidget& d) { Click(d, QStringLiteral("No")); });
  quit();
}


// Edit/Add opens wide enough for every column of es-futures.qvx, whose dates with their times
// make two wide columns: "Trade Type" at the end of the row shows whole, not cut at the edge,
// on any screen that has the room.
TEST_F(Dialogs, EditAddShowsTheLastColumnWhole) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  int end = 0, room = 0, screen = 0, tableWidth = 0;
  modals.expect(QStringLiteral("EditAddDialog"), [&](QWidget& d) {
    auto* view = d.findChild<QTableView*>(QStringLiteral("tradeTable"));
    ASSERT_TRUE(view);
    QHeaderView* header = view->horizontalHeader();
    const int last = view->model()->columnCount() - 1;
    EXPECT_EQ(view->model()->headerData(last, Qt::Horizontal).toString(), QStringLiteral("Trade Type"));
    for (int c = 0; c <= last; ++c) {
      EXPECT_GE(view->columnWidth(c), header->sectionSizeHint(c)) << c;
      tableWidth += view->columnWidth(c);
    }
    end = header->sectionViewportPosition(last) + header->sectionSize(last);
    room = view->viewport()->width();
    screen = d.screen()->availableGeometry().width();
    Click(d, QStringLiteral("Cancel"));
  });
  press(QKeySequence(QStringLiteral("Ctrl+Alt+E")));
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
  if (screen < tableWidth + 100) GTEST_SKIP() << "a screen " << screen << " pixels wide has no room for the list";
  EXPECT_LE(end, room);
}

}  // namespace
}  // namespace scenario
