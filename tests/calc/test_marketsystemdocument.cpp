#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/model/chartformat.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/marketsystemdocument.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefiletokenizer.h"
#include "engine/tradefile/tradefile.h"
#include "engine/model/tradefilewriter.h"
#include "platform/atomicfile.h"
#include "platform/filefingerprint.h"
#include "platform/filesnapshot.h"
#include "platform/random.h"
#include "platform/localetable.h"
#include "calc/documentfixture.h"
#include "support/recordinguiservices.h"
#include "support/streambuilder.h"
#include "support/tempfolder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const char* const kIncompatibleContents = "Data not read. Incompatible file contents.";
// The damaged-contents message for the file at `path`, and whether it says the file ends early.
std::string damagedContents(const std::string& path, bool endsEarly) {
  return std::string(kIncompatibleContents) + "\n\n" + path +
         (endsEarly ? "\n\nThe file ends before its contents do: it was probably cut short." : "");
}
const char* const kIncompatibleVersion = "Data not read. Incompatible file or version.";

// ---- fixtures of the nested records ------------------------------------------------------------
// The analysis record has its own golden tests; here it is a record of the right length for the
// version, all zero but for a marker in the starting equity (its first item in every version)
// and the Monte Carlo valid flag, which decides whether the curves follow.

constexpr double kStartingEquityMarker = 12345.5;

using documenttest::analysisLength;
using documenttest::mcValidOffset;

void addAnalysis(StreamBuilder& b, int v, bool mcValid) {
  Bytes record(analysisLength(v), 0);
  std::memcpy(record.data(), &kStartingEquityMarker, 8);
  if (mcValid) record[mcValidOffset()] = 1;
  b.raw(record);
}

// A chart-format record in the form of version v.
void addChart(StreamBuilder& b, int v) {
  b.i32(10).i32(12).str("Golden title").str("Arial").str("Arial").i32(1).i32(0).u32(0x00FF00).u32(0x808080);
  b.i32(1).u32(0x00FF00).i32(45).i32(30);
  if (v < 30000 && v != 20000) return;
  b.i32(0).i32(kScaleLogarithmic);
  if (v >= 30000) b.i32(kPlotByWeek);
  b.i32(1).i32(1800).i32(1).u32(0xFF).i32(30).i32(0);
  if (v < 30000) return;
  b.i32(1).u32(0x808080);
  if (v > 32000) b.i32(kCurveMonteCarloBands);
}

// The market-system record of the current forms, field by field.
struct SystemRecord {
  std::int32_t combined = 0;
  std::string description = "Breakout, ES";
  bool mcValid = true;
  std::int32_t tradeCount = 0, riskCount = 0, capacity = 5, first = 1, last = 3, randomized = 1, hasDates = 1,
               dateProblem = 4;
  std::vector<std::int32_t> order = {3, 1, 2};
  std::int32_t tradesInDataSource = 0;
  std::string path = "C:\\Trades\\breakout.csv";
  std::int32_t autoReload = 1;
  double reloadDays = 0.25;
  // merge, lines to skip, skip, comma, percent, semicolon, space, tab
  std::vector<std::int32_t> format = {1, 2, 1, 0, 1, 1, 0, 1};
  std::vector<std::int32_t> columns = {10, 0, 1, 2, 3, 6};
  std::int32_t columnCount = -2;  // -2: the number of columns
  std::uint32_t display = 0x0407, parse = 0x040C;
  std::int32_t k = 4;
  std::vector<double> high = {1000, 1100, 1200, 1300}, low = {1000, 900, 950, 990}, median = {1000, 1000, 1050, 1100};
};

void addSystem(StreamBuilder& b, int v, const SystemRecord& r) {
  b.i32(r.combined).str(r.description);
  addAnalysis(b, v, r.mcValid);
  if (!r.combined) {
    b.i32(r.tradeCount).i32(r.riskCount).i32(r.capacity).i32(static_cast<std::int32_t>(r.order.size()));
    b.i32(r.first).i32(r.last).i32(r.randomized).i32(r.hasDates);
    if (v >= 30301) b.i32(r.dateProblem);
    for (std::int32_t e : r.order) b.i32(e);
    b.i32(r.tradesInDataSource).str(r.path).i32(r.autoReload).f64(r.reloadDays);
    for (std::int32_t f : r.format) b.i32(f);
    b.i32(r.columnCount == -2 ? static_cast<std::int32_t>(r.columns.size()) : r.columnCount);
    for (std::int32_t c : r.columns) b.i32(c);
  }
  if (v > 30000) b.u32(r.display);
  if (v > 30000 && !r.combined) b.u32(r.parse);
  if (v > 32000 && r.mcValid) {
    b.i32(r.k);
    if (r.k > 1)
      for (const auto* curve : {&r.high, &r.low, &r.median})
        for (double x : *curve) b.f64(x);
  }
}

Bytes document(int v, const SystemRecord& r = {}) {
  StreamBuilder b;
  b.i32(v);
  addSystem(b, v, r);
  addChart(b, v);
  return b.bytes();
}

// Legacy documents carry the trades in their sequence record.
struct LegacyTrade {
  double profitLoss, risk, entry, exit, stop;
  std::int32_t size, direction;
};
const LegacyTrade kLegacyTrades[] = {{100, 40, 10, 12, 9, 2, 1}, {-50, 25, 20, 19, 21, 1, -1}, {25, 10, 5, 6, 4, 3, 1}};

Bytes legacyDocument(int v) {
  StreamBuilder b;
  b.i32(v);
  b.raw(Bytes(332, 0));  // the statistics record of those versions, no longer used
  b.i32(3).i32(3).i32(3).i32(3).i32(2).i32(0).i32(2).i32(1).str("");
  if (v == 20000) b.f64(50.0).i32(1).i32(2).i32(1);  // point value, P/L source, default size, percent
  for (std::int32_t e : {2, 0, 1}) b.i32(e).i32(0).f64(0).f64(0);
  if (v != 20000) {
    b.f64(0).f64(0);
    for (int i = 0; i <= 3; ++i) b.i32(0);
  }
  for (const LegacyTrade& t : kLegacyTrades) {
    b.f64(t.profitLoss).f64(t.risk);
    if (v == 20000) b.f64(t.entry).f64(t.exit).f64(t.stop).i32(t.size).i32(t.direction).i32(1).i32(1).i32(1).i32(1).i32(1);
  }
  addAnalysis(b, v, false);
  addChart(b, v);
  return b.bytes();
}

struct Loaded {
  MarketSystem system;
  QVX2ChartFormat format;
  std::int32_t version = 0;
  DocumentReadStatus status = DocumentReadStatus::Read;
  std::size_t unread = 0;
};

void read(Loaded& l, const Bytes& bytes, const std::string& path = "/docs/system.qvx") {
  auto ar = platform::Archive::forLoading(bytes);
  ar.setFilePath(path);
  l.status = ReadMarketSystemDocument(ar, l.system, l.format, l.version);
  l.unread = ar.remaining();
}

Bytes write(MarketSystem& system, QVX2ChartFormat& format) {
  auto ar = platform::Archive::forStoring();
  std::int32_t version = 0;
  WriteMarketSystemDocument(ar, system, format, version);
  EXPECT_EQ(version, 35000);
  return ar.bytes();
}

Bytes fileBytes(const std::string& path) { return platform::readFileBytes(path); }

// Every test of this program runs with a home folder of its own, so that the moved-file search
// and back-up copies of trade files never reach the user's folders.
class IsolatedHome : public ::testing::Environment {
 public:
  void SetUp() override {
    for (const char* name : kVariables) {
      const char* v = std::getenv(name);
      m_saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
      ::unsetenv(name);
    }
    m_home = std::make_unique<TempFolder>();
    ::setenv("HOME", m_home->root().c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : m_saved) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    m_home.reset();
  }

 private:
  static constexpr const char* kVariables[] = {"HOME", "XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR", "XDG_DATA_HOME",
                                               "XDG_CONFIG_HOME"};
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
  std::unique_ptr<TempFolder> m_home;
};
[[maybe_unused]] ::testing::Environment* const kIsolatedHome =
    ::testing::AddGlobalTestEnvironment(new IsolatedHome);

}  // namespace

// ---- framing and golden fixtures -------------------------------------------------------------

TEST(MarketSystemDocument, NewDocumentWritesVersionSystemAndChartFormat) {
  MarketSystem system;
  QVX2ChartFormat format;
  const Bytes bytes = write(system, format);
  ASSERT_GT(bytes.size(), 124u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0xB8, 0x88, 0x00, 0x00}));
  // The chart-format record closes the file.
  auto chart = platform::Archive::forStoring();
  format.Serialize(chart);
  EXPECT_EQ(Bytes(bytes.end() - 120, bytes.end()), chart.bytes());

  // Read back and written again, the same bytes.
  Loaded l;
  read(l, bytes);
  ASSERT_EQ(l.status, DocumentReadStatus::Read);
  EXPECT_EQ(l.unread, 0u);
  EXPECT_EQ(l.version, 35000);
  EXPECT_EQ(write(l.system, l.format), bytes);
}

