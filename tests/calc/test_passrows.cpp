// The equity pass reads compact rows of the trades (made per pass, or kept by a system whose
// trades are held) instead of the trade records. These tests hold it to the reference pass
// that reads the records themselves (SetReferencePass), bit for bit, over a table of settings and
// trade mixes, and check that a held table follows the settings it was made under.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "calc/calcfixture.h"
#include "engine/calc/montecarlo.h"
#include "platform/random.h"

using namespace calctest;

namespace {

using Bits = std::vector<std::pair<std::string, std::uint64_t>>;

std::uint64_t BitsOf(double v) {
  std::uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

void AddDate(Bits& out, const std::string& name, const platform::OleDate& d) {
  out.emplace_back(name, BitsOf(d.value()));
  out.emplace_back(name + ".status", static_cast<std::uint64_t>(d.status()));
}

template <class Values>
void AddArray(Bits& out, const std::string& name, const Values& v, std::size_t n) {
  using T = typename Values::value_type;
  for (std::size_t i = 0; i < n && i < v.size(); ++i) {
    const std::string at = name + "[" + std::to_string(i) + "]";
    if constexpr (std::is_same_v<T, platform::OleDate>)
      AddDate(out, at, v[i]);
    else if constexpr (std::is_floating_point_v<T>)
      out.emplace_back(at, BitsOf(v[i]));
    else
      out.emplace_back(at, static_cast<std::uint64_t>(v[i]));
  }
}

// Every figure of a record, tables included, by its bits.
void AddStats(Bits& out, const std::string& record, PerfStats s) {
  s.ForEachScalar([&](const char* field, auto& v) {
    using T = std::decay_t<decltype(v)>;
    const std::string name = record + "." + field;
    if constexpr (std::is_same_v<T, platform::OleDate>) {
      AddDate(out, name, v);
    } else if constexpr (std::is_same_v<T, platform::OleSpan>) {
      out.emplace_back(name, BitsOf(v.days()));
      out.emplace_back(name + ".status", static_cast<std::uint64_t>(v.status()));
    } else if constexpr (std::is_same_v<T, PerfStats::Spare7>) {
      for (double x : v) out.emplace_back(name, BitsOf(x));
    } else if constexpr (std::is_floating_point_v<T>) {
      out.emplace_back(name, BitsOf(v));
    } else {
      out.emplace_back(name, static_cast<std::uint64_t>(v));
    }
  });
#define QVX_TEST_TABLE(p) AddArray(out, record + "." #p "Dates", s.m_##p##Dates, s.m_##p##Dates.size());
  QVX_PERFSTATS_TABLES(QVX_TEST_TABLE)
#undef QVX_TEST_TABLE
#define QVX_TEST_COLUMN(p, c) AddArray(out, record + "." #p #c, s.m_##p##c, s.m_##p##c.size());
#define QVX_TEST_COLUMNS(p) QVX_PERFSTATS_TABLE_COLUMNS(QVX_TEST_COLUMN, p)
  QVX_PERFSTATS_TABLES(QVX_TEST_COLUMNS)
#undef QVX_TEST_COLUMNS
#undef QVX_TEST_COLUMN
}

// What a pass leaves: its result, the missing-data code, every work array and all three records.
Bits PassBits(MarketSystem& ms) {
  int missing = 0;
  const int result = ms.CalcEquity(missing);
  Bits out{{"result", static_cast<std::uint64_t>(result)},
           {"missing", static_cast<std::uint64_t>(missing)},
           {"points", static_cast<std::uint64_t>(ms.Curve().pointCount)},
           {"addedUnits", static_cast<std::uint64_t>(ms.SaveSizingState().addedUnits)}};
  const std::size_t n = static_cast<std::size_t>(ms.m_sequence.m_orderLength);
  AddArray(out, "equity", ms.Curve().equity, n + 1);
  AddArray(out, "equityDates", ms.Curve().equityDates, n + 1);
  AddArray(out, "drawdown", ms.Curve().drawdown, n + 1);
  AddArray(out, "drawdownPct", ms.Curve().drawdownPct, n + 1);
  AddArray(out, "sizes", ms.Curve().sizes, n);
  AddArray(out, "paramUsed", ms.Curve().paramUsed, n);
  AddArray(out, "netProfitLoss", ms.Curve().netProfitLoss, n);
  AddArray(out, "netRisk", ms.Curve().netRisk, n);
  AddArray(out, "streak", ms.Curve().streak, n);
  AddArray(out, "positionMargin", ms.Curve().positionMargin, n);
  AddArray(out, "marginInUse", ms.Curve().marginInUse, n);
  AddStats(out, "all", ms.m_analysis.m_statsAll);
  AddStats(out, "long", ms.m_analysis.m_statsLong);
  AddStats(out, "short", ms.m_analysis.m_statsShort);
  return out;
}

// The first difference, named, rather than two long lists.
void ExpectSameBits(const Bits& expected, const Bits& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(expected[i].first, actual[i].first);
    ASSERT_EQ(expected[i].second, actual[i].second) << expected[i].first;
  }
}

// A mixed list: stated results and prices, stops, risks, stated sizes, ATR, conversion factors,
// long, short and undirected trades, costs, additions and withdrawals in money and in percent,
// a type the engine does not know, and some missing values. Dated out of order, the exits fall
// anywhere in the range and some come before their own entries, as a damaged file gives them.
std::vector<Trade> MixedTrades(int n, std::uint64_t seed, bool dated, bool outOfOrder = false) {
  platform::RandomSource rng(seed);
  const auto u = [&] { return rng.uniformReal(); };
  std::vector<Trade> trades(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    Trade& t = trades[static_cast<std::size_t>(i)];
    const double entry = 50 + 100 * u();
    t.m_direction = i % 5 == 4 ? 0 : (u() < 0.6 ? 1 : -1);
    if (u() < 0.5) {
      t = WithEntry(t, entry);
      t.m_exitPrice = entry + (u() - 0.45) * 10;
      t.m_hasExitPrice = u() < 0.95 ? 1 : 0;
    }
    if (!t.m_hasExitPrice || u() < 0.5) {
      t.m_profitLoss = (u() - 0.42) * 1000;
      t.m_hasProfitLoss = u() < 0.97 ? 1 : 0;
    }
    if (u() < 0.6) t = WithStop(t, entry - (t.m_direction >= 0 ? 1 : -1) * (1 + 3 * u()));
    if (u() < 0.8) t = WithRisk(t, 100 + 300 * u());
    if (u() < 0.3) t = WithEntry(t, entry);
    t.m_size = u() < 0.5 ? 1 + static_cast<int>(4 * u()) : 0;
    t.m_atr = u() < 0.8 ? 0.5 + 2 * u() : 0;
    t.m_hasAtr = t.m_atr > 0;
    t.m_conversionFactor = u() < 0.2 ? 0.5 + u() : 1.0;
    const double kind = u();
    if (kind < 0.04) {
      t = OfType(PlTrade(-20 * u()), kTradeCostFee);
    } else if (kind < 0.07) {
      t = OfType(PlTrade((u() - 0.6) * 2000), kTradeAmountAddWithdraw);
    } else if (kind < 0.10) {
      t = OfType(PlTrade((u() - 0.6) * 5), kTradePercentAddWithdraw);
      t.m_hasProfitLoss = u() < 0.9 ? 1 : 0;
    } else if (kind < 0.11) {
      t.m_tradeType = 7;
    }
    if (dated) {
      const double exit = outOfOrder ? 40000.0 + 0.7 * n * u() : 40000.0 + i * 0.7 + 0.3 * u();
      t.m_exitDate = platform::OleDate(exit);
      if (outOfOrder && u() < 0.1)
        t.m_entryDate = platform::OleDate(exit + 2 * u());
      else
        t.m_entryDate = u() < 0.97 ? platform::OleDate(exit - 3 * u()) : platform::OleDate::null();
    }
  }
  return trades;
}

struct Setting {
  const char* name;
  void (*apply)(Analysis&);
};

// Settings that steer what the rows hold or how the pass uses them; each case starts from the
// same base of futures with margin and costs.
const Setting kSettings[] = {
    {"futures", [](Analysis&) {}},
    {"stocks", [](Analysis& a) { a.m_vehicle = 1; a.m_stockMarginPct = 50; }},
    {"stocks without margin", [](Analysis& a) { a.m_vehicle = 1; a.m_stockMarginPct = 0; }},
    {"results from prices", [](Analysis& a) { a.m_profitLossSource = kProfitLossFromPrices; }},
    {"results and risks in percent", [](Analysis& a) { a.m_plRiskInPercent = 1; }},
    {"no point value", [](Analysis& a) { a.m_pointValue = 0; }},
    {"no default size", [](Analysis& a) { a.m_defaultSize = 0; a.m_vehicle = 1; }},
    {"costs included", [](Analysis& a) { a.m_plIncludesCosts = 1; a.m_pricesIncludeSlippage = 1; }},
    {"units, limits and minimum", [](Analysis& a) {
       a.m_tradeInUnits = 1;
       a.m_unitSize = 3;
       a.m_maxSize = 40;
       a.m_minSizeOn = 1;
       a.m_fixedUntilOn = 1;
       a.m_fixedUntilEquity = 110000;
       a.m_fixedUntilSize = 2;
     }},
    {"equity-curve rule", [](Analysis& a) {
       a.m_maLength = 8;
       a.m_eqDecreaseOn = 1;
       a.m_eqDecreasePct = 30;
     }},
    {"dependency rules", [](Analysis& a) {
       a.m_winRule = kRuleUnitsAfterWins;
       a.m_unitsWinsCount = 2;
       a.m_unitsWinsUnits = 1;
       a.m_lossRule = kRuleAddUnitsAfterLosses;
       a.m_addLossesCount = 2;
       a.m_addLossesUnits = 1;
     }},
    {"optimal parameters", [](Analysis& a) {
       OptimData& best = a.m_optimData[static_cast<std::size_t>(a.m_sizingMethod)];
       best.m_valid = 1;
       best.m_optimalParam1 = 1.5;
       best.m_optimalParam2 = 1;
       best.m_optimalParam3 = 1;
       a.m_useOptimalParams = 1;
     }},
    {"sliding windows", [](Analysis& a) {
       OptimData& w = a.m_optimData[static_cast<std::size_t>(kSizingMethodCount + a.m_sizingMethod)];
       w.m_valid = 1;
       w.m_inSampleParam.assign(100, 2.0);
       for (std::size_t i = 0; i < w.m_inSampleParam.size(); i += 7) w.m_inSampleParam[i] = kNoWindowParam;
       a.m_useSlidingWindow = 1;
     }},
};

void BaseSettings(Analysis& a, int method) {
  a.m_sizingMethod = method;
  a.m_startingEquity = 100000;
  a.m_futuresMargin = 1500;
  a.m_futuresCommission = 4;
  a.m_futuresSlippage = 6;
  a.m_stockCommission = 1;
  a.m_stockSlippage = 0.01;
  a.m_commissionPerTrade = 0;
  a.m_maxSize = 100000;
  a.m_fixedUnits = 3;
  a.m_amountPerUnit = 5000;
  a.m_fixedFraction = 2;
  a.m_fixedRatioDelta = 2000;
  a.m_kellyF = 10;
  a.m_optimalF = 15;
  a.m_positionValue = 20000;
}

void LoadMixed(MarketSystem& ms, int n, std::uint64_t seed, bool dated, bool outOfOrder = false) {
  Load(ms, MixedTrades(n, seed, dated, outOfOrder), dated);
  ms.m_sequence.m_riskCount = n - 3;  // the last trades' risks are not in the file
}

// A change to a system that has passed, and the check that its next passes give what a system
// that never passed gives: a pass keeps scratch of the passes before it. The first pass after
// a change reads the trade records; the next ones, with the trade slots unchanged, take the
// rows and dates that gather made, so every change meets a system that reuses them.
struct Change {
  const char* name;
  void (*apply)(MarketSystem&);
};
template <std::size_t kCount>
void ExpectEachChangeGivesAFreshSystem(MarketSystem& ms, const Change (&changes)[kCount]) {
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    change.apply(ms);
    MarketSystem fresh(ms);
    for (PerfStats* s : {&fresh.m_analysis.m_statsAll, &fresh.m_analysis.m_statsLong,
                         &fresh.m_analysis.m_statsShort})
      s->Reset();
    const Bits expected = PassBits(fresh);
    for (int pass = 0; pass < 3; ++pass) ExpectSameBits(expected, PassBits(ms));
  }
}

}  // namespace

