#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/model/chartformat.h"
#include "engine/calc/marketsystemdocument.h"
#include "engine/calc/portfolio.h"
#include "engine/calc/portfoliodocument.h"
#include "engine/model/tradefilereader.h"
#include "platform/atomicfile.h"
#include "platform/filesnapshot.h"
#include "platform/localetable.h"
#include "calc/documentfixture.h"
#include "support/recordinguiservices.h"
#include "support/streambuilder.h"
#include "support/tempfolder.h"

// The test program's own home folder (set up in test_marketsystemdocument.cpp) keeps the
// moved-file searches out of the user's folders.

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const char* const kIncompatibleContents = "Data not read. Incompatible file contents.";
const char* const kIncompatibleVersion = "Data not read. Incompatible version.";

std::string notOpened(const std::string& path) { return "Market system file " + path + " could not be opened."; }

// Answers every message with OK and keeps them, for reads whose messages depend on where a
// damaged file ends.
class LenientUi : public platform::UiServices {
 public:
  LenientUi() : m_scope(*this) {}
  platform::MessageResult showMessage(const std::string& text, platform::MessageButtons, platform::MessageIcon) override {
    messages.push_back(text);
    return platform::MessageResult::Ok;
  }
  std::optional<std::string> chooseFileToOpen(const platform::FileChoice&) override { return std::nullopt; }
  std::optional<std::string> chooseFileToSave(const platform::FileChoice&) override { return std::nullopt; }
  void beginWaitCursor() override {}
  void endWaitCursor() override {}
  void yield() override {}
  bool copyTextToClipboard(const std::string&) override { return true; }
  bool chooseTradeFileFormat(const std::string&, TradeFileFormat&, bool, std::uint32_t&, std::uint32_t) override { return false; }
  std::vector<std::string> messages;

 private:
  platform::ScopedUi m_scope;
};

// ---- nested records of the golden fixtures ----------------------------------------------------
// The analysis, optimisation and chart records have golden tests of their own: here the
// analysis is a record of the right length for the version, zero but for a marker in its
// starting equity (its first item), and the others are written by their own code at the
// fixture's version.

constexpr double kStartingEquityMarker = 54321.5;

using documenttest::analysisLength;
using documenttest::mcValidOffset;

Bytes optDataRecord(int v) {
  PortOptData o;
  o.Reset(2);
  o.m_memberMethod = {2, 11};
  o.m_bestObjective = 12.5;
  o.m_valid = 1;
  o.m_ignoreMemberCrossover = 1;
  o.m_maType = 2;
  auto ar = platform::Archive::forStoring(v);
  o.Serialize(ar);
  return ar.bytes();
}

PortChartFormat goldenChart() {
  PortChartFormat f;
  f.m_strTitle = "Golden portfolio";
  f.m_bAutoTitle = 0;
  f.m_bPlotPortfolio = 0;
  f.m_nMember = 2;
  f.m_nCurveMode = kCurveMonteCarloBands;
  return f;
}

Bytes chartRecord(int v) {
  PortChartFormat f = goldenChart();
  auto ar = platform::Archive::forStoring(v);
  f.Serialize(ar);
  Bytes b = ar.bytes();
  if (v <= 32000) b.resize(b.size() - 4);  // no curve mode before 32001
  return b;
}

// One member's block, with values that tell every slot apart.
struct Block {
  std::int32_t method = kSizingFixedRisk, source = ParameterSource::User;
  std::int32_t tradeCount = 6, orderLength = 3, first = 1, last = 3, randomized = 1;
  std::vector<std::int32_t> order = {3, 1, 2};
  int seed = 0;  // distinguishes the members' sizing values
};

double sizingValue(int seed, int field, int method) { return seed * 1000 + field * 100 + method + 0.25; }

void addBlock(StreamBuilder& b, int v, const Block& k) {
  if (v > 31100) {
    for (int j = 0; j < kSizingMethodCount; ++j) {
      for (int field = 0; field < 6; ++field) b.f64(sizingValue(k.seed, field, j));
      b.i32(j % 2);
    }
  } else {
    for (int j = 0; j < 15; ++j) {
      for (int field : {0, 1, 3, 4}) b.f64(sizingValue(k.seed, field, j));
      b.i32(j % 2);
    }
  }
  b.i32(k.method).i32(k.source).i32(k.tradeCount).i32(k.orderLength).i32(k.first).i32(k.last).i32(k.randomized);
  for (std::int32_t e : k.order) b.i32(e);
}

struct Golden {
  std::int32_t memberCount = -1;  // -1: the number of paths
  std::vector<std::string> paths = {"C:\\Systems\\alpha.qvx", "C:\\Systems\\beta.qvx"};
  std::vector<Block> blocks = {Block{}, Block{kSizingPercentEquity, ParameterSource::MemberFile, 4, 4, 0, 3, 0,
                                             {0, 1, 2, 3}, 1}};
  std::int32_t ignoreCrossover = 1, ignoreDependency = 0;
  std::uint32_t displayLcid = 0x0407;
  std::int32_t curvePoints = 0;  // > 0: Monte Carlo results valid, with curves of this length
};

Bytes portfolioDocument(int v, const Golden& g = {}) {
  StreamBuilder b;
  b.i32(v);
  b.i32(g.memberCount == -1 ? static_cast<std::int32_t>(g.paths.size()) : g.memberCount);
  b.i32(1).str("Combined");
  Bytes analysis(analysisLength(v), 0);
  std::memcpy(analysis.data(), &kStartingEquityMarker, 8);
  if (g.curvePoints > 0) analysis[mcValidOffset()] = 1;
  b.raw(analysis);
  if (v > 30000) b.u32(g.displayLcid);
  if (v > 32000 && g.curvePoints > 0) {
    b.i32(g.curvePoints);
    for (int k = 0; k < 3 * g.curvePoints; ++k) b.f64(1000 + k);
  }
  b.raw(optDataRecord(v));
  b.u16(static_cast<std::uint16_t>(g.paths.size()));
  for (const std::string& p : g.paths) b.str(p);
  for (const Block& k : g.blocks) addBlock(b, v, k);
  b.i32(g.ignoreCrossover).i32(g.ignoreDependency);
  b.raw(chartRecord(v));
  return b.bytes();
}

