// What a user takes away from a document, kept byte for byte: for every example document and for
// documents that cover every sizing method, every dependency and crossover rule, withdrawals and
// additions, costs, margin, a date range, saved Monte Carlo and optimisation results and
// portfolios, the exported analysis report (tab-delimited, comma-separated, HTML), the text of the
// "Performance Summary" pane and the document's bytes after it is opened and saved under a new
// name. Each is compared with the file kept in tests/golden/<case>/.
//
// After a change that is meant to alter these outputs, write them again with
//   QVX_UPDATE_GOLDEN=1 build-test/tests/test_goldenoutputs
// and review the difference of tests/golden in the commit (the update also removes the folders of
// cases no longer in the table). On a mismatch the actual output is written beside the build's
// tests, under golden-actual/<case>/, for diffing.
//
// Every case works in a fresh folder that is also the current folder while it runs: the documents
// name their trade files and members without a folder, so nothing that depends on where the test
// runs reaches the saved bytes. The clock is fixed and Monte Carlo and the portfolio optimiser run
// with fixed seeds, so that the outputs depend only on the code.
#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/documentui.h"
#include "app/recalcdriver.h"
#include "app/summarypane.h"
#include "appfixture.h"
#include "engine/calc/montecarlo.h"
#include "engine/calc/sizingoptimizer.h"
#include "engine/model/tradefilereader.h"
#include "platform/commandids.h"
#include "platform/oledate.h"

