#pragma once
// The position-sizing methods as one table: for every method code, the names the program shows
// for it, how its parameters are labelled, summarised and listed, and what each method needs
// from a trade. Every question about the methods' vocabulary is a look-up in this table, so a
// method's words live in one row and not in one switch per question.
#include <array>
#include <cmath>
#include <cstdint>

#include "engine/model/types.h"

// How a system counts its positions, which chooses the word in a text that names them. The
// generic form is the one the portfolio's dialogs use for members of either kind.
enum class SizingUnitForm : std::uint8_t { Units, Shares, Contracts, Generic };

// A text in each unit form; a text that does not change is given once.
struct SizingWords {
  const char* units = nullptr;
  const char* shares = nullptr;
  const char* contracts = nullptr;
  const char* generic = nullptr;

  constexpr SizingWords() = default;
  constexpr SizingWords(const char* all) : units(all), shares(all), contracts(all), generic(all) {}
  constexpr SizingWords(const char* u, const char* s, const char* c, const char* g = nullptr)
      : units(u), shares(s), contracts(c), generic(g) {}

  // The text in a form; a form the text was not given in reads as empty.
  constexpr const char* In(SizingUnitForm form) const {
    const char* text = form == SizingUnitForm::Units    ? units
                       : form == SizingUnitForm::Shares ? shares
                       : form == SizingUnitForm::Contracts ? contracts
                                                           : generic;
    return text ? text : "";
  }
  constexpr bool empty() const { return units == nullptr; }
};

// How a parameter's number is written.
enum class SizingNumber : std::uint8_t {
  Whole,    // a count, no decimals
  Money,    // an amount in the display currency
  Digits4,  // four significant digits
};

// One label and value of the parameter display (settings, summary pane, trade size).
struct SizingDisplayRow {
  SizingWords label;
  const char* slidingLabel = nullptr;  // the label under sliding windows, where it differs
  int param = -1;                      // the parameter shown (0 to 2); -1 shows `text` alone
  SizingNumber number = SizingNumber::Digits4;
  const char* text = "";               // the fixed value, or the words after the number
  bool showsState = false;             // the main value: marked optimal, or replaced by the window state
  bool byVehicle = false;              // the label names shares or contracts even in units
};

// One piece of the one-line summary of a method's parameters.
struct SizingSummaryPart {
  SizingWords before;
  int param = 0;
  SizingNumber number = SizingNumber::Digits4;
  SizingWords after = "";
};

// A parameter as the sizing dialogs' method list shows it.
struct SizingListParam {
  const char* caption = "";
  SizingWords unit = "";
};

// What a method reads besides the equity and its parameters.
enum SizingNeed : std::uint8_t {
  kNeedsRisk = 1,        // the risk of each trade
  kNeedsEntryPrice = 2,  // the entry price of each trade, on either vehicle
  kNeedsMargin = 4,      // the margin: per contract, or for stocks a percentage of the entry value
  kNeedsAtr = 8,         // the ATR of each trade
};

struct SizingMethod {
  int code;
  SizingWords name;       // the method's name in reports, the summary and the dialogs
  SizingWords shortName;  // the parameter column's heading in the equity table
  SizingWords paramName;  // the optimised parameter's name
  const char* tableName;  // the method's cell in the portfolio equity table
  int paramCount;         // parameters the method keeps in the settings (0 to 3)
  bool noParameter;       // sizes without any parameter (as given; as many as margin allows)
  bool paramFromTrades;   // the parameter is worked out from the trades, not chosen by the user
  std::uint8_t needs;     // SizingNeed flags
  std::array<SizingDisplayRow, 3> display;
  std::array<SizingSummaryPart, 3> summary;  // none: the summary reads "NA"
  // The sizing dialogs' method list.
  int listPosition;
  const char* listCaption;
  std::array<SizingListParam, 3> listParams;
  int listParamCount;
  const char* description;

  constexpr bool Needs(SizingNeed need) const { return (needs & need) != 0; }
};

// The row of a method code. Any code outside 0 to 16 gets the row of unknown codes, whose
// texts read "Unknown".
const SizingMethod& SizingMethodOf(int code);
// The method at a position of the sizing dialogs' method list; positions outside the list get
// an entry with no method.
const SizingMethod& SizingMethodAtListPosition(int position);
// True for the codes 0 to 16.
constexpr bool IsSizingMethodCode(int code) { return code >= 0 && code < kSizingMethodCount; }
// The parameter as the method trades it: a fixed size is a whole number of contracts, shares or
// units (a fraction is traded as the whole size below it).
inline double TradedParameter(int method, double param) {
  return method == kSizingFixedUnits ? std::trunc(param) : param;
}
