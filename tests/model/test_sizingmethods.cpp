// Every answer the sizing vocabulary gives, for every method code (and the codes just outside),
// every unit form, every parameter state and every list position, against the answers recorded
// in this file. Any change of a name, label, unit, summary or stored field shows as a line here.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/analysis.h"
#include "engine/model/sizingmethods.h"

namespace {

// The locale handed to each call here that formats text. The recorded answers depend on it:
// 1234.5678 reads $1,234.57, with a comma between thousands, and -3.5 reads ($3.50), with
// parentheses for the minus sign. Another value here could change the currency and count texts in
// the recorded list.
constexpr std::uint32_t kEnUs = 0x0409;

// One way of naming what is traded. system() copies the two flags into an Analysis, and answers()
// puts the name at the head of the lines it makes for that form, so name and flags have to
// describe the same wording.
struct UnitForm {
  // Becomes the first word of the output lines, as in "shares 3 plain: ...", so changing it breaks
  // the match with the recorded lines even when the answers themselves stay the same.
  const char* name;
  // Copied to m_tradeInUnits and m_vehicle. In the recorded answers the pair 1/0 gives "Units",
  // 0/1 gives "Shares" and 0/0 gives "Contracts".
  int tradeInUnits, vehicle;
};
// The order of the rows is the order of the three large blocks in the recorded text. The last row
// is also picked by index, as kForms[2], for the "store" lines, so a new row belongs at the end
// unless that index moves with it.
constexpr UnitForm kForms[] = {{"units", 1, 0}, {"shares", 0, 1}, {"contracts", 0, 0}};

// Writes a number with 17 significant digits, enough to tell any two different doubles apart, so a
// stored value that moves by one bit shows up. That is why 23.4 reads 23.399999999999999 in the
// recorded lines. The g format drops trailing zeros, so whole numbers stay short: 3 reads 3, and
// 3e12 reads 3000000000000 because its exponent is below 17.
std::string num(double v) {
  // The longest text this format gives for a finite double has 24 characters: sign, digit, point,
  // 16 more digits, and an exponent such as e-308. With the closing zero that is 25, so 40 leaves
  // room to spare.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

// Puts " | " between the parts and keeps empty ones, so a missing unit or caption still holds its
// column. An empty last part leaves the line ending in a separator and a space, as in "units list
// -1/0". The recorded text has that trailing space too, and an editor that strips spaces at line
// ends would make those lines differ. An empty list gives an empty string.
std::string join(const std::vector<std::string>& parts) {
  std::string out;
  // The separator goes in front of each part but the first, so no trimming is needed at the end.
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? " | " : "") + parts[i];
  return out;
}

// Captions keep their padding in sight.
std::string bracketed(const std::string& caption) { return std::string("[").append(caption).append("]"); }

// Distinct values in every parameter field, with thousands and fractions to show the formats.
Analysis system(const UnitForm& form) {
  Analysis a;
  // Reset comes before the assignments, so the values below replace whatever it leaves in these
  // fields. Called after them, it could undo them. The fields not assigned here keep the state
  // Reset gives them, and that state is what the "plain" rows are recorded against.
  a.Reset(0);
  // The form's two flags affect wording only in the recorded answers: the numbers shown for a
  // method are the same in all three forms.
  a.m_tradeInUnits = form.tradeInUnits;
  a.m_vehicle = form.vehicle;
  // Some values occur twice, such as 3 here and in m_leverageTarget, or 2 in m_initialSize and
  // m_profitRiskInitialPct. In the "store" lines the column tells them apart, since
  // parameterFields prints the fields in a fixed order.
  a.m_fixedUnits = 3;
  // A value with three decimals that a double holds exactly, halfway between two cents. The
  // recorded row reads $2,500.13, so it pins both the thousands comma and the direction in which a
  // half cent is rounded.
  a.m_amountPerUnit = 2500.125;
  a.m_fixedFraction = 1.5;
  // Has one decimal, so the row shows that amounts are filled up to two: $1,234.50. It also
  // differs from the 1234.5678 that answers() passes to the summary, which keeps stored values and
  // passed values apart.
  a.m_fixedRatioDelta = 1234.5;
  a.m_initialSize = 2;
  a.m_genRatioDeltaFraction = 0.5;
  a.m_genRatioDelta = 800;
  a.m_genRatioExponent = 0.75;
  // Longer than the rows display: four significant digits remain, so the Kelly row reads 12.35,
  // while the "store 6 read" line gives back the full 12.34567.
  a.m_kellyF = 12.34567;
  // Not exact in binary, so it appears as 23.40 in the display rows and as 23.399999999999999
  // wherever num() prints it.
  a.m_optimalF = 23.4;
  a.m_profitRiskProfitPct = 5;
  a.m_profitRiskInitialPct = 2;
  a.m_marginTargetPct = 40;
  a.m_leverageTarget = 3;
  a.m_equityPct = 25;
  // A percentage above 100 is kept for this method: the row reads 150.0 and the stored value reads
  // back as 150. Compare the margin target, where SetMethodParams stops at 100.
  a.m_maxDrawdownPct = 150;
  a.m_positionValue = 10000;
  // The negative sign is there to show a difference between two answers. The plain row for method
  // 15 displays the magnitude, 1.250, while GetMethodParams and GetMethodParam return -1.25
  // unchanged. A negative optimal value keeps its sign in the same row: -3.500 (Optimal).
  a.m_volatilityPct = -1.25;
  return a;
}

// Prints all 18 parameter fields that system() fills, not just those of the method under test, so
// a setter that also writes a neighbour's field is caught. For example, "store 3 set three"
// differs from the starting values only in columns four to six: 150.5, 2500000 and 0.375.
std::string parameterFields(const Analysis& a) {
  // This order is the column order of the "store" lines in the recorded text. A new parameter
  // field needs a value in system(), a place here and a column in each recorded line that lists
  // the fields, or it goes unchecked.
  return join({num(a.m_fixedUnits), num(a.m_amountPerUnit), num(a.m_fixedFraction), num(a.m_fixedRatioDelta),
               num(a.m_initialSize), num(a.m_genRatioDeltaFraction), num(a.m_genRatioDelta),
               num(a.m_genRatioExponent), num(a.m_kellyF), num(a.m_optimalF), num(a.m_profitRiskProfitPct),
               num(a.m_profitRiskInitialPct), num(a.m_marginTargetPct), num(a.m_leverageTarget), num(a.m_equityPct),
               num(a.m_maxDrawdownPct), num(a.m_positionValue), num(a.m_volatilityPct)});
}

// The four situations in which the parameter rows are asked for. The enumerators are also used as
// indexes into stateNames in answers(), so the two must keep the same order, starting from zero.
enum class State { Plain, Optimal, SlidingIn, SlidingOut };

// Switches the given Analysis into one of the states by setting the flags and the matching
// optimisation slot. It adds to what is there and does not undo an earlier state, so answers()
// passes a fresh copy each time.
void enter(Analysis& a, int code, State state) {
  // The codes just outside the range have no slots of their own. Without this exit, -1 would
  // become a huge index, and code 17, the method count, would land on the sliding slot of method
  // 0. For these codes the Analysis stays as it was, and the four recorded state lines are
  // identical: "Unknown: | Unknown".
  if (code < 0 || code >= kSizingMethodCount) return;
  // Each method has two slots in m_optimData: the first run of kSizingMethodCount entries holds
  // the ordinary optimum, the second run holds the sliding-window one. With 17 methods, code 3
  // uses entries 3 and 20.
  OptimData& all = a.m_optimData[static_cast<std::size_t>(code)];
  // The offset has to be the method count itself. If a method is added, the sliding slots all move
  // up by one, and this line follows because it uses the constant and not a number.
  OptimData& sliding = a.m_optimData[static_cast<std::size_t>(kSizingMethodCount + code)];
  switch (state) {
    // Nothing is switched on, so the rows show the parameter fields that system() stored, such as
    // $1,234.50 for the fixed ratio delta.
    case State::Plain: break;
    // Turns on the optimal parameters and marks the method's own slot as valid, so the rows take
    // their numbers from the slot in place of the fields. Methods without a parameter, such as
    // codes 5 and 13, give the same row as in the plain state. Kelly and Optimal f show the slot's
    // number but without the "(Optimal)" mark.
    case State::Optimal:
      a.m_useOptimalParams = 1;
      all.m_valid = 1;
      // Negative and fractional, so one value exercises several formats: ($3.50) as money, -3.500
      // as a percentage, and -4 as a number of units, where the half is rounded away from zero.
      all.m_optimalParam1 = -3.5;
      // The second and third values belong to the methods with more than one parameter. For the
      // fixed ratio the row then reads initial size 7, delta ($3.50) and fraction 0.2500, so the
      // slot's first value is the delta even though the initial size is displayed first.
      all.m_optimalParam2 = 7;
      all.m_optimalParam3 = 0.25;
      break;
    // Both sliding states share this branch and differ only in m_inSample. The optimal flag stays
    // as Reset left it, since the main parameter is replaced by words and not by a number.
    case State::SlidingIn:
    case State::SlidingOut:
      a.m_useSlidingWindow = 1;
      // Chooses between the two texts: 1 gives "Sliding Window, In-Sample" and 0 gives "Sliding
      // Window, Walk-forward".
      a.m_inSample = state == State::SlidingIn ? 1 : 0;
      // Only the sliding slot is marked valid, not the ordinary one. The secondary parameters
      // still come from the stored fields: the fixed ratio keeps its initial size of 2 and its
      // fraction of 0.5000 in these rows.
      sliding.m_valid = 1;
      // Gives the slot some window values. The numbers do not appear in the rows, which name the
      // window and not its parameters. Where the plain label ends in "(%)", as in "Fixed Fraction
      // (%):", the sliding label can drop it, because no percentage follows.
      sliding.m_windowParam = {1, 2};
      break;
  }
}

// Asks all the questions in a fixed order and returns one line per answer. Each form gives 19
// codes with six lines each and 19 list positions with two each, which makes 152 lines, or 456 for
// the three forms. The store section adds 19 times four, and the list order adds one, for 533 in
// all. The recorded text follows the same order, so moving a loop or a push_back means moving the
// recorded lines too.
std::vector<std::string> answers() {
  std::vector<std::string> out;
  for (const UnitForm& form : kForms) {
    // Starts one below the first code and ends on the count itself, one past the last, so the
    // answers for unknown codes are recorded along with the real ones. With 17 methods the codes
    // run from -1 to 17.
    for (int code = -1; code <= kSizingMethodCount; ++code) {
      // Built anew for each code, so nothing carries over from the code before.
      Analysis a = system(form);
      // The name and row questions take no code argument and read the method from this field. The
      // summary below is given the code directly.
      a.m_sizingMethod = code;
      // Identifies the line by form and code, so a mismatch can be traced from its text alone, for
      // example "shares 8 ".
      const std::string head = std::string(form.name) + " " + std::to_string(code) + " ";
      out.push_back(head + "names: " + join({a.GetMethodName(), a.GetMethodShortName(), a.GetMethodParamName()}));
      // The summary formats the three numbers passed in, not the stored fields. 1234.5678 becomes
      // 1,235 as a count, $1,234.57 as money and "1235.%" as a percentage of four significant
      // digits, which keeps its decimal point. For the fixed ratio, 2.5 is rounded to "3 units"
      // and 0.125 reads 0.1250. Methods without a parameter answer NA.
      out.push_back(head + "summary: " + a.FormatMethodParams(code, 1234.5678, 2.5, 0.125, kEnUs));
      // Indexed by the numeric value of State, so the texts must stand in the order of its
      // enumerators. They are part of the recorded lines as well.
      const char* stateNames[] = {"plain", "optimal", "sliding in", "sliding out"};
      for (State state : {State::Plain, State::Optimal, State::SlidingIn, State::SlidingOut}) {
        // A copy for each state, because enter() only sets flags and does not clear them. If the
        // same object were reused, the optimal flag would still be on when the sliding states are
        // asked for.
        Analysis s = a;
        enter(s, code, state);
        // The rows come back as labels and values in turn, so a method with one parameter gives
        // two parts and the fixed ratio gives six. Joining them puts the whole display into one
        // line.
        out.push_back(head + stateNames[static_cast<int>(state)] + ": " + join(s.GetMethodParamRows(kEnUs)));
      }
    }
    // Here the number is a place in the selection list, not a method code: position 3 is the
    // method with code 1. The positions just outside, -1 and 17, answer with code 16 and the
    // caption "None" but no description, which sets them apart from position 16, the real
    // "Undefined" entry.
    for (int position = -1; position <= kSizingMethodCount; ++position) {
      // With 0 the units use the form's own word, as in "per share". With 1 they use the wording
      // common to all forms, "per shr/cntr", so those lines differ between forms only in their
      // first word.
      for (int generic : {0, 1}) {
        // The position alone picks the entry. No sizing method is set on this Analysis, so the
        // method in use is whatever Reset left there.
        const Analysis::MethodListItem item = system(form).DescribeMethodListItem(position, generic);
        // Writes the whole entry on one line: code, list caption, three pairs of caption and unit,
        // three flags and the description. The flags are put together without separators, so 110
        // means that the first and second parameters are used and the third is not. The captions
        // go through bracketed() because their padding is part of the answer, as in "[
        // Risk]".
        out.push_back(std::string(form.name) + " list " + std::to_string(position) + "/" + std::to_string(generic) +
                      ": " +
                      join({std::to_string(item.code), item.listCaption, bracketed(item.caption1), item.unit1,
                            bracketed(item.caption2), item.unit2, bracketed(item.caption3), item.unit3,
                            std::to_string(item.hasParam1) + std::to_string(item.hasParam2) +
                                std::to_string(item.hasParam3),
                            item.description}));
      }
    }
  }
  // The second section checks reading and writing of the stored parameters, again with one code
  // beyond each end. Those codes read as zeros and leave all the printed fields untouched.
  for (int code = -1; code <= kSizingMethodCount; ++code) {
    const std::string head = "store " + std::to_string(code) + " ";
    // The lines made here hold bare numbers and no unit words, so a single form serves for the
    // whole section. The recorded lines therefore start with "store" and not with a form name.
    Analysis a = system(kForms[2]);
    a.m_sizingMethod = code;
    // Read before any setter runs, so these are the values from system(). GetMethodParams gives
    // three numbers for a code, and GetMethodParam gives the main one for the current method,
    // equal to the first. Methods with two parameters repeat the second in the third place: code 4
    // reads 800, 0.75, 0.75. Methods with one parameter give zeros there.
    out.push_back(head + "read: " + join({num(a.GetMethodParams(code)[0]), num(a.GetMethodParams(code)[1]),
                                          num(a.GetMethodParams(code)[2]), num(a.GetMethodParam())}));
    // Negative values show that this setter stores magnitudes: an amount becomes 150.5 and a fixed
    // ratio fraction 0.375. They also show the limits. A number of units loses its fraction and
    // becomes 150, the margin target stops at 100, and the generalized ratio's exponent stops at
    // 1000000, while the profit risk's second value keeps the full 2500000.
    a.SetMethodParams(-150.5, -2.5e6, -0.375);
    out.push_back(head + "set three: " + parameterFields(a));
    // Runs on the same object as the call before and overwrites the same fields, so the line shows
    // the second set only. 3e12 does not fit the number of units, which ends at 2147483647, the
    // largest 32-bit integer, while the amounts and most percentages keep it whole. An initial
    // size of 0.5 is stored as 1, and zero is accepted as the fixed ratio fraction.
    a.SetMethodParams(3e12, 0.5, 0);
    out.push_back(head + "set large: " + parameterFields(a));
    // A second Analysis with the starting values, so the line below shows the effect of
    // SetMethodParam alone and not what the two earlier calls left behind.
    Analysis b = system(kForms[2]);
    b.m_sizingMethod = code;
    // Unlike the setter with three values, this one keeps the sign and applies no limit to the
    // margin target, which becomes -44.75. A number of units loses its fraction and becomes -44.
    // Only the main parameter changes, so the fixed ratio keeps its initial size of 2 and fraction
    // of 0.5. Kelly and Optimal f do not change at all, although the other setter does write them.
    b.SetMethodParam(-44.75);
    out.push_back(head + "set one: " + parameterFields(b));
  }
  // One line that gives the list position of each code, in code order. It is the reverse of the
  // list lines above: code 0 stands at position 1 and code 5 at position 0, just as "list 1/0"
  // names code 0 and "list 0/0" names code 5. A change to the order of the list must show in both
  // places.
  std::string order = "list order:";
  // Runs over the real codes only, without the two outside ones, and so adds 17 numbers.
  for (int code = 0; code < kSizingMethodCount; ++code) order.append(" ").append(std::to_string(SizingMethodOf(code).listPosition));
  out.push_back(order);
  return out;
}

// Splits the recorded text at its line ends and drops empty lines. The raw string opens with a
// line break, so without the check the first entry would be empty and each comparison after it
// would be off by one. Blank lines may be put between blocks of the recorded text, but a line
// holding just a space still counts.
std::vector<std::string> lines(const char* text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// What the vocabulary answered when each question still had a switch of its own.
const char* const kRecorded = R"(
units -1 names: Unknown | Unknown | Unknown
units -1 summary: NA
units -1 plain: Unknown: | Unknown
units -1 optimal: Unknown: | Unknown
units -1 sliding in: Unknown: | Unknown
units -1 sliding out: Unknown: | Unknown
units 0 names: Fixed Units | Fix Units | Number of Units
units 0 summary: Units = 1,235
units 0 plain: No. Units: | 3
units 0 optimal: No. Units: | -4 (Optimal)
units 0 sliding in: No. Units: | Sliding Window, In-Sample
units 0 sliding out: No. Units: | Sliding Window, Walk-forward
units 1 names: Fixed Amount/Unit | Amnt/Unit | Amount per Unit
units 1 summary: Amount/Unit = $1,234.57
units 1 plain: Amount/Unit: | $2,500.13
units 1 optimal: Amount/Unit: | ($3.50) (Optimal)
units 1 sliding in: Amount/Unit: | Sliding Window, In-Sample
units 1 sliding out: Amount/Unit: | Sliding Window, Walk-forward
units 2 names: Fixed Risk | Fix Frac | Fixed Fraction
units 2 summary: ff = 1235.%
units 2 plain: Fixed Fraction (%): | 1.500
units 2 optimal: Fixed Fraction (%): | -3.500 (Optimal)
units 2 sliding in: Fixed Fraction: | Sliding Window, In-Sample
units 2 sliding out: Fixed Fraction: | Sliding Window, Walk-forward
units 3 names: Fixed Ratio | Delta | Delta
units 3 summary: Initial = 3 units, Delta = $1,234.57, Delta Frac = 0.1250
units 3 plain: Initial Units: | 2 | Delta: | $1,234.50 | Delta Frac (decrease): | 0.5000
units 3 optimal: Initial Units: | 7 | Delta: | ($3.50) (Optimal) | Delta Frac (decrease): | 0.2500
units 3 sliding in: Initial Units: | 2 | Delta: | Sliding Window, In-Sample | Delta Frac (decrease): | 0.5000
units 3 sliding out: Initial Units: | 2 | Delta: | Sliding Window, Walk-forward | Delta Frac (decrease): | 0.5000
units 4 names: Generalized Ratio | Delta | Delta
units 4 summary: Delta = $1,234.57, Exp = 2.500
units 4 plain: Delta: | $800.00 | Exponent: | 0.7500
units 4 optimal: Delta: | ($3.50) (Optimal) | Exponent: | 7.000
units 4 sliding in: Delta: | Sliding Window, In-Sample | Exponent: | 0.7500
units 4 sliding out: Delta: | Sliding Window, Walk-forward | Exponent: | 0.7500
units 5 names: None | No param | NA
units 5 summary: NA
units 5 plain: No. Contracts: | From input data
units 5 optimal: No. Contracts: | From input data
units 5 sliding in: No. Contracts: | From input data
units 5 sliding out: No. Contracts: | From input data
units 6 names: Kelly Formula | f Value | f Value
units 6 summary: Kelly f = 1235.%
units 6 plain: Kelly f Value (%): | 12.35
units 6 optimal: Kelly f Value (%): | -3.500
units 6 sliding in: Kelly f Value (%): | 12.35
units 6 sliding out: Kelly f Value (%): | 12.35
units 7 names: Optimal f | f Value | f Value
units 7 summary: Optimal f = 1235.%
units 7 plain: Optimal f Value (%): | 23.40
units 7 optimal: Optimal f Value (%): | -3.500
units 7 sliding in: Optimal f Value (%): | 23.40
units 7 sliding out: Optimal f Value (%): | 23.40
units 8 names: Profit Risk | % Profit | Profit Risk
units 8 summary: Equity% = 2.500%, Profit% = 1235.%
units 8 plain: Starting Equity Risk (%): | 2.000 | Profit Risk (%): | 5.000
units 8 optimal: Starting Equity Risk (%): | 7.000 | Profit Risk (%): | -3.500 (Optimal)
units 8 sliding in: Starting Equity Risk (%): | 2.000 | Profit Risk: | Sliding Window, In-Sample
units 8 sliding out: Starting Equity Risk (%): | 2.000 | Profit Risk: | Sliding Window, Walk-forward
units 9 names: Margin Target | Margin % | Margin Percentage
units 9 summary: Margin = 1235.%
units 9 plain: Margin %: | 40.00
units 9 optimal: Margin %: | -3.500 (Optimal)
units 9 sliding in: Margin %: | Sliding Window, In-Sample
units 9 sliding out: Margin %: | Sliding Window, Walk-forward
units 10 names: Leverage Target | Leverage | Leverage
units 10 summary: Leverage = 1235. to 1
units 10 plain: Leverage: | 3.000 to 1
units 10 optimal: Leverage: | -3.500 to 1 (Optimal)
units 10 sliding in: Leverage: | Sliding Window, In-Sample
units 10 sliding out: Leverage: | Sliding Window, Walk-forward
units 11 names: Percent Equity | % Equity | Percent of Equity
units 11 summary: %Equity = 1235.%
units 11 plain: % of Equity: | 25.00
units 11 optimal: % of Equity: | -3.500 (Optimal)
units 11 sliding in: % of Equity: | Sliding Window, In-Sample
units 11 sliding out: % of Equity: | Sliding Window, Walk-forward
units 12 names: Max Drawdown | % DD | Percent of Drawdown
units 12 summary: %Drawdown = 1235.%
units 12 plain: % of Drawdown: | 150.0
units 12 optimal: % of Drawdown: | -3.500 (Optimal)
units 12 sliding in: % of Drawdown: | Sliding Window, In-Sample
units 12 sliding out: % of Drawdown: | Sliding Window, Walk-forward
units 13 names: Max Possible | No param | Maximum
units 13 summary: NA
units 13 plain: No. Contracts: | Max Possible
units 13 optimal: No. Contracts: | Max Possible
units 13 sliding in: No. Contracts: | Max Possible
units 13 sliding out: No. Contracts: | Max Possible
units 14 names: Constant Value | Pos Value | Position Value
units 14 summary: Pos Value = $1,234.57
units 14 plain: Pos Value: | $10,000.00
units 14 optimal: Pos Value: | ($3.50) (Optimal)
units 14 sliding in: Pos Value: | Sliding Window, In-Sample
units 14 sliding out: Pos Value: | Sliding Window, Walk-forward
units 15 names: Percent Volatility | % Vol | Percent of Volatility
units 15 summary: %Volatility = 1235.%
units 15 plain: % of Volatility: | 1.250
units 15 optimal: % of Volatility: | -3.500 (Optimal)
units 15 sliding in: % of Volatility: | Sliding Window, In-Sample
units 15 sliding out: % of Volatility: | Sliding Window, Walk-forward
units 16 names: Undefined | No param | NA
units 16 summary: NA
units 16 plain: Undefined: | NA
units 16 optimal: Undefined: | NA
units 16 sliding in: Undefined: | NA
units 16 sliding out: Undefined: | NA
units 17 names: Unknown | Unknown | Unknown
units 17 summary: NA
units 17 plain: Unknown: | Unknown
units 17 optimal: Unknown: | Unknown
units 17 sliding in: Unknown: | Unknown
units 17 sliding out: Unknown: | Unknown
units list -1/0: 16 | None | [] |  | [] |  | [] |  | 000 | 
units list -1/1: 16 | None | [] |  | [] |  | [] |  | 000 | 
units list 0/0: 5 | None | [] |  | [] |  | [] |  | 000 | Position size is taken directly from size specified in input data.
units list 0/1: 5 | None | [] |  | [] |  | [] |  | 000 | Position size is taken directly from size specified in input data.
units list 1/0: 0 | Fixed size | [] | units per trade | [] |  | [] |  | 100 | The specified size is used for each trade except where modified by other rules.
units list 1/1: 0 | Fixed size | [] | shr/cntr per trade | [] |  | [] |  | 100 | The specified size is used for each trade except where modified by other rules.
units list 2/0: 14 | Constant Value | [Pos Value:     ] |  | [] |  | [] |  | 100 | Each trade is sized so position has specified value (e.g., $1000 per trade).
units list 2/1: 14 | Constant Value | [Pos Value:     ] |  | [] |  | [] |  | 100 | Each trade is sized so position has specified value (e.g., $1000 per trade).
units list 3/0: 1 | Fixed amount of equity | [    Equity:] | per unit | [] |  | [] |  | 100 | One share/contract/unit is taken for each specified amount of equity.
units list 3/1: 1 | Fixed amount of equity | [    Equity:] | per shr/cntr | [] |  | [] |  | 100 | One share/contract/unit is taken for each specified amount of equity.
units list 4/0: 15 | Percent Volatility | [Volatility:     ] | % of equity | [] |  | [] |  | 100 | Trade is sized so that volatility is specified % of account equity. Requires ATR value for each trade.
units list 4/1: 15 | Percent Volatility | [Volatility:     ] | % of equity | [] |  | [] |  | 100 | Trade is sized so that volatility is specified % of account equity. Requires ATR value for each trade.
units list 5/0: 6 | Kelly formula | [          f = ] | % | [] |  | [] |  | 100 | Specialized form of fixed fractional where the fixed fraction is determined by the Kelly formula.
units list 5/1: 6 | Kelly formula | [          f = ] | % | [] |  | [] |  | 100 | Specialized form of fixed fractional where the fixed fraction is determined by the Kelly formula.
units list 6/0: 2 | Fixed risk/fixed fractional | [         Risk] | % of equity per trade | [] |  | [] |  | 100 | Specified percent of account equity is risked on each trade. Requires risk value for each trade.
units list 6/1: 2 | Fixed risk/fixed fractional | [         Risk] | % of equity per trade | [] |  | [] |  | 100 | Specified percent of account equity is risked on each trade. Requires risk value for each trade.
units list 7/0: 7 | Optimal f | [          f = ] | % | [] |  | [] |  | 100 | Specialized form of fixed fractional where the fixed fraction maximizes the geometric rate of equity growth.
units list 7/1: 7 | Optimal f | [          f = ] | % | [] |  | [] |  | 100 | Specialized form of fixed fractional where the fixed fraction maximizes the geometric rate of equity growth.
units list 8/0: 8 | Profit risk method | [         Risk] | % of profits | [         Risk] | % initial equity | [] |  | 110 | Similar to fixed fractional. Risks % of initial equity plus % of profits. Requires risk value for each trade.
units list 8/1: 8 | Profit risk method | [         Risk] | % of profits | [         Risk] | % initial equity | [] |  | 110 | Similar to fixed fractional. Risks % of initial equity plus % of profits. Requires risk value for each trade.
units list 9/0: 3 | Fixed ratio | [Delta:     ] | per unit | [Initial size:] | units | [Delta Frac: ] | (decreasing) | 111 | The key parameter is the delta, which is the amount of profit per share/contract/unit to increase the position size by 1.
units list 9/1: 3 | Fixed ratio | [Delta:     ] | per shr/cntr | [Initial size:] | shr/cntr | [Delta Frac: ] | (decreasing) | 111 | The key parameter is the delta, which is the amount of profit per share/contract/unit to increase the position size by 1.
units list 10/0: 4 | Generalized ratio | [Delta:     ] | per unit | [Exponent:] | (0 or greater) | [] |  | 110 | Generalized form of fixed ratio. The exponent is used to control the rate of change in position sizing.
units list 10/1: 4 | Generalized ratio | [Delta:     ] | per shr/cntr | [Exponent:] | (0 or greater) | [] |  | 110 | Generalized form of fixed ratio. The exponent is used to control the rate of change in position sizing.
units list 11/0: 9 | Margin target | [Margin:     ] | % of equity | [] |  | [] |  | 100 | Position size is chosen so that % of equity allocated to margin matches selected target.
units list 11/1: 9 | Margin target | [Margin:     ] | % of equity | [] |  | [] |  | 100 | Position size is chosen so that % of equity allocated to margin matches selected target.
units list 12/0: 10 | Leverage target | [] | to 1 leverage | [] |  | [] |  | 100 | Position size is chosen so that leverage matches selected target.
units list 12/1: 10 | Leverage target | [] | to 1 leverage | [] |  | [] |  | 100 | Position size is chosen so that leverage matches selected target.
units list 13/0: 11 | Percent of equity | [Pos Value:     ] | % of equity | [] |  | [] |  | 100 | Primarily for stocks. Number of shares is chosen so that position value is equal to specified % of equity.
units list 13/1: 11 | Percent of equity | [Pos Value:     ] | % of equity | [] |  | [] |  | 100 | Primarily for stocks. Number of shares is chosen so that position value is equal to specified % of equity.
units list 14/0: 12 | Max drawdown method | [Max DD:     ] | % of drawdown | [] |  | [] |  | 100 | First share/contract/unit requires margin plus specifed % of DD; additional ones require specified % of DD.
units list 14/1: 12 | Max drawdown method | [Max DD:     ] | % of drawdown | [] |  | [] |  | 100 | First share/contract/unit requires margin plus specifed % of DD; additional ones require specified % of DD.
units list 15/0: 13 | Maximum possible | [] |  | [] |  | [] |  | 000 | Trade as many shares/contracts as account equity and margin requirements will allow.
units list 15/1: 13 | Maximum possible | [] |  | [] |  | [] |  | 000 | Trade as many shares/contracts as account equity and margin requirements will allow.
units list 16/0: 16 | Undefined | [] |  | [] |  | [] |  | 000 | No position sizing method has been chosen.
units list 16/1: 16 | Undefined | [] |  | [] |  | [] |  | 000 | No position sizing method has been chosen.
units list 17/0: 16 | None | [] |  | [] |  | [] |  | 000 | 
units list 17/1: 16 | None | [] |  | [] |  | [] |  | 000 | 
shares -1 names: Unknown | Unknown | Unknown
shares -1 summary: NA
shares -1 plain: Unknown: | Unknown
shares -1 optimal: Unknown: | Unknown
shares -1 sliding in: Unknown: | Unknown
shares -1 sliding out: Unknown: | Unknown
shares 0 names: Fixed Shares | Fix Share | Number of Shares
shares 0 summary: Shares = 1,235
shares 0 plain: No. Shares: | 3
shares 0 optimal: No. Shares: | -4 (Optimal)
shares 0 sliding in: No. Shares: | Sliding Window, In-Sample
shares 0 sliding out: No. Shares: | Sliding Window, Walk-forward
shares 1 names: Fixed Amount/Share | Amnt/Share | Amount per Share
shares 1 summary: Amount/Share = $1,234.57
shares 1 plain: Amount/Share: | $2,500.13
shares 1 optimal: Amount/Share: | ($3.50) (Optimal)
shares 1 sliding in: Amount/Share: | Sliding Window, In-Sample
shares 1 sliding out: Amount/Share: | Sliding Window, Walk-forward
shares 2 names: Fixed Risk | Fix Frac | Fixed Fraction
shares 2 summary: ff = 1235.%
shares 2 plain: Fixed Fraction (%): | 1.500
shares 2 optimal: Fixed Fraction (%): | -3.500 (Optimal)
shares 2 sliding in: Fixed Fraction: | Sliding Window, In-Sample
shares 2 sliding out: Fixed Fraction: | Sliding Window, Walk-forward
shares 3 names: Fixed Ratio | Delta | Delta
shares 3 summary: Initial = 3 shares, Delta = $1,234.57, Delta Frac = 0.1250
shares 3 plain: Initial Shares: | 2 | Delta: | $1,234.50 | Delta Frac (decrease): | 0.5000
shares 3 optimal: Initial Shares: | 7 | Delta: | ($3.50) (Optimal) | Delta Frac (decrease): | 0.2500
shares 3 sliding in: Initial Shares: | 2 | Delta: | Sliding Window, In-Sample | Delta Frac (decrease): | 0.5000
shares 3 sliding out: Initial Shares: | 2 | Delta: | Sliding Window, Walk-forward | Delta Frac (decrease): | 0.5000
shares 4 names: Generalized Ratio | Delta | Delta
shares 4 summary: Delta = $1,234.57, Exp = 2.500
shares 4 plain: Delta: | $800.00 | Exponent: | 0.7500
shares 4 optimal: Delta: | ($3.50) (Optimal) | Exponent: | 7.000
shares 4 sliding in: Delta: | Sliding Window, In-Sample | Exponent: | 0.7500
shares 4 sliding out: Delta: | Sliding Window, Walk-forward | Exponent: | 0.7500
shares 5 names: None | No param | NA
shares 5 summary: NA
shares 5 plain: No. Shares: | From input data
shares 5 optimal: No. Shares: | From input data
shares 5 sliding in: No. Shares: | From input data
shares 5 sliding out: No. Shares: | From input data
shares 6 names: Kelly Formula | f Value | f Value
shares 6 summary: Kelly f = 1235.%
shares 6 plain: Kelly f Value (%): | 12.35
shares 6 optimal: Kelly f Value (%): | -3.500
shares 6 sliding in: Kelly f Value (%): | 12.35
shares 6 sliding out: Kelly f Value (%): | 12.35
shares 7 names: Optimal f | f Value | f Value
shares 7 summary: Optimal f = 1235.%
shares 7 plain: Optimal f Value (%): | 23.40
shares 7 optimal: Optimal f Value (%): | -3.500
shares 7 sliding in: Optimal f Value (%): | 23.40
shares 7 sliding out: Optimal f Value (%): | 23.40
shares 8 names: Profit Risk | % Profit | Profit Risk
shares 8 summary: Equity% = 2.500%, Profit% = 1235.%
shares 8 plain: Starting Equity Risk (%): | 2.000 | Profit Risk (%): | 5.000
shares 8 optimal: Starting Equity Risk (%): | 7.000 | Profit Risk (%): | -3.500 (Optimal)
shares 8 sliding in: Starting Equity Risk (%): | 2.000 | Profit Risk: | Sliding Window, In-Sample
shares 8 sliding out: Starting Equity Risk (%): | 2.000 | Profit Risk: | Sliding Window, Walk-forward
shares 9 names: Margin Target | Margin % | Margin Percentage
shares 9 summary: Margin = 1235.%
shares 9 plain: Margin %: | 40.00
shares 9 optimal: Margin %: | -3.500 (Optimal)
shares 9 sliding in: Margin %: | Sliding Window, In-Sample
shares 9 sliding out: Margin %: | Sliding Window, Walk-forward
shares 10 names: Leverage Target | Leverage | Leverage
shares 10 summary: Leverage = 1235. to 1
shares 10 plain: Leverage: | 3.000 to 1
shares 10 optimal: Leverage: | -3.500 to 1 (Optimal)
shares 10 sliding in: Leverage: | Sliding Window, In-Sample
shares 10 sliding out: Leverage: | Sliding Window, Walk-forward
shares 11 names: Percent Equity | % Equity | Percent of Equity
shares 11 summary: %Equity = 1235.%
shares 11 plain: % of Equity: | 25.00
shares 11 optimal: % of Equity: | -3.500 (Optimal)
shares 11 sliding in: % of Equity: | Sliding Window, In-Sample
shares 11 sliding out: % of Equity: | Sliding Window, Walk-forward
shares 12 names: Max Drawdown | % DD | Percent of Drawdown
shares 12 summary: %Drawdown = 1235.%
shares 12 plain: % of Drawdown: | 150.0
shares 12 optimal: % of Drawdown: | -3.500 (Optimal)
shares 12 sliding in: % of Drawdown: | Sliding Window, In-Sample
shares 12 sliding out: % of Drawdown: | Sliding Window, Walk-forward
shares 13 names: Max Possible | No param | Maximum
shares 13 summary: NA
shares 13 plain: No. Shares: | Max Possible
shares 13 optimal: No. Shares: | Max Possible
shares 13 sliding in: No. Shares: | Max Possible
shares 13 sliding out: No. Shares: | Max Possible
shares 14 names: Constant Value | Pos Value | Position Value
shares 14 summary: Pos Value = $1,234.57
shares 14 plain: Pos Value: | $10,000.00
shares 14 optimal: Pos Value: | ($3.50) (Optimal)
shares 14 sliding in: Pos Value: | Sliding Window, In-Sample
shares 14 sliding out: Pos Value: | Sliding Window, Walk-forward
shares 15 names: Percent Volatility | % Vol | Percent of Volatility
shares 15 summary: %Volatility = 1235.%
shares 15 plain: % of Volatility: | 1.250
shares 15 optimal: % of Volatility: | -3.500 (Optimal)
shares 15 sliding in: % of Volatility: | Sliding Window, In-Sample
shares 15 sliding out: % of Volatility: | Sliding Window, Walk-forward
shares 16 names: Undefined | No param | NA
shares 16 summary: NA
shares 16 plain: Undefined: | NA
shares 16 optimal: Undefined: | NA
shares 16 sliding in: Undefined: | NA
shares 16 sliding out: Undefined: | NA
shares 17 names: Unknown | Unknown | Unknown
shares 17 summary: NA
shares 17 plain: Unknown: | Unknown
shares 17 optimal: Unknown: | Unknown
shares 17 sliding in: Unknown: | Unknown
shares 17 sliding out: Unknown: | Unknown
shares list -1/0: 16 | None | [] |  | [] |  | [] |  | 000 | 
shares list -1/1: 16 | None | [] |  | [] |  | [] |  | 000 | 
shares list 0/0: 5 | None | [] |  | [] |  | [] |  | 000 | Position size is taken directly from size specified in input data.
shares list 0/1: 5 | None | [] |  | [] |  | [] |  | 000 | Position size is taken directly from size specified in input data.
shares list 1/0: 0 | Fixed size | [] | shares per trade | [] |  | [] |  | 100 | The specified size is used for each trade except where modified by other rules.
shares list 1/1: 0 | Fixed size | [] | shr/cntr per trade | [] |  | [] |  | 100 | The specified size is used for each trade except where modified by other rules.
shares list 2/0: 14 | Constant Value | [Pos Value:     ] |  | [] |  | [] |  | 100 | Each trade is sized so position has specified value (e.g., $1000 per trade).
shares list 2/1: 14 | Constant Value | [Pos Value:     ] |  | [] |  | [] |  | 100 | Each trade is sized so position has specified value (e.g., $1000 per trade).
shares list 3/0: 1 | Fixed amount of equity | [    Equity:] | per share | [] |  | [] |  | 100 | One share/contract/unit is taken for each specified amount of equity.
shares list 3/1: 1 | Fixed amount of equity | [    Equity:] | per shr/cntr | [] |  | [] |  | 100 | One share/contract/unit is taken for each specified amount of equity.
shares list 4/0: 15 | Percent Volatility | [Volatility:     ] | % of equity | [] |  | [] |  | 100 | Trade is sized so that volatility is specified % of account equity. Requires ATR value for each trade.
shares list 4/1: 15 | Percent Volatility | [Volatility:     ] | % of equity | [] |  | [] |  | 100 | Trade is sized so that volatility is specified % of account equity. Requires ATR value for each trade.
shares list 5/0: 6 | Kelly formula | [          f = ] | % | [] |  | [] |  | 100 | Specialized form of fixed fractional where the fixed fraction is determined by the Kelly formula.
shares list 5/1: 6 | Kelly formula | [          f = ] | % | [] |  | [] |  | 100 | Specialized form of fixed fractional where the fixed fraction is determined by the Kelly formula.
shares list 6/0: 2 | Fixed risk/fixed fractional | [         Risk] | % of equity per trade | [] |  | [] |  | 100 | Specified percent of account equity is risked on each trade. Requires risk value for each trade.
shares list 6/1: 2 | Fixed risk/fixed fractional | [         Risk] | % of equity per trade | [] |  | [] |  | 100 | Specified percent of account equity is risked on each trade. Requires risk value for each trade.
shares list 7/0: 7 | Optimal f | [          f = ] | % | [] |  | [] |  | 100 | Specialized form of fixed fractional where the fixed fraction maximizes the geometric rate of equity growth.
shares list 7/1: 7 | Optimal f | [          f = ] | % | [] |  | [] |  | 100 | Specialized form of fixed fractional where the fixed fraction maximizes the geometric rate of equity growth.
shares list 8/0: 8 | Profit risk method | [         Risk] | % of profits | [         Risk] | % initial equity | [] |  | 110 | Similar to fixed fractional. Risks % of initial equity plus % of profits. Requires risk value for each trade.
shares list 8/1: 8 | Profit risk method | [         Risk] | % of profits | [         Risk] | % initial equity | [] |  | 110 | Similar to fixed fractional. Risks % of initial equity plus % of profits. Requires risk value for each trade.
shares list 9/0: 3 | Fixed ratio | [Delta:     ] | per share | [Initial size:] | shares | [Delta Frac: ] | (decreasing) | 111 | The key parameter is the delta, which is the amount of profit per share/contract/unit to increase the position size by 1.
shares list 9/1: 3 | Fixed ratio | [Delta:     ] | per shr/cntr | [Initial size:] | shr/cntr | [Delta Frac: ] | (decreasing) | 111 | The key parameter is the delta, which is the amount of profit per share/contract/unit to increase the position size by 1.
shares list 10/0: 4 | Generalized ratio | [Delta:     ] | per share | [Exponent:] | (0 or greater) | [] |  | 110 | Generalized form of fixed ratio. The exponent is used to control the rate of change in position sizing.
shares list 10/1: 4 | Generalized ratio | [Delta:     ] | per shr/cntr | [Exponent:] | (0 or greater) | [] |  | 110 | Generalized form of fixed ratio. The exponent is used to control the rate of change in position sizing.
shares list 11/0: 9 | Margin target | [Margin:     ] | % of equity | [] |  | [] |  | 100 | Position size is chosen so that % of equity allocated to margin matches selected target.
shares list 11/1: 9 | Margin target | [Margin:     ] | % of equity | [] |  | [] |  | 100 | Position size is chosen so that % of equity allocated to margin matches selected target.
shares list 12/0: 10 | Leverage target | [] | to 1 leverage | [] |  | [] |  | 100 | Position size is chosen so that leverage matches selected target.
shares list 12/1: 10 | Leverage target | [] | to 1 leverage | [] |  | [] |  | 100 | Position size is chosen so that leverage matches selected target.
shares list 13/0: 11 | Percent of equity | [Pos Value:     ] | % of equity | [] |  | [] |  | 100 | Primarily for stocks. Number of shares is chosen so that position value is equal to specified % of equity.
shares list 13/1: 11 | Percent of equity | [Pos Value:     ] | % of equity | [] |  | [] |  | 100 | Primarily for stocks. Number of shares is chosen so that position value is equal to specified % of equity.
shares list 14/0: 12 | Max drawdown method | [Max DD:     ] | % of drawdown | [] |  | [] |  | 100 | First share/contract/unit requires margin plus specifed % of DD; additional ones require specified % of DD.
shares list 14/1: 12 | Max drawdown method | [Max DD:     ] | % of drawdown | [] |  | [] |  | 100 | First share/contract/unit requires margin plus specifed % of DD; additional ones require specified % of DD.
shares list 15/0: 13 | Maximum possible | [] |  | [] |  | [] |  | 000 | Trade as many shares/contracts as account equity and margin requirements will allow.
shares list 15/1: 13 | Maximum possible | [] |  | [] |  | [] |  | 000 | Trade as many shares/contracts as account equity and margin requirements will allow.
shares list 16/0: 16 | Undefined | [] |  | [] |  | [] |  | 000 | No position sizing method has been chosen.
shares list 16/1: 16 | Undefined | [] |  | [] |  | [] |  | 000 | No position sizing method has been chosen.
shares list 17/0: 16 | None | [] |  | [] |  | [] |  | 000 | 
shares list 17/1: 16 | None | [] |  | [] |  | [] |  | 000 | 
contracts -1 names: Unknown | Unknown | Unknown
contracts -1 summary: NA
contracts -1 plain: Unknown: | Unknown
contracts -1 optimal: Unknown: | Unknown
contracts -1 sliding in: Unknown: | Unknown
contracts -1 sliding out: Unknown: | Unknown
contracts 0 names: Fixed Contracts | Fix Cntr | Number of Contracts
contracts 0 summary: Contracts = 1,235
contracts 0 plain: No. Contracts: | 3
contracts 0 optimal: No. Contracts: | -4 (Optimal)
contracts 0 sliding in: No. Contracts: | Sliding Window, In-Sample
contracts 0 sliding out: No. Contracts: | Sliding Window, Walk-forward
contracts 1 names: Fixed Amount/Contract | Amnt/Cntr | Amount per Contract
contracts 1 summary: Amount/Contract = $1,234.57
contracts 1 plain: Amount/Contract: | $2,500.13
contracts 1 optimal: Amount/Contract: | ($3.50) (Optimal)
contracts 1 sliding in: Amount/Contract: | Sliding Window, In-Sample
contracts 1 sliding out: Amount/Contract: | Sliding Window, Walk-forward
contracts 2 names: Fixed Risk | Fix Frac | Fixed Fraction
contracts 2 summary: ff = 1235.%
contracts 2 plain: Fixed Fraction (%): | 1.500
contracts 2 optimal: Fixed Fraction (%): | -3.500 (Optimal)
contracts 2 sliding in: Fixed Fraction: | Sliding Window, In-Sample
contracts 2 sliding out: Fixed Fraction: | Sliding Window, Walk-forward
contracts 3 names: Fixed Ratio | Delta | Delta
contracts 3 summary: Initial = 3 contracts, Delta = $1,234.57, Delta Frac = 0.1250
contracts 3 plain: Initial Contracts: | 2 | Delta: | $1,234.50 | Delta Frac (decrease): | 0.5000
contracts 3 optimal: Initial Contracts: | 7 | Delta: | ($3.50) (Optimal) | Delta Frac (decrease): | 0.2500
contracts 3 sliding in: Initial Contracts: | 2 | Delta: | Sliding Window, In-Sample | Delta Frac (decrease): | 0.5000
contracts 3 sliding out: Initial Contracts: | 2 | Delta: | Sliding Window, Walk-forward | Delta Frac (decrease): | 0.5000
contracts 4 names: Generalized Ratio | Delta | Delta
contracts 4 summary: Delta = $1,234.57, Exp = 2.500
contracts 4 plain: Delta: | $800.00 | Exponent: | 0.7500
contracts 4 optimal: Delta: | ($3.50) (Optimal) | Exponent: | 7.000
contracts 4 sliding in: Delta: | Sliding Window, In-Sample | Exponent: | 0.7500
contracts 4 sliding out: Delta: | Sliding Window, Walk-forward | Exponent: | 0.7500
contracts 5 names: None | No param | NA
contracts 5 summary: NA
contracts 5 plain: No. Contracts: | From input data
contracts 5 optimal: No. Contracts: | From input data
contracts 5 sliding in: No. Contracts: | From input data
contracts 5 sliding out: No. Contracts: | From input data
contracts 6 names: Kelly Formula | f Value | f Value
contracts 6 summary: Kelly f = 1235.%
contracts 6 plain: Kelly f Value (%): | 12.35
contracts 6 optimal: Kelly f Value (%): | -3.500
contracts 6 sliding in: Kelly f Value (%): | 12.35
contracts 6 sliding out: Kelly f Value (%): | 12.35
contracts 7 names: Optimal f | f Value | f Value
contracts 7 summary: Optimal f = 1235.%
contracts 7 plain: Optimal f Value (%): | 23.40
contracts 7 optimal: Optimal f Value (%): | -3.500
contracts 7 sliding in: Optimal f Value (%): | 23.40
contracts 7 sliding out: Optimal f Value (%): | 23.40
contracts 8 names: Profit Risk | % Profit | Profit Risk
contracts 8 summary: Equity% = 2.500%, Profit% = 1235.%
contracts 8 plain: Starting Equity Risk (%): | 2.000 | Profit Risk (%): | 5.000
contracts 8 optimal: Starting Equity Risk (%): | 7.000 | Profit Risk (%): | -3.500 (Optimal)
contracts 8 sliding in: Starting Equity Risk (%): | 2.000 | Profit Risk: | Sliding Window, In-Sample
contracts 8 sliding out: Starting Equity Risk (%): | 2.000 | Profit Risk: | Sliding Window, Walk-forward
contracts 9 names: Margin Target | Margin % | Margin Percentage
contracts 9 summary: Margin = 1235.%
contracts 9 plain: Margin %: | 40.00
contracts 9 optimal: Margin %: | -3.500 (Optimal)
contracts 9 sliding in: Margin %: | Sliding Window, In-Sample
contracts 9 sliding out: Margin %: | Sliding Window, Walk-forward
contracts 10 names: Leverage Target | Leverage | Leverage
contracts 10 summary: Leverage = 1235. to 1
contracts 10 plain: Leverage: | 3.000 to 1
contracts 10 optimal: Leverage: | -3.500 to 1 (Optimal)
contracts 10 sliding in: Leverage: | Sliding Window, In-Sample
contracts 10 sliding out: Leverage: | Sliding Window, Walk-forward
contracts 11 names: Percent Equity | % Equity | Percent of Equity
contracts 11 summary: %Equity = 1235.%
contracts 11 plain: % of Equity: | 25.00
contracts 11 optimal: % of Equity: | -3.500 (Optimal)
contracts 11 sliding in: % of Equity: | Sliding Window, In-Sample
contracts 11 sliding out: % of Equity: | Sliding Window, Walk-forward
contracts 12 names: Max Drawdown | % DD | Percent of Drawdown
contracts 12 summary: %Drawdown = 1235.%
contracts 12 plain: % of Drawdown: | 150.0
contracts 12 optimal: % of Drawdown: | -3.500 (Optimal)
contracts 12 sliding in: % of Drawdown: | Sliding Window, In-Sample
contracts 12 sliding out: % of Drawdown: | Sliding Window, Walk-forward
contracts 13 names: Max Possible | No param | Maximum
contracts 13 summary: NA
contracts 13 plain: No. Contracts: | Max Possible
contracts 13 optimal: No. Contracts: | Max Possible
contracts 13 sliding in: No. Contracts: | Max Possible
contracts 13 sliding out: No. Contracts: | Max Possible
contracts 14 names: Constant Value | Pos Value | Position Value
contracts 14 summary: Pos Value = $1,234.57
contracts 14 plain: Pos Value: | $10,000.00
contracts 14 optimal: Pos Value: | ($3.50) (Optimal)
contracts 14 sliding in: Pos Value: | Sliding Window, In-Sample
contracts 14 sliding out: Pos Value: | Sliding Window, Walk-forward
contracts 15 names: Percent Volatility | % Vol | Percent of Volatility
contracts 15 summary: %Volatility = 1235.%
contracts 15 plain: % of Volatility: | 1.250
contracts 15 optimal: % of Volatility: | -3.500 (Optimal)
contracts 15 sliding in: % of Volatility: | Sliding Window, In-Sample
contracts 15 sliding out: % of Volatility: | Sliding Window, Walk-forward
contracts 16 names: Undefined | No param | NA
contracts 16 summary: NA
contracts 16 plain: Undefined: | NA
contracts 16 optimal: Undefined: | NA
contracts 16 sliding in: Undefined: | NA
contracts 16 sliding out: Undefined: | NA
contracts 17 names: Unknown | Unknown | Unknown
contracts 17 summary: NA
contracts 17 plain: Unknown: | Unknown
contracts 17 optimal: Unknown: | Unknown
contracts 17 sliding in: Unknown: | Unknown
contracts 17 sliding out: Unknown: | Unknown
contracts list -1/0: 16 | None | [] |  | [] |  | [] |  | 000 | 
contracts list -1/1: 16 | None | [] |  | [] |  | [] |  | 000 | 
contracts list 0/0: 5 | None | [] |  | [] |  | [] |  | 000 | Position size is taken directly from size specified in input data.
contracts list 0/1: 5 | None | [] |  | [] |  | [] |  | 000 | Position size is taken directly from size specified in input data.
contracts list 1/0: 0 | Fixed size | [] | contracts per trade | [] |  | [] |  | 100 | The specified size is used for each trade except where modified by other rules.
contracts list 1/1: 0 | Fixed size | [] | shr/cntr per trade | [] |  | [] |  | 100 | The specified size is used for each trade except where modified by other rules.
contracts list 2/0: 14 | Constant Value | [Pos Value:     ] |  | [] |  | [] |  | 100 | Each trade is sized so position has specified value (e.g., $1000 per trade).
contracts list 2/1: 14 | Constant Value | [Pos Value:     ] |  | [] |  | [] |  | 100 | Each trade is sized so position has specified value (e.g., $1000 per trade).
contracts list 3/0: 1 | Fixed amount of equity | [    Equity:] | per contract | [] |  | [] |  | 100 | One share/contract/unit is taken for each specified amount of equity.
contracts list 3/1: 1 | Fixed amount of equity | [    Equity:] | per shr/cntr | [] |  | [] |  | 100 | One share/contract/unit is taken for each specified amount of equity.
contracts list 4/0: 15 | Percent Volatility | [Volatility:     ] | % of equity | [] |  | [] |  | 100 | Trade is sized so that volatility is specified % of account equity. Requires ATR value for each trade.
contracts list 4/1: 15 | Percent Volatility | [Volatility:     ] | % of equity | [] |  | [] |  | 100 | Trade is sized so that volatility is specified % of account equity. Requires ATR value for each trade.
contracts list 5/0: 6 | Kelly formula | [          f = ] | % | [] |  | [] |  | 100 | Specialized form of fixed fractional where the fixed fraction is determined by the Kelly formula.
contracts list 5/1: 6 | Kelly formula | [          f = ] | % | [] |  | [] |  | 100 | Specialized form of fixed fractional where the fixed fraction is determined by the Kelly formula.
contracts list 6/0: 2 | Fixed risk/fixed fractional | [         Risk] | % of equity per trade | [] |  | [] |  | 100 | Specified percent of account equity is risked on each trade. Requires risk value for each trade.
contracts list 6/1: 2 | Fixed risk/fixed fractional | [         Risk] | % of equity per trade | [] |  | [] |  | 100 | Specified percent of account equity is risked on each trade. Requires risk value for each trade.
contracts list 7/0: 7 | Optimal f | [          f = ] | % | [] |  | [] |  | 100 | Specialized form of fixed fractional where the fixed fraction maximizes the geometric rate of equity growth.
contracts list 7/1: 7 | Optimal f | [          f = ] | % | [] |  | [] |  | 100 | Specialized form of fixed fractional where the fixed fraction maximizes the geometric rate of equity growth.
contracts list 8/0: 8 | Profit risk method | [         Risk] | % of profits | [         Risk] | % initial equity | [] |  | 110 | Similar to fixed fractional. Risks % of initial equity plus % of profits. Requires risk value for each trade.
contracts list 8/1: 8 | Profit risk method | [         Risk] | % of profits | [         Risk] | % initial equity | [] |  | 110 | Similar to fixed fractional. Risks % of initial equity plus % of profits. Requires risk value for each trade.
contracts list 9/0: 3 | Fixed ratio | [Delta:     ] | per contract | [Initial size:] | contracts | [Delta Frac: ] | (decreasing) | 111 | The key parameter is the delta, which is the amount of profit per share/contract/unit to increase the position size by 1.
contracts list 9/1: 3 | Fixed ratio | [Delta:     ] | per shr/cntr | [Initial size:] | shr/cntr | [Delta Frac: ] | (decreasing) | 111 | The key parameter is the delta, which is the amount of profit per share/contract/unit to increase the position size by 1.
contracts list 10/0: 4 | Generalized ratio | [Delta:     ] | per contract | [Exponent:] | (0 or greater) | [] |  | 110 | Generalized form of fixed ratio. The exponent is used to control the rate of change in position sizing.
contracts list 10/1: 4 | Generalized ratio | [Delta:     ] | per shr/cntr | [Exponent:] | (0 or greater) | [] |  | 110 | Generalized form of fixed ratio. The exponent is used to control the rate of change in position sizing.
contracts list 11/0: 9 | Margin target | [Margin:     ] | % of equity | [] |  | [] |  | 100 | Position size is chosen so that % of equity allocated to margin matches selected target.
contracts list 11/1: 9 | Margin target | [Margin:     ] | % of equity | [] |  | [] |  | 100 | Position size is chosen so that % of equity allocated to margin matches selected target.
contracts list 12/0: 10 | Leverage target | [] | to 1 leverage | [] |  | [] |  | 100 | Position size is chosen so that leverage matches selected target.
contracts list 12/1: 10 | Leverage target | [] | to 1 leverage | [] |  | [] |  | 100 | Position size is chosen so that leverage matches selected target.
contracts list 13/0: 11 | Percent of equity | [Pos Value:     ] | % of equity | [] |  | [] |  | 100 | Primarily for stocks. Number of shares is chosen so that position value is equal to specified % of equity.
contracts list 13/1: 11 | Percent of equity | [Pos Value:     ] | % of equity | [] |  | [] |  | 100 | Primarily for stocks. Number of shares is chosen so that position value is equal to specified % of equity.
contracts list 14/0: 12 | Max drawdown method | [Max DD:     ] | % of drawdown | [] |  | [] |  | 100 | First share/contract/unit requires margin plus specifed % of DD; additional ones require specified % of DD.
contracts list 14/1: 12 | Max drawdown method | [Max DD:     ] | % of drawdown | [] |  | [] |  | 100 | First share/contract/unit requires margin plus specifed % of DD; additional ones require specified % of DD.
contracts list 15/0: 13 | Maximum possible | [] |  | [] |  | [] |  | 000 | Trade as many shares/contracts as account equity and margin requirements will allow.
contracts list 15/1: 13 | Maximum possible | [] |  | [] |  | [] |  | 000 | Trade as many shares/contracts as account equity and margin requirements will allow.
contracts list 16/0: 16 | Undefined | [] |  | [] |  | [] |  | 000 | No position sizing method has been chosen.
contracts list 16/1: 16 | Undefined | [] |  | [] |  | [] |  | 000 | No position sizing method has been chosen.
contracts list 17/0: 16 | None | [] |  | [] |  | [] |  | 000 | 
contracts list 17/1: 16 | None | [] |  | [] |  | [] |  | 000 | 
store -1 read: 0 | 0 | 0 | 0
store -1 set three: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store -1 set large: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store -1 set one: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 0 read: 3 | 0 | 0 | 3
store 0 set three: 150 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 0 set large: 2147483647 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 0 set one: -44 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 1 read: 2500.125 | 0 | 0 | 2500.125
store 1 set three: 3 | 150.5 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 1 set large: 3 | 3000000000000 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 1 set one: 3 | -44.75 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 2 read: 1.5 | 0 | 0 | 1.5
store 2 set three: 3 | 2500.125 | 150.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 2 set large: 3 | 2500.125 | 3000000000000 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 2 set one: 3 | 2500.125 | -44.75 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 3 read: 1234.5 | 2 | 0.5 | 1234.5
store 3 set three: 3 | 2500.125 | 1.5 | 150.5 | 2500000 | 0.375 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 3 set large: 3 | 2500.125 | 1.5 | 3000000000000 | 1 | 0 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 3 set one: 3 | 2500.125 | 1.5 | -44.75 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 4 read: 800 | 0.75 | 0.75 | 800
store 4 set three: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 150.5 | 1000000 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 4 set large: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 3000000000000 | 0.5 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 4 set one: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | -44.75 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 5 read: 0 | 0 | 0 | 0
store 5 set three: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 5 set large: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 5 set one: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 6 read: 12.34567 | 0 | 0 | 12.34567
store 6 set three: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 150.5 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 6 set large: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 3000000000000 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 6 set one: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 7 read: 23.399999999999999 | 0 | 0 | 23.399999999999999
store 7 set three: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 150.5 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 7 set large: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 3000000000000 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 7 set one: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 8 read: 5 | 2 | 2 | 5
store 8 set three: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 150.5 | 2500000 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 8 set large: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 3000000000000 | 0.5 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 8 set one: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | -44.75 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 9 read: 40 | 0 | 0 | 40
store 9 set three: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 100 | 3 | 25 | 150 | 10000 | -1.25
store 9 set large: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 100 | 3 | 25 | 150 | 10000 | -1.25
store 9 set one: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | -44.75 | 3 | 25 | 150 | 10000 | -1.25
store 10 read: 3 | 0 | 0 | 3
store 10 set three: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 150.5 | 25 | 150 | 10000 | -1.25
store 10 set large: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3000000000000 | 25 | 150 | 10000 | -1.25
store 10 set one: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | -44.75 | 25 | 150 | 10000 | -1.25
store 11 read: 25 | 0 | 0 | 25
store 11 set three: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 150.5 | 150 | 10000 | -1.25
store 11 set large: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 3000000000000 | 150 | 10000 | -1.25
store 11 set one: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | -44.75 | 150 | 10000 | -1.25
store 12 read: 150 | 0 | 0 | 150
store 12 set three: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150.5 | 10000 | -1.25
store 12 set large: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 3000000000000 | 10000 | -1.25
store 12 set one: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | -44.75 | 10000 | -1.25
store 13 read: 0 | 0 | 0 | 0
store 13 set three: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 13 set large: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 13 set one: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 14 read: 10000 | 0 | 0 | 10000
store 14 set three: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 150.5 | -1.25
store 14 set large: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 3000000000000 | -1.25
store 14 set one: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | -44.75 | -1.25
store 15 read: -1.25 | 0 | 0 | -1.25
store 15 set three: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | 150.5
store 15 set large: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | 3000000000000
store 15 set one: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -44.75
store 16 read: 0 | 0 | 0 | 0
store 16 set three: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 16 set large: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 16 set one: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 17 read: 0 | 0 | 0 | 0
store 17 set three: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 17 set large: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
store 17 set one: 3 | 2500.125 | 1.5 | 1234.5 | 2 | 0.5 | 800 | 0.75 | 12.34567 | 23.399999999999999 | 5 | 2 | 40 | 3 | 25 | 150 | 10000 | -1.25
list order: 1 3 6 9 10 0 5 7 8 11 12 13 14 15 2 4 16
)";

}  // namespace