namespace {

namespace fs = std::filesystem;

constexpr platform::LCID kEnUs = 0x0409;
constexpr platform::LCID kGerman = 0x0407;
// 2 January 2024, noon.
constexpr double kFixedNow = 45293.5;
constexpr std::uint64_t kSeed = 20240102;

const fs::path kSource = QVX_SOURCE_DIR;
const fs::path kGolden = kSource / "tests" / "golden";
const fs::path kActual = QVX_GOLDEN_ACTUAL_DIR;

bool Updating() {
  const char* v = std::getenv("QVX_UPDATE_GOLDEN");
  return v != nullptr && std::string(v) == "1";
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A line of text as the failure message shows it: control bytes and bytes above ASCII escaped.
std::string Printable(std::string_view s) {
  std::ostringstream out;
  for (unsigned char c : s.substr(0, 200)) {
    if (c >= 0x20 && c < 0x7f) {
      out << c;
    } else {
      static const char* hex = "0123456789abcdef";
      out << "\\x" << hex[c >> 4] << hex[c & 15];
    }
  }
  if (s.size() > 200) out << "...";
  return out.str();
}

std::string LineAround(const std::string& s, std::size_t at) {
  const std::size_t begin = at == 0 ? 0 : s.rfind('\n', at - 1);
  const std::size_t from = begin == std::string::npos || at == 0 ? 0 : begin + 1;
  const std::size_t end = s.find('\n', at);
  return s.substr(from, (end == std::string::npos ? s.size() : end) - from);
}

// Where two outputs first differ, named by line for text and by byte for a document.
std::string FirstDifference(const std::string& expected, const std::string& actual, bool text) {
  std::size_t i = 0;
  const std::size_t n = std::min(expected.size(), actual.size());
  while (i < n && expected[i] == actual[i]) ++i;
  std::ostringstream out;
  out << "first difference at byte " << i << " (expected " << expected.size() << " bytes, actual " << actual.size()
      << ")";
  if (text) {
    const long line = 1 + std::count(expected.begin(), expected.begin() + static_cast<long>(i), '\n');
    out << ", line " << line << "\n  expected: " << Printable(LineAround(expected, std::min(i, expected.size())))
        << "\n  actual:   " << Printable(LineAround(actual, std::min(i, actual.size())));
  } else {
    const std::size_t from = i >= 8 ? i - 8 : 0;
    out << "\n  expected: " << Printable(std::string_view(expected).substr(std::min(from, expected.size()), 24))
        << "\n  actual:   " << Printable(std::string_view(actual).substr(std::min(from, actual.size()), 24));
  }
  return out.str();
}

// ---- The cases ----------------------------------------------------------------------------------

// A market system over one of the trade files kept in tests/golden/inputs.
struct TradeSource {
  const char* file;
  platform::LCID parseLcid;
  TradeFileFormat (*format)();
};

TradeFileFormat DefaultLayout() {
  TradeFileFormat f;
  f.SetDefault();
  return f;
}

// The German share account: semicolons, one header line, German numbers.
TradeFileFormat DaxLayout() {
  using TC = TradeColumnCode;
  TradeFileFormat f;
  const TC columns[] = {TC::Symbol, TC::LongShort, TC::EntryDate, TC::EntryTime, TC::EntryPrice,
                        TC::ExitDate, TC::ExitTime, TC::ExitPrice, TC::Size, TC::ProfitLoss};
  for (TC c : columns) AddColumnCode(f, c);
  f.m_commaSeparated = 0;
  f.m_semicolonSeparated = 1;
  f.m_skipLines = 1;
  f.m_linesToSkip = 1;
  return f;
}

// 25 records of the E-mini futures example over thirteen months (every fifth record from the
// twentieth, two of them fee records): dates, prices, stops, risks, sizes and ATR.
const TradeSource kFutures{"es-futures-25.csv", kEnUs, DefaultLayout};
// 20 trades of the German share account over a year (every sixth record).
const TradeSource kShares{"dax-shares-20.txt", kGerman, DaxLayout};

// The account the futures cases start from: one E-mini contract is worth $50 a point and
// needs $12,000 of margin.
void FuturesAccount(Analysis& a) {
  a.m_vehicle = 0;
  a.m_startingEquity = 100000;
  a.m_pointValue = 50;
  a.m_futuresMargin = 12000;
}

void SharesAccount(Analysis& a) {
  a.m_vehicle = 1;
  a.m_startingEquity = 50000;
  a.m_stockMarginPct = 100;
}

using SystemRecipe = std::function<void(MarketSystem&)>;

// Settings over the futures account: the sizing method and what the recipe sets besides.
SystemRecipe Futures(std::function<void(Analysis&)> settings) {
  return [settings](MarketSystem& ms) {
    FuturesAccount(ms.m_analysis);
    settings(ms.m_analysis);
  };
}
SystemRecipe Shares(std::function<void(Analysis&)> settings) {
  return [settings](MarketSystem& ms) {
    SharesAccount(ms.m_analysis);
    settings(ms.m_analysis);
  };
}

// Two units a trade, so that the rules that add or take units have something to change.
void TwoUnits(Analysis& a) {
  a.m_sizingMethod = kSizingFixedUnits;
  a.m_fixedUnits = 2;
}

// Crossover rules read a 5-trade simple moving average of the equity curve.
void MovingAverage(Analysis& a) {
  a.m_maLength = 5;
  a.m_maType = kMovingAverageSimple;
}

struct Member {
  const TradeSource* source;
  SystemRecipe recipe;
};

// What a portfolio case sets on its members and the combined system once they are loaded.
using PortfolioRecipe = std::function<void(Portfolio&)>;

enum class Kind { Example, MarketSystem, Portfolio };
// What runs on the document before it is saved as the case's input.
enum class Results { Engine, MonteCarlo, Optimisation };

struct Case {
  const char* name;
  Kind kind;
  // Example: the document in examples/. MarketSystem: the trade source and the recipe.
  // Portfolio: the members (each its own market-system document) and the portfolio's recipe.
  const char* example = nullptr;
  const TradeSource* source = nullptr;
  SystemRecipe recipe;
  std::vector<Member> members;
  PortfolioRecipe portfolio;
  Results results = Results::Engine;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

Case Example(const char* name, const char* document) {
  return {name, Kind::Example, document, nullptr, {}, {}, {}, Results::Engine};
}
Case System(const char* name, const TradeSource& source, SystemRecipe recipe, Results results = Results::Engine) {
  return {name, Kind::MarketSystem, nullptr, &source, std::move(recipe), {}, {}, results};
}
Case Port(const char* name, std::vector<Member> members, PortfolioRecipe recipe, Results results = Results::Engine) {
  return {name, Kind::Portfolio, nullptr, nullptr, {}, std::move(members), std::move(recipe), results};
}

// Sets member i's sizing method, parameter source and first user parameter.
void MemberSizing(Portfolio& p, int i, int method, int source, double param) {
  const auto m = static_cast<std::size_t>(i);
  p.m_memberMethod[m] = method;
  p.m_memberParamSource[m] = source;
  if (source == ParameterSource::User) p.m_memberSizing[m].m_userParam1[static_cast<std::size_t>(method)] = param;
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // The example documents as they ship.
      Example("example-es-futures", "es-futures.qvx"),
      Example("example-cl-crude", "cl-crude.qvx"),
      Example("example-futures-portfolio", "futures-portfolio.qvxport"),

      // Every sizing method, each with the data it needs.
      System("sizing-00-fixed-units", kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingFixedUnits;
               a.m_fixedUnits = 3;
             })),
      System("sizing-01-fixed-amount", kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingFixedAmount;
               a.m_amountPerUnit = 25000;
             })),
      System("sizing-02-fixed-risk", kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingFixedRisk;
               a.m_fixedFraction = 3;
             })),
      System("sizing-03-fixed-ratio", kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingFixedRatio;
               a.m_fixedRatioDelta = 4000;
               a.m_initialSize = 2;
             })),
      System("sizing-04-generalized-ratio", kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingGeneralizedRatio;
               a.m_genRatioDelta = 3000;
               a.m_genRatioExponent = 0.6;
               a.m_initialSize = 1;
             })),
      System("sizing-05-none", kFutures, Futures([](Analysis& a) { a.m_sizingMethod = kSizingNone; })),
      // Kelly, optimal f and the maximum drawdown method with the margin of a day-trading account,
      // so that margin does not cut their sizes to the same number.
      System("sizing-06-kelly", kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingKelly;
               a.m_futuresMargin = 1000;
             })),
      System("sizing-07-optimal-f", kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingOptimalF;
               a.m_futuresMargin = 1000;
             })),
      System("sizing-08-profit-risk", kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingProfitRisk;
               a.m_profitRiskInitialPct = 1.5;
               a.m_profitRiskProfitPct = 10;
             })),
      System("sizing-09-margin-target", kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingMarginTarget;
               a.m_marginTargetPct = 30;
             })),
      System("sizing-10-leverage-target", kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingLeverageTarget;
               a.m_leverageTarget = 4;
             })),
      System("sizing-11-percent-equity", kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingPercentEquity;
               a.m_equityPct = 300;
             })),
      System("sizing-12-max-drawdown", kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingMaxDrawdown;
               a.m_maxDrawdownPct = 60;
               a.m_futuresMargin = 1000;
             })),
      System("sizing-13-max-possible", kFutures, Futures([](Analysis& a) { a.m_sizingMethod = kSizingMaxPossible; })),
      System("sizing-14-constant-value", kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingConstantValue;
               a.m_positionValue = 250000;
             })),
      System("sizing-15-percent-volatility", kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingPercentVolatility;
               a.m_volatilityPct = 2;
             })),
      // Share sizing by amount, in round lots, with a minimum size and a fixed size until a level.
      System("sizing-shares-percent-equity-lots", kShares, Shares([](Analysis& a) {
               a.m_sizingMethod = kSizingPercentEquity;
               a.m_equityPct = 30;
               a.m_tradeInUnits = 1;
               a.m_unitSize = 25;
               a.m_minSizeOn = 1;
               a.m_minSize = 50;
             })),
      System("sizing-fixed-until-and-limit", kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingFixedRisk;
               a.m_fixedFraction = 4;
               a.m_fixedUntilOn = 1;
               a.m_fixedUntilSize = 1;
               a.m_fixedUntilEquity = 110000;
               a.m_maxSize = 3;
             })),

      // The dependency rules, two to a case where they can be: the first slot takes the rules
      // about the last trade and winning runs, the second the rules about losing runs.
      System("rules-1-positive-4-skip-after-losses", kFutures, Futures([](Analysis& a) {
               TwoUnits(a);
               a.m_winRule = kRulePositiveDependency;
               a.m_lossRule = kRuleSkipAfterLosses;
               a.m_skipLossesCount = 2;
               a.m_skipLossesTrades = 1;
             })),
      System("rules-2-negative-7-units-after-losses", kFutures, Futures([](Analysis& a) {
               TwoUnits(a);
               a.m_winRule = kRuleNegativeDependency;
               a.m_lossRule = kRuleUnitsAfterLosses;
               a.m_unitsLossesCount = 1;
               a.m_unitsLossesDecrease = 1;
               a.m_unitsLossesUnits = 1;
             })),
      System("rules-3-skip-after-wins-8-percent-after-losses", kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingPercentEquity;
               a.m_equityPct = 400;
               a.m_winRule = kRuleSkipAfterWins;
               a.m_skipWinsCount = 2;
               a.m_skipWinsTrades = 2;
               a.m_lossRule = kRulePercentAfterLosses;
               a.m_pctLossesCount = 1;
               a.m_pctLossesDecrease = 0;
               a.m_pctLossesPercent = 40;
             })),
      System("rules-5-units-after-wins-9-add-units", kFutures, Futures([](Analysis& a) {
               TwoUnits(a);
               a.m_winRule = kRuleUnitsAfterWins;
               a.m_unitsWinsCount = 1;
               a.m_unitsWinsDecrease = 0;
               a.m_unitsWinsUnits = 1;
               a.m_lossRule = kRuleAddUnitsAfterLosses;
               a.m_addLossesCount = 2;
               a.m_addLossesUnits = 1;
             })),
      // With the runs test over sliding windows and the significance test at another level.
      System("rules-6-percent-after-wins-windows", kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingPercentEquity;
               a.m_equityPct = 400;
               a.m_winRule = kRulePercentAfterWins;
               a.m_pctWinsCount = 2;
               a.m_pctWinsDecrease = 1;
               a.m_pctWinsPercent = 50;
               a.m_dependencyWindowsOn = 1;
               a.m_dependencyWindowLength = 10;
               a.m_tTestRules = 1;
               a.m_tTestLevel = 2;
             })),

      // The equity-curve crossover rules.
      System("crossover-stop-below", kFutures, Futures([](Analysis& a) {
               TwoUnits(a);
               MovingAverage(a);
               a.m_eqStopOn = 1;
               a.m_eqStopBelow = 1;
             })),
      System("crossover-stop-above", kFutures, Futures([](Analysis& a) {
               TwoUnits(a);
               MovingAverage(a);
               a.m_maType = kMovingAverageExponential;
               a.m_eqStopOn = 1;
               a.m_eqStopBelow = 0;
             })),
      System("crossover-increase-below-decrease-above", kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingFixedUnits;
               a.m_fixedUnits = 4;
               MovingAverage(a);
               a.m_maType = kMovingAverageWeighted;
               a.m_eqIncreaseOn = 1;
               a.m_eqIncreasePct = 50;
               a.m_eqIncreaseBelow = 1;
               a.m_eqDecreaseOn = 1;
               a.m_eqDecreasePct = 25;
               a.m_eqDecreaseAbove = 1;
             })),
      System("crossover-increase-above-decrease-below", kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingFixedUnits;
               a.m_fixedUnits = 4;
               MovingAverage(a);
               a.m_maType = kMovingAverageTrix;
               a.m_maLength = 3;
               a.m_eqIncreaseOn = 1;
               a.m_eqIncreasePct = 25;
               a.m_eqIncreaseBelow = 0;
               a.m_eqDecreaseOn = 1;
               a.m_eqDecreasePct = 50;
               a.m_eqDecreaseAbove = 0;
             })),

      // Periodic withdrawals and additions, by amount and by percent.
      System("withdraw-amount-monthly", kFutures, Futures([](Analysis& a) {
               TwoUnits(a);
               a.m_withdrawalsOn = 1;
               a.m_withdrawalFixed = 1;
               a.m_withdrawalAmount = 1500;
               a.m_withdrawalPeriod = kWithdrawalMonth;
             })),
      System("withdraw-percent-quarterly", kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingPercentEquity;
               a.m_equityPct = 400;
               a.m_withdrawalsOn = 1;
               a.m_withdrawalFixed = 0;
               a.m_withdrawalAmount = 3;
               a.m_withdrawalPeriod = kWithdrawalQuarter;
             })),
      System("add-amount-yearly", kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingNone;
               a.m_withdrawalsOn = 1;
               a.m_withdrawalFixed = 1;
               a.m_withdrawalAmount = -10000;
               a.m_withdrawalPeriod = kWithdrawalYear;
             })),
      System("add-percent-weekly", kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingPercentEquity;
               a.m_equityPct = 400;
               a.m_withdrawalsOn = 1;
               a.m_withdrawalFixed = 0;
               a.m_withdrawalAmount = -0.25;
               a.m_withdrawalPeriod = kWithdrawalWeek;
             })),

      // Slippage and commissions, margin of futures and of shares.
      System("futures-costs-margin", kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingMaxPossible;
               a.m_futuresMargin = 18000;
               a.m_maxSize = 8;
               a.m_futuresSlippage = 12.5;
               a.m_futuresCommission = 4.75;
             })),
      System("futures-costs-included-prices", kFutures, Futures([](Analysis& a) {
               TwoUnits(a);
               a.m_profitLossSource = kProfitLossFromPrices;
               a.m_futuresSlippage = 25;
               a.m_futuresCommission = 5;
               a.m_pricesIncludeSlippage = 1;
               a.m_plIncludesCosts = 1;
               a.m_riskFreeRate = 3.5;
             })),
      // Shown in the German locale.
      System("shares-costs-per-trade-german", kShares, [](MarketSystem& ms) {
               Analysis& a = ms.m_analysis;
               SharesAccount(a);
               a.m_sizingMethod = kSizingFixedAmount;
               a.m_amountPerUnit = 200;
               a.m_stockSlippage = 6;
               a.m_slippagePerTrade = 1;
               a.m_stockCommission = 9.9;
               a.m_commissionPerTrade = 1;
               ms.m_info.displayLcid = kGerman;
             }),
      System("shares-costs-per-share-margin", kShares, Shares([](Analysis& a) {
               a.m_sizingMethod = kSizingLeverageTarget;
               a.m_leverageTarget = 1.6;
               a.m_stockMarginPct = 50;
               a.m_stockSlippage = 0.02;
               a.m_slippagePerTrade = 0;
               a.m_stockCommission = 0.01;
               a.m_commissionPerTrade = 0;
             })),

      // A date range inside the trades.
      System("date-range", kFutures,
             [](MarketSystem& ms) {
               FuturesAccount(ms.m_analysis);
               ms.m_analysis.m_sizingMethod = kSizingFixedRisk;
               ms.m_analysis.m_fixedFraction = 2;
               ms.m_sequence.SetRange(4, 18);
             }),

      // Results the document keeps: Monte Carlo (resampled and predicted) and an optimisation.
      System("monte-carlo-resample", kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingFixedRisk;
               a.m_fixedFraction = 2;
               a.m_mcSamples = 200;
               a.m_mcConfidence = 90;
               a.m_mcFallTestOn = 1;
               a.m_mcFallPercent = 20;
               a.m_mcFallTrades = 30;
               a.m_mcRiseTestOn = 1;
               a.m_mcRisePercent = 30;
               a.m_mcRiseTrades = 40;
             }),
             Results::MonteCarlo),
      System("monte-carlo-predict", kShares, Shares([](Analysis& a) {
               a.m_sizingMethod = kSizingPercentEquity;
               a.m_equityPct = 20;
               a.m_mcSamples = 150;
               a.m_mcMode = 1;
               a.m_mcPredictTrades = 12;
             }),
             Results::MonteCarlo),
      System("optimised-fixed-risk", kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingFixedRisk;
               a.m_fixedFraction = 2;
               a.m_optObjective = kObjectiveReturnDDRatio;
               a.m_optDDLimitOn = 1;
               a.m_optMaxDDPct = 40;
             }),
             Results::Optimisation),

      // Portfolios: members of both vehicles, parameters from the user and from the member files,
      // portfolio rules, a date range and Monte Carlo.
      Port("portfolio-two-user-params",
           {{&kFutures, Futures([](Analysis& a) { a.m_sizingMethod = kSizingFixedRisk; })},
            {&kShares, Shares([](Analysis& a) { a.m_sizingMethod = kSizingPercentEquity; })}},
           [](Portfolio& p) {
             p.m_combined.m_analysis.m_startingEquity = 200000;
             MemberSizing(p, 0, kSizingFixedUnits, ParameterSource::User, 2);
             MemberSizing(p, 1, kSizingFixedAmount, ParameterSource::User, 3000);
           }),
      Port("portfolio-three-mixed-sources",
           {{&kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingFixedRisk;
               a.m_fixedFraction = 1.5;
               a.m_winRule = kRuleUnitsAfterWins;
               a.m_unitsWinsCount = 2;
               a.m_unitsWinsUnits = 1;
             })},
            {&kShares, Shares([](Analysis& a) {
               a.m_sizingMethod = kSizingPercentEquity;
               a.m_equityPct = 15;
             })},
            {&kFutures, Futures([](Analysis& a) {
               a.m_sizingMethod = kSizingFixedUnits;
               a.m_fixedUnits = 1;
               MovingAverage(a);
               a.m_eqStopOn = 1;
               a.m_eqStopBelow = 1;
             })}},
           [](Portfolio& p) {
             Analysis& a = p.m_combined.m_analysis;
             a.m_startingEquity = 250000;
             a.m_futuresMargin = 12000;
             a.m_lossRule = kRuleSkipAfterLosses;
             a.m_skipLossesCount = 3;
             a.m_skipLossesTrades = 1;
             MemberSizing(p, 0, kSizingFixedRisk, ParameterSource::MemberFile, 0);
             MemberSizing(p, 1, kSizingPercentEquity, ParameterSource::User, 10);
             MemberSizing(p, 2, kSizingFixedUnits, ParameterSource::MemberFile, 0);
             p.m_ignoreMemberDependency = 1;
           }),
      Port("portfolio-range-monte-carlo",
           {{&kFutures, Futures([](Analysis& a) { a.m_sizingMethod = kSizingFixedUnits; })},
            {&kShares, Shares([](Analysis& a) { a.m_sizingMethod = kSizingNone; })}},
           [](Portfolio& p) {
             Analysis& a = p.m_combined.m_analysis;
             a.m_startingEquity = 150000;
             a.m_mcSamples = 120;
             a.m_mcFallTestOn = 1;
             a.m_mcFallPercent = 10;
             a.m_mcFallTrades = 20;
             MemberSizing(p, 0, kSizingFixedUnits, ParameterSource::User, 1);
             MemberSizing(p, 1, kSizingPercentEquity, ParameterSource::User, 20);
             p.SetTradeRange(5, 35);
           },
           Results::MonteCarlo),
      Port("portfolio-optimised",
           {{&kFutures, Futures([](Analysis& a) { a.m_sizingMethod = kSizingFixedRisk; })},
            {&kShares, Shares([](Analysis& a) { a.m_sizingMethod = kSizingPercentEquity; })}},
           [](Portfolio& p) {
             Analysis& a = p.m_combined.m_analysis;
             a.m_startingEquity = 200000;
             a.m_optObjective = kObjectiveModSharpe;
             a.m_optDDLimitOn = 1;
             a.m_optMaxDDPct = 30;
             MemberSizing(p, 0, kSizingFixedRisk, ParameterSource::User, 1);
             MemberSizing(p, 1, kSizingPercentEquity, ParameterSource::MemberFile, 0);
           },
           Results::Optimisation),
  };
  return cases;
}