struct Read {
  Portfolio portfolio;
  PortChartFormat format;
  std::int32_t version = 0;
  DocumentReadStatus status = DocumentReadStatus::ContentsDamaged;
};

void read(const Bytes& bytes, Read& r, const std::string& path = std::string()) {
  auto ar = platform::Archive::forLoading(bytes);
  ar.setFilePath(path);
  r.status = ReadPortfolioDocument(ar, r.portfolio, r.format, r.version);
}

Bytes write(Portfolio& p, PortChartFormat& f) {
  auto ar = platform::Archive::forStoring();
  std::int32_t version = 0;
  WritePortfolioDocument(ar, p, f, version);
  EXPECT_EQ(version, 35000);
  return ar.bytes();
}

}  // namespace

// ---- framing and golden fixtures ---------------------------------------------------------------

TEST(PortfolioDocument, EmptyPortfolioStoresCountCombinedOptimisationPathsAndSwitches) {
  Portfolio p;
  p.m_combined.m_info.description = "Empty";
  p.m_ignoreMemberDependency = 1;
  PortChartFormat f;
  f.m_nMember = 4;
  const Bytes bytes = write(p, f);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), (Bytes{0xB8, 0x88, 0, 0, 0, 0, 0, 0}));

  // The chart format that follows the switches is read from the right place.
  RecordingUiServices ui;
  Read r;
  read(bytes, r);
  ASSERT_EQ(r.status, DocumentReadStatus::Read);
  EXPECT_EQ(r.version, 35000);
  EXPECT_EQ(r.portfolio.m_memberCount, 0);
  EXPECT_EQ(r.portfolio.m_combined.m_info.description, "Empty");
  EXPECT_EQ(r.portfolio.m_combined.m_info.isCombined, 1);
  EXPECT_EQ(r.portfolio.m_ignoreMemberDependency, 1);
  EXPECT_EQ(r.format, f);
  EXPECT_EQ(write(r.portfolio, r.format), bytes);
}

TEST(PortfolioDocument, CurrentFormReadsEveryFieldAndWritesTheSameBytes) {
  const Bytes bytes = portfolioDocument(35000);
  RecordingUiServices ui;
  // The members' documents are nowhere: the first path is reported, the members stay empty.
  ui.expectMessage(notOpened("C:\\Systems\\alpha.qvx"));
  Read r;
  read(bytes, r);
  ASSERT_EQ(r.status, DocumentReadStatus::Read);
  const Portfolio& p = r.portfolio;
  ASSERT_EQ(p.m_memberCount, 2);
  EXPECT_EQ(p.m_memberPaths, (std::vector<std::string>{"C:\\Systems\\alpha.qvx", "C:\\Systems\\beta.qvx"}));
  EXPECT_EQ(p.m_pathsRelocated, 0);
  EXPECT_EQ(p.m_combined.m_analysis.m_startingEquity, kStartingEquityMarker);
  EXPECT_EQ(p.m_combined.m_info.displayLcid, 0x0407u);
  EXPECT_EQ(p.m_combined.m_info.description, "Combined");
  EXPECT_EQ(p.m_optData.m_bestObjective, 12.5);
  EXPECT_EQ(p.m_optData.m_memberMethod, (std::vector<std::int32_t>{2, 11}));
  EXPECT_EQ(p.m_memberMethod, (std::vector<std::int32_t>{kSizingFixedRisk, kSizingPercentEquity}));
  EXPECT_EQ(p.m_memberParamSource, (std::vector<std::int32_t>{ParameterSource::User, ParameterSource::MemberFile}));
  for (int i = 0; i < 2; ++i) {
    const PortPSData& d = p.m_memberSizing[static_cast<std::size_t>(i)];
    for (int j = 0; j < kSizingMethodCount; ++j) {
      const auto k = static_cast<std::size_t>(j);
      EXPECT_EQ(d.m_userParam1[k], sizingValue(i, 0, j));
      EXPECT_EQ(d.m_userParam3[k], sizingValue(i, 2, j));
      EXPECT_EQ(d.m_optParam3[k], sizingValue(i, 5, j));
      EXPECT_EQ(d.m_optValid[k], j % 2);
    }
  }
  EXPECT_EQ(p.m_ignoreMemberCrossover, 1);
  EXPECT_EQ(p.m_ignoreMemberDependency, 0);
  EXPECT_EQ(r.format, goldenChart());
  for (const MarketSystem& m : p.m_members) EXPECT_EQ(m.m_sequence.m_tradeCount, 0);
  EXPECT_EQ(p.m_combined.m_sequence.m_tradeCount, 0);

  // Members that could not be read store the empty order they now have; everything else is
  // written as read.
  Golden emptied;
  emptied.blocks[0] = Block{kSizingFixedRisk, ParameterSource::User, 0, 0, 0, -1, 0, {}, 0};
  emptied.blocks[1] = Block{kSizingPercentEquity, ParameterSource::MemberFile, 0, 0, 0, -1, 0, {}, 1};
  EXPECT_EQ(write(r.portfolio, r.format), portfolioDocument(35000, emptied));
}

