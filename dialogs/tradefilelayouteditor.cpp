/*
 * Edits a trade file's layout in a working copy that sits next to a saved one. The constructor
 * fills both alike, the setters and presets change the working copy, and accept() trims it and
 * stores it as the result. The saved copy also keeps the user's own layout while another preset is
 * shown, so the current preset index decides when it may be overwritten.
 */
#include "dialogs/tradefilelayouteditor.h"

#include <algorithm>
#include <array>

#include "engine/model/tradefilereader.h"

namespace {

constexpr int kSkip = static_cast<int>(TradeColumnCode::Skip);

// The position is the column code, so entries may not change places; the blank at 9 is the heading
// for Skip.
constexpr std::array<const char*, 16> kHeadings = {
    "Entry Date", "Entry Price", "Exit Date", "Exit Price", "Stop Price", "Long/Short", "Profit/Loss", "Risk",
    "Size",       " ",           "Symbol",    "ATR",        "Currency Conv", "Trade Type", "Entry Time", "Exit Time"};

constexpr std::array<const char*, TradeFileLayoutEditor::kPresetCount> kPresetNames = {
    "TradeStation Trades List", "Kestrow3 function", "General text file", "None/Clear format"};

bool validCode(int code) { return code >= 0 && code < static_cast<int>(kHeadings.size()); }

}  // namespace

std::string TradeColumnHeading(int code) { return validCode(code) ? kHeadings[code] : kHeadings[kSkip]; }

std::string TradeColumnPickerText(int code) {
  return !validCode(code) || code == kSkip ? "No Label/Skip" : kHeadings[code];
}

std::string TradeFileLayoutEditor::PresetName(int index) {
  return index >= 0 && index < kPresetCount ? kPresetNames[index] : "";
}

TradeFileLayoutEditor::TradeFileLayoutEditor(const std::string& path, const TradeFileFormat& start, bool useGiven,
                                             std::uint32_t parseLcid)
    : m_parseLcid(parseLcid) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  m_title = path.empty() ? "Trades File Format" : "Trades File Format: " + name;

  // Cleared first because the branch for names other than csv sets only the tab flag.
  m_working.m_commaSeparated = 0;
  if (useGiven) {
    m_working.m_skipLines = start.m_skipLines;
    m_working.m_mergeLines = start.m_mergeLines;
    m_working.m_valuesInPercent = start.m_valuesInPercent;
    m_working.m_tabSeparated = start.m_tabSeparated;
    m_working.m_commaSeparated = start.m_commaSeparated;
    m_working.m_spaceSeparated = start.m_spaceSeparated;
    m_working.m_semicolonSeparated = start.m_semicolonSeparated;
    m_working.m_linesToSkip = start.m_linesToSkip;
    // A damaged layout may carry any count; only the codes that exist are copied.
    m_working.m_columnCount = std::clamp(start.m_columnCount, 0, TradeFileFormat::kMaxColumns);
    // Entries past the count keep their defaults, whatever `start` holds there.
    std::copy_n(start.m_columns.begin(), m_working.m_columnCount, m_working.m_columns.begin());
  } else if (TradeFileExtension(path) == "csv") {
    m_working.m_commaSeparated = 1;
  } else {
    m_working.m_tabSeparated = 1;
  }
  m_saved = m_working;
}

std::string TradeFileLayoutEditor::separators() const {
  // Room for four separators and the closing zero that the conversion to std::string needs.
  char set[5];
  m_working.Separators(set);
  return set;
}

void TradeFileLayoutEditor::setSeparator(Separator which, bool on) {
  const std::int32_t v = on ? 1 : 0;
  switch (which) {
    case kTab: m_working.m_tabSeparated = v; break;
    case kComma: m_working.m_commaSeparated = v; break;
    case kSpace: m_working.m_spaceSeparated = v; break;
    case kSemicolon: m_working.m_semicolonSeparated = v; break;
  }
}