TEST(MarketSystemDocument, CurrentVersionsReadBackEveryField) {
  const SystemRecord r;
  for (int v : {30000, 30300, 30301, 31100, 31101, 32000, 32001, 35000}) {
    SCOPED_TRACE(v);
    RecordingUiServices ui;
    Loaded l;
    read(l, document(v, r));
    ASSERT_EQ(l.status, DocumentReadStatus::Read);
    EXPECT_EQ(l.unread, 0u);
    EXPECT_EQ(l.version, v);

    const MarketSystem& m = l.system;
    EXPECT_EQ(m.m_info.isCombined, 0);
    EXPECT_EQ(m.m_info.description, r.description);
    EXPECT_EQ(m.m_analysis.m_startingEquity, kStartingEquityMarker);
    const Sequence& s = m.m_sequence;
    EXPECT_EQ(s.m_order, r.order);
    EXPECT_EQ(s.m_orderLength, 3);
    EXPECT_EQ(s.m_firstTrade, r.first);
    EXPECT_EQ(s.m_lastTrade, r.last);
    EXPECT_EQ(s.m_randomized, r.randomized);
    EXPECT_EQ(s.m_hasDates, r.hasDates);
    EXPECT_EQ(s.m_dateProblem, v >= 30301 ? r.dateProblem : 0);
    EXPECT_EQ(s.m_capacity, 0);  // the trades are not in the document: no slots held
    EXPECT_EQ(s.m_namedSlots, r.capacity);
    EXPECT_EQ(m.Curve().equity.size(), 4u);  // work arrays for the positions
    EXPECT_EQ(m.Curve().pointCount, 4);

    EXPECT_EQ(m.DataSource().tradesInFile, 0);
    EXPECT_EQ(m.DataSource().path, r.path);
    EXPECT_EQ(m.DataSource().autoReload, 1);
    EXPECT_EQ(m.DataSource().reloadInterval, platform::OleSpan(0.25));
    const TradeFileFormat& f = m.DataSource().format;
    EXPECT_EQ((std::vector<std::int32_t>{f.m_mergeLines, f.m_linesToSkip, f.m_skipLines, f.m_commaSeparated,
                                         f.m_valuesInPercent, f.m_semicolonSeparated, f.m_spaceSeparated,
                                         f.m_tabSeparated}),
              r.format);
    ASSERT_EQ(f.m_columnCount, 6);
    EXPECT_EQ(std::vector<std::int32_t>(f.m_columns.begin(), f.m_columns.begin() + 6), r.columns);
    EXPECT_EQ(f.m_columns[6], static_cast<std::int32_t>(TradeColumnCode::Skip));

    // Locales from 30001 on; before, the user's default.
    const std::uint32_t userDefault = platform::LocaleTable::userDefault();
    EXPECT_EQ(m.m_info.displayLcid, v > 30000 ? r.display : userDefault);
    EXPECT_EQ(m.m_info.parseLcid, v > 30000 ? r.parse : userDefault);
    // Curves from 32001 on; the valid results of older files load without curves.
    EXPECT_EQ(m.m_analysis.m_mcValid, 1);
    EXPECT_EQ(m.Curve().mcHighEquity, v > 32000 ? r.high : std::vector<double>{});
    EXPECT_EQ(m.Curve().mcLowEquity, v > 32000 ? r.low : std::vector<double>{});
    EXPECT_EQ(m.Curve().mcMedianEquity, v > 32000 ? r.median : std::vector<double>{});
    EXPECT_EQ(m.DataSource().load.changedOnLoad, 0);

    EXPECT_EQ(l.format.m_strTitle, "Golden title");
    EXPECT_EQ(l.format.m_nScale, kScaleLogarithmic);
    EXPECT_EQ(l.format.m_nPlotBy, kPlotByWeek);
    EXPECT_EQ(l.format.m_nCurveMode, v > 32000 ? kCurveMonteCarloBands : kCurveCurrentSequence);
  }
}

TEST(MarketSystemDocument, LegacyVersionsCarryTheTradesAndAskForADataSource) {
  for (int v : {10000, 20000}) {
    SCOPED_TRACE(v);
    Loaded l;
    l.system.m_analysis.m_pointValue = 7;
    read(l, legacyDocument(v));
    ASSERT_EQ(l.status, DocumentReadStatus::Read);
    EXPECT_EQ(l.unread, 0u);
    const MarketSystem& m = l.system;
    ASSERT_EQ(m.m_sequence.m_tradeCount, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.m_sequence.m_trades[i].m_profitLoss, kLegacyTrades[i].profitLoss);
    if (v == 20000) {
      EXPECT_EQ(m.m_sequence.m_trades[1].m_direction, -1);
    }
    EXPECT_EQ(m.m_sequence.m_order, (std::vector<std::int32_t>{2, 0, 1}));
    EXPECT_EQ(m.m_analysis.m_startingEquity, kStartingEquityMarker);
    EXPECT_EQ(m.m_info.description, "NA");
    EXPECT_EQ(m.DataSource().path, "Undef");
    EXPECT_EQ(m.DataSource().tradesInFile, 0);
    EXPECT_EQ(m.DataSource().dirty, 1);  // the first store writes the trades to a file
    EXPECT_EQ(m.DataSource().format, TradeFileFormat());
    EXPECT_EQ(m.m_info.displayLcid, platform::LocaleTable::userDefault());
    EXPECT_EQ(m.m_info.parseLcid, platform::LocaleTable::userDefault());
    EXPECT_EQ(m.Curve().pointCount, 4);
    EXPECT_EQ(m.Curve().equity.size(), 4u);
    EXPECT_EQ(l.format.m_strTitle, "Golden title");
    if (v == 20000) {
      // The settings that this version kept with the trades.
      EXPECT_EQ(m.m_analysis.m_pointValue, 50.0);
      EXPECT_EQ(m.m_analysis.m_profitLossSource, 1);
      EXPECT_EQ(m.m_analysis.m_defaultSize, 2);
      EXPECT_EQ(m.m_analysis.m_plRiskInPercent, 1);
      EXPECT_EQ(l.format.m_nScale, kScaleLogarithmic);
      EXPECT_EQ(l.format.m_crNewHigh, 0xFF00FFu);
    } else {
      EXPECT_EQ(l.format.m_bAutoTitle, 0);
      EXPECT_EQ(l.format.m_bIdealCurve, 0);
    }
  }
}

TEST(MarketSystemDocument, VersionsOutsideTheWindowAreRefusedAndFailTheOpen) {
  for (std::int32_t v : {9999, 35001, 0, -1, 0x7FFFFFFF}) {
    SCOPED_TRACE(v);
    RecordingUiServices ui;
    ui.expectMessage(kIncompatibleVersion);
    Loaded l;
    l.system.m_info.description = "untouched";
    read(l, document(v));
    EXPECT_EQ(l.status, DocumentReadStatus::VersionRefused);
    EXPECT_EQ(l.version, v);  // shown by Properties
    EXPECT_EQ(l.system.m_info.description, "untouched");
  }
  for (std::int32_t v : {10000, 35000}) {  // the window's ends are read
    Loaded l;
    read(l, v == 10000 ? legacyDocument(v) : document(v));
    EXPECT_EQ(l.status, DocumentReadStatus::Read) << v;
  }
}

TEST(MarketSystemDocument, TruncatedFilesFailCleanly) {
  for (const Bytes& full : {document(35000), document(30000), legacyDocument(20000)}) {
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
      SCOPED_TRACE(cut);
      RecordingUiServices ui;
      ui.expectMessage(damagedContents("/docs/system.qvx", true));
      Loaded l;
      read(l, Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
      ASSERT_EQ(l.status, DocumentReadStatus::ContentsDamaged);
    }
  }
}

TEST(MarketSystemDocument, ImpossibleCountsAreRefusedBeforeAnythingIsAllocated) {
  const auto with = [](auto change) {
    SystemRecord r;
    change(r);
    return document(35000, r);
  };
  const struct {
    const char* what;
    Bytes bytes;
    bool endsEarly;  // a count larger than the bytes left, as in a file cut short
  } cases[] = {
      {"1001 columns", with([](SystemRecord& r) { r.columns.assign(1001, 9); }), false},
      {"negative column count", with([](SystemRecord& r) { r.columns.clear(); r.columnCount = -1; }), false},
      {"curve count beyond the file", with([](SystemRecord& r) { r.k = 0x7FFFFFFF; r.high = r.low = r.median = {}; }), true},
      {"curves cut short", with([](SystemRecord& r) { r.k = 400; }), true},
      {"trade slots beyond any document", with([](SystemRecord& r) { r.capacity = 0x7FFFFFFF; }), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingUiServices ui;
    ui.expectMessage(damagedContents("/docs/system.qvx", c.endsEarly));
    Loaded l;
    read(l, c.bytes);
    EXPECT_EQ(l.status, DocumentReadStatus::ContentsDamaged);
  }
}

TEST(MarketSystemDocument, SettingsOutsideTheRangeTheirDialogsAllowAreRefused) {
  // Every count and length the settings dialogs take; a document can only hold another value
  // through damage, and the calculations would overflow on it (t-test degrees of freedom,
  // sliding windows).
  const struct {
    const char* what;
    std::int32_t Analysis::*field;
    std::int32_t low, high;  // the dialog's range
  } fields[] = {
      {"t-test rules", &Analysis::m_tTestRules, 0, 100000},
      {"runs-test window", &Analysis::m_dependencyWindowLength, 0, 100000},
      {"moving-average length", &Analysis::m_maLength, 0, 100000},
      {"Monte Carlo fall trades", &Analysis::m_mcFallTrades, 0, 100000},
      {"Monte Carlo rise trades", &Analysis::m_mcRiseTrades, 0, 100000},
      {"skip after wins", &Analysis::m_skipWinsCount, 0, 100000},
      {"trades skipped after losses", &Analysis::m_skipLossesTrades, 0, 100000},
      {"add after losses", &Analysis::m_addLossesCount, 0, 100000},
      {"predicted trades", &Analysis::m_mcPredictTrades, 0, std::numeric_limits<std::int32_t>::max()},
      {"optimisation window", &Analysis::m_optWindow, 0, std::numeric_limits<std::int32_t>::max()},
  };
  for (const auto& c : fields) {
    for (const std::int64_t value : {std::int64_t{std::numeric_limits<std::int32_t>::min()}, std::int64_t{c.low} - 1,
                                     std::int64_t{c.low}, std::int64_t{c.high}, std::int64_t{c.high} + 1}) {
      if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) continue;
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(value));
      MarketSystem m;
      m.m_analysis.*c.field = static_cast<std::int32_t>(value);
      QVX2ChartFormat f;
      const Bytes bytes = write(m, f);
      const bool allowed = value >= c.low && value <= c.high;
      RecordingUiServices ui;
      if (!allowed) ui.expectMessage(damagedContents("/docs/system.qvx", false));
      Loaded l;
      read(l, bytes);
      EXPECT_EQ(l.status, allowed ? DocumentReadStatus::Read : DocumentReadStatus::ContentsDamaged);
      if (allowed) {
        EXPECT_EQ(l.system.m_analysis.*c.field, value);
      }
    }
  }
}