TEST(PortfolioDocument, OlderFormsReadTheirOwnLayouts) {
  struct Case {
    int version;
    bool legacyBlocks;
    bool switchesInOptimisationRecord;
    bool lcidStored;
  };
  for (const Case& c : {Case{30000, true, false, false}, Case{30400, true, false, true}, Case{30401, true, true, true},
                        Case{31100, true, true, true}, Case{31101, false, true, true}, Case{32000, false, true, true}}) {
    SCOPED_TRACE(c.version);
    RecordingUiServices ui;
    ui.expectMessage(notOpened("C:\\Systems\\alpha.qvx"));
    Read r;
    read(portfolioDocument(c.version), r);
    ASSERT_EQ(r.status, DocumentReadStatus::Read);
    EXPECT_EQ(r.version, c.version);
    const Portfolio& p = r.portfolio;
    ASSERT_EQ(p.m_memberCount, 2);
    EXPECT_EQ(p.m_combined.m_info.displayLcid, c.lcidStored ? 0x0407u : platform::LocaleTable::userDefault());
    EXPECT_EQ(p.m_optData.m_ignoreMemberCrossover, c.switchesInOptimisationRecord ? 1 : 0);
    EXPECT_EQ(p.m_ignoreMemberCrossover, 1);
    EXPECT_EQ(p.m_memberParamSource[1], ParameterSource::MemberFile);
    for (int i = 0; i < 2; ++i) {
      const PortPSData& d = p.m_memberSizing[static_cast<std::size_t>(i)];
      for (int j = 0; j < kSizingMethodCount; ++j) {
        const auto k = static_cast<std::size_t>(j);
        if (!c.legacyBlocks) {
          EXPECT_EQ(d.m_userParam3[k], sizingValue(i, 2, j));
          continue;
        }
        // The legacy blocks hold methods 0 to 14 without third parameters; fixed ratio's delta
        // fraction is then 1.
        const bool held = j < 15;
        EXPECT_EQ(d.m_userParam1[k], held ? sizingValue(i, 0, j) : 0);
        EXPECT_EQ(d.m_userParam2[k], held ? sizingValue(i, 1, j) : 0);
        EXPECT_EQ(d.m_optParam1[k], held ? sizingValue(i, 3, j) : 0);
        EXPECT_EQ(d.m_optParam2[k], held ? sizingValue(i, 4, j) : 0);
        EXPECT_EQ(d.m_optValid[k], held ? j % 2 : 0);
        EXPECT_EQ(d.m_userParam3[k], j == kSizingFixedRatio ? 1.0 : 0.0);
        EXPECT_EQ(d.m_optParam3[k], 0);
      }
    }
    EXPECT_EQ(r.format.m_nMember, 2);
    EXPECT_EQ(r.format.m_nCurveMode, c.version > 32000 ? kCurveMonteCarloBands : kCurveCurrentSequence);
  }
}

TEST(PortfolioDocument, VersionsOutsideTheWindowAreRefusedAndTheOpenFails) {
  for (std::int32_t v : {29999, 35001, 10000, 20000}) {
    SCOPED_TRACE(v);
    RecordingUiServices ui;
    ui.expectMessage(kIncompatibleVersion);
    StreamBuilder b;
    b.i32(v).i32(0);
    Read r;
    read(b.bytes(), r);
    EXPECT_EQ(r.status, DocumentReadStatus::VersionRefused);
    EXPECT_EQ(r.version, v);
    EXPECT_EQ(r.portfolio.m_memberCount, 0);
  }
}

TEST(PortfolioDocument, TruncatedFileFailsTheOpenWithTheContentsMessage) {
  for (int members : {0, 2}) {
    Golden g;
    if (members == 0) {
      g.paths.clear();
      g.blocks.clear();
    }
    const Bytes whole = portfolioDocument(35000, g);
    for (std::size_t cut = 0; cut < whole.size(); cut += members == 0 ? 1 : 13) {
      SCOPED_TRACE(cut);
      LenientUi ui;
      Read r;
      read(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)), r);
      EXPECT_EQ(r.status, DocumentReadStatus::ContentsDamaged);
      ASSERT_FALSE(ui.messages.empty());
      EXPECT_EQ(ui.messages.back(),
                std::string(kIncompatibleContents) + "\n\nThe file ends before its contents do: it was probably cut short.");
    }
  }
}

TEST(PortfolioDocument, CountsThatDoNotFitTheFileOrTheStoredTradesAreRefused) {
  struct Case {
    const char* what;
    Golden golden;
  };
  std::vector<Case> cases;
  {
    Golden g;
    g.memberCount = 0x7FFFFFFF;
    cases.push_back({"member count far beyond the file", g});
  }
  {
    Golden g;
    g.memberCount = -1 - 1;  // negative
    cases.push_back({"negative member count", g});
  }
  {
    Golden g;
    g.memberCount = 3;  // one path and block short
    cases.push_back({"fewer paths than members", g});
  }
  {
    Golden g;
    g.memberCount = 1;  // one path too many
    g.blocks.pop_back();
    cases.push_back({"more paths than members", g});
  }
  {
    Golden g;
    g.blocks[0].orderLength = 0x3FFFFFFF;
    cases.push_back({"order length far beyond the file", g});
  }
  {
    Golden g;
    g.blocks[0].orderLength = 7;
    g.blocks[0].order = {0, 1, 2, 3, 4, 5, 5};
    g.blocks[0].last = 5;
    g.blocks[0].first = 0;
    cases.push_back({"order longer than the stored trades", g});
  }
  {
    Golden g;
    g.blocks[0].order = {3, 1, 4};
    cases.push_back({"order entry outside the range", g});
  }
  {
    Golden g;
    g.blocks[0].last = 6;
    cases.push_back({"range beyond the stored trades", g});
  }
  {
    Golden g;
    g.blocks[0].orderLength = 0;
    g.blocks[0].order.clear();
    g.blocks[0].last = 1000000;
    cases.push_back({"empty range with an end far beyond the trades", g});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LenientUi ui;
    Read r;
    read(portfolioDocument(35000, c.golden), r);
    EXPECT_EQ(r.status, DocumentReadStatus::ContentsDamaged);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages.back().rfind(kIncompatibleContents, 0), 0u) << ui.messages.back();
  }
}

// Curves are kept only with one value per point of the combined order that the members give
// now; others would be read past their end.
TEST(PortfolioDocument, StoredCurvesThatDoNotFitTheCombinedOrderAreDropped) {
  for (int members : {0, 2}) {
    SCOPED_TRACE(members);
    Golden g;
    g.curvePoints = 5;
    if (members == 0) {
      g.paths.clear();
      g.blocks.clear();
    }
    RecordingUiServices ui;
    if (members) ui.expectMessage(notOpened("C:\\Systems\\alpha.qvx"));
    Read r;
    read(portfolioDocument(35000, g), r);
    ASSERT_EQ(r.status, DocumentReadStatus::Read);
    EXPECT_EQ(r.portfolio.m_combined.m_analysis.m_mcValid, 0);
    EXPECT_TRUE(r.portfolio.m_combined.Curve().mcHighEquity.empty());
    EXPECT_TRUE(r.portfolio.m_combined.Curve().mcMedianEquity.empty());
  }
}