// Compares the answers with the recorded text, entry by entry and by position. When an answer is
// meant to change, the matching line in kRecorded has to change with it. Spaces count, including
// those in padded captions and at the end of lines with an empty description.
TEST(SizingMethodTable, EveryAnswerAsRecorded) {
  const std::vector<std::string> actual = answers();
  const std::vector<std::string> recorded = lines(kRecorded);
  // Runs to the end of the longer list, so a line too many is reported on either side and does not
  // go unnoticed. Because entries are matched by position, one inserted or dropped line makes
  // nearly all the lines after it differ as well, and the first failure is then the one to look
  // at.
  for (std::size_t i = 0; i < std::max(actual.size(), recorded.size()); ++i) {
    EXPECT_EQ(i < actual.size() ? actual[i] : "(missing)", i < recorded.size() ? recorded[i] : "(not recorded)")
        << "line " << i + 1;
  }
}

// Checks the short names held in the method table itself. They are a separate set from the names
// in the recorded text: code 9 is "Margin Targ" here and "Margin Target" there. They depend on the
// code alone, not on units, shares or contracts.
TEST(SizingMethodTable, PortfolioEquityTableNames) {
  // Lists the 17 real codes and one beyond each end. Code 16 is a row of its own, "Undefined",
  // whereas -1 and 17 both give "Unknown". A new method would take the code 17, so that entry has
  // to move up when one is added.
  const std::pair<int, const char*> names[] = {
      {0, "Fixed Size"},     {1, "Fix Amount Per"}, {2, "Fixed Frac"},   {3, "Fixed Ratio"},
      {4, "Gen Ratio"},      {5, "As Given"},       {6, "Kelly"},        {7, "Optimal f"},
      {8, "Profit Risk"},    {9, "Margin Targ"},    {10, "Leverage Targ"}, {11, "Percent Equity"},
      {12, "Max DD"},        {13, "Maximum"},       {14, "Constant Value"}, {15, "Percent Vol"},
      {16, "Undefined"},     {17, "Unknown"},       {-1, "Unknown"}};
  // Compares the characters and not the pointers, which could differ for equal texts. The code is
  // added to the message, as the two "Unknown" entries could not be told apart otherwise.
  for (auto [code, name] : names) EXPECT_STREQ(SizingMethodOf(code).tableName, name) << code;
}