TEST(MarketSystemDocument, CountsWithoutTradesBehindThemAllocateNothing) {
  // A document of a few hundred bytes whose counts claim five million trades: it opens with
  // what it holds (its three positions), without a slot or work-array entry per claimed trade.
  for (const std::int32_t count : {Sequence::kMaxTradeCount, 4}) {
    SCOPED_TRACE(count);
    SystemRecord r;
    r.tradeCount = r.riskCount = r.capacity = count;
    r.k = 4;
    Loaded l;
    read(l, document(35000, r));
    ASSERT_EQ(l.status, DocumentReadStatus::Read);
    const Sequence& s = l.system.m_sequence;
    EXPECT_EQ(s.m_trades.size(), 0u);
    EXPECT_EQ(s.m_capacity, 0);
    EXPECT_EQ(s.m_orderLength, 3);
    EXPECT_LE(l.system.Curve().equity.size(), 4u);
    EXPECT_LE(l.system.Curve().sizes.size(), 3u);
    int missing = 0;
    l.system.CalcEquity(missing);  // over positions whose trades are not held: no reads past anything
    EXPECT_EQ(l.system.Curve().pointCount, 4);
  }
}

// ---- the market-system record ------------------------------------------------------------------

namespace {

Bytes storeSystem(MarketSystem& m) {
  auto ar = platform::Archive::forStoring(35000);
  m.Serialize(ar);
  EXPECT_EQ(ar.version(), 35000);
  return ar.bytes();
}

// Reads a market-system record alone; the whole record must be consumed.
void loadSystem(MarketSystem& m, const Bytes& bytes, int v = 35000) {
  auto ar = platform::Archive::forLoading(bytes, v);
  m.Serialize(ar);
  EXPECT_EQ(ar.remaining(), 0u);
  EXPECT_EQ(ar.version(), v);
}

// A system whose order holds three positions (and no trades, so nothing is written to a file).
void giveOrderOfThree(MarketSystem& m) {
  m.m_sequence.Resize(0, 0, 4);
  const std::int32_t order[] = {2, 0, 1};
  m.m_sequence.SetOrder(3, order, 0, 2);
}

}  // namespace

TEST(MarketSystemSavedForm, CombinedSystemStoresNoSequenceNorDataSource) {
  MarketSystem m;
  m.m_info.isCombined = 1;
  m.m_info.description = "Portfolio";
  giveOrderOfThree(m);
  m.DataSource().dirty = 1;  // a combined system has no data source to write
  m.m_info.displayLcid = 0x0809;
  m.m_analysis.m_mcValid = 1;
  m.WritableCurve().mcHighEquity = {1, 2, 3, 4};
  m.WritableCurve().mcLowEquity = {1, 1, 1, 1};
  m.WritableCurve().mcMedianEquity = {1, 1.5, 2, 2.5};

  auto analysis = platform::Archive::forStoring(35000);
  m.m_analysis.Serialize(analysis);
  StreamBuilder expected;
  expected.i32(1).str("Portfolio").raw(analysis.bytes()).u32(0x0809).i32(4);
  for (const auto* curve : {&m.Curve().mcHighEquity, &m.Curve().mcLowEquity, &m.Curve().mcMedianEquity})
    for (double x : *curve) expected.f64(x);
  const Bytes bytes = storeSystem(m);
  EXPECT_EQ(bytes, expected.bytes());

  MarketSystem back;
  loadSystem(back, bytes);
  EXPECT_EQ(back.m_info.isCombined, 1);
  EXPECT_EQ(back.m_info.description, "Portfolio");
  EXPECT_EQ(back.m_info.displayLcid, 0x0809u);
  EXPECT_EQ(back.m_info.parseLcid, 0u);
  // The portfolio rebuilds the combined order from its members and checks the curves then.
  EXPECT_EQ(back.Curve().mcMedianEquity, m.Curve().mcMedianEquity);
  EXPECT_EQ(back.m_analysis.m_mcValid, 1);
}