TEST(PortfolioDocument, ContainsAllPathsComparesTheListsWithTheirRepeats) {
  Portfolio p;
  p.SetMarketSystems(2, 1, {"/a.qvx", "/b.qvx"});
  struct Case {
    std::vector<std::string> paths;
    int count;
    int expected;
  };
  const Case cases[] = {
      {{"/b.qvx", "/a.qvx"}, 2, 1},    // another order
      {{"/a.qvx", "/a.qvx"}, 2, 0},    // one member named twice is a change
      {{"/a.qvx", "/B.qvx"}, 2, 0},    // letter case counts
      {{"/a.qvx"}, 1, 1},
      {{}, 0, 1},
      {{"/a.qvx", "/b.qvx", "/c.qvx"}, 3, 0},
      {{"/a.qvx"}, 2, 0},              // fewer paths given than counted
  };
  for (const Case& c : cases) EXPECT_EQ(p.ContainsAllPaths(c.paths, c.count), c.expected);

  Portfolio twice;
  twice.SetMarketSystems(2, 1, {"/a.qvx", "/a.qvx"});
  EXPECT_EQ(twice.ContainsAllPaths({"/a.qvx", "/a.qvx"}, 2), 1);
  EXPECT_EQ(twice.ContainsAllPaths({"/a.qvx", "/b.qvx"}, 2), 0);
}

// ---- members loaded from their documents ---------------------------------------------------------

namespace {

// Dated trades of 2024 (entry date, exit date three days later, profit/loss, risk, size),
// each member on days of its own so that their trades interleave in the combined list.
std::string dateText(int dayOfYear) {
  static const int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int month = 0;
  while (dayOfYear > kMonthDays[month]) dayOfYear -= kMonthDays[month++];
  return std::to_string(month + 1) + "/" + std::to_string(dayOfYear) + "/2024";
}

TradeFileFormat tradeLayout() {
  TradeFileFormat f;
  for (TradeColumnCode c : {TradeColumnCode::EntryDate, TradeColumnCode::ExitDate, TradeColumnCode::ProfitLoss,
                            TradeColumnCode::Risk, TradeColumnCode::Size})
    f.m_columns[static_cast<std::size_t>(f.m_columnCount++)] = static_cast<std::int32_t>(c);
  return f;
}

struct MemberSpec {
  std::string name;
  std::vector<int> entryDays;  // of every trade the member's file can hold, in file order
  int method;                  // the member document's own sizing method
  double param;                // and its main parameter
  const char* title;           // entered chart title, or nullptr for the automatic one
};

// alpha's last two days come after everything the others hold in their ranges; beta's last
// two come after all of alpha's.
const MemberSpec kSpecs[] = {
    {"alpha", {2, 9, 16, 23, 30, 37, 44, 51, 58, 65}, kSizingFixedRisk, 1.5, "Alpha breakout"},
    {"beta", {4, 11, 18, 25, 32, 39, 80, 87, 94, 101}, kSizingFixedUnits, 2, nullptr},
    {"gamma", {6, 13, 20, 27, 34, 41, 48, 55}, kSizingPercentEquity, 20, "Gamma"}};

class MemberDocuments : public ::testing::Test {
 protected:
  void SetUp() override {
    data = dir.folder("data");
    docs = dir.folder("docs");
    for (const MemberSpec& s : kSpecs) {
      writeTrades(s, 8);
      writeMemberDocument(s);
    }
  }

  std::string tradesPath(const MemberSpec& s) const { return data + "/" + s.name + ".csv"; }
  std::string docPath(const MemberSpec& s) const { return docs + "/" + s.name + ".qvx"; }

  void writeTrades(const MemberSpec& s, int count) const {
    std::ofstream out(tradesPath(s), std::ios::binary | std::ios::trunc);
    for (int i = 0; i < count; ++i) {
      const int day = s.entryDays[static_cast<std::size_t>(i)];
      const int pl = ((day * 37) % 9 - 3) * 100 + 50;
      out << dateText(day) << "," << dateText(day + 3) << "," << pl << ",200,1\r\n";
    }
  }

  void writeMemberDocument(const MemberSpec& s, int first = 0, int last = -1) const {
    MarketSystem m;
    m.m_info.parseLcid = 0x0409;
    m.DataSource().format = tradeLayout();
    ASSERT_EQ(ReadTradesFile(m, tradesPath(s), m.DataSource().format, TradeReadMode::Append), 1);
    m.DataSource().tradesInFile = 1;
    m.DataSource().path = tradesPath(s);
    Analysis& a = m.m_analysis;
    a.m_startingEquity = 100000;
    a.m_sizingMethod = s.method;
    a.SetMethodParam(s.param);
    a.m_fixedRatioDelta = 3000;
    a.m_initialSize = 2;
    a.m_genRatioDeltaFraction = 0.5;
    a.m_kellyF = 12.5;
    a.m_optimalF = 0.3;
    if (last >= 0) m.m_sequence.SetRange(first, last);
    QVX2ChartFormat f;
    f.m_bAutoTitle = s.title ? 0 : 1;
    f.m_strTitle = s.title ? s.title : "Automatic";
    std::int32_t version = 0;
    RecordingUiServices ui;
    ASSERT_EQ(SaveMarketSystemDocument(docPath(s), m, f, version), DocumentSaveStatus::Saved);
  }

  std::vector<std::string> paths(int count) const {
    std::vector<std::string> p;
    for (int i = 0; i < count; ++i) p.push_back(docPath(kSpecs[i]));
    return p;
  }

  // A portfolio of the first `count` members, loaded, reordered, sized and recalculated.
  void build(Portfolio& p, int count) const {
    p.SetMarketSystems(count, 1, paths(count));
    p.LoadMarketSystems();
    p.m_combined.m_analysis.m_startingEquity = 250000;
    p.m_combined.m_info.description = "Three systems";
    p.m_ignoreMemberCrossover = 1;
    if (count > 0) {
      p.m_memberParamSource[0] = ParameterSource::User;
      p.m_memberSizing[0].m_userParam1[kSizingFixedRisk] = 2.5;
    }
    const int total = p.m_combined.m_sequence.m_tradeCount;
    if (total > 2) p.SetTradeRange(2, total - 1);
    platform::RandomSource rng(99);
    p.RandomizeTrades(0, 0, rng);
    int code = 0;
    p.CalcEquity(code);
  }

  static void save(const std::string& path, Portfolio& p, PortChartFormat& f) {
    std::int32_t version = 0;
    ASSERT_EQ(SavePortfolioDocument(path, p, f, version), DocumentSaveStatus::Saved);
    EXPECT_EQ(version, 35000);
  }

