#pragma once
// The rules of the "Trades File Format" dialog without its widgets: the working layout that
// every control edits, the saved layout that the preset "General text file" restores and OK
// hands back, the presets, the label picker's offer and OK's enabling.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/tradefileformat.h"

// Heading of a preview column for a column code (one blank for Skip); the picker says
// "No Label/Skip" for Skip. Codes outside 0 to 15 read as Skip.
std::string TradeColumnHeading(int code);
std::string TradeColumnPickerText(int code);

// What "Trades File Format" opens on, and, with the layout and parse locale chosen, hands back.
struct TradesFileFormatValues {
  std::string path;        // the file previewed; its name is in the title
  TradeFileFormat format;  // the layout to start from with `useGiven`; after OK the chosen layout
  bool useGiven = false;   // else the layout follows the file name
  std::uint32_t parseLcid = 0;
  std::uint32_t displayLcid = 0;  // the preview numbers its rows in it
};

class TradeFileLayoutEditor {
 public:
  enum Preset { kTradeStation = 0, kKestrow3 = 1, kGeneralText = 2, kClearFormat = 3 };
  static constexpr int kPresetCount = 4;
  static constexpr std::uint32_t kKestrow3Lcid = 0x0409;  // English (United States)
  enum Separator { kTab, kComma, kSpace, kSemicolon };

  // With `useGiven` the layout starts as `start` (flags, count and the counted codes);
  // otherwise from the file name: "csv" is comma separated, anything else tab separated.
  TradeFileLayoutEditor(const std::string& path, const TradeFileFormat& start, bool useGiven, std::uint32_t parseLcid);

  static std::string PresetName(int index);

  std::string title() const { return m_title; }
  const TradeFileFormat& working() const { return m_working; }
  // The preview writes the clamped lines to skip and the file's column count back here.
  TradeFileFormat& working() { return m_working; }
  const TradeFileFormat& saved() const { return m_saved; }
  int presetIndex() const { return m_preset; }
  std::uint32_t parseLcid() const { return m_parseLcid; }
  void setParseLcid(std::uint32_t lcid) { m_parseLcid = lcid; }
  // The separator set handed to the tokenizer, always in the order tab, comma, space, semicolon.
  std::string separators() const;

  void setSkipFirst(bool on) { m_working.m_skipLines = on ? 1 : 0; }
  void setLinesToSkip(int lines) { m_working.m_linesToSkip = lines; }
  void setMerge(bool on) { m_working.m_mergeLines = on ? 1 : 0; }
  void setPercent(bool on) { m_working.m_valuesInPercent = on ? 1 : 0; }
  void setSeparator(Separator which, bool on);

  // Applies a preset; the user's own layout is kept aside while leaving "General text file"
  // and comes back with it. "Kestrow3 function" also sets the parse locale to 1033.
  void applyPreset(int index);

  // The labels the picker offers for any column: codes in order 0 to 15 that no counted column
  // holds (the clicked one included, so its own label is not offered again), Skip always.
  std::vector<int> pickerCodes() const;
  // Gives the 1-based column the code; OK is enabled again exactly when some counted column
  // carries a label.
  void assignLabel(int column, int code);
  bool okEnabled() const { return m_okEnabled; }

  // OK: trailing Skip columns dropped; the working layout becomes the saved one, the result.
  const TradeFileFormat& accept();

 private:
  TradeFileFormat m_working;
  TradeFileFormat m_saved;
  std::string m_title;
  std::uint32_t m_parseLcid;
  int m_preset = kGeneralText;
  bool m_okEnabled = true;
};
