/*
 * Checks the texts an Analysis produces for its position sizing method (names, label and value
 * rows, one-line summary, list entries) and how it stores the parameters behind them. The tests
 * start from futuresSystem(), then choose a method code and, where it matters, the vehicle, the
 * units switch or an optimisation record, and compare the result with literal strings or numbers.
 * The code must be set in m_sizingMethod before a getter or setter is called, because those act on
 * the selected method; FormatMethodParams takes the code and the values as arguments instead.
 * Several tests keep changing one object, so settings made early still hold in later steps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/analysis.h"
#include "engine/model/sizingmethods.h"

namespace {

// Passed wherever text is formatted; the expected strings depend on it for the dollar sign, the
// comma between thousands and the decimal point.
constexpr std::uint32_t kEnUs = 0x0409;
using Rows = std::vector<std::string>;

// A futures system (contracts) with distinct values in every parameter field.
Analysis futuresSystem() {
  Analysis a;
  // Comes before the assignments, so whatever it puts into these fields is overwritten. The
  // vehicle and the units switch are not set here, and the expected texts rely on them being left
  // in the state that gives "contracts".
  a.Reset(0);
  a.m_fixedUnits = 3;
  a.m_amountPerUnit = 2500;
  a.m_fixedFraction = 1.5;
  // Large enough to need a thousands separator and short of a decimal, so "$1,234.50" shows both
  // grouping and padding.
  a.m_fixedRatioDelta = 1234.5;
  a.m_initialSize = 2;
  a.m_genRatioDeltaFraction = 0.5;
  a.m_genRatioDelta = 800;
  a.m_genRatioExponent = 0.75;
  // More digits than are displayed: the expected texts show 12.35, so this value also checks
  // rounding to two decimals.
  a.m_kellyF = 12.34567;
  a.m_optimalF = 23.4;
  a.m_profitRiskProfitPct = 5;
  a.m_profitRiskInitialPct = 2;
  a.m_marginTargetPct = 40;
  a.m_leverageTarget = 3;
  a.m_equityPct = 25;
  a.m_maxDrawdownPct = 150;
  a.m_positionValue = 10000;
  a.m_volatilityPct = 1.25;
  return a;
}

// One expected vocabulary entry. The strings are what futuresSystem() must yield once its method
// is set to this code, so changing a value there means changing the matching texts here.
struct MethodCase {
  int code;
  const char* name;
  const char* shortName;
  const char* paramName;
  // Labels and values alternate, so a method with two parameters has four strings and fixed ratio
  // has six.
  Rows rows;
  // Second and third arguments for FormatMethodParams; the first comes from GetMethodParam, which
  // returns a single value. They are 0 where the summary shows one parameter or none.
  double second, third;
  const char* summary;
};

// Codes 17 and -1 lie just outside the known range and must read "Unknown", which differs from
// code 16, "Undefined". The number of decimals belongs to the method: 1.5 becomes "1.500" for code
// 2, while 150 becomes "150.0" for code 12. Code 3 shows the full path: GetMethodParam gives
// 1234.5, the row adds 2 and 0.5, and the summary reads "Initial = 2 contracts, Delta = $1,234.50,
// Delta Frac = 0.5000".
const MethodCase kMethods[] = {
    {0, "Fixed Contracts", "Fix Cntr", "Number of Contracts", {"No. Contracts:", "3"}, 0, 0, "Contracts = 3"},
    {1, "Fixed Amount/Contract", "Amnt/Cntr", "Amount per Contract", {"Amount/Contract:", "$2,500.00"}, 0, 0,
     "Amount/Contract = $2,500.00"},
    {2, "Fixed Risk", "Fix Frac", "Fixed Fraction", {"Fixed Fraction (%):", "1.500"}, 0, 0, "ff = 1.500%"},
    {3, "Fixed Ratio", "Delta", "Delta",
     {"Initial Contracts:", "2", "Delta:", "$1,234.50", "Delta Frac (decrease):", "0.5000"}, 2, 0.5,
     "Initial = 2 contracts, Delta = $1,234.50, Delta Frac = 0.5000"},
    {4, "Generalized Ratio", "Delta", "Delta", {"Delta:", "$800.00", "Exponent:", "0.7500"}, 0.75, 0.75,
     "Delta = $800.00, Exp = 0.7500"},
    {5, "None", "No param", "NA", {"No. Contracts:", "From input data"}, 0, 0, "NA"},
    {6, "Kelly Formula", "f Value", "f Value", {"Kelly f Value (%):", "12.35"}, 0, 0, "Kelly f = 12.35%"},
    {7, "Optimal f", "f Value", "f Value", {"Optimal f Value (%):", "23.40"}, 0, 0, "Optimal f = 23.40%"},
    {8, "Profit Risk", "% Profit", "Profit Risk",
     {"Starting Equity Risk (%):", "2.000", "Profit Risk (%):", "5.000"}, 2, 2, "Equity% = 2.000%, Profit% = 5.000%"},
    {9, "Margin Target", "Margin %", "Margin Percentage", {"Margin %:", "40.00"}, 0, 0, "Margin = 40.00%"},
    {10, "Leverage Target", "Leverage", "Leverage", {"Leverage:", "3.000 to 1"}, 0, 0, "Leverage = 3.000 to 1"},
    {11, "Percent Equity", "% Equity", "Percent of Equity", {"% of Equity:", "25.00"}, 0, 0, "%Equity = 25.00%"},
    {12, "Max Drawdown", "% DD", "Percent of Drawdown", {"% of Drawdown:", "150.0"}, 0, 0, "%Drawdown = 150.0%"},
    {13, "Max Possible", "No param", "Maximum", {"No. Contracts:", "Max Possible"}, 0, 0, "NA"},
    {14, "Constant Value", "Pos Value", "Position Value", {"Pos Value:", "$10,000.00"}, 0, 0,
     "Pos Value = $10,000.00"},
    {15, "Percent Volatility", "% Vol", "Percent of Volatility", {"% of Volatility:", "1.250"}, 0, 0,
     "%Volatility = 1.250%"},
    {16, "Undefined", "No param", "NA", {"Undefined:", "NA"}, 0, 0, "NA"},
    {17, "Unknown", "Unknown", "Unknown", {"Unknown:", "Unknown"}, 0, 0, "NA"},
    {-1, "Unknown", "Unknown", "Unknown", {"Unknown:", "Unknown"}, 0, 0, "NA"},
};

}  // namespace

TEST(SizingVocabulary, EveryMethodCode) {
  for (const MethodCase& c : kMethods) {
    // Adds the code to a failure message, since the assertions below are the same for every row.
    SCOPED_TRACE(c.code);
    // A fresh object for each row, so nothing carries over from the previous code.
    Analysis a = futuresSystem();
    a.m_sizingMethod = c.code;
    EXPECT_EQ(a.GetMethodName(), c.name);
    EXPECT_EQ(a.GetMethodShortName(), c.shortName);
    EXPECT_EQ(a.GetMethodParamName(), c.paramName);
    EXPECT_EQ(a.GetMethodParamRows(kEnUs), c.rows);
    EXPECT_EQ(a.FormatMethodParams(c.code, a.GetMethodParam(), c.second, c.third, kEnUs), c.summary);
  }
}

// The units switch wins over the vehicle: with both set to 1, code 0 reads "Fixed Units" and not
// "Fixed Shares". With the switch off, vehicle 1 gives shares and 0 gives contracts. In the rows
// for codes 5 and 13 the switch is on, yet the label still follows the vehicle.
TEST(SizingVocabulary, UnitWords) {
  const struct {
    int tradeInUnits, vehicle, method;
    const char *name, *shortName, *rowLabel, *summary;
  } cases[] = {
      {1, 1, 0, "Fixed Units", "Fix Units", "No. Units:", "Units = 3"},
      {0, 1, 0, "Fixed Shares", "Fix Share", "No. Shares:", "Shares = 3"},
      {0, 0, 0, "Fixed Contracts", "Fix Cntr", "No. Contracts:", "Contracts = 3"},
      {1, 0, 1, "Fixed Amount/Unit", "Amnt/Unit", "Amount/Unit:", "Amount/Unit = $2,500.00"},
      {0, 1, 1, "Fixed Amount/Share", "Amnt/Share", "Amount/Share:", "Amount/Share = $2,500.00"},
      // The "none" and "maximum" rows have no units form.
      {1, 1, 5, "None", "No param", "No. Shares:", "NA"},
      {1, 0, 13, "Max Possible", "No param", "No. Contracts:", "NA"},
  };
  for (const auto& c : cases) {
    Analysis a = futuresSystem();
    a.m_tradeInUnits = c.tradeInUnits;
    a.m_vehicle = c.vehicle;
    a.m_sizingMethod = c.method;
    EXPECT_EQ(a.GetMethodName(), c.name);
    EXPECT_EQ(a.GetMethodShortName(), c.shortName);
    // Element 0 is the first label, the part of the rows where the unit word appears.
    EXPECT_EQ(a.GetMethodParamRows(kEnUs)[0], c.rowLabel);
    EXPECT_EQ(a.FormatMethodParams(c.method, a.GetMethodParam(), 0, 0, kEnUs), c.summary);
  }
  Analysis shares = futuresSystem();
  shares.m_vehicle = 1;
  shares.m_sizingMethod = 3;
  EXPECT_EQ(shares.GetMethodParamRows(kEnUs)[0], "Initial Shares:");
  // The arguments differ from the stored 1234.5, 2 and 0.5, which shows that the summary prints
  // what it is given; just the word "shares" comes from the object.
  EXPECT_EQ(shares.FormatMethodParams(3, 1000, 4, 0.25, kEnUs), "Initial = 4 shares, Delta = $1,000.00, Delta Frac = 0.2500");
}

// The optimisation record of a method sits at its code, and its sliding window record at 17 plus
// the code. m_useOptimalParams stays 1 on the first object throughout, so the later steps also
// show that the sliding window setting takes precedence over the optimum.
TEST(SizingVocabulary, OptimalAndSlidingWindowRows) {
  Analysis a = futuresSystem();
  a.m_sizingMethod = 2;
  a.m_useOptimalParams = 1;
  a.m_optimData[2].m_valid = 1;
  a.m_optimData[2].m_optimalParam1 = -2.5;  // shown as stored
  EXPECT_EQ(a.GetMethodParamRows(kEnUs), (Rows{"Fixed Fraction (%):", "-2.500 (Optimal)"}));

  a.m_sizingMethod = 10;
  a.m_optimData[10].m_valid = 1;
  // The "(Optimal)" mark follows the complete value text, after "to 1" and not directly after the
  // number.
  a.m_optimData[10].m_optimalParam1 = 4;
  EXPECT_EQ(a.GetMethodParamRows(kEnUs), (Rows{"Leverage:", "4.000 to 1 (Optimal)"}));

  // Sliding windows chosen but without a valid sliding record: the plain values, not the optimum.
  a.m_sizingMethod = 2;
  a.m_useSlidingWindow = 1;
  EXPECT_EQ(a.GetMethodParamRows(kEnUs), (Rows{"Fixed Fraction (%):", "1.500"}));

  // Index 19, the sliding window record of code 2. Once it is valid and has window values, the row
  // names the window state instead of a number, and the label drops its "(%)".
  a.m_optimData[17 + 2].m_valid = 1;
  a.m_optimData[17 + 2].m_windowParam = {1, 2};
  // Chooses between the two wordings; the record itself stays the same.
  a.m_inSample = 1;
  EXPECT_EQ(a.GetMethodParamRows(kEnUs), (Rows{"Fixed Fraction:", "Sliding Window, In-Sample"}));
  a.m_inSample = 0;
  EXPECT_EQ(a.GetMethodParamRows(kEnUs), (Rows{"Fixed Fraction:", "Sliding Window, Walk-forward"}));

  // Fixed ratio keeps its initial size and delta fraction in the sliding states.
  a.m_sizingMethod = 3;
  a.m_optimData[17 + 3].m_valid = 1;
  a.m_optimData[17 + 3].m_windowParam = {1};
  EXPECT_EQ(a.GetMethodParamRows(kEnUs), (Rows{"Initial Contracts:", "2", "Delta:", "Sliding Window, Walk-forward",
                                               "Delta Frac (decrease):", "0.5000"}));
  a.m_sizingMethod = 8;
  a.m_optimData[17 + 8].m_valid = 1;
  a.m_optimData[17 + 8].m_windowParam = {1};
  // Element 2 is the label of the second pair. It loses its "(%)" in the sliding state, as the
  // fixed fraction label does.
  EXPECT_EQ(a.GetMethodParamRows(kEnUs)[2], "Profit Risk:");

  // The optimum of fixed ratio brings its own second and third values.
  Analysis b = futuresSystem();
  b.m_sizingMethod = 3;
  b.m_useOptimalParams = 1;
  b.m_optimData[3].m_valid = 1;
  b.m_optimData[3].m_optimalParam1 = 2000;
  b.m_optimData[3].m_optimalParam2 = 5;
  b.m_optimData[3].m_optimalParam3 = 0.25;
  EXPECT_EQ(b.GetMethodParamRows(kEnUs), (Rows{"Initial Contracts:", "5", "Delta:", "$2,000.00 (Optimal)",
                                               "Delta Frac (decrease):", "0.2500"}));
}

// The two setters differ. SetMethodParams cleans its input by dropping signs and applying limits,
// while SetMethodParam stores the value with its sign. Both act on the method selected at that
// moment.
TEST(SizingVocabulary, StoringParameters) {
  Analysis a = futuresSystem();
  a.m_sizingMethod = 3;
  // Signs are dropped, and an initial size of 0.4 is raised to 1, the smallest size stored.
  a.SetMethodParams(-1000, 0.4, -0.5);
  EXPECT_EQ(a.m_fixedRatioDelta, 1000);
  EXPECT_EQ(a.m_initialSize, 1);
  EXPECT_EQ(a.m_genRatioDeltaFraction, 0.5);

  a.m_sizingMethod = 4;
  // The sign goes first and the limit follows: -2000000 becomes 2000000 and is then cut to
  // 1000000.
  a.SetMethodParams(10, -2000000, 0);
  EXPECT_EQ(a.m_genRatioExponent, 1000000);

  a.m_sizingMethod = 9;
  // Both signs end at 100, so the limit must apply to the absolute value; a check of the upper
  // bound alone would let -150 through as 150.
  for (double v : {150.0, -150.0}) {
    a.SetMethodParams(v, 0, 0);
    EXPECT_EQ(a.m_marginTargetPct, 100);
  }
  a.m_sizingMethod = 0;
  // Units are whole numbers and the fraction is cut off, so 2.9 gives 2 and not 3.
  a.SetMethodParams(2.9, 0, 0);
  EXPECT_EQ(a.m_fixedUnits, 2);
  a.SetMethodParams(1e12, 0, 0);  // beyond int32: the largest size, not undefined behaviour
  EXPECT_EQ(a.m_fixedUnits, 2147483647);

  a.m_sizingMethod = 8;
  // The profit percentage comes first and the initial equity percentage second, the reverse of the
  // order in which the rows show them.
  a.SetMethodParams(-6, -3, 99);
  EXPECT_EQ(a.m_profitRiskProfitPct, 6);
  EXPECT_EQ(a.m_profitRiskInitialPct, 3);

  a.m_sizingMethod = 6;
  a.SetMethodParams(-20, 0, 0);
  EXPECT_EQ(a.m_kellyF, 20);
  a.SetMethodParam(35);  // Kelly and optimal f are written only through SetMethodParams
  EXPECT_EQ(a.m_kellyF, 20);
  EXPECT_EQ(a.GetMethodParam(), 20);

  a.m_sizingMethod = 2;
  a.SetMethodParam(-3);
  EXPECT_EQ(a.m_fixedFraction, -3);
  EXPECT_EQ(a.GetMethodParam(), -3);
  a.m_sizingMethod = 0;
  // Cut towards zero: -4.7 gives -4, where rounding down would give -5.
  a.SetMethodParam(-4.7);
  EXPECT_EQ(a.m_fixedUnits, -4);

  // Snapshot for the codes that have no parameter: both setters must leave the object as it was,
  // and the getter must answer 0.
  const Analysis before = a;
  for (int code : {5, 13, 16, 17, -1}) {
    a.m_sizingMethod = code;
    a.SetMethodParams(7, 7, 7);
    a.SetMethodParam(7);
    EXPECT_EQ(a.GetMethodParam(), 0);
  }
  // The loop itself changed the code, so it is put back before the comparison; otherwise that
  // difference alone would fail the test.
  a.m_sizingMethod = before.m_sizingMethod;
  EXPECT_TRUE(a == before);
}

TEST(SizingVocabulary, MethodList) {
  Analysis a = futuresSystem();
  // List positions and method codes are different numberings. Going from code to position and back
  // must return the same code, which also means that no two codes share a position.
  for (int code = 0; code < kSizingMethodCount; ++code)
    EXPECT_EQ(a.DescribeMethodListItem(SizingMethodOf(code).listPosition, 0).code, code) << code;

  const Analysis::MethodListItem ratio = a.DescribeMethodListItem(9, 0);
  EXPECT_EQ(ratio.code, 3);
  EXPECT_EQ(ratio.listCaption, "Fixed ratio");
  // The trailing blanks in the captions are part of the expected text.
  EXPECT_EQ(ratio.caption1, "Delta:     ");
  EXPECT_EQ(ratio.unit1, "per contract");
  EXPECT_EQ(ratio.caption2, "Initial size:");
  EXPECT_EQ(ratio.unit2, "contracts");
  EXPECT_EQ(ratio.caption3, "Delta Frac: ");
  EXPECT_EQ(ratio.unit3, "(decreasing)");
  EXPECT_EQ(ratio.hasParam1 + ratio.hasParam2 + ratio.hasParam3, 3);
  // The second argument asks for wording that fits both shares and contracts, whatever the vehicle
  // is.
  const Analysis::MethodListItem generic = a.DescribeMethodListItem(9, 1);
  EXPECT_EQ(generic.unit1, "per shr/cntr");
  EXPECT_EQ(generic.unit2, "shr/cntr");

  // Stays in force for the remaining checks, so the unit texts below speak of shares.
  a.m_vehicle = 1;
  EXPECT_EQ(a.DescribeMethodListItem(1, 0).unit1, "shares per trade");
  EXPECT_EQ(a.DescribeMethodListItem(3, 0).unit1, "per share");
  EXPECT_EQ(a.DescribeMethodListItem(2, 0).caption1, "Pos Value:     ");
  EXPECT_EQ(a.DescribeMethodListItem(8, 0).unit2, "% initial equity");
  EXPECT_EQ(a.DescribeMethodListItem(8, 0).hasParam2, 1);
  EXPECT_EQ(a.DescribeMethodListItem(0, 0).hasParam1, 0);
  EXPECT_EQ(a.DescribeMethodListItem(15, 0).hasParam1, 0);
  EXPECT_EQ(a.DescribeMethodListItem(16, 0).description, "No position sizing method has been chosen.");

  // A position outside the list falls back to code 16 with an empty description, whereas position
  // 16 itself carries a sentence.
  for (int position : {17, -1}) {
    const Analysis::MethodListItem none = a.DescribeMethodListItem(position, 0);
    EXPECT_EQ(none.code, 16);
    EXPECT_EQ(none.listCaption, "None");
    EXPECT_EQ(none.hasParam1, 0);
    EXPECT_TRUE(none.description.empty());
  }
}