  static std::vector<double> curve(const MarketSystem& m) {
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(m.Curve().pointCount, 0)), m.Curve().equity.size());
    return std::vector<double>(m.Curve().equity.begin(), m.Curve().equity.begin() + static_cast<std::ptrdiff_t>(n));
  }

  TempFolder dir;
  std::string data, docs;
};

}  // namespace

TEST_F(MemberDocuments, LoadingFillsMembersCombinedTradesAndMissingSizingValues) {
  RecordingUiServices ui;
  Portfolio p;
  p.SetMarketSystems(3, 1, paths(3));
  // A user value already chosen stays.
  p.m_memberSizing[0].m_userParam1[kSizingFixedRisk] = 2.5;
  p.LoadMarketSystems();

  ASSERT_EQ(p.m_memberCount, 3);
  EXPECT_EQ(p.m_combined.m_sequence.m_tradeCount, 24);
  EXPECT_EQ(p.m_combined.m_sequence.m_orderLength, 24);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const MarketSystem& m = p.m_members[static_cast<std::size_t>(i)];
    const PortPSData& d = p.m_memberSizing[static_cast<std::size_t>(i)];
    EXPECT_EQ(m.m_sequence.m_tradeCount, 8);
    EXPECT_EQ(m.m_sequence.m_order, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(m.Curve().pointCount, 9);
    EXPECT_EQ(m.m_info.description, kSpecs[i].title ? kSpecs[i].title : "");
    for (const Trade& t : m.m_sequence.m_trades) EXPECT_EQ(t.m_memberIndex, i);
    // The undefined method becomes the member's own, read from its file.
    EXPECT_EQ(p.m_memberMethod[static_cast<std::size_t>(i)], kSpecs[i].method);
    EXPECT_EQ(p.m_memberParamSource[static_cast<std::size_t>(i)], ParameterSource::MemberFile);
    EXPECT_EQ(d.m_userParam1[kSizingFixedRatio], 3000);
    EXPECT_EQ(d.m_userParam2[kSizingFixedRatio], 2);
    EXPECT_EQ(d.m_userParam3[kSizingFixedRatio], 0.5);
    EXPECT_EQ(d.m_userParam2[kSizingGeneralizedRatio], 0.5);  // the default exponent
    EXPECT_EQ(d.m_userParam1[kSizingKelly], 12.5);
    EXPECT_EQ(d.m_optParam1[kSizingKelly], 12.5);
    EXPECT_EQ(d.m_optParam1[kSizingOptimalF], 0.3);
    EXPECT_EQ(d.m_optValid[kSizingKelly], 0);
    EXPECT_EQ(d.m_userParam1[kSizingNone], 0);
  }
  EXPECT_EQ(p.m_memberSizing[0].m_userParam1[kSizingFixedRisk], 2.5);
  EXPECT_EQ(p.m_memberSizing[1].m_userParam1[kSizingFixedUnits], 2);
  EXPECT_EQ(p.m_memberSizing[2].m_userParam1[kSizingPercentEquity], 20);
  // Every combined trade knows its member and its index there.
  for (const Trade& t : p.m_combined.m_sequence.m_trades) {
    const Sequence& member = p.m_members[static_cast<std::size_t>(t.m_memberIndex)].m_sequence;
    EXPECT_EQ(t.m_profitLoss, member.m_trades[static_cast<std::size_t>(t.m_indexInMember)].m_profitLoss);
  }
}

TEST_F(MemberDocuments, SavedAndOpenedAgainGivesTheSamePortfolioAndBytes) {
  for (int count : {0, 1, 3}) {
    SCOPED_TRACE(count);
    RecordingUiServices ui;
    Portfolio p;
    build(p, count);
    PortChartFormat f;
    f.m_nMember = count > 0 ? count - 1 : 0;
    const std::string path = docs + "/portfolio" + std::to_string(count) + ".qvxport";
    save(path, p, f);

    Portfolio back;
    PortChartFormat backFormat;
    std::int32_t version = 0;
    ASSERT_EQ(LoadPortfolioDocument(path, back, backFormat, version), DocumentReadStatus::Read);
    EXPECT_EQ(version, 35000);
    EXPECT_EQ(back.m_pathsRelocated, 0);
    EXPECT_EQ(backFormat, f);
    ASSERT_EQ(back.m_memberCount, count);
    EXPECT_EQ(back.m_memberPaths, p.m_memberPaths);
    EXPECT_EQ(back.m_memberMethod, p.m_memberMethod);
    EXPECT_EQ(back.m_memberParamSource, p.m_memberParamSource);
    EXPECT_EQ(back.m_ignoreMemberCrossover, 1);
    EXPECT_EQ(back.m_combined.m_analysis.m_startingEquity, 250000);
    EXPECT_EQ(back.m_combined.m_info.description, "Three systems");
    for (int i = 0; i < count; ++i) {
      const Sequence& a = p.m_members[static_cast<std::size_t>(i)].m_sequence;
      const Sequence& b = back.m_members[static_cast<std::size_t>(i)].m_sequence;
      EXPECT_EQ(b.m_order, a.m_order);
      EXPECT_EQ(b.m_firstTrade, a.m_firstTrade);
      EXPECT_EQ(b.m_lastTrade, a.m_lastTrade);
      EXPECT_EQ(b.m_randomized, a.m_randomized);
      EXPECT_EQ(back.m_memberSizing[static_cast<std::size_t>(i)].m_userParam1,
                p.m_memberSizing[static_cast<std::size_t>(i)].m_userParam1);
    }
    EXPECT_EQ(back.m_combined.m_sequence.m_order, p.m_combined.m_sequence.m_order);
    EXPECT_EQ(back.m_combined.m_sequence.m_firstTrade, p.m_combined.m_sequence.m_firstTrade);
    int code = 0;
    back.CalcEquity(code);
    EXPECT_EQ(curve(back.m_combined), curve(p.m_combined));
    EXPECT_TRUE(back.m_combined.m_analysis == p.m_combined.m_analysis);

    auto again = platform::Archive::forStoring();
    std::int32_t v = 0;
    WritePortfolioDocument(again, back, backFormat, v);
    EXPECT_EQ(again.bytes(), platform::readFileBytes(path));
  }
}