TEST(EquityPassRows, EveryMethodAndSettingGivesTheBitsOfThePlainPass) {
  int scenario = 0;
  for (int method = 0; method < kSizingMethodCount; ++method) {
    for (const Setting& setting : kSettings) {
      for (int dating = 0; dating < 3; ++dating) {
        const bool dated = dating > 0;
        const bool outOfOrder = dating == 2;
        SCOPED_TRACE(std::string(setting.name) + ", method " + std::to_string(method) +
                     (dated ? ", dated" : "") + (outOfOrder ? " out of order" : ""));
        const std::uint64_t seed = outOfOrder ? 1000 + static_cast<std::uint64_t>(scenario)
                                              : static_cast<std::uint64_t>(++scenario);
        MarketSystem plain, rows, held;
        for (MarketSystem* ms : {&plain, &rows, &held}) {
          LoadMixed(*ms, 90, seed, dated, outOfOrder);
          BaseSettings(ms->m_analysis, method);
          setting.apply(ms->m_analysis);
          ms->CalcLargestLoss();
        }
        plain.SetReferencePass(true);
        held.HoldTrades(true);
        // The natural order, a shuffle and a prediction draw that repeats trades.
        for (int order = 0; order < 3; ++order) {
          if (order > 0) {
            platform::RandomSource rng(seed * 31 + static_cast<std::uint64_t>(order));
            plain.m_sequence.Randomize(order == 1 ? 0 : 1, 20, rng);
            rows.m_sequence.m_order = held.m_sequence.m_order = plain.m_sequence.m_order;
          }
          const Bits expected = PassBits(plain);
          ExpectSameBits(expected, PassBits(rows));
          ExpectSameBits(expected, PassBits(held));
        }
      }
    }
  }
}

