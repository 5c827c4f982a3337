// The settings, optimisation and Monte Carlo sections: the sections that name the system and
// list the settings a result was found under.
#include <gtest/gtest.h>

#include <algorithm>

#include "reports/reportfixture.h"

using namespace reporttest;

namespace {

// Checks the settings, optimisation and Monte Carlo reports line by line, down to spacing, number
// format and table codes. No optimisation or simulation is run: the fixtures put finished values
// into the analysis or its optimisation records, a test changes a few of them, and the writer
// turns them into markup that replaces the old lines. The settings and Monte Carlo writers read
// the analysis itself, whereas the optimisation writer takes costs and rules from the record of
// each result. Many checks use fixed line positions, so adding or removing a line in a writer
// shifts the indexes here.
class SettingsReport : public ReportTest {
 protected:
  // The base set-up goes first so that nothing it does to ms can overwrite the values below. Tests
  // in this group start from a futures account and change what they need.
  void SetUp() override {
    ReportTest::SetUp();
    Analysis& a = ms.m_analysis;
    a.m_sizingMethod = kSizingFixedUnits;
    a.m_startingEquity = 25000;
    a.m_futuresMargin = 2500;
    a.m_futuresSlippage = 12.5;
    a.m_futuresCommission = 20;
    // The path contains backslashes on purpose, since a backslash introduces a code in the markup.
    ms.DataSource().path = "C:\\data\\es.txt";
  }
};

TEST_F(SettingsReport, FuturesWithEverythingOff) {
  // Leftover content that must not survive the call.
  lines = {"old"};
  WriteSettingsReport(lines, "ES daily", ms, format);
  // The text is compared exactly, including the two spaces after "Trading Vehicle:" for futures,
  // where the stock line has one. Options that are off leave no line behind.
  EXPECT_EQ(lines, (ReportMarkup{"\\bMarket System:  ES daily",
                                 "\\s",
                                 "\\hAccount Settings",
                                 "\\nStarting Equity: $25,000.00",
                                 "Trade size limit: 5,000 contracts",
                                 "Trading Vehicle:  Futures",
                                 "Initial Margin: $2,500.00",
                                 "Round-turn slippage per contract: $12.50",
                                 "Round-turn commissions and fees per contract: $20.00",
                                 "\\s",
                                 "\\hInput Data Settings",
                                 "\\nProfit/loss and risk calculated from P/L and risk inputs.",
                                 "Trades File: C:\\\\data\\\\es.txt",
                                 "\\s",
                                 "\\hPosition Sizing Settings & Rules",
                                 "\\nPosition Sizing Method: Fixed Contracts",
                                 "No. Contracts: 1",
                                 "\\s"}));
  // In the markup each backslash of the path is doubled; read back as cell text, the path has
  // single ones again.
  EXPECT_EQ(Cells(lines[12]), std::vector<std::string>{"Trades File: C:\\data\\es.txt"});
}

// Trade in units on: the rule sentence says "units", the section's own lines "shares".
TEST_F(SettingsReport, StocksWithCostsWithdrawalsAndRules) {
  Analysis& a = ms.m_analysis;
  // Vehicle 1 means stocks: the margin becomes a percentage, and the costs are given per side
  // instead of per round turn.
  a.m_vehicle = 1;
  a.m_maxSize = 1000000;
  a.m_stockMarginPct = 50;
  a.m_stockSlippage = 0.05;
  // This flag picks the wording for slippage and the next one for commissions. 1 gives "per trade"
  // and 0 gives "per share", and the two differ here so that a mix-up shows.
  a.m_slippagePerTrade = 1;
  a.m_stockCommission = 0.01;
  a.m_commissionPerTrade = 0;
  a.m_withdrawalsOn = 1;
  // With this at 0 the amount is a share of equity, so 2.5 prints as "2.50% of equity" and not as
  // a sum of money.
  a.m_withdrawalFixed = 0;
  a.m_withdrawalAmount = 2.5;
  // Outside the known periods 0 to 3, so it falls back to "year".
  a.m_withdrawalPeriod = 4;
  a.m_profitLossSource = kProfitLossFromPrices;
  a.m_plIncludesCosts = 1;
  a.m_pricesIncludeSlippage = 1;
  // Changes the method name to "Fixed Units" and the count to "No. Units" and adds the line with
  // the unit size.
  a.m_tradeInUnits = 1;
  a.m_unitSize = 100;
  a.m_fixedUntilOn = 1;
  a.m_fixedUntilSize = 5;
  a.m_fixedUntilEquity = 50000;
  a.m_minSizeOn = 1;
  a.m_minSize = 2;
  a.m_winRule = kRuleUnitsAfterWins;
  a.m_unitsWinsCount = 3;
  a.m_unitsWinsUnits = 2;
  a.m_maLength = 10;
  // The equity curve sentences come before the dependency rule sentence in the expected lines,
  // although the rule is set first here.
  a.m_eqStopOn = 1;
  WriteSettingsReport(lines, "Stocks", ms, format);
  const ReportMarkup expected = {
      "\\nStarting Equity: $25,000.00",
      "Trade size limit: 1,000,000 shares",
      "Trading Vehicle: Stocks",
      "Minimum Margin Requirement: 50.00%",
      "Slippage per side: $0.05 per trade",
      "Commissions and fees per side: $0.01 per share",
      "Withdraw 2.50% of equity every year",
      "\\s",
      "\\hInput Data Settings",
      "\\nProfit/loss and risk calculated from price data inputs.",
      "Profit/loss input data include slippage/commissions/fees.",
      "Entry and exit prices include slippage.",
      "Trades File: C:\\\\data\\\\es.txt",
      "\\s",
      "\\hPosition Sizing Settings & Rules",
      "\\nPosition Sizing Method: Fixed Units",
      "No. Units: 1",
      "Trade in units of 100 shares",
      "Trade 5 shares until equity reaches $50,000.00",
      "No skipped trades. Trade at least 2 shares per trade",
      "Stop trading when equity crosses above moving average; resume on cross back.",
      "Length of moving average of equity curve: 10 trades",
      "After 3 wins in a row, increase position size 2 units on next trade.",
      "\\s"};
  // The first three lines, title, spacer and account heading, are covered by the futures test.
  // Checking the size first keeps begin() + 3 within the array.
  ASSERT_EQ(lines.size(), expected.size() + 3);
  EXPECT_EQ(ReportMarkup(lines.begin() + 3, lines.end()), expected);
}

TEST_F(SettingsReport, WithdrawalPeriodWords) {
  Analysis& a = ms.m_analysis;
  a.m_withdrawalsOn = 1;
  a.m_withdrawalAmount = 500;
  // 0 to 3 are the defined periods; 4 and -1 show that values beyond either end read as "year".
  const std::pair<int, const char*> periods[] = {
      {0, "week"}, {1, "month"}, {2, "quarter"}, {3, "year"}, {4, "year"}, {-1, "year"}};
  for (auto [period, word] : periods) {
    a.m_withdrawalPeriod = period;
    WriteSettingsReport(lines, "", ms, format);
    // The withdrawal follows the commission line, at index 9. Without withdrawals the spacer that
    // ends the account section stands there. The fixed-amount flag is left at its default, so 500
    // prints as money.
    EXPECT_EQ(lines[9], std::string("Withdraw $500.00 every ") + word) << period;
  }
}

// A count of one takes the unit word in the singular: the limit, the fixed and the smallest size.
TEST_F(SettingsReport, OneContractInTheSingular) {
  Analysis& a = ms.m_analysis;
  a.m_maxSize = 1;
  a.m_fixedUntilOn = a.m_minSizeOn = 1;
  // Both sizes are 1, so each of the three sentences with a size has to drop the plural "s".
  a.m_fixedUntilSize = a.m_minSize = 1;
  a.m_fixedUntilEquity = 50000;
  WriteSettingsReport(lines, "", ms, format);
  // Looks for whole lines anywhere in the report, because the wording matters here and not the
  // position.
  for (const char* line : {"Trade size limit: 1 contract", "Trade 1 contract until equity reaches $50,000.00",
                           "No skipped trades. Trade at least 1 contract per trade"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

TEST_F(SettingsReport, OnlyTwoParameterPairsOfTheFixedRatioMethod) {
  ms.m_analysis.m_sizingMethod = kSizingFixedRatio;
  // Makes sure the method still offers more entries than the report prints. If it had only two
  // parameters to show, the check below would prove nothing about the cut.
  ASSERT_EQ(ms.m_analysis.GetMethodParamRows(kEnUS).size(), 6u);
  WriteSettingsReport(lines, "", ms, format);
  // The method line is directly followed by two parameters and the closing spacer, so nothing
  // further from the method's list got in.
  EXPECT_EQ(ReportMarkup(lines.end() - 4, lines.end()),
            (ReportMarkup{"\\nPosition Sizing Method: Fixed Ratio", "Initial Contracts: 1",
                          "Delta: $1,000.00", "\\s"}));
}

// A chart title or document title is outside text: a backslash in it must not become a code.
TEST_F(SettingsReport, TitlesReadBackUnchanged) {
  format.m_bAutoTitle = 0;
  // "\t" is the code that opens a table, so this title would start one if its backslash were
  // written unescaped.
  format.m_strTitle = "C:\\temp results";
  using Writer = void (*)(ReportMarkup&, const std::string&, const MarketSystem&,
                          const QVX2ChartFormat&);
  // The three writers share one signature, which lets a single loop cover them. The settings
  // report has two spaces after its label, the other two reports one.
  const std::pair<Writer, const char*> writers[] = {
      {WriteSettingsReport, "Market System:  "},
      {WriteOptimizationReport, "Market System: "},
      {WriteMonteCarloReport, "Market System: "}};
  for (auto [write, prefix] : writers) {
    // Reset on each round because the second half of the loop body turns it on. At 0 the title
    // comes from m_strTitle, at 1 from the document name passed to the writer.
    format.m_bAutoTitle = 0;
    write(lines, "Document", ms, format);
    // Compares the text read back from the first line and not the raw markup, so the test does not
    // depend on how the backslash is escaped.
    EXPECT_EQ(Cells(lines[0]), std::vector<std::string>{std::string(prefix) + "C:\\temp results"});
    EXPECT_TRUE(TablesClosed(lines));
    format.m_bAutoTitle = 1;
    write(lines, "P\\L", ms, format);
    EXPECT_EQ(Cells(lines[0]), std::vector<std::string>{std::string(prefix) + "P\\L"});
  }
}

// ---- Optimisation --------------------------------------------------------------------------

class OptimizationReport : public ReportTest {
 protected:
  // One array holds both kinds of record: the index is the sizing method for the result over all
  // trades, and 17 plus the method for the sliding windows.
  OptimData& Record(int index) { return ms.m_analysis.m_optimData[static_cast<std::size_t>(index)]; }
  // Marks the record as present and gives it futures costs that differ from those of the analysis,
  // then returns a reference so the test can fill in the rest. Nothing else is set, so other
  // fields print from their defaults.
  OptimData& Valid(int index) {
    OptimData& r = Record(index);
    r.m_valid = 1;
    r.m_startingEquity = 100000;
    r.m_futuresMargin = 3000;
    r.m_futuresSlippage = 25;
    r.m_futuresCommission = 10;
    return r;
  }
};

TEST_F(OptimizationReport, NoValidRecordGivesSixLines) {
  ms.m_analysis.m_sizingMethod = kSizingFixedRisk;
  WriteOptimizationReport(lines, "Doc", ms, format);
  // With neither record valid, both result sections disappear together with their headings, and
  // the two spacers end up next to each other.
  EXPECT_EQ(lines, (ReportMarkup{"\\bMarket System: Doc", "\\s",
                                 "POSITION SIZING METHOD:   Fixed Risk",
                                 "OPTIMIZED PARAMETER:   Fixed Fraction", "\\s", "\\s"}));
}

TEST_F(OptimizationReport, BothRecordsWithTheirSettings) {
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedRisk;
  // The all-trades record has its options switched on, while the window record keeps them off, so
  // each option is seen in both of its wordings.
  OptimData& all = Valid(kSizingFixedRisk);
  all.m_optimalParam1 = 1.5;
  // Comes out as "12345.68": the objective is a plain number with no currency sign or grouping,
  // unlike the account amounts above it.
  all.m_bestObjective = 12345.678;
  all.m_bestMaxDDPct = 23.456;
  all.m_objective = kObjectiveNetProfit;
  all.m_ddLimitOn = 1;
  all.m_maxDDPct = 30;
  all.m_usedMC = 1;
  all.m_mcConfidence = 95;
  all.m_mcSamples = 1000;
  all.m_fixedUntilOn = 1;
  all.m_fixedUntilSize = 2;
  all.m_fixedUntilEquity = 150000;
  all.m_winRule = kRulePercentAfterLosses;  // first code 8: the recorded percentage
  all.m_pctLossesCount = 3;
  all.m_pctLossesPercent = 25;
  // Adds the unit line from the recorded size. The sentence about the fixed size still speaks of
  // contracts.
  all.m_tradeInUnits = 1;
  all.m_unitSize = 10;
  OptimData& windows = Valid(17 + kSizingFixedRisk);
  windows.m_objective = kObjectiveNetProfit;
  windows.m_windowLength = 50;
  // The three vectors below need this many entries; row k takes its k-th value from each. With a
  // window length of 50 the third row covers trades 3 to 52.
  windows.m_windowCount = 3;
  windows.m_windowParam = {0.5, 1, 2.25};
  windows.m_windowObjective = {0.5, 9.999, 10};
  windows.m_windowMaxDDPct = {10, 20.5, 33.333};

  WriteOptimizationReport(lines, "Doc", ms, format);
  // Both records come from Valid with the same costs, so this block is expected twice, once under
  // each heading.
  const ReportMarkup settings = {"\\bANALYSIS SETTINGS:",
                                 "\\nInitial Account Equity: $100,000.00",
                                 "Trading Vehicle:  Futures",
                                 "Initial Margin: $3,000.00",
                                 "Round-turn slippage per contract: $25.00",
                                 "Round-turn commissions and fees per contract: $10.00"};
  ReportMarkup expected = {"\\bMarket System: Doc", "\\s",
                           "POSITION SIZING METHOD:   Fixed Risk",
                           "OPTIMIZED PARAMETER:   Fixed Fraction", "\\s",
                           "\\hOptimal Results Over All Trades"};
  expected.insert(expected.end(), settings.begin(), settings.end());
  // The sizing rules form a group of their own between two spacers. The window record has no such
  // rules, so its optimisation lines follow the settings directly.
  const ReportMarkup allTrades = {
      "\\s",
      "Trade 2 contracts until equity reaches $150,000.00",
      "After 3 losses in a row, increase position size 25.00% on next trade.",
      "Trade in units of 10 contracts",
      "\\s",
      "Optimized for Net Profit",
      "Drawdown limited to 30.00%",
      "Optimized using Monte Carlo analysis",
      "Confidence Level for Monte Carlo Analysis: 95.00%",
      "Number of Monte Carlo Samples: 1,000",
      "\\s",
      "\\bRESULTS:",
      "\\nOptimal Fixed Fraction: 1.50",
      "Net Profit at Optimum: 12345.68",
      "Max Percent Drawdown at Optimum: 23.46%",
      "\\s",
      "\\hOptimal Results For Sliding Windows"};
  expected.insert(expected.end(), allTrades.begin(), allTrades.end());
  expected.insert(expected.end(), settings.begin(), settings.end());
  // Drawdown limit and Monte Carlo flag are off in this record, which gives the "No constraint"
  // and "existing sequence" sentences. The last row carries the "\e" that closes the table, ahead
  // of the footnote.
  const ReportMarkup windowLines = {
      "\\s",
      "Optimized for Net Profit",
      "No constraint on max percent drawdown",
      "Optimized over existing sequence of trades",
      "\\s",
      "\\bRESULTS:",
      "\\tWindow\\f*Trades\\fFix Frac\\fNet Profit\\fMax DD",
      "\\n1\\f1-50\\f0.5000\\f0.5000\\f10.00",
      "2\\f2-51\\f1.0000\\f9.999\\f20.50",
      "3\\f3-52\\f2.25\\f10.00\\f33.33\\e",
      "* Trade numbers refer to trade sequence present when optimization was performed",
      "\\s"};
  expected.insert(expected.end(), windowLines.begin(), windowLines.end());
  EXPECT_EQ(lines, expected);
  EXPECT_TRUE(TablesClosed(lines));
}

TEST_F(OptimizationReport, ValuePrecisions) {
  Analysis& a = ms.m_analysis;
  // A parameter up to and including 1 gets four decimals and a larger one two, so 1 reads "1.0000"
  // and 9.999 reads "10.00". An objective gets four below 1, negatives included, three from 1 to
  // under 10, and two from 10 on; there 1 reads "1.000". The parameter of the fixed units method
  // is rounded to a whole number, 12.6 to 13.
  const struct {
    int method;
    double param, objective;
    const char* paramText;
    const char* objectiveText;
  } cases[] = {
      {kSizingFixedRisk, 1, 0.5, "1.0000", "0.5000"},
      {kSizingFixedRisk, 1.5, 1, "1.50", "1.000"},
      {kSizingFixedRisk, 0.5, 9.999, "0.5000", "9.999"},
      {kSizingFixedRisk, 9.999, 10, "10.00", "10.00"},
      {kSizingFixedRisk, 10, -3, "10.00", "-3.0000"},
      {kSizingFixedUnits, 0.4, 10, "0", "10.00"},
      {kSizingFixedUnits, 12.6, 10, "13", "10.00"},
  };
  for (const auto& c : cases) {
    a.m_sizingMethod = c.method;
    OptimData& r = Valid(c.method);
    r.m_optimalParam1 = c.param;
    r.m_bestObjective = c.objective;
    WriteOptimizationReport(lines, "Doc", ms, format);
    // Keeps end() - 4 inside the array. The report ends with the optimal parameter, the objective,
    // the drawdown and a spacer.
    ASSERT_GE(lines.size(), 4u);
    const auto at = lines.end() - 4;
    EXPECT_EQ(at[0], "\\nOptimal " + a.GetMethodParamName() + ": " + c.paramText);
    EXPECT_EQ(at[1], std::string("Net Profit at Optimum: ") + c.objectiveText);
    r.Reset();
  }
}

// A record made under futures, shown after the switch to stocks, uses the stock lines with
// the recorded amounts; a valid window record without windows still closes its table.
TEST_F(OptimizationReport, StockLinesAndAnEmptyWindowTable) {
  Analysis& a = ms.m_analysis;
  // The vehicle is read from the analysis as it stands now, not from the record, so this alone
  // selects the stock lines.
  a.m_vehicle = 1;
  a.m_sizingMethod = kSizingFixedRisk;
  // Only the window record is valid, so its heading comes right after the method lines, at index
  // 5.
  OptimData& r = Valid(17 + kSizingFixedRisk);
  r.m_stockMarginPct = 25;
  r.m_stockSlippage = 0.02;
  r.m_stockCommission = 5;
  // Slippage is given per share here. The commission flag keeps its default, which reads "per
  // trade".
  r.m_slippagePerTrade = 0;
  r.m_minSizeOn = 1;
  r.m_minSize = 3;
  WriteOptimizationReport(lines, "Doc", ms, format);
  EXPECT_EQ(ReportMarkup(lines.begin() + 5, lines.begin() + 15),
            (ReportMarkup{"\\hOptimal Results For Sliding Windows", "\\bANALYSIS SETTINGS:",
                          "\\nInitial Account Equity: $100,000.00", "Trading Vehicle: Stocks",
                          "Minimum Margin Requirement: 25.00%",
                          "Slippage per side: $0.02 per share",
                          "Commissions and fees per side: $5.00 per trade", "\\s",
                          "No skipped trades. Trade at least 3 shares per trade", "\\s"}));
  // Third from the end, before the footnote and the last spacer. Having no rows, the header itself
  // closes the table.
  EXPECT_EQ(lines[lines.size() - 3], "\\tWindow\\f*Trades\\fFix Frac\\fNet Profit\\fMax DD\\e");
  EXPECT_TRUE(TablesClosed(lines));
}

// ---- Monte Carlo -----------------------------------------------------------------------------

class MonteCarloReport : public ReportTest {
 protected:
  // Stores a complete simulation result so that a test can call the writer at once. The figures
  // are made up and need not agree with each other; many differ so that a swapped cell is noticed.
  void SetUp() override {
    ReportTest::SetUp();
    Analysis& a = ms.m_analysis;
    a.m_sizingMethod = kSizingFixedUnits;
    a.m_startingEquity = 50000;
    a.m_mcSamples = 2000;
    a.m_mcConfidence = 95;
    const int levels[16] = {50, 60, 70, 80, 85, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100};
    for (std::size_t k = 0; k < 16; ++k) {
      a.m_mcLevels[k] = levels[k];
      // Return falls and drawdown rises by one per level, which ties each row to its index: level
      // 60 is k = 1 and shows 99 and 11, level 100 is k = 15 and shows 85 and 25.
      a.m_mcLevelReturnPct[k] = 100.0 - static_cast<double>(k);
      a.m_mcLevelMaxDDPct[k] = 10.0 + static_cast<double>(k);
      a.m_mcLevelReturnDD[k] = 2.5;
      a.m_mcLevelModSharpe[k] = 0.125;
    }
    a.m_mcNetProfit = 12000;
    a.m_mcFinalEquity = 62000;
    a.m_mcReturnPct = 24;
    a.m_mcProfitFactor = 1.75;
    a.m_mcMaxSize = 1500;
    a.m_mcMinSize = 1;
    a.m_mcAverageSize = 7;
    a.m_mcLargestWin = 3000;
    a.m_mcLargestWinPct = 5;
    // Losing trades are stored negative and keep their sign: money goes in parentheses and the
    // percentage reads -3.500%.
    a.m_mcLargestLoss = -2000;
    a.m_mcLargestLossPct = -3.5;
    a.m_mcAverageWin = 800;
    a.m_mcAverageWinPct = 1.5;
    a.m_mcAverageLoss = -400;
    a.m_mcAverageLossPct = -0.75;
    a.m_mcAverageTrade = 120;
    a.m_mcAverageTradePct = 0.25;
    a.m_mcWinLossRatio = 2;
    a.m_mcWinLossRatioPct = 2;
    a.m_mcTradeStdDev = 600;
    a.m_mcTradeStdDevPct = 1.2;
    a.m_mcMaxConsecutiveWins = 6;
    a.m_mcMaxConsecutiveLosses = 4;
    a.m_mcMaxDrawdown = 5000;  // stored positive: still a loss
    // Drawdown percentages print as magnitudes whatever their stored sign: -9 gives 9.000% and the
    // 2 below gives 2.000%.
    a.m_mcMaxDrawdownPct = -9;
    a.m_mcAverageDrawdown = -1000;
    a.m_mcAverageDrawdownPct = 2;
    a.m_mcReturnDrawdownRatio = 2.4;
    a.m_mcModifiedSharpe = 0.2;
  }
};

TEST_F(MonteCarloReport, StocksInUnitsWithBothProbabilityTests) {
  Analysis& a = ms.m_analysis;
  a.m_vehicle = 1;
  a.m_stockMarginPct = 50;
  a.m_stockSlippage = 0.01;
  a.m_stockCommission = 1;
  a.m_slippagePerTrade = 0;
  a.m_tradeInUnits = 1;
  a.m_unitSize = 100;
  // Both optional tests are on, so the last section has two sentences, the fall before the rise.
  a.m_mcFallTestOn = a.m_mcRiseTestOn = 1;
  a.m_mcFallPercent = 20;
  a.m_mcFallTrades = 50;
  a.m_mcFallProbability = 3.25;
  a.m_mcRisePercent = 50;
  a.m_mcRiseTrades = 100;
  a.m_mcRiseProbability = 41;
  WriteMonteCarloReport(lines, "Doc", ms, format);

  // Ends with the first level row. Ratios and percentages of the result have four significant
  // digits, so 100 reads "100.0", 10 reads "10.00" and 0.125 reads "0.1250".
  ReportMarkup expected = {"\\bMarket System: Doc",
                           "\\s",
                           "\\hTrading Parameters",
                           "\\nInitial Account Equity: $50,000.00",
                           "Trading Vehicle: Stocks",
                           "Minimum Margin Requirement: 50.00%",
                           "Slippage per side: $0.01 per share",
                           "Commissions and fees per side: $1.00 per trade",
                           "\\s",
                           "Position Sizing Method: Fixed Units",
                           "No. Units: 1",
                           "Trade in units of 100 shares",
                           "Number of Monte Carlo Samples: 2,000",
                           "Include all trades in MC analysis.",
                           "\\s",
                           "\\hKey Results at Select Confidence Levels",
                           "\\t\\bConfidence (%)\\fRate of Return (%)\\fMax Drawdown (%)\\f"
                           "Return-DD Ratio\\fMod. Sharpe Ratio\\f",
                           "\\n50\\f100.0\\f10.00\\f2.500\\f0.1250\\f"};
  // Most rows pair two cells, each closed by "\f". Rows with a single cell, such as the profit
  // factor, have no "\f" at the end.
  const ReportMarkup results = {
      "\\s",
      "\\hMonte Carlo Results at 95.00% Confidence",
      "\\n\\tTotal Net Profit: $12,000.00\\fMax Number of Shares: 1,500\\f",
      "Final Account Equity: $62,000.00\\fMinimum Number of Shares: 1\\f",
      "Return on Starting Equity: 24.00%\\fAverage Number of Shares: 7\\f",
      "Profit Factor: 1.750",
      "\\s",
      "Largest Winning Trade: $3,000.00\\fLargest Losing Trade: ($2,000.00)\\f",
      "Largest Winning Trade (%): 5.000%\\fLargest Losing Trade (%): -3.500%\\f",
      "Average Winning Trade: $800.00\\fAverage Losing Trade: ($400.00)\\f",
      "Average Winning Trade (%): 1.500%\\fAverage Losing Trade (%): -0.7500%\\f",
      "\\s",
      "Average Trade: $120.00\\fWin/Loss Ratio: 2.000\\f",
      "Average Trade (%): 0.2500%\\fWin/Loss Ratio (%/%): 2.000\\f",
      "Trade Standard Deviation: $600.00\\fMax Consecutive Wins: 6\\f",
      "Trade Standard Deviation (%): 1.200%\\fMax Consecutive Losses: 4\\f",
      "\\s",
      "Worst Case Drawdown: ($5,000.00)\\fReturn/Drawdown Ratio: 2.400\\f",
      "Worst Case Drawdown (%): 9.000%\\fModified Sharpe Ratio: 0.2000\\f",
      "Average Drawdown: ($1,000.00)",
      "Average Drawdown (%): 2.000%\\e",
      "\\s",
      "\\hOptional Analyses",
      "\\nProbability that account equity will be 20.00% lower after 50 trades: 3.250%",
      "\\nProbability that account equity will be 50.00% higher after 100 trades: 41.00%",
      "\\s"};
  // Sixteen level rows, the first opened by "\n" and the last closing the table.
  ASSERT_EQ(lines.size(), expected.size() + 15 + results.size());
  // The first 18 lines end at index 17, the row for level 50, so the other fifteen rows fill 18 to
  // 32 and the results start at 33.
  EXPECT_EQ(ReportMarkup(lines.begin(), lines.begin() + 18), expected);
  // Only the second and the last row are compared in full, one as an ordinary row and one for the
  // closing "\e".
  EXPECT_EQ(lines[18], "60\\f99.00\\f11.00\\f2.500\\f0.1250\\f");
  EXPECT_EQ(lines[32], "100\\f85.00\\f25.00\\f2.500\\f0.1250\\f\\e");
  EXPECT_EQ(ReportMarkup(lines.begin() + 33, lines.end()), results);
  EXPECT_TRUE(TablesClosed(lines));
}

// Returns and ratios in the thousands and beyond read as grouped digits: never a bare point
// ("36100000.") or an exponent ("5.223000e+08").
TEST_F(MonteCarloReport, LargeReturnsAndRatiosInPlainDigits) {
  Analysis& a = ms.m_analysis;
  // Four significant digits apply to large values too, with zeros filling the rest: 522,340,000
  // becomes 522,300,000, 2959.4 becomes 2,959 and 23690.2 becomes 23,690.
  a.m_mcLevelReturnPct[0] = 5.2234e8;
  a.m_mcLevelReturnDD[0] = 36100000;
  a.m_mcLevelMaxDDPct[0] = 2959.4;
  a.m_mcReturnPct = 525700;
  a.m_mcReturnDrawdownRatio = 23690.2;
  WriteMonteCarloReport(lines, "Doc", ms, format);
  for (const char* line : {"\\n50\\f522,300,000\\f2,959\\f36,100,000\\f0.1250\\f",
                           "Return on Starting Equity: 525,700%\\fAverage Number of Contracts: 7\\f",
                           "Worst Case Drawdown: ($5,000.00)\\fReturn/Drawdown Ratio: 23,690\\f"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

TEST_F(MonteCarloReport, FuturesLinesAndOneProbabilityTest) {
  Analysis& a = ms.m_analysis;
  a.m_futuresMargin = 5000;
  // In this report the fixed-size sentence belongs to the account lines, ahead of the spacer and
  // the sizing method.
  a.m_fixedUntilOn = 1;
  a.m_fixedUntilSize = 3;
  a.m_fixedUntilEquity = 75000;
  a.m_mcRiseTestOn = 1;
  a.m_mcRisePercent = 10;
  a.m_mcRiseTrades = 20;
  a.m_mcRiseProbability = 60;
  WriteMonteCarloReport(lines, "Doc", ms, format);
  EXPECT_EQ(ReportMarkup(lines.begin() + 4, lines.begin() + 13),
            (ReportMarkup{"Trading Vehicle:  Futures", "Initial Margin: $5,000.00",
                          "Round-turn slippage per contract: $0.00",
                          "Round-turn commissions and fees per contract: $0.00",
                          "Trade 3 contracts until equity reaches $75,000.00", "\\s",
                          "Position Sizing Method: Fixed Contracts", "No. Contracts: 1",
                          "Number of Monte Carlo Samples: 2,000"}));
  // Index 35 follows from the 17 lines up to the table header, 16 level rows, a spacer and a
  // heading. The fixed-size line above moves it by one, as the unit line does in the stock test.
  EXPECT_EQ(lines[35], "\\n\\tTotal Net Profit: $12,000.00\\fMax Number of Contracts: 1,500\\f");
  EXPECT_EQ(ReportMarkup(lines.end() - 4, lines.end()),
            (ReportMarkup{"\\s", "\\hOptional Analyses",
                          "\\nProbability that account equity will be 10.00% higher after 20 "
                          "trades: 60.00%",
                          "\\s"}));

  // With both tests off the heading "Optional Analyses" goes as well, and the report ends with the
  // closed results table.
  a.m_mcRiseTestOn = 0;
  WriteMonteCarloReport(lines, "Doc", ms, format);
  EXPECT_EQ(ReportMarkup(lines.end() - 2, lines.end()),
            (ReportMarkup{"Average Drawdown (%): 2.000%\\e", "\\s"}));
}

// Two runs that differ in the trades they reorder, or in the withdrawals taken, do not read
// alike: the trading parameters say which mode ran and what was withdrawn.
TEST_F(MonteCarloReport, TradingParametersNameTheModeAndTheWithdrawals) {
  Analysis& a = ms.m_analysis;
  struct Case {
    // The predicted count matters only in mode 1: the first row has 30 stored but still reads
    // "Include all trades".
    int mode, predicted, withdrawals;
    std::vector<std::string> shown;
  } cases[] = {
      {0, 30, 0, {"Number of Monte Carlo Samples: 2,000", "Include all trades in MC analysis."}},
      {1, 30, 0, {"Number of Monte Carlo Samples: 2,000", "Predict equity curve over last 30 trades."}},
      {1, 1, 0, {"Number of Monte Carlo Samples: 2,000", "Predict equity curve over last 1 trade."}},
      {0, 30, 1, {"Round-turn commissions and fees per contract: $0.00", "Withdraw $750.00 every quarter"}},
  };
  for (const Case& c : cases) {
    a.m_mcMode = c.mode;
    a.m_mcPredictTrades = c.predicted;
    // The amount and period are set in every case, so the flag alone has to keep the withdrawal
    // line out of the first three.
    a.m_withdrawalsOn = c.withdrawals;
    a.m_withdrawalAmount = 750;
    a.m_withdrawalPeriod = 2;
    WriteMonteCarloReport(lines, "Doc", ms, format);
    // Searches for the two lines as neighbours, so the order is checked too: the mode follows the
    // sample count, and the withdrawal follows the commissions.
    const auto at = std::search(lines.begin(), lines.end(), c.shown.begin(), c.shown.end());
    EXPECT_NE(at, lines.end()) << c.shown.back();
    // The flag doubles as the expected number of lines starting with "Withdraw", 0 or 1. That
    // catches a line that appears while withdrawals are off, which the search above would miss.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Withdraw", 0) == 0; }),
              c.withdrawals);
  }
}

// The chances of the optional analyses after one trade.
TEST_F(MonteCarloReport, OneTradeInTheSingular) {
  Analysis& a = ms.m_analysis;
  a.m_mcFallTestOn = 1;
  a.m_mcFallPercent = 10;
  a.m_mcFallTrades = 1;
  a.m_mcFallProbability = 5;
  WriteMonteCarloReport(lines, "Doc", ms, format);
  // The last line is the closing spacer, so the probability sentence is the one before it.
  EXPECT_EQ(lines[lines.size() - 2], "\\nProbability that account equity will be 10.00% lower after 1 trade: 5.000%");
}

}  // namespace