// The questions the dialogs, the document and the optimiser ask of a method, each against the
// methods it named before it read the table.
TEST(SizingMethodTable, WhatEachMethodNeeds) {
  // The outside codes are included, and for them each expectation below works out as false: such a
  // row needs nothing, takes no part in the search and has a negative study position.
  for (int code = -1; code <= kSizingMethodCount; ++code) {
    // Adds the code to the message of any failure in this pass of the loop, since the expectations
    // below do not print it themselves.
    SCOPED_TRACE(code);
    const SizingMethod& m = SizingMethodOf(code);
    // Each check is an equality, so it fails when a method lacks the need and also when another
    // method has it by mistake. The two methods named here are the ones whose list descriptions
    // say "Requires risk value for each trade".
    EXPECT_EQ(m.Needs(kNeedsRisk), code == kSizingFixedRisk || code == kSizingProfitRisk);
    // The three methods that work from the value of a position, for which the entry price has to
    // be known.
    EXPECT_EQ(m.Needs(kNeedsEntryPrice),
              code == kSizingLeverageTarget || code == kSizingPercentEquity || code == kSizingConstantValue);
    // Just one method needs this, and its list description says so: "Requires ATR value for each
    // trade."
    EXPECT_EQ(m.Needs(kNeedsAtr), code == kSizingPercentVolatility);
    // Max Possible belongs here although it has no parameter of its own: its description says that
    // it trades as much as equity and margin requirements allow.
    EXPECT_EQ(m.Needs(kNeedsMargin),
              code == kSizingMarginTarget || code == kSizingMaxDrawdown || code == kSizingMaxPossible);
    // Code 16, Undefined, is not flagged, although its short name also reads "No param" in the
    // recorded answers. Code that tests this flag must therefore treat Undefined separately.
    EXPECT_EQ(m.noParameter, code == kSizingNone || code == kSizingMaxPossible);
    // These are the two methods that go their own way in the recorded answers too: SetMethodParam
    // leaves their values alone, the sliding-window states do not alter their rows, and their
    // optimal values carry no "(Optimal)" mark.
    EXPECT_EQ(m.paramFromTrades, code == kSizingKelly || code == kSizingOptimalF);
    // Undefined counts as a method code, since the range ends just before the method count. A true
    // answer therefore does not mean that a sizing method has been chosen.
    EXPECT_EQ(IsSizingMethodCode(code), code >= 0 && code < kSizingMethodCount);
    // The twelve methods whose parameters can be searched. Of the 17 codes, the five left out are
    // None, Max Possible and Undefined, which have no parameter to vary, and Kelly and Optimal f,
    // whose parameter comes from the trades. The same twelve show "(Optimal)" in their recorded
    // rows.
    const bool searched = code == kSizingFixedUnits || code == kSizingFixedAmount || code == kSizingFixedRisk ||
                          code == kSizingFixedRatio || code == kSizingGeneralizedRatio || code == kSizingProfitRisk ||
                          code == kSizingMarginTarget || code == kSizingLeverageTarget ||
                          code == kSizingPercentEquity || code == kSizingMaxDrawdown ||
                          code == kSizingConstantValue || code == kSizingPercentVolatility;
    // The next test skips methods whose optimizer is not complete, so this is the check that
    // notices when a searched method loses part of its optimizer entry.
    EXPECT_EQ(m.optimizer.complete(), searched);
    // Methods that are not searched must hold a negative position. Zero is a valid place, so a
    // default of zero would count as searched.
    EXPECT_EQ(m.study.position >= 0, searched);
  }
}