// With its exits in order, a long pass runs its statistics right behind the sizing loop, a
// stretch of positions at a time; the plain pass runs them once the loop is done. The same
// bits either way, whatever the pass asks for and wherever the account runs dry: within a
// stretch, at the last exit of one or at the first of the next; with positions that overlap
// and with one position at a time (each entered after the last exit: the loop then walks the
// positions rather than the codes of their events).
TEST(EquityPassRows, StatisticsRunBehindALongPassGiveThePlainPass) {
  struct Case {
    const char* name;
    int method;
    StatsLeftOut statsMode;
    int dryAt;  // position whose trade loses the account, -1 for none
  };
  const Case cases[] = {
      {"fixed units", kSizingFixedUnits, StatsLeftOut::kNothing, -1},
      {"fixed risk", kSizingFixedRisk, StatsLeftOut::kNothing, -1},
      {"fixed ratio, core figures", kSizingFixedRatio, StatsLeftOut::kDirectionsAndPeriods, -1},
      {"percent of equity, results only", kSizingPercentEquity, StatsLeftOut::kAllButMonteCarloResults, -1},
      {"dry within a stretch", kSizingFixedUnits, StatsLeftOut::kNothing, 1500},
      {"dry at a stretch's last exit", kSizingFixedUnits, StatsLeftOut::kNothing, 1023},
      {"dry at a stretch's first exit", kSizingFixedRisk, StatsLeftOut::kNothing, 1024},
      {"dry, results only", kSizingFixedRisk, StatsLeftOut::kAllButMonteCarloResults, 2047},
  };
  for (const Case& c : cases) {
    for (const Setting& setting : {kSettings[0], kSettings[9], kSettings[10]}) {
     for (bool oneAtATime : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + ", " + setting.name + (oneAtATime ? ", one at a time" : ""));
      std::vector<Trade> trades = MixedTrades(2600, 77, true);
      // Exit i lies in [0.7 i, 0.7 i + 0.3] from the first day: an entry 0.2 days before
      // 0.7 i follows the exit before it.
      if (oneAtATime)
        for (std::size_t i = 0; i < trades.size(); ++i)
          trades[i].m_entryDate = platform::OleDate(40000.0 + static_cast<double>(i) * 0.7 - 0.2);
      // A result that cannot be worked out would end every pass at its position.
      for (Trade& t : trades) t.m_hasProfitLoss = 1;
      if (c.dryAt >= 0) {
        Trade& t = trades[static_cast<std::size_t>(c.dryAt)];
        Trade loss = WithRisk(PlTrade(-1e12, 1), 100);
        loss.m_entryDate = t.m_entryDate;
        loss.m_exitDate = t.m_exitDate;
        t = loss;
      }
      MarketSystem plain, stretched;
      for (MarketSystem* ms : {&plain, &stretched}) {
        Load(*ms, trades, true);
        BaseSettings(ms->m_analysis, c.method);
        setting.apply(ms->m_analysis);
        ms->LeaveOutOfStats(c.statsMode);
        ms->CalcLargestLoss();
      }
      plain.SetReferencePass(true);
      const Bits expected = PassBits(plain);
      ASSERT_EQ(expected.front().second,
                static_cast<std::uint64_t>(c.dryAt >= 0 ? kPassEquityBelowZero : kPassDone));
      ExpectSameBits(expected, PassBits(stretched));
      // A second pass reuses the count of the period tables and the sorted events.
      ExpectSameBits(expected, PassBits(stretched));
     }
    }
  }
}

