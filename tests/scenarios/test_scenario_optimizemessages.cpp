// What the optimisation windows tell the user when a search finds nothing: the box, its words,
// its button, and the window still showing the run while the box is up; and that a search finds
// an optimum where one exists, however small. Driven as a user does.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTreeWidget>

#include "scenarios/scenario.h"

namespace scenario {
namespace {

class OptimizeMessages : public Scenario {
 protected:
  // The visible top-level window whose title starts with `title`.
  static QWidget* shownWindow(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle().startsWith(title)) return w;
    return nullptr;
  }
  static QString text(QWidget& w, const char* name) { return w.findChild<QLineEdit*>(QLatin1String(name))->text(); }

  // Opens the optimisation window and limits the drawdown to `percent`; null when it did not open.
  QWidget* optimizeWithDrawdownLimit(const QString& percent) {
    chooseMenu({QStringLiteral("Analysis"), QStringLiteral("Optimize Position Sizing...")});
    QWidget* window = shownWindow(QStringLiteral("Optimize Position Sizing"));
    if (!window) return nullptr;
    auto* limit = window->findChild<QCheckBox*>(QStringLiteral("limitDrawdownCheck"));
    EXPECT_TRUE(limit);
    if (!limit) return nullptr;
    if (!limit->isChecked()) QTest::mouseClick(limit, Qt::LeftButton, {}, QPoint(6, limit->height() / 2));
    EXPECT_TRUE(limit->isChecked());
    TypeInto(window->findChild<QLineEdit*>(QStringLiteral("maxDrawdownEdit")), percent);
    return window;
  }

  // Position Sizing: the first method after None, which has a parameter to search.
  void chooseSizingMethod() {
    modals.expect(QStringLiteral("PosSizeDialog"), [](QWidget& d) {
      auto* list = d.findChild<QAbstractItemView*>(QStringLiteral("methodList"));
      ASSERT_TRUE(list);
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
      Click(d, QStringLiteral("OK"));
    });
    chooseMenu({QStringLiteral("Analysis"), QStringLiteral("Position Sizing...")});
  }
};

// A drawdown limit of 0 percent leaves nothing feasible for a system that ever loses.
TEST_F(OptimizeMessages, NothingWithinTheDrawdownLimit) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  ASSERT_NO_FATAL_FAILURE(chooseSizingMethod());
  QWidget* window = optimizeWithDrawdownLimit(QStringLiteral("0"));
  ASSERT_TRUE(window);

  QString said, statusMeanwhile;
  QMessageBox::StandardButtons offered;
  QMessageBox::Icon icon = QMessageBox::Warning;
  modals.expect(QStringLiteral("Optimal solution not found"), [&](QWidget& box) {
    auto* message = qobject_cast<QMessageBox*>(&box);
    ASSERT_TRUE(message);
    said = message->text();
    offered = message->standardButtons();
    icon = message->icon();
    statusMeanwhile = text(*window, "statusEdit");
    Click(box, QStringLiteral("OK"));
  });
  Click(*window, QStringLiteral("Optimize"));
  ASSERT_TRUE(WaitUntil([&] { return modals.finished() && text(*window, "statusEdit") == QStringLiteral("Invalid result."); },
                        60000))
      << text(*window, "statusEdit").toStdString();
  EXPECT_EQ(said, QStringLiteral("Optimal solution not found. Try relaxing drawdown constraint."));
  EXPECT_EQ(offered, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(icon, QMessageBox::NoIcon);
  EXPECT_EQ(statusMeanwhile, QStringLiteral("In progress... Click Cancel to stop."));
  Click(*window, QStringLiteral("Close"));
  Settle();
}

// Fixed size on a futures account whose trade size limit makes the searched sizes step by
// several contracts: the user accepts only the drawdown of one contract, and both searches must
// find that one contract rather than say there is no optimum.
TEST_F(OptimizeMessages, FixedSizeFindsASizeBelowTheFirstStep) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  ASSERT_NO_FATAL_FAILURE(chooseSizingMethod());
  const QString label = QStringLiteral("Max Drawdown (%):");
  ASSERT_TRUE(WaitUntil([&] { return !summaryValue(label).isEmpty(); }));
  // The summary rounds to hundredths; a hundredth more holds one contract and not two.
  bool number = false;
  const double oneContract = QString(summaryValue(label)).remove(QLatin1Char('%')).toDouble(&number);
  ASSERT_TRUE(number) << summaryValue(label).toStdString();

