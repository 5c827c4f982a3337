// The worked examples of the help pages against the engine. A figure a page works out is marked
// <b class="result" id="..."> in the page; every marked figure has a row here that rebuilds the
// example's inputs (as the page states them) and computes the figure with the engine, so a page
// can never teach a number the program would not show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "calc/calcfixture.h"
#include "calc/portfoliofixture.h"
#include "engine/calc/montecarlo.h"
#include "engine/calc/sizingoptimizer.h"
#include "engine/model/tradefilereader.h"
#include "support/recordinguiservices.h"

using namespace calctest;

namespace {

const std::filesystem::path kHelpFolder = std::filesystem::path(QVX_SOURCE_DIR) / "resources" / "help";
const std::filesystem::path kExamplesFolder = std::filesystem::path(QVX_SOURCE_DIR) / "examples";

// The figure texts marked in one page, by id.
std::map<std::string, std::string> MarkedFigures(const std::filesystem::path& page) {
  std::ifstream in(page);
  std::stringstream text;
  text << in.rdbuf();
  const std::string html = text.str();
  static const std::regex marked(R"re(<b class="result" id="([A-Za-z0-9_-]+)">([^<]*)</b>)re");
  std::map<std::string, std::string> figures;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), marked); it != std::sregex_iterator(); ++it)
    figures[(*it)[1]] = (*it)[2];
  return figures;
}

// The number a figure text shows ("$1,250.00", "98.97%", "-3"), and half a unit of its last
// shown decimal: the page rounds, the engine does not.
struct ShownNumber {
  double value = 0;
  double tolerance = 0;
};

ShownNumber ParseShown(const std::string& text) {
  std::string digits;
  for (char c : text)
    if ((c >= '0' && c <= '9') || c == '.' || c == '-') digits += c;
  const std::size_t point = digits.find('.');
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(digits.size() - point - 1);
  return {std::stod(digits), 0.5 * std::pow(10.0, -decimals)};
}

// ---- Building the examples ------------------------------------------------------------------

Trade WithAtr(Trade t, double atr) {
  t.m_atr = atr;
  t.m_hasAtr = 1;
  return t;
}

// The trades and settings of an example, recalculated in the order the program recalculates a
// market system: one-unit figures first, then the equity pass.
struct Example {
  std::vector<Trade> trades;
  std::function<void(Analysis&)> settings;
  bool dated = false;
};

// `missing` receives what the pass found lacking, the reminder the program then shows.
std::unique_ptr<MarketSystem> Recalculated(const Example& e, int* missing = nullptr) {
  auto ms = std::make_unique<MarketSystem>();
  Load(*ms, e.trades, e.dated);
  e.settings(ms->m_analysis);
  ms->CalcLargestLoss();
  ms->CalcKellyAndOptimalF();
  ms->SetDefaultStartingEquity();
  int lacking = 0;
  ms->CalcEquity(lacking);
  if (missing) *missing = lacking;
  return ms;
}

// The size the engine gives position `position` of the example.
double SizeAt(const Example& e, int position) { return Recalculated(e)->Curve().sizes[static_cast<std::size_t>(position)]; }

// The one size the engine gives every trade of the example; NaN, which no page figure matches,
// when the trades get different sizes.
double SameSizeForAll(const Example& e) {
  const auto ms = Recalculated(e);
  const std::vector<double> sizes(ms->Curve().sizes.begin(), ms->Curve().sizes.begin() + static_cast<std::ptrdiff_t>(e.trades.size()));
  const auto [low, high] = std::minmax_element(sizes.begin(), sizes.end());
  return *low == *high ? *low : std::nan("");
}

// A copy, so that a caller may keep the figures of a system that is gone by then.
PerfStats AllTrades(const std::unique_ptr<MarketSystem>& ms) { return ms->m_analysis.m_statsAll; }

std::function<void(Analysis&)> Futures(int method, double equity, std::function<void(Analysis&)> more = {}) {
  return [=](Analysis& a) {
    a.m_vehicle = 0;
    a.m_sizingMethod = method;
    a.m_startingEquity = equity;
    if (more) more(a);
  };
}

std::function<void(Analysis&)> Stocks(int method, double equity, std::function<void(Analysis&)> more = {}) {
  return [=](Analysis& a) {
    a.m_vehicle = 1;
    a.m_maxSize = 1000000;
    a.m_sizingMethod = method;
    a.m_startingEquity = equity;
    if (more) more(a);
  };
}

// One futures trade with the stated risk per contract, an ATR and a price.
Trade OneTrade() { return WithAtr(WithEntry(WithRisk(PlTrade(500), 800), 4000), 12.5); }

// Ten one-contract trades, six winners and four losers, for the Kelly and optimal f examples.
std::vector<Trade> KellyTrades() {
  std::vector<Trade> t;
  for (double pl : {900.0, -400.0, 300.0, 600.0, -200.0, 500.0, -400.0, 700.0, -300.0, 100.0}) t.push_back(PlTrade(pl, 1));
  return t;
}

// The one-unit curve of these falls 10,000 from its peak: +5,000, -6,000, -4,000, +12,000.
std::vector<Trade> DrawdownTrades() { return {PlTrade(5000, 1), PlTrade(-6000, 1), PlTrade(-4000, 1), PlTrade(12000, 1)}; }

// Four trades that take a fixed-ratio account through its levels (one-unit results): delta 5,000,
// initial size 1, delta fraction 1.
Example FixedRatioExample() {
  return {{PlTrade(6000, 1), PlTrade(5000, 1), PlTrade(-3000, 1), PlTrade(1000, 1)},
          Futures(kSizingFixedRatio, 100000, [](Analysis& a) {
            a.m_fixedRatioDelta = 5000;
            a.m_initialSize = 1;
            a.m_genRatioDeltaFraction = 1;
          })};
}