TEST(MarketSystemSavedForm, CurvesAreStoredOnlyWithOneValuePerPoint) {
  const std::vector<double> four = {10, 11, 12, 13}, three = {10, 11, 12};
  const struct {
    const char* what;
    std::vector<double> high, low, median;
    bool keptValid;
  } cases[] = {
      {"one value per point", four, four, four, true},
      {"no curves (an old file or a failed run)", {}, {}, {}, false},
      {"curves shorter than the order", three, three, three, false},
      {"curves longer than the order", {10, 11, 12, 13, 14}, four, four, false},
      {"one curve missing", four, {}, four, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MarketSystem m;
    giveOrderOfThree(m);
    m.m_analysis.m_mcValid = 1;
    m.WritableCurve().mcHighEquity = c.high;
    m.WritableCurve().mcLowEquity = c.low;
    m.WritableCurve().mcMedianEquity = c.median;
    const Bytes bytes = storeSystem(m);
    EXPECT_EQ(m.m_analysis.m_mcValid, c.keptValid ? 1 : 0);

    MarketSystem back;
    loadSystem(back, bytes);
    EXPECT_EQ(back.m_analysis.m_mcValid, c.keptValid ? 1 : 0);
    EXPECT_EQ(back.Curve().mcHighEquity, c.keptValid ? four : std::vector<double>{});
    EXPECT_EQ(back.Curve().mcLowEquity, c.keptValid ? four : std::vector<double>{});
  }

  // An empty order stores the count 1 and no curves; the results stay valid.
  MarketSystem empty;
  empty.m_analysis.m_mcValid = 1;
  const Bytes bytes = storeSystem(empty);
  EXPECT_EQ(Bytes(bytes.end() - 4, bytes.end()), (Bytes{1, 0, 0, 0}));
  MarketSystem back;
  loadSystem(back, bytes);
  EXPECT_EQ(back.m_analysis.m_mcValid, 1);
  EXPECT_TRUE(back.Curve().mcHighEquity.empty());
}

TEST(MarketSystemSavedForm, StoredCurvesOfAnotherLengthThanTheOrderAreDropped) {
  SystemRecord r;  // three positions
  r.k = 6;
  r.high = r.low = r.median = {1, 2, 3, 4, 5, 6};
  Loaded l;
  read(l, document(35000, r));
  ASSERT_EQ(l.status, DocumentReadStatus::Read);
  EXPECT_EQ(l.unread, 0u);
  EXPECT_EQ(l.system.m_analysis.m_mcValid, 0);
  EXPECT_TRUE(l.system.Curve().mcHighEquity.empty());
  EXPECT_EQ(l.format.m_strTitle, "Golden title");
}

TEST(MarketSystemSavedForm, RoundTripKeepsEverySavedField) {
  Loaded l;
  read(l, document(35000));
  ASSERT_EQ(l.status, DocumentReadStatus::Read);
  const Bytes bytes = storeSystem(l.system);
  MarketSystem back;
  loadSystem(back, bytes);
  EXPECT_EQ(storeSystem(back), bytes);
  EXPECT_EQ(back.DataSource().path, l.system.DataSource().path);
  EXPECT_EQ(back.DataSource().format, l.system.DataSource().format);
  EXPECT_EQ(back.Curve().mcMedianEquity, l.system.Curve().mcMedianEquity);
}

// ---- document files ------------------------------------------------------------------------------

TEST(MarketSystemDocumentFile, SaveReplacesTheFileOnlyWhenComplete) {
  TempFolder dir;
  const std::string path = dir.file("system.qvx");
  MarketSystem m;
  m.m_info.description = "Trend";
  QVX2ChartFormat f;
  f.m_strTitle = "Trend, daily";
  std::int32_t version = 0;
  ASSERT_EQ(SaveMarketSystemDocument(path, m, f, version), DocumentSaveStatus::Saved);
  EXPECT_EQ(version, 35000);
  EXPECT_EQ(fileBytes(path), write(m, f));
  EXPECT_EQ(dir.entryCount(), 1u);  // no temporary file left behind

  Loaded l;
  version = 0;
  ASSERT_EQ(LoadMarketSystemDocument(path, l.system, l.format, version), DocumentReadStatus::Read);
  EXPECT_EQ(l.system.m_info.description, "Trend");
  EXPECT_EQ(l.format.m_strTitle, "Trend, daily");

  // While an optimisation runs nothing is written and nothing is shown.
  RecordingUiServices ui;
  m.Control().busy = 1;
  m.m_info.description = "Changed";
  EXPECT_EQ(SaveMarketSystemDocument(path, m, f, version), DocumentSaveStatus::Busy);
  m.Control().busy = 0;
  EXPECT_EQ(fileBytes(path), write(l.system, l.format));

  const std::string nowhere = dir.file("missing-folder/system.qvx");
  ui.expectMessage("No such file or directory. Can't write document file: " + nowhere + ".");
  EXPECT_EQ(SaveMarketSystemDocument(nowhere, m, f, version), DocumentSaveStatus::FileNotWritten);
}

TEST(MarketSystemDocumentFile, FilesThatAreNoDocumentFailTheOpen) {
  TempFolder dir;
  RecordingUiServices ui;
  Loaded l;
  const std::string missing = dir.file("missing.qvx");
  ui.expectMessage("Can't open document file: " + missing + ".");
  EXPECT_EQ(LoadMarketSystemDocument(missing, l.system, l.format, l.version), DocumentReadStatus::FileNotOpened);

  const std::string folder = dir.file("folder.qvx");
  fs::create_directory(folder);
  ui.expectMessage("Can't open document file: " + folder + ".");
  EXPECT_EQ(LoadMarketSystemDocument(folder, l.system, l.format, l.version), DocumentReadStatus::FileNotOpened);

  const std::string empty = dir.file("empty.qvx");
  std::ofstream(empty).close();
  ui.expectMessage(damagedContents(empty, true));
  EXPECT_EQ(LoadMarketSystemDocument(empty, l.system, l.format, l.version), DocumentReadStatus::ContentsDamaged);

  const std::string future = dir.file("future.qvx");
  platform::writeFileAtomically(future, document(35001));
  ui.expectMessage(kIncompatibleVersion);
  EXPECT_EQ(LoadMarketSystemDocument(future, l.system, l.format, l.version), DocumentReadStatus::VersionRefused);
  EXPECT_EQ(l.version, 35001);
}

TEST(MarketSystemDataSource, UnreadableDataSourceAndCancelledChoiceOpenWithoutTrades) {
  SystemRecord r;  // Monte Carlo results valid, with curves: the stream must stay aligned
  r.tradesInDataSource = 1;
  r.tradeCount = 3;
  r.path = "/qvx-no-such-folder/qvx-no-such-trades-4f1c.csv";
  RecordingUiServices ui;
  ui.expectMessage("Problem reading file of trade data: " + r.path + ". QVX finds no file there. Please select another file.");
  ui.scriptFileChoice(std::nullopt);
  ui.expectMessage("Opening QVX file without trades.");
  Loaded l;
  read(l, document(35000, r));
  ASSERT_EQ(l.status, DocumentReadStatus::Read);
  EXPECT_EQ(l.unread, 0u);
  EXPECT_EQ(l.format.m_strTitle, "Golden title");
  const MarketSystem& m = l.system;
  EXPECT_EQ(m.m_info.description, r.description);  // kept
  EXPECT_EQ(m.m_sequence.m_tradeCount, 0);
  EXPECT_EQ(m.m_sequence.m_orderLength, 0);
  EXPECT_EQ(m.Curve().pointCount, 1);
  EXPECT_EQ(m.m_analysis.m_startingEquity, kStartingEquityMarker);  // settings kept
  EXPECT_EQ(m.m_analysis.m_mcValid, 0);                             // results cleared
  EXPECT_TRUE(m.Curve().mcHighEquity.empty());
}

TEST(MarketSystemDataSource, PathsThatCannotNameAFileAreNeverOpened) {
  // A NUL inside a stored path would make the file system open a shorter, different path.
  TempFolder dir;
  const std::string real = dir.file("trades.csv");
  std::ofstream(real) << "1,2,3\n";
  SystemRecord r;
  r.mcValid = false;
  r.tradesInDataSource = 1;
  r.path = real + std::string(1, '\0') + ".hidden";
  RecordingUiServices ui;
  ui.expectMessage("Problem reading file of trade data: " + r.path + ". Please select another file.");
  ui.scriptFileChoice(std::nullopt);
  ui.expectMessage("Opening QVX file without trades.");
  Loaded l;
  read(l, document(35000, r), dir.file("system.qvx"));
  ASSERT_EQ(l.status, DocumentReadStatus::Read);
  EXPECT_EQ(l.system.m_sequence.m_tradeCount, 0);
}

TEST(MarketSystemDocumentFile, TradesThatReachNoFileFailTheSaveAndKeepTheOldFile) {
  TempFolder dir;
  const std::string path = dir.file("system.qvx");
  const Bytes old = document(35000);
  platform::writeFileAtomically(path, old);

  // A version-20000 document has no data source: its trades must go to a file first.
  Loaded l;
  read(l, legacyDocument(20000));
  ASSERT_EQ(l.status, DocumentReadStatus::Read);
  // The writer may name the back-up copy it failed to create, whose name has a random part.
  struct Ui : RecordingUiServices {
    platform::MessageResult showMessage(const std::string& text, platform::MessageButtons b,
                                        platform::MessageIcon i) override {
      if (text.rfind("No such file or directory. Can't create back-up file ", 0) == 0) return platform::MessageResult::Ok;
      return RecordingUiServices::showMessage(text, b, i);
    }
  } ui;
  // The chosen file and its back-up copy both lie in a folder that does not exist.
  ui.scriptFileChoice(dir.file("missing-folder/trades.csv"));
  ui.expectMessage("No such file or directory. Can't open file: " + dir.file("missing-folder/trades.csv") + ".");
  ui.expectMessage("The trades could not be written to a file of trades, so the document was not saved.");
  std::int32_t version = 20000;
  EXPECT_EQ(SaveMarketSystemDocument(path, l.system, l.format, version), DocumentSaveStatus::TradesNotWritten);
  EXPECT_EQ(l.system.DataSource().dirty, 1);  // the next save tries again
  EXPECT_EQ(version, 20000);
  EXPECT_EQ(fileBytes(path), old);
  EXPECT_EQ(ui.fileChoices.at(0).title, "Select text file for trades");
}

TEST(MarketSystemDocument, Version30000TakesTheUsersLocaleForDisplayAndParsing) {
  const char* previous = std::getenv("LC_ALL");
  const std::string saved = previous ? previous : "";
  ::setenv("LC_ALL", "de_DE.UTF-8", 1);
  platform::LocaleTable::refreshUserDefault();
  Loaded l;
  read(l, document(30000));
  if (previous)
    ::setenv("LC_ALL", saved.c_str(), 1);
  else
    ::unsetenv("LC_ALL");
  platform::LocaleTable::refreshUserDefault();
  ASSERT_EQ(l.status, DocumentReadStatus::Read);
  EXPECT_EQ(l.system.m_info.displayLcid, 0x0407u);
  EXPECT_EQ(l.system.m_info.parseLcid, 0x0407u);
}

// ---- end to end: trades read from a trade file, the document saved and opened again ------------

namespace {

// Eight dated trades: entry date, exit date, profit/loss, risk, size.
const char* const kTradeLines[] = {
    "1/2/2024,1/5/2024,500,200,1",     "1/8/2024,1/12/2024,-300,200,1",  "1/15/2024,1/19/2024,800,250,1",
    "1/22/2024,1/26/2024,-150,150,1",  "1/29/2024,2/2/2024,420,200,1",   "2/5/2024,2/9/2024,-220,180,1",
    "2/12/2024,2/16/2024,640,220,1",   "2/19/2024,2/23/2024,90,100,1",   "2/26/2024,3/1/2024,-60,120,1",
    "3/4/2024,3/8/2024,310,160,1"};

TradeFileFormat tradeLayout() {
  TradeFileFormat f;
  for (TradeColumnCode c : {TradeColumnCode::EntryDate, TradeColumnCode::ExitDate, TradeColumnCode::ProfitLoss,
                            TradeColumnCode::Risk, TradeColumnCode::Size})
    f.m_columns[static_cast<std::size_t>(f.m_columnCount++)] = static_cast<std::int32_t>(c);
  return f;
}

class DocumentWithDataSource : public ::testing::Test {
 protected:
  void SetUp() override {
    tradesPath = dir.folder("data") + "/trades.csv";
    documentPath = dir.folder("docs") + "/breakout.qvx";
    writeTrades(tradesPath, 8);
  }

  static void writeTrades(const std::string& path, int count) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < count; ++i) out << kTradeLines[i] << "\r\n";
  }

  // A system read from the trade file, its order shuffled within a range, and recalculated.
  MarketSystem makeSystem(int first = 1, int last = 6) {
    MarketSystem m;
    m.m_info.parseLcid = 0x0409;
    m.DataSource().format = tradeLayout();
    m.DataSource().tradesInFile = 1;
    m.DataSource().path = tradesPath;
    EXPECT_EQ(m.DataSource().tradeFile.Read(m, tradesPath, m.DataSource().format, TradeReadMode::Append), 1);
    m.m_info.description = "Breakout";
    m.m_analysis.m_sizingMethod = kSizingFixedUnits;
    m.m_analysis.m_fixedUnits = 2;
    m.m_analysis.m_startingEquity = 100000;
    m.m_sequence.SetRange(first, last);
    platform::RandomSource rng(20240601);
    m.m_sequence.Randomize(0, 0, rng);
    recalculate(m);
    return m;
  }

  static void recalculate(MarketSystem& m) {
    int missing = 0;
    EXPECT_EQ(m.CalcEquity(missing), kPassDone);
  }

  void TearDown() override { platform::setLocalClock({}); }

  // The name the next back-up copy of `path` gets (a fixed clock, its random part drawn ahead
  // from a seeded generator), so that the message naming it can be expected.
  static std::string nextBackupName(const std::string& path) {
    platform::setLocalClock([] { return platform::OleDate::fromCivil(2024, 6, 1, 12, 0, 0).value(); });
    platform::threadRandom().seed(2024);
    const std::string name = MakeBackupFileName(path);
    platform::threadRandom().seed(2024);
    return name;
  }

  static std::string keptCopyMessage(const std::string& path, const std::string& copy) {
    return "Writing the trades to " + path +
           " leaves out lines or columns of it that QVX does not read. The file as it was is kept in " + copy + ".";
  }

  void save(MarketSystem& m, QVX2ChartFormat& f) {
    std::int32_t version = 0;
    ASSERT_EQ(SaveMarketSystemDocument(documentPath, m, f, version), DocumentSaveStatus::Saved);
  }

  DocumentReadStatus load(Loaded& l) {
    l.status = LoadMarketSystemDocument(documentPath, l.system, l.format, l.version);
    return l.status;
  }

  static std::vector<double> curve(const MarketSystem& m) {
    return std::vector<double>(m.Curve().equity.begin(), m.Curve().equity.begin() + m.Curve().pointCount);
  }

  TempFolder dir;
  std::string tradesPath, documentPath;
};

}  // namespace