  QWidget* window = optimizeWithDrawdownLimit(QString::number(oneContract + 0.01, 'f', 2));
  ASSERT_TRUE(window);
  for (const char* search : {"adaptiveRadio", "exhaustiveRadio"}) {
    SCOPED_TRACE(search);
    auto* radio = window->findChild<QAbstractButton*>(QLatin1String(search));
    ASSERT_TRUE(radio);
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
    ASSERT_TRUE(radio->isChecked());
    Click(*window, QStringLiteral("Optimize"));
    ASSERT_TRUE(WaitUntil([&] { return text(*window, "statusEdit") != QStringLiteral("In progress... Click Cancel to stop."); },
                          60000));
    EXPECT_EQ(text(*window, "statusEdit"), QStringLiteral("Successful."));
    EXPECT_EQ(text(*window, "bestParamEdit"), QStringLiteral("1"));
  }
  Click(*window, QStringLiteral("Close"));
  Settle();
}

// A portfolio whose members trade a fixed size, optimised from values the program chooses: the
// size the optimisation stores for a member is the size "Trade Size (Portfolio)" gives its next
// trade, not a fraction of a contract above it.
TEST_F(OptimizeMessages, PortfolioFixedSizeOptimumIsTheSizeTheNextTradeGets) {
  ASSERT_TRUE(start({example(QStringLiteral("futures-portfolio.qvxport"))}));
  ASSERT_NO_FATAL_FAILURE(sizeEveryMember(QStringLiteral("Fixed size"), QStringLiteral("User Selections"), {QStringLiteral("1")}));

  chooseMenu({QStringLiteral("Portfolio"), QStringLiteral("Optimize Position Sizing...")});
  QWidget* window = shownWindow(QStringLiteral("Optimize Position Sizing"));
  ASSERT_TRUE(window);
  auto* limit = window->findChild<QCheckBox*>(QStringLiteral("limitDrawdownCheck"));
  ASSERT_TRUE(limit);
  if (!limit->isChecked()) QTest::mouseClick(limit, Qt::LeftButton, {}, QPoint(6, limit->height() / 2));
  TypeInto(window->findChild<QLineEdit*>(QStringLiteral("maxDrawdownEdit")), QStringLiteral("20"));
  auto* programValues = window->findChild<QAbstractButton*>(QStringLiteral("programValuesRadio"));
  ASSERT_TRUE(programValues);
  QTest::mouseClick(programValues, Qt::LeftButton, {}, QPoint(6, programValues->height() / 2));
  Click(*window, QStringLiteral("Optimize"));
  ASSERT_TRUE(WaitUntil([&] { return text(*window, "statusEdit") != QStringLiteral("In progress... Click Cancel to stop."); },
                        120000));
  ASSERT_EQ(text(*window, "statusEdit"), QStringLiteral("Successful."));
  Click(*window, QStringLiteral("Close"));
  Settle(200);

  // The stored size of each member, as "Position Sizing Method" shows it for its source.
  QStringList stored;
  modals.expect(QStringLiteral("PortPSDialog"), [&stored](QWidget& d) {
    auto* list = d.findChild<QTreeWidget*>(QStringLiteral("memberList"));
    ASSERT_TRUE(list);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      list->setCurrentItem(list->topLevelItem(i));
      Click(d, QStringLiteral("editButton"));
    }
    Click(d, QStringLiteral("Cancel"));
  });
  for (int i = 0; i < 2; ++i) {
    modals.expect(QStringLiteral("PortPSMethDlg"), [&stored](QWidget& d) {
      stored << d.findChild<QLineEdit*>(QStringLiteral("value1Edit"))->text();
      Click(d, QStringLiteral("Cancel"));
    });
  }
  chooseMenu({QStringLiteral("Portfolio"), QStringLiteral("Position Sizing...")});
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
  Settle(200);

  // The next trades, on an equity no margin limits.
  QStringList next;
  modals.expect(QStringLiteral("PortTradeSize"), [&next](QWidget& d) {
    auto* equity = d.findChild<QLineEdit*>(QStringLiteral("equityEdit"));
    TypeInto(equity, QStringLiteral("1000000000"));
    QTest::keyClick(equity, Qt::Key_Return);
    auto* list = d.findChild<QTreeWidget*>(QStringLiteral("systemList"));
    ASSERT_TRUE(list);
    for (int i = 0; i < 2; ++i) next << list->topLevelItem(i)->text(4).remove(QStringLiteral(" con"));
    Click(d, QStringLiteral("Exit"));
  });
  chooseMenu({QStringLiteral("Portfolio"), QStringLiteral("Trade Size...")});
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
  ASSERT_EQ(stored.size(), 2);
  EXPECT_EQ(stored, next);
  Settle();
}

}  // namespace
}  // namespace scenario