// Delta 5,000 and exponent 0.5: the sizes of fixed ratio, following the equity at once.
Example GeneralizedRatioExample() {
  return {{PlTrade(5000, 1), PlTrade(5000, 1), PlTrade(100, 1)},
          Futures(kSizingGeneralizedRatio, 100000, [](Analysis& a) {
            a.m_genRatioDelta = 5000;
            a.m_genRatioExponent = 0.5;
          })};
}

// 2% of the starting equity and 10% of profits, a risk of 800 per contract; the first trade wins
// 10,000 per contract.
Example ProfitRiskExample() {
  return {{WithRisk(PlTrade(10000, 1), 800), WithRisk(PlTrade(500, 1), 800)},
          Futures(kSizingProfitRisk, 100000, [](Analysis& a) {
            a.m_profitRiskInitialPct = 2;
            a.m_profitRiskProfitPct = 10;
          })};
}

// The ten Kelly trades with a stop $400 from the entry (the largest loss), on $50,000, under a
// method: the comparison of methods.
std::unique_ptr<MarketSystem> Compared(int method) {
  std::vector<Trade> trades;
  for (const Trade& t : KellyTrades()) trades.push_back(WithRisk(t, 400));
  return Recalculated({trades, Futures(method, 50000, [](Analysis& a) {
                         a.m_fixedUnits = 1;
                         a.m_fixedFraction = 2;
                       })});
}

// Four one-share results of a stock system without entry prices, risks or ATRs (one share falls
// $10 from its peak: +5, -6, -4, +12), on $100,000 with a margin requirement of 50% and a trade
// size limit of 1,000,000 shares; Max drawdown method at 50%, every other method at its default.
Example LackingEverything(int method) {
  return {{PlTrade(5), PlTrade(-6), PlTrade(-4), PlTrade(12)}, Stocks(method, 100000, [](Analysis& a) {
            a.m_stockMarginPct = 50;
            a.m_maxDrawdownPct = 50;
          })};
}

// Three futures trades, one contract a trade, no margin, a trade size limit of 5 contracts, and
// one of the steps that come after the limit.
Example AfterTheLimit(std::function<void(Analysis&)> step) {
  return {{PlTrade(500), PlTrade(-200), PlTrade(300)}, Futures(kSizingFixedUnits, 100000, [=](Analysis& a) {
            a.m_fixedUnits = 1;
            a.m_maxSize = 5;
            step(a);
          })};
}

// $100,000; a trade that makes $8,000, an addition of $50,000 and a trade that makes $13,000,
// from 1 January 2021 to noon on 1 January 2023: 730.5 days, two years.
Example CompoundingExample() {
  const auto day = [](int y, int m, int d, int h = 0) { return platform::OleDate::fromCivil(y, m, d, h).value(); };
  return {{Dated(PlTrade(8000, 1), day(2021, 1, 1), day(2021, 6, 30)),
           Dated(OfType(PlTrade(50000), kTradeAmountAddWithdraw), day(2022, 1, 3), day(2022, 1, 3)),
           Dated(PlTrade(13000, 1), day(2022, 6, 1), day(2023, 1, 1, 12))},
          Futures(kSizingNone, 100000),
          true};
}

PerfStats DrawdownExample() {
  return Recalculated({{PlTrade(-1000, 1), PlTrade(500, 1), PlTrade(500, 1), PlTrade(-2000, 1)},
                       Futures(kSizingNone, 10000)})
      ->m_analysis.m_statsAll;
}

std::unique_ptr<MarketSystem> EsSample();

// Sized trades of one contract each under None on $10,000: the edges of the report's rows.
PerfStats StatsOf(const std::vector<Trade>& trades) { return Recalculated({trades, Futures(kSizingNone, 10000)})->m_analysis.m_statsAll; }

std::vector<Trade> OneContract(std::initializer_list<double> results) {
  std::vector<Trade> trades;
  for (double pl : results) trades.push_back(PlTrade(pl, 1));
  return trades;
}

// Dated one-contract trades of a futures system on $10,000 with the stated fixed withdrawals, as the
// loader files them: the withdrawals among the trades, then a pass.
std::unique_ptr<MarketSystem> WithWithdrawals(const std::vector<Trade>& trades, int period, double amount) {
  auto ms = std::make_unique<MarketSystem>();
  Load(*ms, trades, true);
  Futures(kSizingNone, 10000, [&](Analysis& a) {
    a.m_withdrawalsOn = 1;
    a.m_withdrawalAmount = amount;
    a.m_withdrawalFixed = 1;
    a.m_withdrawalPeriod = period;
  })(ms->m_analysis);
  ms->AddPeriodicWithdrawals();
  Sequence& s = ms->m_sequence;
  s.m_order.resize(static_cast<std::size_t>(s.m_tradeCount));
  std::iota(s.m_order.begin(), s.m_order.end(), 0);
  s.m_orderLength = s.m_tradeCount;
  s.m_lastTrade = s.m_tradeCount - 1;
  ms->SizeWorkArrays(s.m_tradeCount);
  int missing = 0;
  ms->CalcEquity(missing);
  return ms;
}

double Day(int y, int m, int d) { return platform::OleDate::fromCivil(y, m, d).value(); }

// The day of the month of the first generated withdrawal; 0 when there is none.
int FirstWithdrawalDay(const MarketSystem& ms) {
  for (int i = 0; i < ms.m_sequence.m_tradeCount; ++i) {
    const Trade& t = ms.m_sequence.m_trades[static_cast<std::size_t>(i)];
    platform::CivilTime c;
    if (t.m_tradeType == kTradeAmountAddWithdraw && t.m_exitDate.toCivil(c)) return c.day;
  }
  return 0;
}