TEST_F(DocumentWithDataSource, OpenedAgainGivesTheSameTradesOrderAndResults) {
  MarketSystem m = makeSystem();
  QVX2ChartFormat f;
  f.m_bAutoTitle = 0;
  f.m_strTitle = "Breakout, daily";
  const Bytes tradeFile = fileBytes(tradesPath);
  RecordingUiServices ui;  // no message, no question
  save(m, f);
  EXPECT_EQ(fileBytes(tradesPath), tradeFile);  // present and current: not rewritten

  Loaded l;
  ASSERT_EQ(load(l), DocumentReadStatus::Read);
  MarketSystem& back = l.system;
  EXPECT_EQ(back.DataSource().load.changedOnLoad, 0);
  EXPECT_EQ(back.m_sequence.m_tradeCount, 8);
  EXPECT_EQ(back.m_sequence.m_order, m.m_sequence.m_order);
  EXPECT_EQ(back.m_sequence.m_firstTrade, 1);
  EXPECT_EQ(back.m_sequence.m_lastTrade, 6);
  EXPECT_EQ(back.m_sequence.m_randomized, 1);
  EXPECT_EQ(back.m_info.description, "Breakout");
  EXPECT_EQ(l.format.m_strTitle, "Breakout, daily");
  recalculate(back);
  EXPECT_EQ(curve(back), curve(m));
  EXPECT_EQ(back.Curve().sizes, m.Curve().sizes);
  EXPECT_TRUE(back.m_analysis.m_statsAll == m.m_analysis.m_statsAll);
  EXPECT_TRUE(back.m_analysis.m_statsLong == m.m_analysis.m_statsLong);
}

// Trades a platform appended to the trade file join the document's as the save goes beside the
// file: the document records its trades only after that, so that it opens again (from the copy
// beside, as the user chose) with all of them in its order rather than with the count it had
// before the save.
TEST_F(DocumentWithDataSource, TradesThatJoinAsTheFileIsWrittenAreRecordedInTheDocument) {
  MarketSystem m;
  m.m_info.parseLcid = 0x0409;
  m.DataSource().format = tradeLayout();
  m.DataSource().tradesInFile = 1;
  m.DataSource().path = tradesPath;
  ASSERT_EQ(m.DataSource().tradeFile.Read(m, tradesPath, m.DataSource().format,
                                          TradeReadMode::Replace | TradeReadMode::Quiet),
            1);
  recalculate(m);
  std::ofstream(tradesPath, std::ios::app | std::ios::binary) << kTradeLines[8] << "\r\n";
  m.m_sequence.m_trades.Edit()[0].m_profitLoss = 510;
  m.DataSource().dirty = 1;
  QVX2ChartFormat f;
  {
    RecordingUiServices ui;
    ui.expectMessage(BesideWriterText(tradesPath, nextBackupName(tradesPath),
                                      TradeFileLook{TradeFileAccess::ChangedSinceRead, {}}, 1),
                     platform::MessageResult::Yes);
    save(m, f);
  }
  EXPECT_EQ(m.m_sequence.m_tradeCount, 9);
  Loaded l;
  ASSERT_EQ(load(l), DocumentReadStatus::Read);
  EXPECT_EQ(l.system.m_sequence.m_tradeCount, 9);
  EXPECT_EQ(l.system.m_sequence.m_orderLength, 9);
  EXPECT_EQ(l.system.m_sequence.m_trades[0].m_profitLoss, 510);
}

TEST_F(DocumentWithDataSource, RefusedSavesSayWhyAndLoseNothing) {
  MarketSystem m = makeSystem();
  QVX2ChartFormat f;
  {
    RecordingUiServices ui;
    save(m, f);
  }
  const Bytes savedDocument = fileBytes(documentPath);
  const Bytes savedTrades = fileBytes(tradesPath);
  // Edited trades and settings wait to be saved.
  m.m_info.description = "Edited";
  m.m_sequence.m_trades.Edit()[0].m_profitLoss = 999;
  m.DataSource().dirty = 1;
  const auto filesInData = [&] {
    return std::distance(fs::directory_iterator(fs::path(tradesPath).parent_path()), fs::directory_iterator());
  };
  // The user protected a file by its mode; the tests may run as the administrator, whom the
  // system would let write anything, so only the mode bits stand in the way.
  const struct {
    const char* what;
    std::string protectedFile;
    std::vector<std::string> messages;
    DocumentSaveStatus status;
  } cases[] = {
      {"read-only document",
       documentPath,
       {"The file is read-only. Can't write document file: " + documentPath + "."},
       DocumentSaveStatus::FileNotWritten},
      {"read-only trade file",
       tradesPath,
       {"The file is read-only. Can't open trades file for writing: " + tradesPath + ".",
        "The trades could not be written to a file of trades, so the document was not saved."},
       DocumentSaveStatus::TradesNotWritten},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::permissions(c.protectedFile, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    RecordingUiServices ui;
    for (const std::string& text : c.messages) ui.expectMessage(text);
    std::int32_t version = 35000;
    EXPECT_EQ(SaveMarketSystemDocument(documentPath, m, f, version), c.status);
    // Nothing written anywhere, no back-up copy made, and the edits still wait to be saved.
    EXPECT_EQ(fileBytes(documentPath), savedDocument);
    EXPECT_EQ(fileBytes(tradesPath), savedTrades);
    EXPECT_EQ(filesInData(), 1);
    EXPECT_EQ(m.DataSource().dirty, 1);
    fs::permissions(c.protectedFile, fs::perms::owner_write, fs::perm_options::add);
  }
  RecordingUiServices ui;
  save(m, f);
  EXPECT_EQ(m.DataSource().dirty, 0);
  Loaded l;
  ASSERT_EQ(load(l), DocumentReadStatus::Read);
  EXPECT_EQ(l.system.m_info.description, "Edited");
}

TEST_F(DocumentWithDataSource, ADocumentOpenedThroughALinkLivesWhereTheLinkPoints) {
  MarketSystem m = makeSystem();
  QVX2ChartFormat f;
  save(m, f);
  // The trade file moved beside the document; the document is opened through a link elsewhere.
  const std::string besideDocument = dir.folder("docs") + "/trades.csv";
  fs::rename(tradesPath, besideDocument);
  const std::string link = dir.folder("links") + "/breakout.qvx";
  fs::create_symlink(documentPath, link);

  RecordingUiServices ui;
  Loaded l;
  ASSERT_EQ(LoadMarketSystemDocument(link, l.system, l.format, l.version), DocumentReadStatus::Read);
  EXPECT_EQ(l.system.DataSource().path, besideDocument);
  EXPECT_EQ(l.system.m_sequence.m_tradeCount, 8);

  // Saving through the link writes the document it points to; the link stays a link.
  l.system.m_info.description = "Saved through the link";
  std::int32_t version = l.version;
  ASSERT_EQ(SaveMarketSystemDocument(link, l.system, l.format, version), DocumentSaveStatus::Saved);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fileBytes(documentPath), write(l.system, l.format));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.folder("links")), fs::directory_iterator()), 1);
}

TEST_F(DocumentWithDataSource, MovedTradeFileIsFoundAndTheDocumentOpensModified) {
  MarketSystem m = makeSystem();
  QVX2ChartFormat f;
  save(m, f);
  const std::string home = std::getenv("HOME");
  for (const std::string& target : {dir.folder("docs") + "/trades.csv", home + "/Documents/trades.csv"}) {
    SCOPED_TRACE(target);
    fs::create_directories(fs::path(target).parent_path());
    fs::rename(tradesPath, target);
    RecordingUiServices ui;
    Loaded l;
    ASSERT_EQ(load(l), DocumentReadStatus::Read);
    EXPECT_EQ(l.system.DataSource().path, target);
    EXPECT_EQ(l.system.DataSource().load.changedOnLoad, 1);
    EXPECT_EQ(l.system.m_sequence.m_tradeCount, 8);
    EXPECT_EQ(l.system.m_sequence.m_order, m.m_sequence.m_order);
    fs::rename(target, tradesPath);
  }
}