TEST_F(MemberDocuments, MovedFolderIsFoundAndAMissingMemberIsReported) {
  Portfolio p;
  PortChartFormat f;
  {
    RecordingUiServices ui;
    build(p, 3);
    save(docs + "/folio.qvxport", p, f);
  }
  // The portfolio and its member documents move together to another folder.
  const std::string moved = dir.folder("moved");
  for (const char* name : {"folio.qvxport", "alpha.qvx", "beta.qvx", "gamma.qvx"})
    fs::rename(docs + "/" + name, moved + "/" + name);
  {
    RecordingUiServices ui;
    Portfolio back;
    PortChartFormat backFormat;
    std::int32_t version = 0;
    ASSERT_EQ(LoadPortfolioDocument(moved + "/folio.qvxport", back, backFormat, version), DocumentReadStatus::Read);
    EXPECT_EQ(back.m_pathsRelocated, 1);
    EXPECT_EQ(back.m_memberPaths[1], moved + "/beta.qvx");
    EXPECT_EQ(back.m_combined.m_sequence.m_order, p.m_combined.m_sequence.m_order);
  }
  // One member document is gone: it is reported, stays empty, and the others carry on.
  fs::remove(moved + "/beta.qvx");
  {
    RecordingUiServices ui;
    ui.expectMessage(notOpened(docs + "/beta.qvx"));
    Portfolio back;
    PortChartFormat backFormat;
    std::int32_t version = 0;
    ASSERT_EQ(LoadPortfolioDocument(moved + "/folio.qvxport", back, backFormat, version), DocumentReadStatus::Read);
    EXPECT_EQ(back.m_members[1].m_sequence.m_tradeCount, 0);
    EXPECT_EQ(back.m_members[0].m_sequence.m_tradeCount, 8);
    EXPECT_EQ(back.m_combined.m_sequence.m_tradeCount, 16);
    int code = 0;
    EXPECT_EQ(back.CalcEquity(code), kPassDone);
  }
}