// The sizing optimisation of fixed risk on the futures sample, net profit within a 20% drawdown:
// the optimum and its net profit, by the adaptive or the exhaustive search.
std::pair<double, double> SampleOptimum(bool exhaustive) {
  RecordingUiServices ui;
  auto ms = EsSample();
  Analysis& a = ms->m_analysis;
  a.m_sizingMethod = kSizingFixedRisk;
  a.m_fixedFraction = 2;
  a.m_optObjective = kObjectiveNetProfit;
  a.m_optDDLimitOn = 1;
  a.m_optMaxDDPct = 20;
  a.m_optExhaustive = exhaustive ? 1 : 0;
  if (!SizingOptimizer(*ms).Run().found()) return {std::nan(""), std::nan("")};
  const OptimData& optimum = a.m_optimData[static_cast<std::size_t>(kSizingFixedRisk)];
  return {optimum.m_optimalParam1, optimum.m_bestObjective};
}

const std::pair<double, double>& AdaptiveOptimum() {
  static const std::pair<double, double> optimum = SampleOptimum(false);
  return optimum;
}

const std::pair<double, double>& ExhaustiveOptimum() {
  static const std::pair<double, double> optimum = SampleOptimum(true);
  return optimum;
}

// One win of +100 and four losses of -100 on $50,000: a Kelly percentage of -60.
Example LosingKellyExample() { return {OneContract({100, -100, -100, -100, -100}), Futures(kSizingKelly, 50000)}; }

// Fixed size 1 with positive dependency on +500, -200, +300, +100; with a fixed starting size of 2
// below a level never reached, when `fixedUntil`.
Example PositiveDependency(bool fixedUntil) {
  return {OneContract({500, -200, 300, 100}), Futures(kSizingFixedUnits, 100000, [=](Analysis& a) {
            a.m_fixedUnits = 1;
            a.m_winRule = 1;
            a.m_fixedUntilOn = fixedUntil ? 1 : 0;
            a.m_fixedUntilSize = 2;
            a.m_fixedUntilEquity = 1000000;
          })};
}

// Fixed risk 2% of $100,000, a risk of $500 a contract, and $30 of costs a contract.
Example CostlyStop() {
  return {{WithRisk(PlTrade(1000), 500)}, Futures(kSizingFixedRisk, 100000, [](Analysis& a) {
            a.m_fixedFraction = 2;
            a.m_futuresCommission = 30;
          })};
}

// $10,000, a loss of $2,000 in January, monthly withdrawals of $9,000, and two trades after.
std::unique_ptr<MarketSystem> BelowZero() {
  return WithWithdrawals({Dated(PlTrade(-2000, 1), Day(2024, 1, 2), Day(2024, 1, 10)),
                          Dated(PlTrade(500, 1), Day(2024, 2, 11), Day(2024, 2, 17)),
                          Dated(PlTrade(500, 1), Day(2024, 3, 11), Day(2024, 3, 17))},
                         kWithdrawalMonth, 9000);
}

// Two portfolio members sized by a fixed amount of $20,000 a contract on $100,000: one trade enters
// on day 5 and exits on day 9, the other enters on day 1 and exits on day 5 with $4,000 a contract.
// The size of the trade that enters on day 5, when it belongs to the first member or the second.
double SameDayMemberSize(bool enteringFirst) {
  const porttest::MemberTrades entering = porttest::DatedMember({porttest::Day(100, 5, 9)});
  const porttest::MemberTrades exiting = porttest::DatedMember({porttest::Day(4000, 1, 5)});
  Portfolio pf;
  porttest::Build(pf, enteringFirst ? std::vector{entering, exiting} : std::vector{exiting, entering});
  for (std::size_t m = 0; m < 2; ++m) {
    pf.m_memberMethod[m] = kSizingFixedAmount;
    pf.m_memberSizing[m].m_userParam1[kSizingFixedAmount] = 20000;
  }
  porttest::Pass(pf);
  return pf.m_members[enteringFirst ? 0 : 1].Curve().sizes[0];
}

// ---- The runs test and the significance test --------------------------------------------------

struct Runs {
  int sign = 0;
  double confidence = 0;
  int runs = 0;
};

Runs RunsOf(std::initializer_list<double> results) {
  MarketSystem ms;
  std::vector<Trade> trades;
  for (double pl : results) trades.push_back(PlTrade(pl, 1));
  Load(ms, trades);
  ms.m_analysis.m_startingEquity = 10000;
  int missing = 0;
  ms.CalcEquity(missing);
  Runs r;
  int winRuns = 0, lossRuns = 0;
  double winLength = 0, lossLength = 0;
  ms.RunsTest(0, static_cast<int>(trades.size()), r.sign, r.confidence, r.runs, winRuns, lossRuns, winLength, lossLength);
  return r;
}

Analysis SignificanceExample(int level = 4) {
  Analysis a;
  a.m_statsAll.m_winCount = 15;
  a.m_statsAll.m_lossCount = 10;
  a.m_statsAll.m_averageTrade = 50;
  a.m_statsAll.m_tradeStdDev = 100;
  a.m_tTestRules = 3;
  a.m_tTestLevel = level;  // 4: 95, 5: 97.5
  a.RunSignificanceTest();
  return a;
}

// ---- The sample files -------------------------------------------------------------------------