TEST_F(DocumentWithDataSource, StoredWindowsPathIsFoundBesideTheDocumentWithoutRegardToCase) {
  SystemRecord r;
  r.mcValid = false;
  r.tradesInDataSource = 1;
  r.path = "C:\\Users\\trader\\Trades\\TRADES.CSV";
  r.tradeCount = r.capacity = 8;
  r.format = {0, 0, 0, 1, 0, 0, 0, 0};
  r.columns = {0, 2, 6, 7, 8};
  r.parse = 0x0409;
  const std::string besideDocument = dir.folder("docs") + "/trades.csv";
  fs::rename(tradesPath, besideDocument);
  platform::writeFileAtomically(documentPath, document(35000, r));
  Loaded l;
  ASSERT_EQ(load(l), DocumentReadStatus::Read);
  EXPECT_EQ(l.system.DataSource().path, besideDocument);
  EXPECT_EQ(l.system.DataSource().load.changedOnLoad, 1);
  EXPECT_EQ(l.system.m_sequence.m_tradeCount, 8);
  EXPECT_EQ(l.system.m_sequence.m_order, r.order);
}

TEST_F(DocumentWithDataSource, DeletedTradeFileAsksForAnother) {
  MarketSystem m = makeSystem();
  QVX2ChartFormat f;
  save(m, f);
  const std::string another = dir.folder("elsewhere") + "/copy.csv";
  fs::copy_file(tradesPath, another);
  const std::string empty = dir.folder("elsewhere") + "/empty.csv";
  std::ofstream(empty).close();
  fs::remove(tradesPath);
  const std::string problem =
      "Problem reading file of trade data: " + tradesPath + ". QVX finds no file there. Please select another file.";

  {
    SCOPED_TRACE("another file chosen");
    RecordingUiServices ui;
    ui.expectMessage(problem);
    ui.scriptFileChoice(another);
    ui.scriptTradeFileFormat(tradeLayout());
    Loaded l;
    ASSERT_EQ(load(l), DocumentReadStatus::Read);
    EXPECT_EQ(l.system.DataSource().path, another);
    EXPECT_EQ(l.system.DataSource().load.changedOnLoad, 1);
    EXPECT_EQ(l.system.m_sequence.m_order, m.m_sequence.m_order);
    ASSERT_EQ(ui.formatRequests.size(), 1u);
    EXPECT_TRUE(ui.formatRequests[0].useGivenFormat);
    EXPECT_EQ(ui.formatRequests[0].startFormat, tradeLayout());
  }
  {
    SCOPED_TRACE("choice cancelled");
    RecordingUiServices ui;
    ui.expectMessage(problem);
    ui.scriptFileChoice(std::nullopt);
    ui.expectMessage("Opening QVX file without trades.");
    Loaded l;
    ASSERT_EQ(load(l), DocumentReadStatus::Read);
    EXPECT_EQ(l.system.m_sequence.m_tradeCount, 0);
    EXPECT_EQ(l.system.m_sequence.m_capacity, 0);
    EXPECT_EQ(l.system.m_info.description, "Breakout");
    EXPECT_EQ(l.system.m_analysis.m_fixedUnits, 2);  // settings kept
  }
  {
    SCOPED_TRACE("chosen file unreadable");
    RecordingUiServices ui;
    ui.expectMessage(problem);
    ui.scriptFileChoice(empty);
    ui.expectMessage("Trades file is empty.");
    ui.expectMessage("Can't open selected file: " + empty + ". Opening QVX file without trades.");
    Loaded l;
    ASSERT_EQ(load(l), DocumentReadStatus::Read);
    EXPECT_EQ(l.system.m_sequence.m_tradeCount, 0);
    EXPECT_EQ(l.system.DataSource().path, empty);
  }
}

// The box that asks for another trade file says why the document's could not be read: no file
// there, one QVX may not read, a folder in its place, bytes that are no text of trades.
TEST_F(DocumentWithDataSource, TheBoxThatAsksForAnotherTradeFileSaysWhyItsOwnWasNotRead) {
  MarketSystem m = makeSystem();
  QVX2ChartFormat f;
  save(m, f);
  const bool root = ::geteuid() == 0;
  const struct {
    const char* what;
    std::function<void()> make;
    const char* reason;
    const char* readerSays = nullptr;  // the reader's own box before it
  } cases[] = {
      {"removed", [&] { fs::remove(tradesPath); }, "QVX finds no file there."},
      {"its folder gone", [&] { fs::remove_all(dir.folder("data")); }, "QVX finds no file there."},
      {"not readable to QVX's user", [&] { fs::permissions(tradesPath, fs::perms::none); },
       "QVX is not permitted to read it."},
      {"a folder in its place", [&] { fs::remove(tradesPath); fs::create_directory(tradesPath); },
       "It is a folder or another thing that is not a file."},
      {"bytes that are no text", [&] { std::ofstream(tradesPath, std::ios::binary) << std::string("1,2\0\0x\n", 8); },
       "It is not a text file of trades.", kNotTradeTextMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (root && std::string(c.what) == "not readable to QVX's user") continue;  // the administrator reads it
    c.make();
    RecordingUiServices ui;
    if (c.readerSays) ui.expectMessage(c.readerSays);
    ui.expectMessage("Problem reading file of trade data: " + tradesPath + ". " + c.reason +
                     " Please select another file.");
    ui.scriptFileChoice(std::nullopt);
    ui.expectMessage("Opening QVX file without trades.");
    Loaded l;
    ASSERT_EQ(load(l), DocumentReadStatus::Read);
    EXPECT_EQ(l.system.m_sequence.m_tradeCount, 0);
    std::error_code ec;
    fs::permissions(tradesPath, fs::perms::owner_read | fs::perms::owner_write, ec);
    fs::remove_all(tradesPath, ec);
    dir.folder("data");
    writeTrades(tradesPath, 8);
  }
}

// A platform writes the trade file anew, again and again, while the document opens: the opening
// waits under its progress window, which says that another program is writing the file, and
// reads it once it stands still; it never asks for another file, nor opens without the trades.
// Its Cancel stops the opening: nothing opens, nothing is written, nothing is asked.
TEST_F(DocumentWithDataSource, ATradeFileBeingWrittenAsTheDocumentOpensIsWaitedForNeverCalledBad) {
  MarketSystem m = makeSystem();
  QVX2ChartFormat f;
  save(m, f);
  // The first trade's profit, 500, written as 501 and back.
  std::string lines;
  for (int i = 0; i < 8; ++i) lines += std::string(kTradeLines[i]) + "\r\n";
  const std::size_t at = lines.find(",500,") + 3;
  std::mt19937 seeded(89);
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "waited for");
    RecordingUiServices ui;
    const int rewrites = 5 + static_cast<int>(seeded() % 8);
    int written = 0;
    platform::SetFileReadHook([&](platform::FileReadStep step, const char* file) {
      if (step != platform::FileReadStep::BytesTaken || file != tradesPath || (written >= rewrites && !cancel)) return;
      ++written;
      std::fstream(tradesPath, std::ios::in | std::ios::out | std::ios::binary).seekp(static_cast<std::streamoff>(at))
          << (written % 2 ? '1' : '0');
      if (cancel && !ui.progressRetitles.empty()) ui.cancelProgressAt(static_cast<int>(ui.progressShares.size()) + 1);
    });
    Loaded l;
    l.system.DataSource().load.readStoppable = true;
    const DocumentReadStatus status = load(l);
    platform::SetFileReadHook({});
    EXPECT_EQ(ui.progressTexts, std::vector<std::string>{"Reading trades from trades.csv..."});
    EXPECT_EQ(ui.progressRetitles,
              std::vector<std::string>{"trades.csv is being written by another program: QVX reads it once it stands "
                                       "still..."});
    EXPECT_TRUE(ui.fileChoices.empty());
    if (cancel) {
      EXPECT_EQ(status, DocumentReadStatus::Cancelled);
      EXPECT_EQ(fs::directory_iterator(dir.folder("data"))->path(), tradesPath);
      EXPECT_EQ(std::distance(fs::directory_iterator(dir.folder("data")), fs::directory_iterator()), 1);
      continue;
    }
    ASSERT_EQ(status, DocumentReadStatus::Read);
    ASSERT_EQ(l.system.m_sequence.m_tradeCount, 8);
    EXPECT_EQ(l.system.m_sequence.m_trades[0].m_profitLoss, written % 2 ? 501 : 500);
    EXPECT_EQ(l.system.m_sequence.m_trades[7].m_profitLoss, 90);
  }
}

TEST_F(DocumentWithDataSource, TradeFileOfAnotherLengthKeepsOrWidensTheRange) {
  const struct {
    int first, last, tradesNow, expectFirst, expectLast;
  } cases[] = {
      {2, 7, 10, 2, 9},  // the range reached the last trade: the new trades join it
      {2, 5, 10, 2, 5},
      {2, 5, 6, 2, 5},
      {2, 7, 6, 0, 5},   // the range lies beyond the trades left: the whole file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << " with " << c.tradesNow << " trades");
    writeTrades(tradesPath, 8);
    MarketSystem m = makeSystem(c.first, c.last);
    // Monte Carlo curves of the saved order: they survive only while the order keeps its length.
    const std::size_t points = static_cast<std::size_t>(m.m_sequence.m_orderLength) + 1;
    m.m_analysis.m_mcValid = 1;
    m.WritableCurve().mcHighEquity.assign(points, 2.0);
    m.WritableCurve().mcLowEquity.assign(points, 1.0);
    m.WritableCurve().mcMedianEquity.assign(points, 1.5);
    QVX2ChartFormat f;
    save(m, f);
    writeTrades(tradesPath, c.tradesNow);

    Loaded l;
    ASSERT_EQ(load(l), DocumentReadStatus::Read);
    const Sequence& s = l.system.m_sequence;
    EXPECT_EQ(s.m_tradeCount, c.tradesNow);
    EXPECT_EQ(s.m_firstTrade, c.expectFirst);
    EXPECT_EQ(s.m_lastTrade, c.expectLast);
    EXPECT_EQ(s.m_orderLength, c.expectLast - c.expectFirst + 1);
    EXPECT_EQ(l.system.Curve().pointCount, s.m_orderLength + 1);
    const bool sameRange = c.expectFirst == c.first && c.expectLast == c.last;
    if (sameRange) {
      EXPECT_EQ(s.m_order, m.m_sequence.m_order);
    }
    EXPECT_EQ(l.system.m_analysis.m_mcValid, sameRange ? 1 : 0);
    EXPECT_EQ(l.system.Curve().mcMedianEquity.size(), sameRange ? points : 0u);
  }
}