void TradeFileLayoutEditor::applyPreset(int index) {
  if (index < 0 || index >= kPresetCount) return;
  // Only leaving the user's own layout stores it. A move from one fixed preset to another leaves
  // m_saved alone, and choosing "General text file" while already on it saves and restores the
  // same layout.
  if (m_preset == kGeneralText) m_saved = m_working;
  m_preset = index;
  m_working.m_columns.fill(kSkip);
  // Columns count from 1 here as in assignLabel(), so label(2, ...) fills m_columns[1].
  auto label = [this](int column, TradeColumnCode code) { m_working.m_columns[column - 1] = static_cast<int>(code); };
  switch (index) {
    case kTradeStation:
      m_working.m_skipLines = 1;
      m_working.m_linesToSkip = 4;
      m_working.m_mergeLines = 1;
      m_working.m_valuesInPercent = 0;
      label(2, TradeColumnCode::LongShort);
      label(3, TradeColumnCode::EntryDate);
      label(5, TradeColumnCode::EntryPrice);
      label(7, TradeColumnCode::Size);
      label(8, TradeColumnCode::ProfitLoss);
      label(17, TradeColumnCode::ExitDate);
      label(19, TradeColumnCode::ExitPrice);
      // Columns 20 to 26 are counted but stay Skip. If nothing else is labelled, accept() cuts the
      // count from 26 to 19, the last column with a label.
      m_working.m_columnCount = 26;
      break;
    case kKestrow3: {
      m_working.m_skipLines = 0;
      m_working.m_linesToSkip = 0;
      m_working.m_mergeLines = 0;
      m_working.m_valuesInPercent = 0;
      m_working.m_tabSeparated = m_working.m_spaceSeparated = m_working.m_semicolonSeparated = 0;
      m_working.m_commaSeparated = 1;
      // Code 9, Skip, is left out, so columns 10 to 12 hold the symbol, the ATR and the currency
      // conversion.
      static constexpr int kCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12};
      for (int i = 0; i < 12; ++i) m_working.m_columns[i] = kCodes[i];
      m_working.m_columnCount = 12;
      m_parseLcid = kKestrow3Lcid;
      break;
    }
    // The whole layout is replaced, which also undoes the Skip fill above. The parse locale lies
    // outside the layout and stays as it is.
    case kGeneralText: m_working = m_saved; break;
    // The separator flags are kept; only the line settings and the columns are reset.
    case kClearFormat:
      m_working.m_skipLines = 0;
      m_working.m_linesToSkip = 0;
      m_working.m_mergeLines = 0;
      m_working.m_valuesInPercent = 0;
      m_working.m_columnCount = 0;
      break;
  }
}

std::vector<int> TradeFileLayoutEditor::pickerCodes() const {
  const int count = std::clamp(m_working.m_columnCount, 0, TradeFileFormat::kMaxColumns);
  std::vector<int> codes;
  for (int code = 0; code < 16; ++code) {
    // Only counted columns are searched, so a code left beyond the count is still offered. With
    // three counted columns holding 0, 1 and Skip, the offer is 2 to 15, Skip included.
    const bool used = code != kSkip && std::find(m_working.m_columns.begin(), m_working.m_columns.begin() + count,
                                                 code) != m_working.m_columns.begin() + count;
    if (!used) codes.push_back(code);
  }
  return codes;
}

void TradeFileLayoutEditor::assignLabel(int column, int code) {
  if (column < 1 || column > TradeFileFormat::kMaxColumns) return;
  // A column beyond the count takes its code too, but only counted columns decide whether OK is
  // enabled.
  m_working.m_columns[column - 1] = validCode(code) ? code : kSkip;
  const int count = std::clamp(m_working.m_columnCount, 0, TradeFileFormat::kMaxColumns);
  m_okEnabled = std::any_of(m_working.m_columns.begin(), m_working.m_columns.begin() + count,
                            [](std::int32_t c) { return c != kSkip; });
}

const TradeFileFormat& TradeFileLayoutEditor::accept() {
  m_working.m_columnCount = std::clamp(m_working.m_columnCount, 0, TradeFileFormat::kMaxColumns);
  // Skips between labels must stay, since they hold the places of the columns after them: label,
  // Skip, label, Skip ends with a count of 3. A layout of nothing but Skip ends at 0.
  while (m_working.m_columnCount > 0 && m_working.m_columns[m_working.m_columnCount - 1] == kSkip)
    --m_working.m_columnCount;
  m_saved = m_working;
  return m_saved;
}