std::unique_ptr<MarketSystem> SampleFile(const std::string& name, int parseLcid, const TradeFileFormat* format) {
  auto ms = std::make_unique<MarketSystem>();
  ms->m_info.parseLcid = parseLcid;
  const std::string path = (kExamplesFolder / name).string();
  if (format)
    ReadTradesFile(*ms, path, *format, TradeReadMode::Replace | TradeReadMode::Quiet);
  else
    ReadXmlTrades(*ms, path, TradeReadMode::Replace | TradeReadMode::Quiet);
  ms->m_analysis.m_startingEquity = 100000;
  ms->CalcLargestLoss();
  ms->CalcKellyAndOptimalF();
  int missing = 0;
  ms->CalcEquity(missing);
  return ms;
}

TradeFileFormat DefaultLayout() {
  TradeFileFormat f;
  f.SetDefault();
  return f;
}

// Semicolons, one header line, Symbol, Long/Short, Entry Date, Entry Time, Entry Price, Exit
// Date, Exit Time, Exit Price, Size, Profit/Loss.
TradeFileFormat DaxLayout() {
  TradeFileFormat f;
  f.m_commaSeparated = 0;
  f.m_semicolonSeparated = 1;
  f.m_skipLines = 1;
  f.m_linesToSkip = 1;
  const int columns[] = {10, 5, 0, 14, 1, 2, 15, 3, 8, 6};
  f.m_columnCount = 10;
  for (int i = 0; i < f.m_columnCount; ++i) f.m_columns[static_cast<std::size_t>(i)] = columns[i];
  return f;
}

std::unique_ptr<MarketSystem> EsSample() {
  const TradeFileFormat f = DefaultLayout();
  return SampleFile("es-futures-default.csv", 0x0409, &f);
}

std::unique_ptr<MarketSystem> DaxSample() {
  const TradeFileFormat f = DaxLayout();
  return SampleFile("dax-shares-semicolon.txt", 0x0407, &f);
}

int RegularTrades(const MarketSystem& ms) { return ms.m_analysis.m_statsAll.m_totalTrades; }

int OtherRecords(const MarketSystem& ms) { return ms.m_sequence.m_tradeCount - RegularTrades(ms); }

struct FigureCase {
  const char* page;
  const char* id;
  std::function<double()> engine;
};