// The period tables of a long pass are filled behind its steps, from the count of the pass
// before; a pass that finds that count out of date part of the way through (fewer trades
// sized, an exit moved) counts again and must give what a fresh system gives.
TEST(EquityPassRows, ALongPassAfterAChangeGivesWhatAFreshSystemGives) {
  const Change changes[] = {
      {"fewer sized trades", [](MarketSystem& ms) { ms.m_analysis.m_fixedFraction = 0.05; }},
      {"an exit moved by weeks, far into the list",
       [](MarketSystem& ms) {
         Trade& t = ms.m_sequence.m_trades.Edit()[1800];
         t.m_exitDate = platform::OleDate(t.m_exitDate.value() + 20);
       }},
      {"all sized again", [](MarketSystem& ms) { ms.m_analysis.m_fixedFraction = 2; }},
  };
  std::vector<Trade> trades = MixedTrades(2600, 78, true);
  for (Trade& t : trades) t.m_hasProfitLoss = 1;
  MarketSystem ms;
  Load(ms, trades, true);
  BaseSettings(ms.m_analysis, kSizingFixedRisk);
  PassBits(ms);
  ExpectEachChangeGivesAFreshSystem(ms, changes);
}

// The deviations of a long list are taken block by block of its results, the long and short
// records' through their places in the same blocks: over several blocks they must be the
// two-pass deviations of each record's results, percents and R-multiples in order.
TEST(EquityPassRows, TheDeviationsOfALongListAreThoseOfEachRecordsResults) {
  std::vector<Trade> trades = MixedTrades(15000, 91, true);
  for (Trade& t : trades) t.m_hasProfitLoss = 1;  // no result left undefined, which ends a pass
  MarketSystem ms;
  Load(ms, trades, true);
  BaseSettings(ms.m_analysis, kSizingFixedUnits);
  ms.m_analysis.m_startingEquity = 1e9;  // the account never runs dry
  int missing = 0;
  ms.CalcEquity(missing);
  const EquityCurve& c = ms.Curve();
  struct Expected {
    int direction;  // 0: every sized position
    const PerfStats* stats;
  };
  for (const Expected& e : {Expected{0, &ms.m_analysis.m_statsAll}, Expected{1, &ms.m_analysis.m_statsLong},
                            Expected{-1, &ms.m_analysis.m_statsShort}}) {
    SCOPED_TRACE(e.direction);
    std::vector<double> series[3];  // results, percents, R-multiples
    for (std::size_t i = 0; i < 15000; ++i) {
      const int direction = ms.m_sequence.m_trades[i].m_direction;
      if (c.sizes[i] == 0 || (e.direction != 0 && (direction > 0 ? 1 : direction < 0 ? -1 : 0) != e.direction)) continue;
      const double pl = c.netProfitLoss[i];
      const double before = c.equity[i];
      const double risk = std::fabs(c.netRisk[i]);
      series[0].push_back(pl);
      series[1].push_back(std::fabs(before) > 0 ? pl * 100 / before : 0);
      series[2].push_back(risk > 0 ? pl / risk : 0);
    }
    ASSERT_GT(series[0].size(), 4096u);
    double deviations[3];
    for (int k = 0; k < 3; ++k) {
      const std::vector<double>& v = series[k];
      double sum = 0;
      for (double x : v) sum += x;
      const double mean = sum / static_cast<double>(v.size());
      double squares = 0;
      for (double x : v) squares += (x - mean) * (x - mean);
      deviations[k] = std::sqrt(squares / static_cast<double>(v.size() - 1));
    }
    EXPECT_EQ(BitsOf(deviations[0]), BitsOf(e.stats->m_tradeStdDev));
    EXPECT_EQ(BitsOf(deviations[1]), BitsOf(e.stats->m_tradeStdDevPct));
    if (e.direction == 0) {
      EXPECT_EQ(BitsOf(deviations[2]), BitsOf(e.stats->m_rMultipleStdDev));
    }
  }
}