// A row that names the wrong range would leave a search with nothing to try or no step to take:
// every searched method's ranges hold points, for an account sized in units and one of stocks
// sized by amount.
TEST(SizingMethodTable, EverySearchedMethodHasRangesToSearch) {
  // The ranges can depend on the account, so the whole check runs twice: once for sizing in units
  // without stocks, once for stocks sized by amount.
  for (const bool stocks : {false, true}) {
    // The account figures from which the table works out its ranges. The same stocks value sets
    // both flags, so the two move together in this test. The other figures stay equal in both
    // passes, so a difference between the passes comes from those flags.
    const SizingRangeScales scales{.equity = 100000,
                                   .maxUnits = 1000,
                                   .ratioExponent = 0.5,
                                   .stocks = stocks,
                                   .byAmount = stocks,
                                   .members = 3};
    // Real codes only: the outside ones have nothing to search, as the test above checks.
    for (int code = 0; code < kSizingMethodCount; ++code) {
      const SizingMethod& m = SizingMethodOf(code);
      // Leaves the methods without a full optimizer entry before any of its range functions is
      // called. The study range further down relies on this exit too, which works because the test
      // above ties both to the same set of methods.
      if (!m.optimizer.complete()) continue;
      // Built with a Message because the trace is put together from several parts. A failure then
      // reads, for example, "method 3, stocks", which names both the method and the pass.
      SCOPED_TRACE(testing::Message() << "method " << code << (stocks ? ", stocks" : ""));
      // The refining and the exhaustive range are held to the same two rules, so they share one
      // loop body. The trace does not say which of the two failed, but the printed values show it.
      for (const SizingSearchRange r : {m.optimizer.refining(scales), m.optimizer.exhaustive(scales)}) {
        // Strictly less, so a range whose two ends coincide fails as well: it would hold a single
        // point and leave nothing to compare.
        EXPECT_LT(r.lo, r.hi);
        // A step of zero would not move on from the lower end, and a negative one would lead away
        // from the upper end.
        EXPECT_GT(r.step, 0);
      }
      // The portfolio search works with a box, given as one list of lower and one of upper bounds.
      // Entries with the same index belong to the same dimension.
      const SizingSearchBoxes boxes = m.optimizer.portfolio(scales);
      // Reads upper with an index bounded by the size of lower, so the two lists must have the
      // same length. The index goes into the message, because a box can be sound in one dimension
      // and empty in another.
      for (std::size_t k = 0; k < boxes.lower.size(); ++k) EXPECT_LT(boxes.lower[k], boxes.upper[k]) << k;
      // The range of the study has two ends and no step here, so only its order is checked. It
      // comes from the study part of the row and not from the optimizer, so a wrong entry in one
      // does not show in the other.
      const SizingInterval axis = m.study.range(scales);
      EXPECT_LT(axis.lo, axis.hi);
    }
  }
}