const std::vector<FigureCase>& FigureCases() {
  static const std::vector<FigureCase> cases{
      // Sizing methods, one page each.
      {"sizing_fixed_size.htm", "fixed-size",
       [] {
         return SizeAt({{PlTrade(250)}, Stocks(kSizingFixedUnits, 100000, [](Analysis& a) {
                          a.m_fixedUnits = 3;
                          a.m_tradeInUnits = 1;
                          a.m_unitSize = 100;
                        })},
                       0);
       }},
      {"sizing_constant_value.htm", "constant-value",
       [] {
         return SizeAt({{WithEntry(PlTrade(250), 40)},
                        Stocks(kSizingConstantValue, 100000, [](Analysis& a) { a.m_positionValue = 10000; })},
                       0);
       }},
      {"sizing_fixed_amount.htm", "fixed-amount",
       [] { return SizeAt({{PlTrade(500)}, Futures(kSizingFixedAmount, 100000, [](Analysis& a) { a.m_amountPerUnit = 20000; })}, 0); }},
      {"sizing_percent_volatility.htm", "percent-volatility",
       [] {
         return SizeAt({{OneTrade()}, Futures(kSizingPercentVolatility, 100000, [](Analysis& a) {
                          a.m_pointValue = 50;
                          a.m_volatilityPct = 2;
                        })},
                       0);
       }},
      {"sizing_kelly.htm", "kelly-f",
       [] { return Recalculated({KellyTrades(), Futures(kSizingKelly, 50000)})->m_analysis.m_kellyF; }},
      {"sizing_kelly.htm", "kelly-size", [] { return SizeAt({KellyTrades(), Futures(kSizingKelly, 50000)}, 0); }},
      {"sizing_optimal_f.htm", "optimal-f",
       [] { return Recalculated({KellyTrades(), Futures(kSizingOptimalF, 50000)})->m_analysis.m_optimalF; }},
      {"sizing_optimal_f.htm", "optimal-f-size", [] { return SizeAt({KellyTrades(), Futures(kSizingOptimalF, 50000)}, 0); }},
      {"sizing_fixed_risk.htm", "fixed-risk",
       [] { return SizeAt({{OneTrade()}, Futures(kSizingFixedRisk, 100000, [](Analysis& a) { a.m_fixedFraction = 2; })}, 0); }},
      {"sizing_profit_risk.htm", "profit-risk-first", [] { return SizeAt(ProfitRiskExample(), 0); }},
      {"sizing_profit_risk.htm", "profit-risk-second", [] { return SizeAt(ProfitRiskExample(), 1); }},
      {"sizing_fixed_ratio.htm", "fixed-ratio-1", [] { return SizeAt(FixedRatioExample(), 0); }},
      {"sizing_fixed_ratio.htm", "fixed-ratio-2", [] { return SizeAt(FixedRatioExample(), 1); }},
      {"sizing_fixed_ratio.htm", "fixed-ratio-3", [] { return SizeAt(FixedRatioExample(), 2); }},
      {"sizing_fixed_ratio.htm", "fixed-ratio-4", [] { return SizeAt(FixedRatioExample(), 3); }},
      {"sizing_generalized_ratio.htm", "gen-ratio-1", [] { return SizeAt(GeneralizedRatioExample(), 0); }},
      {"sizing_generalized_ratio.htm", "gen-ratio-2", [] { return SizeAt(GeneralizedRatioExample(), 1); }},
      {"sizing_generalized_ratio.htm", "gen-ratio-3", [] { return SizeAt(GeneralizedRatioExample(), 2); }},
      {"sizing_margin_target.htm", "margin-target",
       [] {
         return SizeAt({{PlTrade(500)}, Futures(kSizingMarginTarget, 100000, [](Analysis& a) {
                          a.m_futuresMargin = 5000;
                          a.m_marginTargetPct = 20;
                        })},
                       0);
       }},
      {"sizing_leverage_target.htm", "leverage-target",
       [] {
         return SizeAt({{WithEntry(PlTrade(500), 4000)}, Futures(kSizingLeverageTarget, 100000, [](Analysis& a) {
                          a.m_pointValue = 5;
                          a.m_leverageTarget = 2;
                        })},
                       0);
       }},
      {"sizing_percent_equity.htm", "percent-equity",
       [] { return SizeAt({{WithEntry(PlTrade(250), 40)}, Stocks(kSizingPercentEquity, 100000, [](Analysis& a) { a.m_equityPct = 20; })}, 0); }},
      {"sizing_max_drawdown.htm", "max-dd-unit",
       [] { return Recalculated({DrawdownTrades(), Futures(kSizingMaxDrawdown, 100000)})->m_oneUnit.maxDrawdown; }},
      {"sizing_max_drawdown.htm", "max-dd-size",
       [] {
         return SizeAt({DrawdownTrades(), Futures(kSizingMaxDrawdown, 100000, [](Analysis& a) {
                          a.m_futuresMargin = 5000;
                          a.m_maxDrawdownPct = 50;
                        })},
                       0);
       }},
      {"sizing_max_possible.htm", "max-possible",
       [] { return SizeAt({{PlTrade(500)}, Futures(kSizingMaxPossible, 100000, [](Analysis& a) { a.m_futuresMargin = 5000; })}, 0); }},
      {"sizing_none.htm", "none-size", [] { return SizeAt({{PlTrade(900, 3)}, Futures(kSizingNone, 100000)}, 0); }},
      {"sizing_none.htm", "none-default",
       [] { return SizeAt({{PlTrade(900)}, Futures(kSizingNone, 100000, [](Analysis& a) { a.m_defaultSize = 2; })}, 0); }},
      // What a method does with a trade that lacks what it needs.
      {"sizing_methods.htm", "lacking-constant-value", [] { return SizeAt(LackingEverything(kSizingConstantValue), 0); }},
      {"sizing_methods.htm", "lacking-percent-volatility", [] { return SizeAt(LackingEverything(kSizingPercentVolatility), 0); }},
      {"sizing_methods.htm", "lacking-fixed-risk", [] { return SizeAt(LackingEverything(kSizingFixedRisk), 0); }},
      {"sizing_methods.htm", "lacking-profit-risk", [] { return SizeAt(LackingEverything(kSizingProfitRisk), 0); }},
      {"sizing_methods.htm", "lacking-margin-target", [] { return SizeAt(LackingEverything(kSizingMarginTarget), 0); }},
      {"sizing_methods.htm", "lacking-leverage-target", [] { return SizeAt(LackingEverything(kSizingLeverageTarget), 0); }},
      {"sizing_methods.htm", "lacking-percent-equity", [] { return SizeAt(LackingEverything(kSizingPercentEquity), 0); }},
      {"sizing_methods.htm", "lacking-max-drawdown", [] { return SizeAt(LackingEverything(kSizingMaxDrawdown), 0); }},
      {"sizing_methods.htm", "lacking-max-possible", [] { return SizeAt(LackingEverything(kSizingMaxPossible), 0); }},
      {"sizing_margin_target.htm", "margin-target-no-entry", [] { return SizeAt(LackingEverything(kSizingMarginTarget), 0); }},
      {"sizing_max_possible.htm", "max-possible-no-entry", [] { return SizeAt(LackingEverything(kSizingMaxPossible), 0); }},
      {"sizing_max_drawdown.htm", "max-dd-no-entry", [] { return SizeAt(LackingEverything(kSizingMaxDrawdown), 0); }},
      // Kelly and optimal f when no trade of the range loses.
      {"sizing_kelly.htm", "kelly-no-loss-f",
       [] { return Recalculated({{PlTrade(500, 1), PlTrade(300, 1)}, Futures(kSizingKelly, 50000)})->m_analysis.m_kellyF; }},
      {"sizing_kelly.htm", "kelly-no-loss-size",
       [] { return SameSizeForAll({{PlTrade(500, 1), PlTrade(300, 1)}, Futures(kSizingKelly, 50000, [](Analysis& a) { a.m_maxSize = 100; })}); }},
      {"sizing_optimal_f.htm", "optimal-f-no-loss-f",
       [] { return Recalculated({{PlTrade(500, 1), PlTrade(300, 1)}, Futures(kSizingOptimalF, 50000)})->m_analysis.m_optimalF; }},
      {"sizing_optimal_f.htm", "optimal-f-no-loss-size",
       [] { return SameSizeForAll({{PlTrade(500, 1), PlTrade(300, 1)}, Futures(kSizingOptimalF, 50000, [](Analysis& a) { a.m_maxSize = 100; })}); }},
      {"sizing_max_drawdown.htm", "max-dd-no-loss-size",
       [] { return SameSizeForAll({{PlTrade(500, 1), PlTrade(300, 1)}, Futures(kSizingMaxDrawdown, 100000, [](Analysis& a) { a.m_maxSize = 100; })}); }},
      {"sizing_max_drawdown.htm", "max-dd-no-loss-margin",
       [] { return SizeAt({{PlTrade(500, 1), PlTrade(300, 1)}, Futures(kSizingMaxDrawdown, 100000, [](Analysis& a) { a.m_futuresMargin = 5000; })}, 0); }},
      // Kelly for a system that loses, and for one that never wins.
      {"sizing_kelly.htm", "kelly-losing-f", [] { return Recalculated(LosingKellyExample())->m_analysis.m_kellyF; }},
      {"sizing_kelly.htm", "kelly-losing-size", [] { return SizeAt(LosingKellyExample(), 0); }},
      {"sizing_kelly.htm", "kelly-no-win-f",
       [] { return Recalculated({OneContract({-100, -200}), Futures(kSizingKelly, 50000)})->m_analysis.m_kellyF; }},
      // The parameter source "Optimization, All Trades" without an optimum.
      {"position_sizing.htm", "no-optimum-size",
       [] {
         return SameSizeForAll({{PlTrade(500), PlTrade(-200)}, Futures(kSizingFixedUnits, 100000, [](Analysis& a) {
                                  a.m_fixedUnits = 3;
                                  a.m_useOptimalParams = 1;
                                })});
       }},
      // Limits on every method.
      {"sizing_limits.htm", "limit-min-size", [] {
         return SameSizeForAll(AfterTheLimit([](Analysis& a) {
           a.m_minSizeOn = 1;
           a.m_minSize = 10;
         }));
       }},
      {"sizing_limits.htm", "limit-fixed-until", [] {
         return SameSizeForAll(AfterTheLimit([](Analysis& a) {
           a.m_fixedUntilOn = 1;
           a.m_fixedUntilSize = 8;
           a.m_fixedUntilEquity = 1000000;
         }));
       }},
      {"sizing_limits.htm", "limit-rule-skip", [] { return SizeAt(PositiveDependency(false), 2); }},
      {"sizing_limits.htm", "limit-fixed-until-skip", [] { return SameSizeForAll(PositiveDependency(true)); }},
      // Costs and the risk fixed risk sizes by.
      {"trading_costs.htm", "cost-risk-size", [] { return SizeAt(CostlyStop(), 0); }},
      {"trading_costs.htm", "cost-risk-loss", [] { return AllTrades(Recalculated(CostlyStop())).m_averageRisk; }},
      // Withdrawals: a first entry on a Saturday, and one that takes the equity below zero.
      {"withdrawals.htm", "wd-first-saturday",
       [] {
         return FirstWithdrawalDay(*WithWithdrawals({Dated(PlTrade(100, 1), Day(2024, 1, 6), Day(2024, 1, 10)),
                                                     Dated(PlTrade(100, 1), Day(2024, 1, 11), Day(2024, 1, 17))},
                                                    kWithdrawalWeek, 50));
       }},
      {"withdrawals.htm", "wd-below-zero", [] { return -AllTrades(BelowZero()).m_finalEquity; }},
      {"withdrawals.htm", "wd-not-taken",
       [] {
         const PerfStats& s = AllTrades(BelowZero());
         return s.m_totalTrades - s.m_winCount - s.m_lossCount;
       }},
      // The equity curve rule's points: the equity after each closed trade.
      {"equity_curve_rule.htm", "eq-rule-first-skip",
       [] {
         const auto ms = Recalculated({OneContract({100, 100, 100, 100, 100}), Futures(kSizingFixedUnits, 10000, [](Analysis& a) {
                                         a.m_fixedUnits = 1;
                                         a.m_maLength = 3;
                                         a.m_eqStopOn = 1;
                                         a.m_eqStopBelow = 0;
                                       })});
         for (int i = 0; i < 5; ++i)
           if (ms->Curve().sizes[static_cast<std::size_t>(i)] == 0) return i + 1;
         return 0;
       }},
      // The adaptive search against the exhaustive one on a staircase.
      {"optimization.htm", "opt-adaptive-param", [] { return AdaptiveOptimum().first; }},
      {"optimization.htm", "opt-adaptive-net", [] { return AdaptiveOptimum().second; }},
      {"optimization.htm", "opt-exhaustive-param", [] { return ExhaustiveOptimum().first; }},
      {"optimization.htm", "opt-exhaustive-net", [] { return ExhaustiveOptimum().second; }},
      // The place a Monte Carlo figure is read at, counted from the best.
      {"monte_carlo.htm", "mc-rank-500", [] { return MonteCarloPercentileIndex(95, 500) + 1; }},
      {"monte_carlo.htm", "mc-rank-10", [] { return MonteCarloPercentileIndex(95, 10) + 1; }},
      {"monte_carlo.htm", "mc-rank-17", [] { return MonteCarloPercentileIndex(95, 17) + 1; }},
      // The guide: the order of a day's events, a minimum size, and Kelly through fixed risk.
      {"sizing_methods.htm", "same-day-size",
       [] {
         return SizeAt({{Dated(PlTrade(4000, 1), Day(2024, 1, 2), Day(2024, 1, 3)), Dated(PlTrade(100, 1), Day(2024, 1, 3), Day(2024, 1, 4))},
                        Futures(kSizingFixedAmount, 100000, [](Analysis& a) { a.m_amountPerUnit = 20000; }),
                        true},
                       1);
       }},
      {"portfolios.htm", "same-day-first-member", [] { return SameDayMemberSize(true); }},
      {"portfolios.htm", "same-day-second-member", [] { return SameDayMemberSize(false); }},
      {"sizing_methods.htm", "min-size-override",
       [] {
         return SizeAt({{WithRisk(PlTrade(500), 2000)}, Futures(kSizingFixedRisk, 50000, [](Analysis& a) {
                          a.m_fixedFraction = 2;
                          a.m_minSizeOn = 1;
                          a.m_minSize = 1;
                        })},
                       0);
       }},
      {"sizing_methods.htm", "kelly-via-fixed-risk",
       [] {
         std::vector<Trade> trades;
         for (const Trade& t : KellyTrades()) trades.push_back(WithRisk(t, 400));
         return SizeAt({trades, Futures(kSizingFixedRisk, 50000, [](Analysis& a) { a.m_fixedFraction = 34.8387; })}, 0);
       }},
      {"margin.htm", "no-margin-units", [] {
         return SizeAt({{WithEntry(PlTrade(250), 40)}, Stocks(kSizingFixedUnits, 100000, [](Analysis& a) {
                          a.m_stockMarginPct = 0;
                          a.m_fixedUnits = 1;
                          a.m_tradeInUnits = 1;
                          a.m_unitSize = 100;
                          a.m_minSizeOn = 1;
                          a.m_minSize = 250;
                        })},
                       0);
       }},
      {"sizing_limits.htm", "units-size",
       [] {
         return SizeAt({{WithEntry(WithRisk(PlTrade(500), 2), 40)}, Stocks(kSizingFixedRisk, 100000, [](Analysis& a) {
                          a.m_fixedFraction = 1.75;
                          a.m_tradeInUnits = 1;
                          a.m_unitSize = 100;
                        })},
                       0);
       }},
      // The same trades under three methods.
      {"sizing_methods.htm", "compare-fixed-size-net", [] { return AllTrades(Compared(kSizingFixedUnits)).m_netProfit; }},
      {"sizing_methods.htm", "compare-fixed-size-dd", [] { return AllTrades(Compared(kSizingFixedUnits)).m_maxDrawdownPct; }},
      {"sizing_methods.htm", "compare-fixed-size-max", [] { return AllTrades(Compared(kSizingFixedUnits)).m_maxSize; }},
      {"sizing_methods.htm", "compare-fixed-risk-net", [] { return AllTrades(Compared(kSizingFixedRisk)).m_netProfit; }},
      {"sizing_methods.htm", "compare-fixed-risk-dd", [] { return AllTrades(Compared(kSizingFixedRisk)).m_maxDrawdownPct; }},
      {"sizing_methods.htm", "compare-fixed-risk-max", [] { return AllTrades(Compared(kSizingFixedRisk)).m_maxSize; }},
      {"sizing_methods.htm", "compare-optimal-f-net", [] { return AllTrades(Compared(kSizingOptimalF)).m_netProfit; }},
      {"sizing_methods.htm", "compare-optimal-f-dd", [] { return AllTrades(Compared(kSizingOptimalF)).m_maxDrawdownPct; }},
      {"sizing_methods.htm", "compare-optimal-f-max", [] { return AllTrades(Compared(kSizingOptimalF)).m_maxSize; }},
      // The performance report.
      {"performance_report.htm", "compound-annual", [] { return AllTrades(Recalculated(CompoundingExample())).m_annualCompoundReturn; }},
      {"performance_report.htm", "compound-monthly", [] { return AllTrades(Recalculated(CompoundingExample())).m_monthlyCompoundReturn; }},
      {"performance_report.htm", "compound-weekly", [] { return AllTrades(Recalculated(CompoundingExample())).m_weeklyCompoundReturn; }},
      {"performance_report.htm", "compound-final", [] { return AllTrades(Recalculated(CompoundingExample())).m_finalEquity; }},
      {"performance_report.htm", "lowest-equity",
       [] { return AllTrades(Recalculated({{PlTrade(500, 1), PlTrade(300, 1)}, Futures(kSizingNone, 10000)})).m_lowestEquity; }},
      // The edges of the report's rows.
      {"performance_report.htm", "breakeven-losses", [] { return StatsOf(OneContract({-100, 0, -100})).m_lossCount; }},
      {"performance_report.htm", "breakeven-run", [] { return StatsOf(OneContract({-100, 0, -100})).m_maxConsecutiveLosses; }},
      {"performance_report.htm", "fee-gross-loss",
       [] { return std::fabs(StatsOf({PlTrade(100, 1), PlTrade(-50, 1), OfType(PlTrade(-30), kTradeCostFee)}).m_grossLoss); }},
      {"performance_report.htm", "fee-losing-trades",
       [] { return StatsOf({PlTrade(100, 1), PlTrade(-50, 1), OfType(PlTrade(-30), kTradeCostFee)}).m_lossCount; }},
      {"performance_report.htm", "fee-average-trade",
       [] { return StatsOf({PlTrade(100, 1), PlTrade(-50, 1), OfType(PlTrade(-30), kTradeCostFee)}).m_averageTrade; }},
      {"performance_report.htm", "r-losses",
       [] { return StatsOf({WithRisk(PlTrade(-200, 1), 100), WithRisk(PlTrade(300, 1), 100)}).m_averageRMultipleLosses; }},
      {"performance_report.htm", "pf-breakeven", [] { return StatsOf(OneContract({0, 0})).m_profitFactor; }},
      {"performance_report.htm", "rdd-net-loss", [] { return StatsOf(OneContract({-100, 50})).m_returnDrawdownRatio; }},
      {"performance_report.htm", "msharpe-one", [] { return StatsOf(OneContract({100})).m_modifiedSharpe; }},
      {"performance_report.htm", "ruin-any-method",
       [] {
         const double ruin = AllTrades(Compared(kSizingFixedUnits)).m_riskOfRuin;
         for (int method : {kSizingFixedRisk, kSizingOptimalF, kSizingKelly, kSizingFixedRatio, kSizingMaxDrawdown})
           if (AllTrades(Compared(method)).m_riskOfRuin != ruin) return std::nan("");
         return ruin;
       }},
      {"performance_report.htm", "ruin-losing", [] { return StatsOf(OneContract({-100, 50, -100, 50})).m_riskOfRuin; }},
      // Closed-trade drawdowns: equity 10,000, then 9,000, 9,500, 10,000 and 8,000.
      {"drawdowns.htm", "dd-count", [] { return DrawdownExample().m_drawdownCount; }},
      {"drawdowns.htm", "dd-average", [] { return std::fabs(DrawdownExample().m_averageDrawdown); }},
      {"drawdowns.htm", "dd-worst", [] { return std::fabs(DrawdownExample().m_maxDrawdown); }},
      {"drawdowns.htm", "dd-worst-trade", [] { return DrawdownExample().m_maxDrawdownTrade; }},
      {"drawdowns.htm", "dd-worst-pct", [] { return std::fabs(DrawdownExample().m_maxDrawdownPct); }},
      // Tests of significance and dependency.
      {"significance_test.htm", "ttest-df", [] { return SignificanceExample().m_tTestDF; }},
      {"significance_test.htm", "ttest-halfwidth", [] { return SignificanceExample().m_tTestHalfWidth; }},
      {"significance_test.htm", "ttest-confidence", [] { return SignificanceExample().m_tTestConfidence; }},
      {"significance_test.htm", "ttest-worst",
       [] { return SignificanceExample().m_statsAll.m_averageTrade - SignificanceExample().m_tTestHalfWidth; }},
      {"significance_test.htm", "ttest-twosided", [] { return SignificanceExample(5).m_tTestHalfWidth; }},
      {"runs_test.htm", "runs-grouped-runs", [] { return RunsOf({100, 100, -100, -100}).runs; }},
      {"runs_test.htm", "runs-grouped-confidence", [] { return RunsOf({100, 100, -100, -100}).confidence; }},
      {"runs_test.htm", "runs-grouped-sign", [] { return RunsOf({100, 100, -100, -100}).sign; }},
      {"runs_test.htm", "runs-alternating-runs", [] { return RunsOf({100, -100, 100, -100}).runs; }},
      {"runs_test.htm", "runs-alternating-sign", [] { return RunsOf({100, -100, 100, -100}).sign; }},
      {"runs_test.htm", "runs-expected-runs", [] { return RunsOf({100, -100, -100, 100}).runs; }},
      {"runs_test.htm", "runs-expected-confidence", [] { return RunsOf({100, -100, -100, 100}).confidence; }},
      {"runs_test.htm", "runs-allwins-confidence", [] { return RunsOf({100, 200, 300}).confidence; }},
      // The sample files as the program reads them.
      {"start_sample.htm", "sample-es-trades", [] { return RegularTrades(*EsSample()); }},
      {"start_sample.htm", "sample-es-fees", [] { return OtherRecords(*EsSample()); }},
      {"start_sample.htm", "sample-dax-trades", [] { return RegularTrades(*DaxSample()); }},
      {"start_sample.htm", "sample-dax-net", [] { return DaxSample()->m_analysis.m_statsAll.m_netProfit; }},
      {"start_sample.htm", "sample-cl-trades", [] { return RegularTrades(*SampleFile("cl-executions.xml", 0x0409, nullptr)); }},
  };
  return cases;
}

}  // namespace