TEST(EquityPassRows, ARowPassFollowsChangedTradesAndSettings) {
  // Not held: every pass reads the records again, so edits between passes always count.
  MarketSystem ms;
  LoadMixed(ms, 60, 5, true);
  BaseSettings(ms.m_analysis, kSizingFixedRisk);
  PassBits(ms);
  Trade& t = ms.m_sequence.m_trades.Edit()[10];
  t.m_tradeType = kTradeRegular;
  t.m_profitLoss = -300;
  t.m_hasProfitLoss = 1;
  t.m_hasExitPrice = 0;
  t.m_size = 2;
  t.m_direction = -1;
  t = WithRisk(t, 250);
  ms.m_sequence.m_trades.Edit()[11].m_tradeType = kTradePercentAddWithdraw;
  ms.m_analysis.m_profitLossSource = kProfitLossFromPrices;
  MarketSystem fresh(ms);
  fresh.SetReferencePass(true);
  ExpectSameBits(PassBits(fresh), PassBits(ms));
}

// The statistics read the pass's own rows and dates during a pass, and the trade records when
// run on their own (as a portfolio's combined system runs them): the same figures either way.
TEST(EquityPassRows, StatisticsOutsideAPassGiveThePassFigures) {
  for (bool dated : {false, true}) {
    for (int order = 0; order < 2; ++order) {
      SCOPED_TRACE(std::string(dated ? "dated" : "undated") + (order ? ", shuffled" : ""));
      MarketSystem ms;
      LoadMixed(ms, 120, 17, dated);
      BaseSettings(ms.m_analysis, kSizingFixedRisk);
      if (order) {
        platform::RandomSource rng(4);
        ms.m_sequence.ShuffleOrder(rng);
      }
      PassBits(ms);
      const auto figures = [&] {
        Bits out;
        AddArray(out, "drawdown", ms.Curve().drawdown, ms.Curve().drawdown.size());
        AddArray(out, "drawdownPct", ms.Curve().drawdownPct, ms.Curve().drawdownPct.size());
        AddStats(out, "all", ms.m_analysis.m_statsAll);
        AddStats(out, "long", ms.m_analysis.m_statsLong);
        AddStats(out, "short", ms.m_analysis.m_statsShort);
        return out;
      };
      const Bits inPass = figures();
      ms.CalcPerfStats(1);
      ExpectSameBits(inPass, figures());
    }
  }
}

