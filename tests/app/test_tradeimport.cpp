// File > Open without widgets: naming, the 500-file limit, and trade files becoming documents.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/documentstate.h"
#include "app/tradeimport.h"
#include "engine/model/chartformat.h"
#include "engine/calc/marketsystemdocument.h"
#include "engine/calc/portfolio.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefiletokenizer.h"
#include "model/tradefilefixture.h"

namespace {

// The shell as the road sees it: documents in a list, every request recorded.
class FakeHost : public TradeImportHost {
 public:
  // What the import did to one document. The system sits behind a pointer so that a reference
  // handed out by marketSystem stays good when the vector grows and moves its elements.
  struct Document {
    std::string path;
    std::unique_ptr<MarketSystem> system = std::make_unique<MarketSystem>();
    bool modified = false;
    int changes = 0;
    int nothingRead = 0;
    bool saved = false;
    bool discarded = false;
  };
  std::vector<Document> documents;
  std::vector<std::string> openedFiles;
  std::vector<std::vector<std::string>> portfolios;
  std::optional<CreationOptions> creationAnswer;
  int creationQuestions = 0;
  std::vector<std::string> openPaths;  // paths of documents open before the import

  bool openDocumentFile(const std::string& path) override {
    openedFiles.push_back(path);
    return true;
  }
  bool isOpenDocumentPath(const std::string& path) override {
    for (const Document& d : documents)
      if (d.path == path) return true;
    return std::find(openPaths.begin(), openPaths.end(), path) != openPaths.end();
  }
  // An id is the index into documents. That holds because documents are only ever appended:
  // discardDocument sets a flag and erases nothing. The locale is fixed at 0x0409, English (United
  // States), in which the dates of defaultLayoutTrades read month first.
  std::optional<DocumentId> newMarketSystemDocument(const std::string& path) override {
    documents.push_back({path});
    documents.back().system->m_info.parseLcid = 0x0409;
    return static_cast<DocumentId>(documents.size() - 1);
  }
  // at() makes a wrong id throw instead of reading past the end of the list.
  MarketSystem& marketSystem(DocumentId d) override { return *documents.at(static_cast<std::size_t>(d)).system; }
  void setModified(DocumentId d) override { documents.at(static_cast<std::size_t>(d)).modified = true; }
  void tradesChanged(DocumentId d) override { ++documents.at(static_cast<std::size_t>(d)).changes; }
  void nothingRead(DocumentId d) override { ++documents.at(static_cast<std::size_t>(d)).nothingRead; }
  void discardDocument(DocumentId d) override { documents.at(static_cast<std::size_t>(d)).discarded = true; }
  // Records the request and reports success without writing a file, so a "saved" document's name
  // stays free on disk for the next FakeHost.
  bool saveDocument(DocumentId d) override { return documents.at(static_cast<std::size_t>(d)).saved = true; }
  // An empty creationAnswer stands for the dialog closed without OK. The counter shows how often
  // the user was asked.
  std::optional<CreationOptions> askFileCreationOptions() override {
    ++creationQuestions;
    return creationAnswer;
  }
  void createPortfolio(const std::vector<std::string>& memberPaths) override { portfolios.push_back(memberPaths); }
};

TradeFileFormat defaultLayout() {
  TradeFileFormat f;
  f.SetDefault();
  return f;
}

// Trades in the default layout: symbol, dates, prices, stop, side, profit/loss, risk, size ...
std::string defaultLayoutTrades(int count, const char* symbol) {
  // For i = 0 and symbol ES the line is ES,1/2/2024,100,1/3/2024,101,99,1,-40,75,1,2.5,1,0. The
  // side alternates between 1 and -1, and the profit rises by 25 from -40, so neighbouring trades
  // differ. The exit day is i + 3 in January, which allows a count of 29 at most before the date
  // stops being valid.
  std::string text;
  for (int i = 0; i < count; ++i)
    text += std::string(symbol) + ",1/" + std::to_string(i + 2) + "/2024,100,1/" + std::to_string(i + 3) +
            "/2024,101,99," + (i % 2 ? "-1" : "1") + "," + std::to_string(i * 25 - 40) + ",75,1,2.5,1,0\r\n";
  return text;
}

std::string numbered(std::string stem, int n, const char* extension) {
  stem += std::to_string(n);
  stem += extension;
  return stem;
}

// The fields the default layout carries, trade by trade.
::testing::AssertionResult sameTrades(const Sequence& a, const Sequence& b) {
  // The counts are compared first, so the loop below can index both sequences with the same i.
  // Numbers are compared exactly: a back-up that rounds a price or a profit counts as different.
  if (a.m_tradeCount != b.m_tradeCount)
    return ::testing::AssertionFailure() << a.m_tradeCount << " trades, read back " << b.m_tradeCount;
  for (int i = 0; i < a.m_tradeCount; ++i) {
    const Trade& x = a.m_trades[i];
    const Trade& y = b.m_trades[i];
    if (x.m_profitLoss != y.m_profitLoss || x.m_risk != y.m_risk || x.m_entryPrice != y.m_entryPrice ||
        x.m_exitPrice != y.m_exitPrice || x.m_stopPrice != y.m_stopPrice || x.m_size != y.m_size ||
        x.m_direction != y.m_direction || x.m_symbol != y.m_symbol || x.m_atr != y.m_atr ||
        x.m_entryDate != y.m_entryDate || x.m_exitDate != y.m_exitDate || x.m_tradeType != y.m_tradeType)
      return ::testing::AssertionFailure() << "trade " << i << " differs";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(TradeImportNames, ExtensionsAndDocumentNames) {
  // The extension decides, in upper or lower case, and anything not known as a system or portfolio
  // is taken for a trade file. In "/d.qvx/trades" the dot belongs to the folder, so the file has
  // no extension.
  const std::pair<const char*, DocumentKind> kinds[] = {
      {"/d/a.qvx", DocumentKind::MarketSystem}, {"/d/A.QVX", DocumentKind::MarketSystem},
      {"/d/p.qvxport", DocumentKind::Portfolio}, {"/d/p.ZVT", DocumentKind::Portfolio},
      {"/d/t.csv", DocumentKind::TradeFile},     {"/d.qvx/trades", DocumentKind::TradeFile},
      {"/d/t.xml", DocumentKind::TradeFile}};
  for (auto [path, kind] : kinds) EXPECT_EQ(DocumentKindForPath(path), kind) << path;

  // The extension is cut at the last dot of the file name and .qvx put in its place. A name that
  // ends in a dot must not get a second one, and a dot in a folder name is left alone. In the name
  // with blanks, the trailing blank goes with the extension and the leading one stays.
  const std::pair<const char*, const char*> documents[] = {
      {"/data/ES.CSV", "/data/ES.qvx"},
      {"/data/trades_Combined.", "/data/trades_Combined.qvx"},
      {"/data.v2/trades", "/data.v2/trades.qvx"},
      {"/data/ my trades.txt ", "/data/ my trades.qvx"},  // blanks kept: the dialog's names are used as given
      {"ES.csv", "ES.qvx"}};
  for (auto [in, out] : documents) EXPECT_EQ(MarketSystemPathFor(in), out) << in;

  // "_Combined" goes between stem and extension, and the extension comes out in lower case.
  // Without an extension the result ends in a bare dot, a form that MarketSystemPathFor above
  // turns into a normal .qvx name.
  EXPECT_EQ(CombinedTradeFilePath("/data/trades.CSV"), "/data/trades_Combined.csv");
  EXPECT_EQ(MarketSystemPathFor(CombinedTradeFilePath("/data/trades.CSV")), "/data/trades_Combined.qvx");
  EXPECT_EQ(CombinedTradeFilePath("/data/trades"), "/data/trades_Combined.");

  const platform::FileChoice choice = OpenFilesChoice();
  EXPECT_EQ(choice.title, "Open Market Systems, Portfolios, or Trade Files");
  // The first filter shows every kind of file Open reads; the narrower ones follow.
  EXPECT_EQ(choice.filter.rfind("QVX and Trade Files (*.qvx *.qvxport *.zvt *.txt *.csv *.xml);;", 0), 0u);
  for (const char* narrower : {"QVX Files (*.qvx *.qvxport)", "Market System Files (*.qvx)",
                               "Portfolio Files (*.qvxport *.zvt)", "Trade Files (*.txt *.csv *.xml)", "All Files (*)"})
    EXPECT_NE(choice.filter.find(narrower), std::string::npos) << narrower;
}

class TradeImportTest : public TradeFileTest {
 protected:
  FakeHost host;
};

// A name is taken if a file has it or if an open document has it, saved or not. ES.qvx is on disk
// and ES_2.qvx is merely open, so ES.csv becomes ES_3.qvx. The path argument is both input and
// result.
TEST_F(TradeImportTest, NewDocumentsTakeTheFirstFreeName) {
  write("ES.qvx", "another document");
  host.openPaths = {path("ES_2.qvx")};
  std::string p = path("ES.csv");
  ASSERT_TRUE(NewMarketSystemForPath(host, p));
  EXPECT_EQ(p, path("ES_3.qvx"));
  std::string q = path("NQ.txt");
  ASSERT_TRUE(NewMarketSystemForPath(host, q));
  EXPECT_EQ(q, path("NQ.qvx"));
  EXPECT_EQ(readBytes(path("ES.qvx")), "another document");
}

TEST_F(TradeImportTest, AtMostFiveHundredFilesAtOnce) {
  std::vector<std::string> chosen;
  // Odd numbers become documents and even ones trade files, 250 of each.
  for (int i = 0; i < 500; ++i) chosen.push_back(path(numbered("f", i, i % 2 ? ".qvx" : ".csv")));
  OpenSelection s = SplitOpenSelection(chosen);
  EXPECT_EQ(s.documents.size() + s.tradeFiles.size(), 500u);

  // This 501st file is over the limit. It is dropped and the first 500 are kept, so the last trade
  // file left is f498.csv, the highest even number.
  chosen.push_back(path("last.csv"));
  ui.expectMessage("Only 500 files can be processeed at one time. Please select the remaining files separately.");
  s = SplitOpenSelection(chosen);
  EXPECT_EQ(s.tradeFiles.size(), 250u);
  EXPECT_EQ(s.tradeFiles.back(), path("f498.csv"));
}

TEST_F(TradeImportTest, ATradeFileBecomesADocumentWithABackUpThatReadsBack) {
  const std::string csv = write("ES.csv", defaultLayoutTrades(6, "ES"));
  // The answers for both dialogs are queued before RunFileOpen, which asks for the files first and
  // then for the layout of the chosen one.
  ui.scriptFilesChoice(std::vector<std::string>{csv});
  ui.scriptTradeFileFormat(defaultLayout(), 0x0409);
  RunFileOpen(host);

  ASSERT_EQ(host.documents.size(), 1u);
  const FakeHost::Document& d = host.documents[0];
  EXPECT_EQ(d.path, path("ES.qvx"));
  EXPECT_TRUE(d.modified);
  EXPECT_EQ(d.changes, 1);
  EXPECT_FALSE(d.saved);
  ASSERT_EQ(ui.formatRequests.size(), 1u);
  EXPECT_EQ(ui.formatRequests[0].path, csv);
  EXPECT_TRUE(ui.formatRequests[0].useGivenFormat);
  EXPECT_EQ(ui.formatRequests[0].startFormat, defaultLayout());

  const MarketSystem& system = *d.system;
  EXPECT_EQ(system.m_sequence.m_capacity, 6);
  EXPECT_EQ(system.DataSource().tradesInFile, 1);
  // Not dirty, because the trades already stand in the back-up the document is linked to. The
  // document itself is modified, as its .qvx has not been saved.
  EXPECT_EQ(system.DataSource().dirty, 0);
  EXPECT_EQ(system.DataSource().format, defaultLayout());
  // The link goes to a back-up beside the trade file whose name starts with the document's stem
  // and an underscore, not to the file the user chose.
  EXPECT_EQ(system.DataSource().path.rfind(path("ES_"), 0), 0u);
  EXPECT_NE(system.DataSource().path, csv);
  EXPECT_EQ(system.m_analysis.m_mcValid, 0);

  // Reads the back-up into a fresh system with the layout and locale of the document. Equal trades
  // show that nothing was lost in writing them out.
  MarketSystem back;
  back.m_info.parseLcid = 0x0409;
  ASSERT_EQ(
      ReadTradesFile(back, system.DataSource().path, defaultLayout(), TradeReadMode::Replace | TradeReadMode::Quiet),
      1);
  EXPECT_TRUE(sameTrades(system.m_sequence, back.m_sequence));
  EXPECT_EQ(readBytes(csv), defaultLayoutTrades(6, "ES"));  // the trade file itself is untouched
}

TEST_F(TradeImportTest, ATradeFileTheReaderRefusesLeavesNoDocument) {
  // The byte counts are given because a string built from a plain literal would end at the first
  // NUL. The second case is a UTF-16 little-endian mark, E, S and half a comma: 7 bytes, so the
  // last character is cut. Its literal is split after \xFE since the E would otherwise be read as
  // another hex digit.
  const struct {
    const char* name;
    std::string bytes;
    bool asksLayout;
  } cases[] = {
      {"nul.csv", std::string("ES,1/2/2024,5\0\r\n", 16), true},
      {"cut.csv", std::string("\xFF\xFE" "E\0S\0,", 7), true},
      {"nul.xml", std::string("<Symbol>CL\0</Symbol>", 20), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A host for each case, hiding the fixture's, so that exactly one document is expected every
    // time.
    FakeHost host;
    const std::string file = write(c.name, c.bytes);
    if (c.asksLayout) ui.scriptTradeFileFormat(defaultLayout());
    ui.expectMessage(kNotTradeTextMessage);
    TradeFileFormat layout = defaultLayout();
    std::string p = file;
    EXPECT_FALSE(OpenTradeFile(host, p, layout, false, false));
    EXPECT_EQ(p, file);
    // The document is created before the file is read, so a refusal has to discard it again. The
    // caller's path stays that of the trade file.
    ASSERT_EQ(host.documents.size(), 1u);
    EXPECT_TRUE(host.documents[0].discarded);
    EXPECT_EQ(host.documents[0].changes, 0);
    // The input is removed so that the folder must be empty after the loop; whatever is left there
    // would be a back-up.
    std::remove(file.c_str());
  }
  // No back-up copy was written for any of them.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder()), std::filesystem::directory_iterator()), 0);
}

TEST_F(TradeImportTest, CancelInTheLayoutDialogReadsNothingAndOpensNothing) {
  const std::string csv = write("ES.csv", defaultLayoutTrades(3, "ES"));
  ui.scriptTradeFileFormat(std::nullopt);
  TradeFileFormat layout;
  // Gives the layout a value that is not the default, so the comparison after the call shows that
  // it was reset although the dialog was cancelled.
  layout.m_columnCount = 1;
  std::string p = csv;
  EXPECT_FALSE(OpenTradeFile(host, p, layout, true, false));
  EXPECT_EQ(p, csv);
  EXPECT_EQ(layout, defaultLayout());
  ASSERT_EQ(host.documents.size(), 1u);
  EXPECT_TRUE(host.documents[0].discarded);
  EXPECT_FALSE(host.documents[0].modified);
  // A cancel is not a file without trades, so the host must not be told that nothing was read.
  EXPECT_EQ(host.documents[0].nothingRead, 0);
  EXPECT_EQ(host.documents[0].changes, 0);
  EXPECT_EQ(host.documents[0].system->m_sequence.m_capacity, 0);
  // Nothing was written beside the trade file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder()), std::filesystem::directory_iterator()), 1);

  // Among several files, the one cancelled is left out and the others open, the next one's
  // dialog starting from the default layout.
  const std::string b = write("b.csv", defaultLayoutTrades(4, "NQ"));
  TradeFileFormat chosen = defaultLayout();
  chosen.m_linesToSkip = 0;
  FakeHost h;
  // The first value, 0, keeps one document per trade file, and true asks for a portfolio of them.
  h.creationAnswer = TradeImportHost::CreationOptions{0, true};
  // Drops the requests recorded so far, so that indexes 0 and 1 below belong to this run.
  ui.formatRequests.clear();
  ui.scriptTradeFileFormat(std::nullopt);
  ui.scriptTradeFileFormat(chosen, 0x0409);
  OpenChosenFiles(h, {csv, b});
  ASSERT_EQ(ui.formatRequests.size(), 2u);
  EXPECT_EQ(ui.formatRequests[1].startFormat, defaultLayout());
  ASSERT_EQ(h.documents.size(), 2u);
  EXPECT_TRUE(h.documents[0].discarded);
  EXPECT_FALSE(h.documents[1].discarded);
  EXPECT_EQ(h.documents[1].system->m_sequence.m_capacity, 4);
  // The portfolio is still made, with the one document that opened; the cancelled one must not be
  // listed.
  EXPECT_EQ(h.portfolios, (std::vector<std::vector<std::string>>{{path("b.qvx")}}));
}

TEST_F(TradeImportTest, SeveralTradeFiles) {
  const std::string qvx = path("a.qvx");
  const std::string b = write("b.csv", defaultLayoutTrades(4, "ES"));
  const std::string c = write("c.csv", defaultLayoutTrades(3, "NQ"));
  TradeFileFormat chosen = defaultLayout();
  chosen.m_linesToSkip = 0;
  chosen.m_valuesInPercent = 0;

  // In the combined case the 4 and 3 trades go into one document of 7, named after the first file.
  // It also carries true for the portfolio, which has no effect there.
  struct Case {
    const char* name;
    std::optional<TradeImportHost::CreationOptions> answer;
    std::vector<std::string> documents;
    std::vector<int> trades;
    bool portfolio;
  } cases[] = {
      {"closed without OK", std::nullopt, {path("b.qvx"), path("c.qvx")}, {4, 3}, false},
      {"combined", TradeImportHost::CreationOptions{1, true}, {path("b_Combined.qvx")}, {7}, false},
      {"with a portfolio", TradeImportHost::CreationOptions{0, true}, {path("b.qvx"), path("c.qvx")}, {4, 3}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    FakeHost h;
    h.creationAnswer = k.answer;
    ui.formatRequests.clear();
    // One layout answer for each of b.csv and c.csv, in the combined case too. The .qvx takes
    // none, since it goes straight to openDocumentFile.
    ui.scriptTradeFileFormat(chosen, 0x0409);
    ui.scriptTradeFileFormat(chosen, 0x0409);
    OpenChosenFiles(h, {qvx, b, c});
    EXPECT_EQ(h.openedFiles, std::vector<std::string>{qvx});
    EXPECT_EQ(h.creationQuestions, 1);
    ASSERT_EQ(h.documents.size(), k.documents.size());
    for (std::size_t i = 0; i < k.documents.size(); ++i) {
      EXPECT_EQ(h.documents[i].path, k.documents[i]);
      EXPECT_EQ(h.documents[i].system->m_sequence.m_capacity, k.trades[i]);
      // The documents are saved just when a portfolio is made: it is given its members as paths,
      // so they have to exist as files first.
      EXPECT_EQ(h.documents[i].saved, k.portfolio);
    }
    // The second file's dialog starts from the layout chosen for the first.
    ASSERT_EQ(ui.formatRequests.size(), 2u);
    EXPECT_TRUE(ui.formatRequests[1].useGivenFormat);
    EXPECT_EQ(ui.formatRequests[1].startFormat, chosen);
    if (k.portfolio)
      EXPECT_EQ(h.portfolios, (std::vector<std::vector<std::string>>{{path("b.qvx"), path("c.qvx")}}));
    else
      EXPECT_TRUE(h.portfolios.empty());
  }
}

TEST_F(TradeImportTest, XmlFilesAskNoLayoutAndAreBackedUpUnderTheDocumentName) {
  const std::string xml = path("CL.xml");
  // The example is copied into the test's own folder because the document name and the back-up are
  // placed beside the file that is opened.
  std::filesystem::copy_file(std::string(QVX_SOURCE_DIR) + "/examples/cl-executions.xml", xml);
  std::string p = xml;
  TradeFileFormat layout;
  layout.m_columnCount = 2;
  ASSERT_TRUE(OpenTradeFile(host, p, layout, true, false));
  // No layout answer was queued: XML names its own fields, so the dialog must not appear. The
  // layout passed in still comes back as the default.
  EXPECT_TRUE(ui.formatRequests.empty());
  EXPECT_EQ(p, path("CL.qvx"));
  EXPECT_EQ(layout, defaultLayout());
  EXPECT_EQ(host.documents[0].system->DataSource().path.rfind(path("CL_"), 0), 0u);
  EXPECT_TRUE(host.documents[0].modified);
  EXPECT_GT(host.documents[0].system->m_sequence.m_capacity, 0);
}

TEST_F(TradeImportTest, APortfolioOfNewDocumentsStartsWithTheLargestMemberEquity) {
  std::vector<std::string> members;
  // The largest equity stands in the middle, so taking the first or the last member's would fail,
  // and the negative one must not win. The expected start is 80000.
  for (double equity : {50000.0, 80000.0, -5.0}) {
    MarketSystem m;
    m.m_info.parseLcid = 0x0409;
    // The number of members saved so far, 0, 1 and 2, names both files of this member. It has to
    // be read before the push_back below.
    const int n = static_cast<int>(members.size());
    const std::string trades = write(numbered("m", n, ".csv"), defaultLayoutTrades(3, "ES"));
    ASSERT_EQ(ReadTradesFile(m, trades, defaultLayout(), TradeReadMode::Append | TradeReadMode::Quiet), 1);
    // ReadTradesFile does not get the link from this test, so layout, flag and path are set by
    // hand before the system is saved. The portfolio later fills itself from these saved files.
    m.DataSource().format = defaultLayout();
    m.DataSource().tradesInFile = 1;
    m.DataSource().path = trades;
    m.m_analysis.m_startingEquity = equity;
    QVX2ChartFormat f;
    std::int32_t version = 0;
    members.push_back(path(numbered("m", n, ".qvx")));
    ASSERT_EQ(SaveMarketSystemDocument(members.back(), m, f, version), DocumentSaveStatus::Saved);
  }
  Portfolio p;
  p.m_combined.m_analysis.m_startingEquity = 0;
  // Set to valid so that the 0 after MembersFilled shows that filling the portfolio voids its
  // combined results.
  p.m_combined.m_analysis.m_mcValid = 1;
  PortChartFormat format;
  PortfolioState state{p, format};
  state.MembersFilled(members);
  EXPECT_EQ(p.m_memberCount, 3);
  EXPECT_EQ(p.m_combined.m_analysis.m_startingEquity, 80000);
  EXPECT_EQ(p.m_combined.m_analysis.m_mcValid, 0);

  Portfolio own;
  // An equity that is already set is kept: 1000 stays, although a member has 80000.
  own.m_combined.m_analysis.m_startingEquity = 1000;
  FillPortfolioFromFiles(own, members);
  EXPECT_EQ(own.m_combined.m_analysis.m_startingEquity, 1000);
}

TEST_F(TradeImportTest, TheSemicolonExampleReadsItsDecimalCommasAndEuroAmounts) {
  const std::string txt = path("dax-shares-semicolon.txt");
  std::filesystem::copy_file(std::string(QVX_SOURCE_DIR) + "/examples/dax-shares-semicolon.txt", txt);
  TradeFileFormat layout;
  layout.m_commaSeparated = 0;
  layout.m_semicolonSeparated = 1;
  layout.m_skipLines = 1;
  layout.m_linesToSkip = 1;
  // Each code is stored at the current count, which then grows by one, so the ten columns end up
  // in the order of the fields in the file.
  for (int code : {10, 5, 0, 14, 1, 2, 15, 3, 8, 6}) layout.m_columns[layout.m_columnCount++] = code;
  ui.scriptTradeFileFormat(layout, 0x0407);  // German (Germany)
  std::string p = txt;
  TradeFileFormat shared;
  // The layout chosen in the dialog is handed back through shared, which is how a following file
  // can start from it.
  ASSERT_TRUE(OpenTradeFile(host, p, shared, false, false));
  EXPECT_EQ(shared, layout);
  const MarketSystem& system = *host.documents[0].system;
  EXPECT_EQ(system.m_info.parseLcid, 0x0407u);
  ASSERT_EQ(system.m_sequence.m_tradeCount, 120);
  // The first trades of the file: "69,00 €" and "-2.277,50 €" (sorted by exit date, as read).
  EXPECT_DOUBLE_EQ(system.m_sequence.m_trades[0].m_profitLoss, 69.0);
  // In "-2.277,50 €" the dot groups thousands and the comma marks the decimals, which gives
  // -2277.5. The euro sign must not stop the number from being read.
  EXPECT_DOUBLE_EQ(system.m_sequence.m_trades[2].m_profitLoss, -2277.5);
  EXPECT_EQ(system.m_sequence.m_trades[0].m_symbol, "Daimler Truck");
}