TEST(HelpExamples, EveryMarkedFigureIsTheEnginesFigure) {
  std::set<std::pair<std::string, std::string>> checked;
  for (const FigureCase& c : FigureCases()) {
    SCOPED_TRACE(std::string(c.page) + " " + c.id);
    const std::map<std::string, std::string> figures = MarkedFigures(kHelpFolder / c.page);
    const auto shown = figures.find(c.id);
    const double engine = c.engine();
    if (shown == figures.end()) {
      ADD_FAILURE() << "the page has no figure " << c.id << "; the engine gives " << engine;
      continue;
    }
    const ShownNumber n = ParseShown(shown->second);
    EXPECT_NEAR(engine, n.value, n.tolerance) << "the page shows " << shown->second;
    checked.insert({c.page, c.id});
  }
  // No page shows a worked figure that nothing here checks.
  for (const auto& entry : std::filesystem::directory_iterator(kHelpFolder)) {
    const std::string page = entry.path().filename().string();
    for (const auto& [id, text] : MarkedFigures(entry.path()))
      EXPECT_TRUE(checked.count({page, id})) << page << " marks " << id << " = " << text << " without a check";
  }
}

// The methods that cannot size a trade without a risk, an entry price or an ATR show the
// reminder that names what is lacking, also those that still trade it.
TEST(HelpExamples, AMethodLackingWhatItNeedsShowsItsReminder) {
  const std::vector<std::pair<int, int>> cases{
      {kSizingConstantValue, kMissingEntryPrice}, {kSizingPercentVolatility, kMissingAtr},
      {kSizingFixedRisk, kMissingRisk},           {kSizingProfitRisk, kMissingRisk},
      {kSizingMarginTarget, kMissingEntryPrice},  {kSizingLeverageTarget, kMissingEntryPrice},
      {kSizingPercentEquity, kMissingEntryPrice}, {kSizingMaxDrawdown, kMissingEntryPrice},
      {kSizingMaxPossible, kMissingEntryPrice}};
  for (const auto& [method, reminder] : cases) {
    int missing = 0;
    Recalculated(LackingEverything(method), &missing);
    EXPECT_EQ(missing, reminder) << "method " << method;
  }
  // The methods that need nothing of the trade show none.
  for (int method : {kSizingNone, kSizingFixedUnits, kSizingFixedAmount, kSizingKelly, kSizingOptimalF,
                     kSizingFixedRatio, kSizingGeneralizedRatio}) {
    int missing = 0;
    Recalculated(LackingEverything(method), &missing);
    EXPECT_EQ(missing, kMissingNothing) << "method " << method;
  }
}