TEST(EquityPassRows, APassGivesWhatAFreshSystemGivesWhateverRanBefore) {
  // A pass keeps scratch from the passes before it (the table columns it writes over, the
  // dates it gathered, the sorted events): after each change its figures must be those of a
  // system that never passed.
  const Change changes[] = {
      {"later half of the range", [](MarketSystem& ms) { ms.m_sequence.SetRange(40, 79); }},
      {"fewer sized trades", [](MarketSystem& ms) { ms.m_analysis.m_fixedFraction = 0.05; }},
      // The costs and a trade between passes: the risk of ruin and every result follow.
      {"other costs", [](MarketSystem& ms) { ms.m_analysis.m_futuresCommission = 11; }},
      {"a result edited", [](MarketSystem& ms) { ms.m_sequence.m_trades.Edit()[45].m_profitLoss -= 700; }},
      {"the costs of before", [](MarketSystem& ms) { ms.m_analysis.m_futuresCommission = 4; }},
      // Every other cost setting, one at a time: the one-unit results after costs follow each.
      {"other slippage", [](MarketSystem& ms) { ms.m_analysis.m_futuresSlippage = 9; }},
      {"costs in the results", [](MarketSystem& ms) { ms.m_analysis.m_plIncludesCosts = 1; }},
      {"costs apart again", [](MarketSystem& ms) { ms.m_analysis.m_plIncludesCosts = 0; }},
      {"slippage in the prices", [](MarketSystem& ms) { ms.m_analysis.m_pricesIncludeSlippage = 1; }},
      {"stocks", [](MarketSystem& ms) { ms.m_analysis.m_vehicle = 1; }},
      {"other stock commission", [](MarketSystem& ms) { ms.m_analysis.m_stockCommission = 3; }},
      {"other stock slippage", [](MarketSystem& ms) { ms.m_analysis.m_stockSlippage = 0.05; }},
      {"commission per trade", [](MarketSystem& ms) { ms.m_analysis.m_commissionPerTrade = 1; }},
      {"slippage per unit", [](MarketSystem& ms) { ms.m_analysis.m_slippagePerTrade = 0; }},
      {"futures again",
       [](MarketSystem& ms) {
         ms.m_analysis.m_vehicle = 0;
         ms.m_analysis.m_pricesIncludeSlippage = 0;
       }},
      // Settings the trade rows are made under.
      {"results and risks in percent", [](MarketSystem& ms) { ms.m_analysis.m_plRiskInPercent = 1; }},
      {"another starting equity", [](MarketSystem& ms) { ms.m_analysis.m_startingEquity *= 1.5; }},
      {"results in money again", [](MarketSystem& ms) { ms.m_analysis.m_plRiskInPercent = 0; }},
      {"fewer risks stated", [](MarketSystem& ms) { ms.m_sequence.m_riskCount -= 20; }},
      {"whole range, shuffled",
       [](MarketSystem& ms) {
         ms.m_sequence.SetRange(0, 79);
         ms.m_analysis.m_fixedFraction = 2;
         platform::RandomSource rng(12);
         ms.m_sequence.ShuffleOrder(rng);
       }},
      {"an exit moved by weeks",
       [](MarketSystem& ms) {
         Trade& t = ms.m_sequence.m_trades.Edit()[30];
         t.m_exitDate = platform::OleDate(t.m_exitDate.value() + 20);
       }},
      {"an entry date dropped",
       [](MarketSystem& ms) { ms.m_sequence.m_trades.Edit()[31].m_entryDate = platform::OleDate::null(); }},
      // The exits read the rows unless a result follows the equity at its entry: a pass on
      // the rows of a gather takes that answer from the pass before, a gather finds it again.
      {"no percent additions or withdrawals",
       [](MarketSystem& ms) {
         for (Trade& t : ms.m_sequence.m_trades.Edit())
           if (t.m_tradeType == kTradePercentAddWithdraw) t.m_tradeType = kTradeAmountAddWithdraw;
       }},
      {"a percent withdrawal again",
       [](MarketSystem& ms) {
         Trade& t = ms.m_sequence.m_trades.Edit()[50];
         t.m_tradeType = kTradePercentAddWithdraw;
         t.m_profitLoss = -3;
         t.m_hasProfitLoss = 1;
       }},
      {"no dates", [](MarketSystem& ms) { ms.m_sequence.m_hasDates = 0; }},
      {"dates again, first half",
       [](MarketSystem& ms) {
         ms.m_sequence.m_hasDates = 1;
         ms.m_sequence.SetRange(0, 39);
       }},
  };
  MarketSystem ms;
  LoadMixed(ms, 80, 21, true);
  BaseSettings(ms.m_analysis, kSizingFixedRisk);
  PassBits(ms);
  ExpectEachChangeGivesAFreshSystem(ms, changes);
}