// ---- The test -----------------------------------------------------------------------------------

class GoldenOutputs : public AppTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    platform::setLocalClock([] { return kFixedNow; });
    m_previousFolder = QDir::currentPath();
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    AppSettings::setStartHelp(1);
    ASSERT_TRUE(start());
    closeAllDocuments();
  }
  void TearDown() override {
    if (app) closeAllDocuments();
    QDir::setCurrent(m_previousFolder);
    platform::setLocalClock({});
  }

  static void CopyInto(const fs::path& from, const std::string& name) {
    std::error_code ec;
    fs::copy_file(from, fs::path(name), fs::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << "cannot copy " << from.string() << ": " << ec.message();
  }

  // A market-system document over `source` with the recipe's settings, saved in the case folder
  // as `name`; its trade file lies beside it and is named without a folder.
  void WriteSystemDocument(const std::string& name, const TradeSource& source, const SystemRecipe& recipe,
                           Results results) {
    const std::string trades = name.substr(0, name.rfind('.')) + "-" + source.file;
    CopyInto(kGolden / "inputs" / source.file, trades);
    if (HasFatalFailure()) return;
    MarketSystem ms;
    ms.ClearAll();
    ms.m_info.parseLcid = source.parseLcid;
    ms.m_info.displayLcid = kEnUs;
    const TradeFileFormat format = source.format();
    ms.DataSource().format = format;
    ms.DataSource().tradesInFile = 1;
    ms.DataSource().path = trades;
    // Read as a document reads its file: the save of the withdrawal records may write over it.
    ASSERT_EQ(ms.DataSource().tradeFile.Read(ms, trades, format, TradeReadMode::Replace | TradeReadMode::Quiet), 1)
        << trades;
    ms.DataSource().dirty = 0;
    recipe(ms);
    // As the Setup sheet does when the withdrawal settings change: the records join the trades,
    // which the save writes to the trade file.
    if (ms.m_analysis.m_withdrawalsOn) ms.RebuildPeriodicWithdrawals();
    int missing = 0;
    RecalculateMarketSystem(ms, missing);
    if (results == Results::MonteCarlo) {
      MonteCarloOptions options;
      options.seed = kSeed;
      options.workers = 2;
      ASSERT_EQ(RunMonteCarlo(ms, options).status, MonteCarloOutcome::kDone);
      ASSERT_EQ(ms.m_analysis.m_mcValid, 1);
    }
    if (results == Results::Optimisation) {
      SizingOptimizerOptions options;
      options.windowThreads = 1;
      ASSERT_EQ(SizingOptimizer(ms).Run(options).end, OptimizationEnd::Found);
      RecalculateMarketSystem(ms, missing);
    }
    QVX2ChartFormat chart;
    std::int32_t version = 0;
    ASSERT_EQ(SaveMarketSystemDocument(name, ms, chart, version), DocumentSaveStatus::Saved);
  }

  void WritePortfolioDocument(const std::string& name, const Case& c) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < c.members.size(); ++i) {
      paths.push_back("member" + std::to_string(i + 1) + ".qvx");
      WriteSystemDocument(paths.back(), *c.members[i].source, c.members[i].recipe, Results::Engine);
      if (HasFatalFailure()) return;
    }
    Portfolio p;
    p.SetMarketSystems(static_cast<int>(paths.size()), 1, paths);
    p.LoadMarketSystems();
    p.m_combined.m_info.displayLcid = kEnUs;
    c.portfolio(p);
    int missing = 0;
    RecalculatePortfolio(p, missing);
    if (c.results == Results::MonteCarlo) {
      MonteCarloOptions options;
      options.seed = kSeed;
      options.workers = 2;
      ASSERT_EQ(RunPortMonteCarlo(p, options).status, MonteCarloOutcome::kDone);
      ASSERT_EQ(p.m_combined.m_analysis.m_mcValid, 1);
    }
    if (c.results == Results::Optimisation) {
      PortfolioOptimizerOptions options;
      options.seed = kSeed;
      options.cornerThreads = 1;
      ASSERT_EQ(p.OptimizePositionSizing(options).end, OptimizationEnd::Found);
      RecalculatePortfolio(p, missing);
    }
    PortChartFormat chart;
    std::int32_t version = 0;
    ASSERT_EQ(SavePortfolioDocument(name, p, chart, version), DocumentSaveStatus::Saved);
  }

  // The case's document in the case folder; its name.
  std::string PrepareDocument(const Case& c) {
    switch (c.kind) {
      case Kind::Example:
        for (const char* f : {"es-futures.qvx", "es-futures-default.csv", "cl-crude.qvx", "cl-executions.xml",
                              "futures-portfolio.qvxport"})
          CopyInto(kSource / "examples" / f, f);
        return c.example;
      case Kind::MarketSystem:
        WriteSystemDocument("case.qvx", *c.source, c.recipe, c.results);
        return "case.qvx";
      case Kind::Portfolio:
        WritePortfolioDocument("case.qvxport", c);
        return "case.qvxport";
    }
    return {};
  }

  // Compares one output with its golden file, or writes the golden file when updating.
  void Check(const std::string& caseName, const std::string& output, const std::string& actual, bool text) {
    const fs::path expectedPath = kGolden / caseName / output;
    if (Updating()) {
      WriteFile(expectedPath, actual);
      return;
    }
    if (!fs::exists(expectedPath)) {
      ADD_FAILURE() << caseName << ": no golden file " << expectedPath.string()
                    << " (write it with QVX_UPDATE_GOLDEN=1)";
      return;
    }
    const std::string expected = ReadFile(expectedPath);
    const fs::path actualPath = kActual / caseName / output;
    if (expected == actual) {
      fs::remove(actualPath);
      return;
    }
    WriteFile(actualPath, actual);
    ADD_FAILURE() << caseName << ": " << output << " differs from " << expectedPath.string() << "\n"
                  << FirstDifference(expected, actual, text) << "\n  actual output written to " << actualPath.string();
  }

  QString m_previousFolder;
};