// A trade file gone since the document wrote it is written again; one emptied since is another
// program's, starting it again: the trades go beside it, and the file stays as that program left it.
TEST_F(DocumentWithDataSource, ADeletedTradeFileIsWrittenAgainOnSaveAndAnEmptiedOneGetsTheTradesBeside) {
  MarketSystem m = makeSystem();
  QVX2ChartFormat f;
  save(m, f);
  {
    SCOPED_TRACE("deleted");
    fs::remove(tradesPath);
    save(m, f);
    EXPECT_EQ(m.DataSource().dirty, 0);
    Loaded l;
    ASSERT_EQ(load(l), DocumentReadStatus::Read);
    EXPECT_EQ(l.system.m_sequence.m_tradeCount, 8);
    EXPECT_EQ(l.system.m_sequence.m_order, m.m_sequence.m_order);
  }
  SCOPED_TRACE("emptied");
  std::ofstream(tradesPath, std::ios::trunc).close();
  RecordingUiServices ui;
  ui.expectMessageStartingWith(tradesPath + " was changed by another program since QVX read it");
  save(m, f);
  EXPECT_EQ(m.DataSource().dirty, 0);
  EXPECT_EQ(fs::file_size(tradesPath), 0u);
  std::vector<std::string> copies;
  for (const auto& e : fs::directory_iterator(fs::path(tradesPath).parent_path()))
    if (platform::samePath(CopiedTradeFileOf(e.path().string()), tradesPath)) copies.push_back(e.path().string());
  ASSERT_EQ(copies.size(), 1u);
  MarketSystem back;
  back.m_info.parseLcid = 0x0409;
  ASSERT_EQ(ReadTradesFile(back, copies[0], m.DataSource().format, TradeReadMode::Append | TradeReadMode::Quiet), 1);
  EXPECT_EQ(back.m_sequence.m_tradeCount, 8);
}

TEST_F(DocumentWithDataSource, LegacyDocumentWritesItsTradesToAChosenFileOnFirstSave) {
  Loaded legacy;
  read(legacy, legacyDocument(20000));
  ASSERT_EQ(legacy.status, DocumentReadStatus::Read);
  const std::string chosen = dir.file("legacy-trades.csv");
  RecordingUiServices ui;
  ui.scriptFileChoice(chosen);
  std::int32_t version = legacy.version;
  ASSERT_EQ(SaveMarketSystemDocument(documentPath, legacy.system, legacy.format, version), DocumentSaveStatus::Saved);
  EXPECT_EQ(version, 35000);
  EXPECT_EQ(ui.fileChoices.at(0).title, "Select text file for trades");
  EXPECT_EQ(legacy.system.DataSource().path, chosen);
  EXPECT_EQ(legacy.system.DataSource().tradesInFile, 1);
  EXPECT_EQ(legacy.system.DataSource().dirty, 0);

  Loaded l;
  ASSERT_EQ(load(l), DocumentReadStatus::Read);
  ASSERT_EQ(l.system.m_sequence.m_tradeCount, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(l.system.m_sequence.m_trades[i].m_profitLoss, kLegacyTrades[i].profitLoss);
  EXPECT_EQ(l.system.m_sequence.m_order, (std::vector<std::int32_t>{2, 0, 1}));
  EXPECT_EQ(l.system.m_analysis.m_pointValue, 50.0);  // now kept in the analysis
}

TEST_F(DocumentWithDataSource, WithdrawalsAddedOnOpeningMarkTheDocumentAndItsTrades) {
  MarketSystem m = makeSystem(0, 7);
  m.m_analysis.m_withdrawalsOn = 1;
  m.m_analysis.m_withdrawalAmount = 1000;
  m.m_analysis.m_withdrawalPeriod = 1;  // monthly
  QVX2ChartFormat f;
  save(m, f);
  Loaded l;
  ASSERT_EQ(load(l), DocumentReadStatus::Read);
  EXPECT_GT(l.system.m_sequence.m_tradeCount, 8);
  EXPECT_EQ(l.system.DataSource().load.changedOnLoad, 1);
  EXPECT_EQ(l.system.DataSource().dirty, 1);
  EXPECT_EQ(l.system.Curve().equity.size(), static_cast<std::size_t>(l.system.m_sequence.m_capacity) + 1);
}

TEST_F(DocumentWithDataSource, SaveAsKeepsTheTradeFileOrAsksForANewOne) {
  {
    SCOPED_TRACE("Yes: keep the trades where they are");
    MarketSystem m = makeSystem();
    QVX2ChartFormat f;
    const Bytes tradeFile = fileBytes(tradesPath);
    RecordingUiServices ui;
    ui.expectMessage("Keep current file of trades? Click 'No' to save trades to a new file.",
                     platform::MessageResult::Yes);
    PrepareSaveAs(m);
    save(m, f);
    EXPECT_EQ(fileBytes(tradesPath), tradeFile);
    EXPECT_EQ(m.DataSource().path, tradesPath);
  }
  {
    SCOPED_TRACE("No: the save asks for a new trades file");
    MarketSystem m = makeSystem();
    QVX2ChartFormat f;
    const std::string fresh = dir.file("new-trades.csv");
    RecordingUiServices ui;
    ui.expectMessage("Keep current file of trades? Click 'No' to save trades to a new file.",
                     platform::MessageResult::No);
    ui.scriptFileChoice(fresh);
    PrepareSaveAs(m);
    save(m, f);
    EXPECT_EQ(m.DataSource().path, fresh);
    Loaded l;
    ASSERT_EQ(load(l), DocumentReadStatus::Read);
    EXPECT_EQ(l.system.DataSource().path, fresh);
    EXPECT_EQ(l.system.m_sequence.m_tradeCount, 8);
    EXPECT_EQ(l.system.m_sequence.m_order, m.m_sequence.m_order);
  }
}

// Closing writes the trades into a data source that is missing, or empty as the document read it.
// A file emptied since the document read its trades is another program's, starting it again: the
// trades go beside it.
TEST_F(DocumentWithDataSource, ClosingWritesTheTradesOnlyWhereTheFileIsMissingOrEmpty) {
  enum class Left { Untouched, Written, Beside };
  const std::string markAndBreak = "\xEF\xBB\xBF\r\n";
  const struct {
    const char* what;
    std::optional<std::string> read;  // the file as the document read it; nothing: its 8 trades
    int fileState;  // 0 as read, 1 empty, 2 deleted, 3 a byte-order mark and a line break
    std::int32_t version;
    Left left;
  } cases[] = {
      {"present", std::nullopt, 0, 35000, Left::Untouched},
      {"emptied since the read", std::nullopt, 1, 35000, Left::Beside},
      {"emptied since the read, read from 10000", std::nullopt, 1, 10000, Left::Beside},
      {"emptied to a byte-order mark since the read", std::nullopt, 3, 35000, Left::Beside},
      {"deleted", std::nullopt, 2, 35000, Left::Written},
      {"deleted, read from 20000", std::nullopt, 2, 20000, Left::Untouched},
      {"read empty", "", 0, 35000, Left::Written},
      {"read empty, read from 10000", "", 0, 10000, Left::Written},
      {"read as a byte-order mark", markAndBreak, 0, 35000, Left::Written},
  };
  const std::string folder = fs::path(tradesPath).parent_path().string();
  const auto copiesBeside = [&] {
    std::vector<std::string> copies;
    for (const auto& e : fs::directory_iterator(folder))
      if (platform::samePath(CopiedTradeFileOf(e.path().string()), tradesPath)) copies.push_back(e.path().string());
    return copies;
  };
  const auto tradesIn = [&](const std::string& file) {
    MarketSystem back;
    back.m_info.parseLcid = 0x0409;
    EXPECT_EQ(ReadTradesFile(back, file, tradeLayout(), TradeReadMode::Append | TradeReadMode::Quiet), 1);
    return back.m_sequence.m_tradeCount;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(folder)) fs::remove_all(e.path());
    writeTrades(tradesPath, 8);
    MarketSystem m = makeSystem();
    if (c.read) {
      // The document read the file as it then was, and holds its trades itself.
      const std::string held = dir.file("held.csv");
      fs::copy_file(tradesPath, held);
      std::ofstream(tradesPath, std::ios::binary | std::ios::trunc) << *c.read;
      m = MarketSystem();
      m.m_info.parseLcid = 0x0409;
      m.DataSource().format = tradeLayout();
      m.DataSource().tradesInFile = 1;
      m.DataSource().path = tradesPath;
      ASSERT_EQ(m.DataSource().tradeFile.Read(m, tradesPath, m.DataSource().format,
                                              TradeReadMode::Replace | TradeReadMode::Quiet),
                1);
      ASSERT_EQ(ReadTradesFile(m, held, m.DataSource().format, TradeReadMode::Append | TradeReadMode::Quiet), 1);
      fs::remove(held);
    }
    if (c.fileState == 1) std::ofstream(tradesPath, std::ios::trunc).close();
    if (c.fileState == 2) fs::remove(tradesPath);
    if (c.fileState == 3) std::ofstream(tradesPath, std::ios::binary | std::ios::trunc) << markAndBreak;
    const std::optional<Bytes> before = fs::exists(tradesPath) ? std::optional<Bytes>(fileBytes(tradesPath)) : std::nullopt;
    RecordingUiServices ui;
    if (c.left == Left::Beside) ui.expectMessageStartingWith(tradesPath + " was changed by another program since QVX read it");
    EnsureDataSourceOnClose(m, c.version);
    if (c.left == Left::Written) {
      EXPECT_EQ(tradesIn(tradesPath), 8);
    } else {
      EXPECT_EQ(fs::exists(tradesPath) ? std::optional<Bytes>(fileBytes(tradesPath)) : std::nullopt, before);
    }
    // Beside a file the trades were written into stands at most the copy kept of what was written.
    const std::vector<std::string> copies = copiesBeside();
    if (c.left == Left::Written) {
      for (const std::string& copy : copies) EXPECT_EQ(fileBytes(copy), fileBytes(tradesPath));
      continue;
    }
    ASSERT_EQ(copies.size(), c.left == Left::Beside ? 1u : 0u);
    if (!copies.empty()) {
      EXPECT_EQ(tradesIn(copies[0]), 8);
    }
  }
}