TEST(EquityPassRows, TradesHeldAfterPassesThatKeptTheirDatesGiveThePlainPass) {
  // A pass that keeps its equity dates writes the exit dates there only; the passes of the
  // same system once it holds its trades must still see every date of the range.
  // (Results-only passes write no equity dates: they keep what the passes before left.)
  for (StatsLeftOut mode : {StatsLeftOut::kNothing, StatsLeftOut::kDirectionsAndPeriods}) {
    SCOPED_TRACE("statistics mode " + std::to_string(static_cast<int>(mode)));
    MarketSystem ms;
    LoadMixed(ms, 70, 33, true);
    BaseSettings(ms.m_analysis, kSizingFixedRisk);
    PassBits(ms);
    ms.HoldTrades(true);
    ms.LeaveOutOfStats(mode);
    MarketSystem plain(ms);
    plain.SetReferencePass(true);
    plain.LeaveOutOfStats(mode);
    ExpectSameBits(PassBits(plain), PassBits(ms));
  }
}

TEST(EquityPassRows, AHeldTableIsMadeAgainWhenItsSettingsChange) {
  const Setting changes[] = {
      {"vehicle", [](Analysis& a) { a.m_vehicle = 1; }},
      {"result source", [](Analysis& a) { a.m_profitLossSource = kProfitLossFromPrices; }},
      {"percent", [](Analysis& a) { a.m_plRiskInPercent = 1; }},
      {"default size", [](Analysis& a) { a.m_defaultSize = 3; }},
      {"starting equity", [](Analysis& a) { a.m_startingEquity = 50000; a.m_plRiskInPercent = 1; }},
      {"point value", [](Analysis& a) { a.m_pointValue = 20; }},
  };
  for (const Setting& change : changes) {
    SCOPED_TRACE(change.name);
    MarketSystem held;
    LoadMixed(held, 60, 9, true);
    BaseSettings(held.m_analysis, kSizingFixedRisk);
    held.HoldTrades(true);
    const Bits before = PassBits(held);
    change.apply(held.m_analysis);
    MarketSystem fresh(held);
    fresh.SetReferencePass(true);
    const Bits expected = PassBits(fresh);
    EXPECT_NE(expected, before) << "the change must matter for the test to mean anything";
    ExpectSameBits(expected, PassBits(held));
  }

  // New trades with as many slots as before, through a reset and through an assignment: the
  // old table is never read for them. Given up, the table follows edits again.
  MarketSystem held;
  LoadMixed(held, 60, 9, true);
  BaseSettings(held.m_analysis, kSizingFixedRisk);
  held.HoldTrades(true);
  PassBits(held);
  LoadMixed(held, 60, 10, true);
  BaseSettings(held.m_analysis, kSizingFixedRisk);
  MarketSystem reloaded(held);
  reloaded.SetReferencePass(true);
  ExpectSameBits(PassBits(reloaded), PassBits(held));
  MarketSystem other;
  LoadMixed(other, 60, 11, true);
  BaseSettings(other.m_analysis, kSizingFixedRisk);
  held = other;
  other.SetReferencePass(true);
  ExpectSameBits(PassBits(other), PassBits(held));
  held.HoldTrades(false);
  Trade& edited3 = held.m_sequence.m_trades.Edit()[3];
  edited3.m_tradeType = kTradeRegular;
  edited3.m_profitLoss = 900;
  edited3.m_hasProfitLoss = 1;
  edited3.m_hasExitPrice = 0;
  edited3 = WithRisk(edited3, 120);
  MarketSystem edited(held);
  edited.SetReferencePass(true);
  ExpectSameBits(PassBits(edited), PassBits(held));
}