TEST_F(MemberDocuments, StoredOrdersFollowTheTradeFiles) {
  RecordingUiServices ui;
  Portfolio p;
  p.SetMarketSystems(3, 1, paths(3));
  p.LoadMarketSystems();
  // Up to the last two trades, which are beta's: alpha and gamma cover all their trades,
  // beta's range ends before its last trade.
  p.SetTradeRange(1, 22);
  ASSERT_EQ(p.m_members[1].m_sequence.m_lastTrade, 5);
  platform::RandomSource rng(5);
  p.m_members[0].m_sequence.Randomize(0, 0, rng);
  p.m_members[2].m_sequence.Randomize(0, 0, rng);
  std::vector<std::int32_t> alpha = p.m_members[0].m_sequence.m_order;
  const std::vector<Portfolio::MemberOrder> saved = p.SnapshotMemberOrders();

  writeTrades(kSpecs[0], 10);  // gained two trades at its end
  writeTrades(kSpecs[1], 10);  // gained trades, but its range ended earlier
  writeTrades(kSpecs[2], 6);   // lost two trades
  writeMemberDocument(kSpecs[2]);

  std::string failed;
  p.m_combined.m_sequence.Resize(0, 0, 0);
  p.m_combined.m_analysis.m_startingEquity = 100000;
  ASSERT_EQ(p.ReloadMarketSystems(saved, failed), 1);
  // After the stored order the new trades follow in file order.
  alpha.push_back(8);
  alpha.push_back(9);
  const Sequence& a = p.m_members[0].m_sequence;
  EXPECT_EQ(a.m_order, alpha);
  EXPECT_EQ(a.m_lastTrade, 9);
  EXPECT_EQ(a.m_randomized, 1);
  const Sequence& b = p.m_members[1].m_sequence;
  EXPECT_EQ(b.m_tradeCount, 10);
  EXPECT_EQ(b.m_firstTrade, 0);
  EXPECT_EQ(b.m_lastTrade, 5);
  // The member whose file lost trades takes its own document's order.
  const Sequence& c = p.m_members[2].m_sequence;
  EXPECT_EQ(c.m_tradeCount, 6);
  EXPECT_EQ(c.m_order, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(p.m_combined.m_sequence.m_orderLength, 10 + 6 + 6);
  int code = 0;
  EXPECT_EQ(p.CalcEquity(code), kPassDone);
}

TEST_F(MemberDocuments, ReloadKeepsSizingChoicesAndOrdersAndReportsTheFirstMissingFile) {
  RecordingUiServices ui;
  Portfolio p;
  build(p, 3);
  p.m_memberMethod[1] = kSizingFixedAmount;
  p.m_memberParamSource[1] = ParameterSource::PortfolioOptimization;
  p.m_memberSizing[2].m_userParam1[kSizingPercentEquity] = 0;
  const std::vector<std::int32_t> combinedOrder = p.m_combined.m_sequence.m_order;
  const std::vector<std::int32_t> memberOrder = p.m_members[2].m_sequence.m_order;

  std::string failed;
  ASSERT_EQ(p.ReloadMembers(failed), 1);
  EXPECT_EQ(p.m_memberMethod[1], kSizingFixedAmount);
  EXPECT_EQ(p.m_memberParamSource[1], ParameterSource::PortfolioOptimization);
  EXPECT_EQ(p.m_memberSizing[2].m_userParam1[kSizingPercentEquity], 0);  // not filled again
  EXPECT_EQ(p.m_combined.m_sequence.m_order, combinedOrder);
  EXPECT_EQ(p.m_members[2].m_sequence.m_order, memberOrder);

  fs::remove(docPath(kSpecs[0]));
  fs::remove(docPath(kSpecs[2]));
  EXPECT_EQ(p.ReloadMembers(failed), 0);
  EXPECT_EQ(failed, docPath(kSpecs[0]));
  EXPECT_EQ(p.m_members[0].m_sequence.m_tradeCount, 0);
  EXPECT_EQ(p.m_combined.m_sequence.m_tradeCount, 8);
}

TEST_F(MemberDocuments, DamagedMemberDocumentLeavesThatMemberEmpty) {
  // The document's own message naming the member's file (among several members the user could
  // not tell which one failed), and the member holds no half-read trade slots.
  const Bytes whole = platform::readFileBytes(docPath(kSpecs[1]));
  Bytes future = whole;
  future[0] = 0x40;  // version 40000 (0x9C40), above any this program reads
  future[1] = 0x9C;
  const struct {
    const char* what;
    Bytes bytes;
    std::string message;
  } cases[] = {
      {"cut in the middle of its record", Bytes(whole.begin(), whole.begin() + 200),
       std::string(kIncompatibleContents) + "\n\n" + docPath(kSpecs[1]) +
           "\n\nThe file ends before its contents do: it was probably cut short."},
      {"a later version", future, "Data not read. Incompatible file or version.\n\n" + docPath(kSpecs[1])},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::writeFileAtomically(docPath(kSpecs[1]), c.bytes);
    RecordingUiServices ui;
    ui.expectMessage(c.message);
    Portfolio p;
    p.SetMarketSystems(2, 1, paths(2));
    p.LoadMarketSystems();
    EXPECT_EQ(p.m_members[1].m_sequence.m_capacity, 0);
    EXPECT_EQ(p.m_memberMethod[1], kSizingUndefined);
    EXPECT_EQ(p.m_combined.m_sequence.m_tradeCount, 8);
  }
}

TEST_F(MemberDocuments, MemberPathsAreOnlyReadAndWindowsPathsAreFoundBesideTheDocument) {
  RecordingUiServices ui;
  Portfolio p;
  // A stored Windows path whose file now lies beside the portfolio document; a path naming a
  // folder; a "." name that must not match the document's folder itself.
  p.SetMarketSystems(3, 1, {"D:\\Old\\ALPHA.qvx", docs, "D:\\Old\\."});
  p.CheckMemberPaths(docs + "/folio.qvxport");
  EXPECT_EQ(p.m_pathsRelocated, 1);
  EXPECT_EQ(p.m_memberPaths[0], docs + "/alpha.qvx");
  EXPECT_EQ(p.m_memberPaths[1], docs);
  EXPECT_EQ(p.m_memberPaths[2], "D:\\Old\\.");
  p.LoadMarketSystems();
  EXPECT_EQ(p.m_members[0].m_sequence.m_tradeCount, 8);
  EXPECT_EQ(p.m_members[1].m_sequence.m_tradeCount, 0);
  EXPECT_EQ(p.m_members[2].m_sequence.m_tradeCount, 0);
}

TEST_F(MemberDocuments, SavingWhileAnOptimisationRunsWritesNothing) {
  RecordingUiServices ui;
  Portfolio p;
  build(p, 1);
  p.m_combined.Control().busy = 1;
  PortChartFormat f;
  std::int32_t version = 0;
  const std::string path = docs + "/busy.qvxport";
  EXPECT_EQ(SavePortfolioDocument(path, p, f, version), DocumentSaveStatus::Busy);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(MemberDocuments, AReadOnlyPortfolioDocumentIsNotReplaced) {
  RecordingUiServices ui;
  Portfolio p;
  build(p, 1);
  PortChartFormat f;
  std::int32_t version = 0;
  const std::string path = docs + "/locked.qvxport";
  ASSERT_EQ(SavePortfolioDocument(path, p, f, version), DocumentSaveStatus::Saved);
  const Bytes saved = platform::readFileBytes(path);
  // Its mode protects it, also from the administrator the tests may run as.
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
  f.m_strTitle = "Changed";
  ui.expectMessage("The file is read-only. Can't write document file: " + path + ".");
  EXPECT_EQ(SavePortfolioDocument(path, p, f, version), DocumentSaveStatus::FileNotWritten);
  EXPECT_EQ(platform::readFileBytes(path), saved);
}

TEST_F(MemberDocuments, AMemberBackAfterItFailedRejoinsARangeThatTookEveryTrade) {
  RecordingUiServices ui;
  const std::string away = docPath(kSpecs[1]) + ".away";
  // beta's document is missing when the portfolio is made or at a reload, with the range over
  // every trade or over a part; then it comes back and the portfolio is reloaded.
  struct Case {
    const char* name;
    bool missingAtLoad;
    bool wholeRange;
    int first, last;  // the combined range afterwards, 1-based
  };
  for (const Case c : {Case{"made without it", true, true, 1, 16}, Case{"reloaded without it", false, true, 1, 16},
                       Case{"part of the range", false, false, 2, 16}}) {
    SCOPED_TRACE(c.name);
    Portfolio p;
    p.SetMarketSystems(2, 1, paths(2));
    if (c.missingAtLoad) fs::rename(docPath(kSpecs[1]), away);
    p.LoadMarketSystems();
    p.m_combined.m_analysis.m_startingEquity = 250000;
    if (!c.wholeRange) p.SetTradeRange(2, 14);
    std::string failed;
    if (!c.missingAtLoad) {
      fs::rename(docPath(kSpecs[1]), away);
      ASSERT_EQ(p.ReloadMembers(failed), 0);
    }
    ASSERT_EQ(p.m_combined.m_sequence.m_tradeCount, 8);
    fs::rename(away, docPath(kSpecs[1]));
    ASSERT_EQ(p.ReloadMembers(failed), 1);

    const Sequence& s = p.m_combined.m_sequence;
    ASSERT_EQ(s.m_tradeCount, 16);
    EXPECT_EQ(s.m_firstTrade + 1, c.first);
    EXPECT_EQ(s.m_lastTrade + 1, c.last);
    EXPECT_EQ(s.m_orderLength, c.last - c.first + 1);
    int code = 0;
    EXPECT_EQ(p.CalcEquity(code), kPassDone);
    EXPECT_EQ(p.m_combined.Curve().pointCount, c.last - c.first + 2);
    if (c.wholeRange) {
      EXPECT_EQ(p.m_members[1].m_sequence.m_orderLength, 8);
      // Saved and opened again, the portfolio keeps every trade.
      PortChartFormat f;
      save(docs + "/whole.qvxport", p, f);
      Portfolio back;
      std::int32_t version = 0;
      ASSERT_EQ(LoadPortfolioDocument(docs + "/whole.qvxport", back, f, version), DocumentReadStatus::Read);
      EXPECT_EQ(back.m_combined.m_sequence.m_orderLength, 16);
    }
  }
}

namespace {

// The opening's messages, each with whether a progress window was up as it came.
class OpeningUi : public RecordingUiServices {
 public:
  platform::MessageResult showMessage(const std::string& text, platform::MessageButtons buttonSet,
                                      platform::MessageIcon icon) override {
    progressUpAtMessage.push_back(progressDepth > 0);
    return RecordingUiServices::showMessage(text, buttonSet, icon);
  }
  std::vector<bool> progressUpAtMessage;
};

}  // namespace

// A platform writes beta's trade file anew, again and again, while the user opens the portfolio:
// the opening waits for it under its one progress window, which names the file read and says that
// another program is writing it, and reads it once it stands still; no member opens without its
// trades. A Cancel during the wait stops the whole opening: nothing opens, and no file of the
// members changes, not even an unfinished save beside alpha's trade file, which a whole opening
// keeps under a name of its own and tells of once its window is gone.
TEST_F(MemberDocuments, AMemberTradeFileBeingWrittenAsThePortfolioOpensIsWaitedFor) {
  Portfolio p;
  PortChartFormat f;
  {
    RecordingUiServices ui;
    build(p, 3);
    save(docs + "/folio.qvxport", p, f);
  }
  const std::string beta = tradesPath(kSpecs[1]);
  const std::string leftover = data + "/.alpha.csv.qvx-save-Ab12Cd";
  // Every file of a folder with its bytes, but the one the platform writes.
  const auto filesOf = [&beta](const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder)) {
      if (e.path() == beta) continue;
      const std::vector<std::uint8_t> bytes = platform::readFileBytes(e.path().string());
      files[e.path().filename().string()] = std::string(bytes.begin(), bytes.end());
    }
    return files;
  };
  // beta's first trade's profit, 150, written as 151 and back.
  std::string betaBytes;
  {
    std::ifstream in(beta, std::ios::binary);
    betaBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::size_t at = betaBytes.find(",150,") + 3;
  ASSERT_NE(at, std::string::npos + 3);
  std::mt19937 seeded(89);
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "waited for");
    std::ofstream(leftover, std::ios::binary | std::ios::trunc) << "12/1/2024,12/4/2024,777,200,1\r\n";
    const auto dataBefore = filesOf(data);
    const auto docsBefore = filesOf(docs);
    OpeningUi ui;
    if (!cancel) ui.expectMessageStartingWith("A save of " + tradesPath(kSpecs[0]) + " was stopped before it ended.");
    const int rewrites = 5 + static_cast<int>(seeded() % 8);
    int written = 0;
    platform::SetFileReadHook([&](platform::FileReadStep step, const char* file) {
      if (step != platform::FileReadStep::BytesTaken || file != beta || (written >= rewrites && !cancel)) return;
      ++written;
      std::fstream(beta, std::ios::in | std::ios::out | std::ios::binary).seekp(static_cast<std::streamoff>(at))
          << (written % 2 ? '1' : '0');
      if (cancel && ui.progressRetitles.size() == 3) ui.cancelProgressAt(static_cast<int>(ui.progressShares.size()) + 1);
    });
    Portfolio back;
    back.m_readStoppable = true;
    PortChartFormat backFormat;
    std::int32_t version = 0;
    const DocumentReadStatus status = LoadPortfolioDocument(docs + "/folio.qvxport", back, backFormat, version);
    platform::SetFileReadHook({});

    EXPECT_EQ(ui.progressTexts, std::vector<std::string>{"Reading the market systems of folio.qvxport..."});
    EXPECT_EQ(ui.progressDepth, 0);
    const std::vector<std::string> retitles = {
        "Reading trades from alpha.csv...", "Reading trades from beta.csv...",
        "beta.csv is being written by another program: QVX reads it once it stands still...",
        "Reading trades from gamma.csv..."};
    EXPECT_TRUE(ui.fileChoices.empty());
    EXPECT_TRUE(std::is_sorted(ui.progressShares.begin(), ui.progressShares.end()));
    if (cancel) {
      EXPECT_EQ(status, DocumentReadStatus::Cancelled);
      EXPECT_EQ(ui.progressRetitles, std::vector<std::string>(retitles.begin(), retitles.begin() + 3));
      EXPECT_TRUE(ui.messages.empty());
      EXPECT_EQ(filesOf(data), dataBefore);
      EXPECT_EQ(filesOf(docs), docsBefore);
      continue;
    }
    ASSERT_EQ(status, DocumentReadStatus::Read);
    EXPECT_EQ(ui.progressRetitles, retitles);
    EXPECT_EQ(ui.progressShares.back(), 1.0);
    EXPECT_EQ(ui.progressUpAtMessage, std::vector<bool>{false});
    EXPECT_FALSE(fs::exists(leftover));
    ASSERT_EQ(back.m_memberCount, 3);
    for (const MarketSystem& m : back.m_members) EXPECT_EQ(m.m_sequence.m_tradeCount, 8);
    EXPECT_EQ(back.m_members[1].m_sequence.m_trades[0].m_profitLoss, written % 2 ? 151 : 150);
    EXPECT_EQ(back.m_combined.m_sequence.m_tradeCount, 24);
    EXPECT_EQ(filesOf(docs), docsBefore);
    std::ofstream(beta, std::ios::binary | std::ios::trunc) << betaBytes;
  }
}

