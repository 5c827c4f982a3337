// The reload timer ticks while a dialog that hands back trades or settings it took when it opened
// is open, and a trading platform has just appended trades: the reload waits for the dialog to
// close, so that what the dialog writes back is never an older list or state than the file's,
// and then reads the file.
#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "appfixture.h"
#include "dialogs/editadddialog.h"
#include "platform/commandids.h"
#include "support/platformtrades.h"

namespace {

using testdata::kNewTradeCount;
using testdata::kNewTrades;

void click(QDialog& d, const char* button) {
  QTest::mouseClick(d.findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
}

}  // namespace

class ReloadWhileDialogs : public AppTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(startBesideExampleCopies());
  }
  AnalysisDocument* open(const char* name) {
    auto* d = qobject_cast<AnalysisDocument*>(app->OpenDocumentFile(path(QString::fromLatin1(name))));
    QApplication::processEvents();
    return d;
  }
  void platformAppends() {
    QFile f(path(QStringLiteral("es-futures-default.csv")));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(kNewTrades);
  }
};

TEST_F(ReloadWhileDialogs, ATickWhileADialogIsOpenWaitsForItToCloseAndThenReadsTheAppendedTrades) {
  const struct {
    const char* document;
    int command;
    const char* dialog;        // the dialog open at the tick
    const char* opener;        // the dialog that opens it, or null when the command does
  } cases[] = {
      // The trade list handed back without a change leaves nothing unsaved: the appended trades
      // are read with no question.
      {"es-futures.qvx", cmd::EditAddTrades, "EditAddDialog", nullptr},
      {"es-futures.qvx", cmd::EditAddTrades, "EditTradeDialog", "EditAddDialog"},
      {"es-futures.qvx", cmd::Setup, "SetupDialog", nullptr},
      {"es-futures.qvx", cmd::PositionSizing, "PosSizeDialog", nullptr},
      {"es-futures.qvx", cmd::DependencyRules, "DependDialog", nullptr},
      {"futures-portfolio.qvxport", cmd::PortfolioSetup, "PortSetupDlg", nullptr},
      {"futures-portfolio.qvxport", cmd::PortfolioPositionSizing, "PortPSDialog", nullptr},
      {"futures-portfolio.qvxport", cmd::PortfolioDependencyRules, "PortDepDialog", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog);
    closeAllDocuments();
    QFile::remove(path(QStringLiteral("es-futures-default.csv")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QVX_SOURCE_DIR "/examples/es-futures-default.csv"),
                            path(QStringLiteral("es-futures-default.csv"))));
    AnalysisDocument* doc = open(c.document);
    ASSERT_TRUE(doc);
    const MarketSystem& shown = doc->PaneSystem();
    const int before = shown.m_sequence.m_tradeCount;
    ASSERT_GT(before, 0);

    int atTick = -1;
    dialogAnswers.clear();
    dialogAnswers[c.dialog] = [&](QDialog& d) {
      platformAppends();
      doc->m_recalc->OnReloadTick();
      QApplication::processEvents();
      atTick = shown.m_sequence.m_tradeCount;
      if (c.opener) {
        click(d, "saveButton");
        return d.result();
      }
      d.show();
      d.accept();
      return d.result();
    };
    if (c.opener)
      dialogAnswers[c.opener] = [](QDialog& d) {
        auto& list = static_cast<EditAddDialog&>(d);
        list.table()->selectRow(0);
        click(d, "editButton");
        click(d, "okButton");
        return d.result();
      };
    frame()->action(c.command)->trigger();
    QApplication::processEvents();
    QApplication::processEvents();

    EXPECT_EQ(atTick, before) << "the reload read the file under the open dialog";
    EXPECT_EQ(shown.m_sequence.m_tradeCount, before + kNewTradeCount) << "the reload did not follow the dialog";
  }
}