// A Monte Carlo copy holds its trades and computes only the figures the run reads; every one
// of them, the curve and the sizes must still be those of a full pass on the same order.
TEST(EquityPassRows, MonteCarloCopiesGiveTheFiguresOfFullPasses) {
  for (int mode : {0, 1}) {
    for (bool fixedTrades : {false, true}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + (fixedTrades ? ", fixed trades" : ""));
      MarketSystem master;
      LoadMixed(master, 80, 21, true);
      BaseSettings(master.m_analysis, kSizingFixedRisk);
      master.m_analysis.m_mcMode = mode;
      master.m_analysis.m_mcPredictTrades = 15;
      if (fixedTrades)
        for (int i : {4, 30, 31}) master.m_sequence.m_trades.Edit()[static_cast<std::size_t>(i)].m_isFixed = 1;
      Pass(master);
      const auto subject = MakeMarketSystemSubject(master);
      const auto copy = subject->MakeCopy();
      MarketSystem full(master);
      full.SetReferencePass(true);
      for (std::uint64_t iteration = 0; iteration < 6; ++iteration) {
        platform::RandomSource rng(platform::deriveSeed(3, iteration));
        copy->Randomize(rng);
        copy->RunPass();
        const MonteCarloPassView view = copy->Results();

        // The same draws on the full system, from the master's order.
        platform::RandomSource same(platform::deriveSeed(3, iteration));
        full.m_sequence.m_order = master.m_sequence.m_order;
        if (mode == 0) {
          full.m_sequence.ShuffleOrder(same);
          full.m_sequence.RestoreFixedTrades();
        } else {
          full.m_sequence.Randomize(mode, 15, same);
        }
        Pass(full);

        const PerfStats& a = full.m_analysis.m_statsAll;
        const PerfStats& b = *view.stats;
        const double expected[] = {
            a.m_netProfit, a.m_finalEquity, a.m_returnPct, a.m_profitFactor, a.m_largestWin,
            a.m_largestWinPct, a.m_averageWin, a.m_averageWinPct, a.m_largestLoss,
            a.m_largestLossPct, a.m_averageLoss, a.m_averageLossPct, a.m_winLossRatio,
            a.m_winLossRatioPct, a.m_averageTrade, a.m_averageTradePct, a.m_tradeStdDev,
            a.m_tradeStdDevPct, double(a.m_maxSize), double(a.m_minSize), double(a.m_averageSize),
            a.m_maxDrawdown, a.m_maxDrawdownPct, a.m_averageDrawdown, a.m_averageDrawdownPct,
            a.m_returnDrawdownRatio, a.m_modifiedSharpe, double(a.m_maxConsecutiveWins),
            double(a.m_maxConsecutiveLosses)};
        const double actual[] = {
            b.m_netProfit, b.m_finalEquity, b.m_returnPct, b.m_profitFactor, b.m_largestWin,
            b.m_largestWinPct, b.m_averageWin, b.m_averageWinPct, b.m_largestLoss,
            b.m_largestLossPct, b.m_averageLoss, b.m_averageLossPct, b.m_winLossRatio,
            b.m_winLossRatioPct, b.m_averageTrade, b.m_averageTradePct, b.m_tradeStdDev,
            b.m_tradeStdDevPct, double(b.m_maxSize), double(b.m_minSize), double(b.m_averageSize),
            b.m_maxDrawdown, b.m_maxDrawdownPct, b.m_averageDrawdown, b.m_averageDrawdownPct,
            b.m_returnDrawdownRatio, b.m_modifiedSharpe, double(b.m_maxConsecutiveWins),
            double(b.m_maxConsecutiveLosses)};
        for (std::size_t k = 0; k < std::size(expected); ++k)
          EXPECT_EQ(BitsOf(expected[k]), BitsOf(actual[k])) << "figure " << k;
        ASSERT_EQ(view.equityCount, full.Curve().pointCount);
        ASSERT_EQ(view.sizeCount, 80);
        for (int p = 0; p < view.equityCount; ++p)
          ASSERT_EQ(BitsOf(view.equity[p]), BitsOf(full.Curve().equity[static_cast<std::size_t>(p)])) << p;
        for (int p = 0; p < view.sizeCount; ++p)
          ASSERT_EQ(view.sizes[p], full.Curve().sizes[static_cast<std::size_t>(p)]) << p;
      }
    }
  }
}

// The pass keeps its entry dates packed; a date that has no packed form (an invalid date with a
// value, a null one with a negative zero) sends the pass to the records, with the same bits.
TEST(EquityPassRows, EntryDatesWithoutAPackedFormGiveThePlainPass) {
  std::vector<Trade> trades = MixedTrades(80, 77, true);
  trades[5].m_entryDate = platform::OleDate(40001.5, platform::DateStatus::Invalid);
  trades[9].m_entryDate = platform::OleDate(-0.0, platform::DateStatus::Null);
  trades[12].m_entryDate = platform::OleDate::invalid();
  MarketSystem plain, rows, held;
  for (MarketSystem* ms : {&plain, &rows, &held}) {
    Load(*ms, trades, true);
    BaseSettings(ms->m_analysis, kSizingFixedRisk);
    ms->CalcLargestLoss();
  }
  plain.SetReferencePass(true);
  held.HoldTrades(true);
  const Bits expected = PassBits(plain);
  for (int pass = 0; pass < 3; ++pass) {
    ExpectSameBits(expected, PassBits(rows));
    ExpectSameBits(expected, PassBits(held));
  }
}
