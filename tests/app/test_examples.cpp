// The example documents in examples/: made by the program (run the disabled generator with
// --gtest_also_run_disabled_tests --gtest_filter='Examples.*' to make them again) and opened
// by it from the source tree.
#include <QDir>
#include <QFile>

#include "appfixture.h"
#include "engine/model/tradefilereader.h"

namespace {
QString examples(const QString& name) { return QDir(QStringLiteral(QVX_SOURCE_DIR "/examples")).filePath(name); }
}  // namespace

class Examples : public AppTest {
 protected:
  void SetUp() override {
    AppSettings::setStartHelp(1);
    ASSERT_TRUE(start());
    closeAllDocuments();
  }
  // A market-system document over a trade file of the examples, saved beside it. The document
  // names its trades file without a folder, so that it is found beside the document wherever
  // the examples are.
  void makeMarketSystem(const QString& tradeFile, const QString& documentName, double startingEquity) {
    ASSERT_TRUE(app->NewDocumentOfType(QStringLiteral("MarketSystem")));
    auto* doc = qobject_cast<MarketSystemDocument*>(activeDoc());
    MarketSystem& ms = doc->m_system;
    ms.m_info.parseLcid = 0x0409;
    ms.m_info.displayLcid = 0x0409;
    TradeFileFormat format;
    format.SetDefault();
    ms.DataSource().format = format;
    ASSERT_EQ(
        ReadTradesFile(ms, examples(tradeFile).toStdString(), format, TradeReadMode::Replace | TradeReadMode::Quiet),
        1);
    ms.m_analysis.m_startingEquity = startingEquity;
    ms.DataSource().tradesInFile = 1;
    ms.DataSource().path = tradeFile.toStdString();
    ms.DataSource().dirty = 0;
    ASSERT_TRUE(doc->onSaveDocument(examples(documentName)));
  }
};

TEST_F(Examples, DISABLED_MakeTheExampleDocuments) {
  // The documents name their files without a folder; they are made from inside the folder.
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(examples(QString())));
  makeMarketSystem(QStringLiteral("es-futures-default.csv"), QStringLiteral("es-futures.qvx"), 100000);
  makeMarketSystem(QStringLiteral("cl-executions.xml"), QStringLiteral("cl-crude.qvx"), 50000);
  ASSERT_TRUE(app->NewDocumentOfType(QStringLiteral("Portfolio")));
  auto* port = qobject_cast<PortfolioDocument*>(activeDoc());
  Portfolio& p = port->m_portfolio;
  p.SetMarketSystems(2, 1, {examples(QStringLiteral("es-futures.qvx")).toStdString(),
                            examples(QStringLiteral("cl-crude.qvx")).toStdString()});
  p.LoadMarketSystems();
  p.m_combined.m_analysis.m_startingEquity = 150000;
  // Member paths without a folder: the portfolio finds its members beside itself.
  p.m_memberPaths = {"es-futures.qvx", "cl-crude.qvx"};
  ASSERT_TRUE(port->onSaveDocument(examples(QStringLiteral("futures-portfolio.qvxport"))));
  closeAllDocuments();
  QDir::setCurrent(previous);
}

TEST_F(Examples, TheExampleDocumentsOpenWithTheirTrades) {
  auto* ms = qobject_cast<MarketSystemDocument*>(app->OpenDocumentFile(examples(QStringLiteral("es-futures.qvx"))));
  ASSERT_TRUE(ms);
  EXPECT_EQ(ms->m_system.m_sequence.m_tradeCount, 307);
  EXPECT_EQ(ms->m_system.m_analysis.m_startingEquity, 100000);
  auto* port = qobject_cast<PortfolioDocument*>(app->OpenDocumentFile(examples(QStringLiteral("futures-portfolio.qvxport"))));
  ASSERT_TRUE(port);
  ASSERT_EQ(port->m_portfolio.m_memberCount, 2);
  EXPECT_EQ(port->m_portfolio.m_members[0].m_sequence.m_tradeCount, 307);
  EXPECT_GT(port->m_portfolio.m_members[1].m_sequence.m_tradeCount, 0);
  EXPECT_EQ(windowTitles(), (QStringList{QStringLiteral("es-futures.qvx"), QStringLiteral("futures-portfolio.qvxport")}));
  // Nothing is written back to the examples when they are closed unchanged.
  const QByteArray before = readBytes(examples(QStringLiteral("es-futures-default.csv")));
  closeAllDocuments();
  EXPECT_EQ(readBytes(examples(QStringLiteral("es-futures-default.csv"))), before);
}