TEST_P(GoldenOutputs, ReportSummaryAndSavedDocumentAsKept) {
  const Case& c = GetParam();
  const std::string document = PrepareDocument(c);
  ASSERT_FALSE(HasFatalFailure());
  const std::string before = ReadFile(document);

  auto* doc = dynamic_cast<AnalysisDocument*>(app->OpenDocumentFile(dir.filePath(QString::fromStdString(document))));
  ASSERT_TRUE(doc) << document;
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  ASSERT_FALSE(doc->isBusy());

  // Export Analysis Report, once in each of its forms (the file name's extension chooses it).
  for (const char* form : {"report.txt", "report.csv", "report.htm"}) {
    ui.scriptFileChoice(dir.filePath(QString::fromLatin1(form)).toStdString());
    ASSERT_TRUE(frame()->runCommand(cmd::ExportReport));
    Check(c.name, form, ReadFile(form), true);
  }

  SummaryPane* pane = frame()->documentUi()->summaryPane();
  ASSERT_TRUE(pane);
  Check(c.name, "summary.txt", pane->GetSummaryText().toStdString(), true);

  // Save As under a new name in the same folder; the market system keeps its trade file.
  const bool portfolio = document.ends_with(".qvxport");
  const std::string saved = portfolio ? "saved.qvxport" : "saved.qvx";
  if (!portfolio && static_cast<MarketSystemDocument*>(doc)->m_system.DataSource().tradesInFile == 1)
    ui.expectMessage("Keep current file of trades? Click 'No' to save trades to a new file.",
                     platform::MessageResult::Yes);
  ui.scriptFileChoice(dir.filePath(QString::fromStdString(saved)).toStdString());
  ASSERT_TRUE(frame()->runCommand(cmd::FileSaveAs));
  ASSERT_TRUE(fs::exists(saved));
  Check(c.name, saved, ReadFile(saved), false);
  // Opening alone wrote nothing.
  EXPECT_EQ(ReadFile(document), before);
}

// A case taken out of the table takes its folder with it (the update removes it).
TEST(GoldenFolders, EachNamesACase) {
  std::vector<std::string> names;
  for (const Case& c : Cases()) names.emplace_back(c.name);
  for (const fs::directory_entry& e : fs::directory_iterator(kGolden)) {
    const std::string name = e.path().filename().string();
    if (!e.is_directory() || name == "inputs" || std::find(names.begin(), names.end(), name) != names.end()) continue;
    if (Updating())
      fs::remove_all(e.path());
    else
      ADD_FAILURE() << "tests/golden/" << name << " belongs to no case (remove it, or run with QVX_UPDATE_GOLDEN=1)";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenOutputs, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