// Under the opening's window, a member trade file that is missing is handled as in any opening:
// the user is told why and asked for another file, and without one the member opens without its
// trades while the others open whole.
TEST_F(MemberDocuments, AMissingMemberTradeFileUnderTheOpeningsWindowIsToldAndAskedForAsBefore) {
  Portfolio p;
  PortChartFormat f;
  {
    RecordingUiServices ui;
    build(p, 3);
    save(docs + "/folio.qvxport", p, f);
  }
  const std::string gamma = tradesPath(kSpecs[2]);
  fs::remove(gamma);
  RecordingUiServices ui;
  ui.expectMessage("Problem reading file of trade data: " + gamma + ". QVX finds no file there. Please select another file.");
  ui.scriptFileChoice(std::nullopt);
  ui.expectMessage("Opening QVX file without trades.");
  Portfolio back;
  back.m_readStoppable = true;
  PortChartFormat backFormat;
  std::int32_t version = 0;
  ASSERT_EQ(LoadPortfolioDocument(docs + "/folio.qvxport", back, backFormat, version), DocumentReadStatus::Read);
  EXPECT_EQ(ui.progressTexts, std::vector<std::string>{"Reading the market systems of folio.qvxport..."});
  EXPECT_EQ(back.m_members[0].m_sequence.m_tradeCount, 8);
  EXPECT_EQ(back.m_members[1].m_sequence.m_tradeCount, 8);
  EXPECT_EQ(back.m_members[2].m_sequence.m_tradeCount, 0);
  EXPECT_EQ(back.m_combined.m_sequence.m_tradeCount, 16);
}
