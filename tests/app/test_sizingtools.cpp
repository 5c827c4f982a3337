// "Parameter Studies" (F5) and "Trade Size" (F11) of both document kinds, run from their actions
// on the example documents: the dialogs work and the documents stay as they were.
#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "app/portfoliodocument.h"
#include "appfixture.h"
#include "dialogs/paramstudiesdialog.h"
#include "dialogs/tradesizedialogs.h"
#include "platform/commandids.h"

namespace {

// Opens example documents, runs their study and trade size commands through the menu actions, and
// checks that the documents come out unmodified. The fixture starts the application and closes
// what it opened, so each test begins without documents. A test puts a handler into dialogAnswers
// under the dialog's name before it triggers the command; the handler then finds the widgets by
// object name, works them and returns the dialog's result. Values a handler collects in local
// variables are checked after the trigger returns.
QString example(const QString& name) { return QDir(QStringLiteral(QVX_SOURCE_DIR "/examples")).filePath(name); }

// Selecting first makes the typed text replace the old one: typing 4 over 50 gives 4, not 504. A
// failed ASSERT leaves only this helper, and the caller goes on.
void typeInto(QDialog& d, const char* name, const QString& text) {
  auto* e = d.findChild<QLineEdit*>(QString::fromLatin1(name));
  ASSERT_TRUE(e) << name;
  e->selectAll();
  QTest::keyClicks(e, text);
}

}  // namespace

class SizingTools : public AppTest {
 protected:
  void SetUp() override {
    // Must come before start(), or the welcome window would open as well.
    AppSettings::setStartHelp(1);
    ASSERT_TRUE(start());
    closeAllDocuments();
  }
  void TearDown() override {
    closeAllDocuments();
    AppTest::TearDown();
  }
  void trigger(int id) {
    // A disabled command fails here with its id, rather than later as a handler that did not run.
    ASSERT_TRUE(frame()->commandState(id).enabled) << id;
    frame()->action(id)->trigger();
    QApplication::processEvents();
  }
};

TEST_F(SizingTools, MarketSystemStudyAndTradeSizeLeaveTheDocumentAlone) {
  auto* doc = qobject_cast<MarketSystemDocument*>(app->OpenDocumentFile(example(QStringLiteral("es-futures.qvx"))));
  ASSERT_TRUE(doc);
  QApplication::processEvents();
  doc->setModifiedFlag(false);  // opening recalculates and may mark it
  // A copy taken before the dialogs run, to compare the whole analysis with afterwards.
  const Analysis before = doc->m_system.m_analysis;
  int shown = 0;
  std::vector<QString> pointsOnOpening;
  dialogAnswers["ParamStudiesDialog"] = [&](QDialog& d) {
    ++shown;
    d.show();
    // Read before anything is typed, so it shows what the dialog itself starts with.
    pointsOnOpening.push_back(d.findChild<QLineEdit*>(QStringLiteral("pointsEdit"))->text());
    typeInto(d, "pointsEdit", QStringLiteral("4"));
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("plotButton")), Qt::LeftButton);
    EXPECT_EQ(static_cast<ParamStudiesDialog&>(d).runner().pointsDone(), 4);
    d.reject();
    return d.result();
  };
  dialogAnswers["TradeSizeDialog"] = [&](QDialog& d) {
    ++shown;
    d.show();
    typeInto(d, "equityEdit", QStringLiteral("100000"));
    QTest::keyClick(d.findChild<QLineEdit*>(QStringLiteral("equityEdit")), Qt::Key_Return);
    EXPECT_FALSE(d.findChild<QLineEdit*>(QStringLiteral("sizeEdit"))->text().isEmpty());
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
    return d.result();
  };
  trigger(cmd::ParameterStudies);
  trigger(cmd::TradeSize);
  // The document keeps nothing of a study: the next one opens on 50 points again.
  trigger(cmd::ParameterStudies);
  // Two studies and one trade size. Without this count a handler that never ran would let its own
  // checks pass unnoticed.
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(pointsOnOpening, (std::vector<QString>{QStringLiteral("50"), QStringLiteral("50")}));
  EXPECT_TRUE(doc->m_system.m_analysis == before);
  EXPECT_FALSE(doc->isModified());
}

TEST_F(SizingTools, PortfolioTradeSizeSizesEveryMember) {
  auto* port = qobject_cast<PortfolioDocument*>(app->OpenDocumentFile(example(QStringLiteral("futures-portfolio.qvxport"))));
  ASSERT_TRUE(port);
  QApplication::processEvents();
  // With fewer than two members the loop over the rows would prove little.
  ASSERT_GE(port->m_portfolio.m_memberCount, 2);
  port->setModifiedFlag(false);
  int rows = 0;
  dialogAnswers["PortTradeSize"] = [&](QDialog& d) {
    d.show();
    typeInto(d, "equityEdit", QStringLiteral("250000"));
    QTest::keyClick(d.findChild<QLineEdit*>(QStringLiteral("equityEdit")), Qt::Key_Return);
    auto* list = d.findChild<QTreeWidget*>(QStringLiteral("systemList"));
    rows = list->topLevelItemCount();
    for (int i = 0; i < port->m_portfolio.m_memberCount; ++i)
      EXPECT_NE(list->topLevelItem(i)->text(4), QStringLiteral("?")) << i;
    d.reject();
    return d.result();
  };
  trigger(cmd::PortfolioTradeSize);
  // The members come first, then three more rows: two members give five. Had the handler not run,
  // rows would still be 0.
  EXPECT_EQ(rows, port->m_portfolio.m_memberCount + 3);
  EXPECT_FALSE(port->isModified());
}