TEST_F(DocumentWithDataSource, RewritingTheUsersFileKeepsWhatTheProgramDoesNotRead) {
  // The user's file: a header line and a notes column, out of exit-date order.
  const std::string original =
      "Entry,Exit,P/L,Risk,Size,Notes\r\n"
      "1/8/2024,1/12/2024,-300,200,1,stopped out early\r\n"
      "1/2/2024,1/5/2024,500,200,1,breakout on volume\r\n"
      "1/15/2024,1/19/2024,800,250,1,\r\n";
  std::ofstream(tradesPath, std::ios::binary | std::ios::trunc) << original;
  const auto backups = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::path(tradesPath).parent_path()))
      if (e.path().filename() != "trades.csv") names.push_back(e.path().string());
    return names;
  };

  MarketSystem m;
  m.m_info.parseLcid = 0x0409;
  m.DataSource().format = tradeLayout();
  m.DataSource().format.m_columns[static_cast<std::size_t>(m.DataSource().format.m_columnCount++)] =
      static_cast<std::int32_t>(TradeColumnCode::Skip);
  m.DataSource().format.m_skipLines = 1;
  m.DataSource().format.m_linesToSkip = 1;
  m.DataSource().tradesInFile = 1;
  m.DataSource().path = tradesPath;
  {
    RecordingUiServices ui;
    ASSERT_EQ(ReadTradesFile(m, tradesPath, m.DataSource().format, TradeReadMode::Replace | TradeReadMode::Quiet),
              1);  // sorted while reading
  }
  EXPECT_EQ(m.DataSource().dirty, 0);
  recalculate(m);
  QVX2ChartFormat f;
  {
    // Opening and saving changes nothing in the user's file, and needs no copy.
    RecordingUiServices ui;
    save(m, f);
    Loaded l;
    ui.expectMessage("Trades are out of sequence. List of trades will be sorted by exit date.");
    ASSERT_EQ(load(l), DocumentReadStatus::Read);
    EXPECT_EQ(l.system.DataSource().load.changedOnLoad, 0);
    save(l.system, f);
  }
  EXPECT_EQ(fileBytes(tradesPath), Bytes(original.begin(), original.end()));
  EXPECT_TRUE(backups().empty());

  // Open, edit, save: the trades are written over the file, which is kept first as it was, and
  // the user is told where.
  RecordingUiServices ui;
  Loaded l;
  ui.expectMessage("Trades are out of sequence. List of trades will be sorted by exit date.");
  ASSERT_EQ(load(l), DocumentReadStatus::Read);
  l.system.m_sequence.m_trades.Edit()[0].m_profitLoss = 550;
  l.system.DataSource().dirty = 1;
  const std::string copy = nextBackupName(tradesPath);
  ui.expectMessage(keptCopyMessage(tradesPath, copy));
  save(l.system, f);
  // Beside it too, the copy of what the save wrote into it, as of every save that writes edits.
  const auto writtenCopy = [&] {
    std::vector<std::string> written = backups();
    std::erase(written, copy);
    EXPECT_EQ(written.size(), 1u);
    return written.empty() ? std::string() : written.front();
  };
  ASSERT_EQ(backups().size(), 2u);
  EXPECT_EQ(fileBytes(copy), Bytes(original.begin(), original.end()));
  EXPECT_EQ(fileBytes(writtenCopy()), fileBytes(tradesPath));
  MarketSystem rewritten;
  rewritten.m_info.parseLcid = 0x0409;
  ASSERT_EQ(ReadTradesFile(rewritten, tradesPath, l.system.DataSource().format,
                           TradeReadMode::Replace | TradeReadMode::Quiet),
            1);
  EXPECT_EQ(rewritten.m_sequence.m_trades[0].m_profitLoss, 550);

  // Once while the document is open: a further edit writes without another copy.
  l.system.m_sequence.m_trades.Edit()[0].m_profitLoss = 560;
  l.system.DataSource().dirty = 1;
  save(l.system, f);
  EXPECT_EQ(backups().size(), 2u);
  EXPECT_EQ(fileBytes(copy), Bytes(original.begin(), original.end()));
  EXPECT_EQ(fileBytes(writtenCopy()), fileBytes(tradesPath));
}

TEST_F(DocumentWithDataSource, AFileInTheDefaultLayoutIsWrittenOverWithoutACopy) {
  // The files beside the trade file but the copies of what saves wrote into it.
  const auto files = [&] {
    std::ptrdiff_t count = 0;
    for (const auto& e : fs::directory_iterator(fs::path(tradesPath).parent_path())) {
      const std::optional<platform::MadeFrom> note = platform::madeFromNote(e.path().string());
      count += e.path().filename().string()[0] != '.' && !(note && note->writtenInto);
    }
    return count;
  };
  MarketSystem m = makeSystem();
  m.DataSource().format.SetDefault();
  // The file as the program writes it.
  const std::string own = EncodeTradeFileText(BuildTradeFileText(m.m_sequence, m.DataSource().format, m.m_info.parseLcid));
  std::ofstream(tradesPath, std::ios::binary | std::ios::trunc) << own;
  ASSERT_TRUE(m.DataSource().tradeFile.AcceptAsIs(m));
  RecordingUiServices ui;
  m.m_sequence.m_trades.Edit()[0].m_profitLoss = 123;
  ASSERT_EQ(SaveTradesFile(m), 1);
  EXPECT_EQ(files(), 1);

  // Fields past the layout's columns are content too.
  std::ofstream(tradesPath, std::ios::binary | std::ios::app) << "ES,1/2/2024,,,,,,,,,,,,a note\r\n";
  // Written outside since the save: the user chose to write over it (app/savecheck.h).
  ASSERT_TRUE(m.DataSource().tradeFile.AcceptAsIs(m));
  ui.expectMessage(keptCopyMessage(tradesPath, nextBackupName(tradesPath)));
  ASSERT_EQ(SaveTradesFile(m), 1);
  EXPECT_EQ(files(), 2);
}

TEST_F(DocumentWithDataSource, BothFilesOfASaveAreCheckedBeforeEitherIsWritten) {
  const struct {
    const char* what;
    std::string document;  // where the document is saved
    std::string refusal;   // why it cannot be, or empty
  } cases[] = {
      {"a name of 250 bytes, saved in place", dir.folder("docs") + "/" + std::string(246, 'l') + ".qvx", ""},
      {"the longest name", dir.folder("docs") + "/" + std::string(251, 'm') + ".qvx", ""},
      {"a name longer than the system takes", dir.folder("docs") + "/" + std::string(252, 'n') + ".qvx",
       "File name too long"},
      {"a folder that is gone", dir.file("gone/breakout.qvx"), "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MarketSystem m = makeSystem();
    QVX2ChartFormat f;
    std::int32_t version = 0;
    if (c.refusal.empty()) {
      // Saved once, then saved again in place with edited trades.
      RecordingUiServices ui;
      ASSERT_EQ(SaveMarketSystemDocument(c.document, m, f, version), DocumentSaveStatus::Saved);
    }
    writeTrades(tradesPath, 8);
    const Bytes tradesBefore = fileBytes(tradesPath);
    MarketSystem edited = makeSystem();
    edited.m_sequence.m_trades.Edit()[0].m_profitLoss = 999;
    edited.DataSource().dirty = 1;
    RecordingUiServices ui;
    if (!c.refusal.empty()) ui.expectMessage(c.refusal + ". Can't write document file: " + c.document + ".");
    EXPECT_EQ(SaveMarketSystemDocument(c.document, edited, f, version),
              c.refusal.empty() ? DocumentSaveStatus::Saved : DocumentSaveStatus::FileNotWritten);
    if (c.refusal.empty()) {
      EXPECT_NE(fileBytes(tradesPath), tradesBefore);
      EXPECT_EQ(fileBytes(c.document), write(edited, f));
      EXPECT_EQ(std::distance(fs::directory_iterator(dir.folder("docs")), fs::directory_iterator()), 1);
      fs::remove(c.document);
    } else {
      // The trade file is not rewritten for a document that cannot follow it.
      EXPECT_EQ(fileBytes(tradesPath), tradesBefore);
      EXPECT_EQ(edited.DataSource().dirty, 1);
    }
  }
}
