#pragma once
// The rules of "Data Source: Setup File of Trade Data": which file a market system takes its
// trades from, that file's layout and the locale its numbers are read in. The model works on
// copies and hands back six values; only a successful file selection has already stored the
// chosen parse locale in the market system (as the file selection always does).
#include <cstdint>
#include <string>

#include "engine/model/tradefileformat.h"

class MarketSystem;

struct SetupTradesValues {
  std::int32_t dataSource = 0;  // the trades live in the file at `path`
  std::string path;
  TradeFileFormat format;
  std::int32_t fileHasData = 0;
  std::int32_t formatEdited = 0;
  std::uint32_t parseLcid = 0;
};

class SetupTradesModel {
 public:
  static constexpr const char* kNoFileHint = "Use Select New File button to select file of trade data";

  // Takes the system's link flag, path, layout and parse locale, and settles what is enabled.
  explicit SetupTradesModel(MarketSystem& system);

  // The text of the read-only path field.
  std::string pathText() const { return m_values.dataSource ? m_values.path : kNoFileHint; }
  bool editFormatEnabled() const { return m_editFormatEnabled; }
  bool okEnabled() const { return m_okEnabled; }

  // "Select New File...": the file selection with its own messages; false leaves all as it was.
  bool selectNewFile();
  // "Edit File Format...": the format dialog on the current file; false (Cancel) changes nothing.
  bool editFileFormat();

  const SetupTradesValues& values() const { return m_values; }

 private:
  MarketSystem& m_system;
  SetupTradesValues m_values;
  bool m_editFormatEnabled = true;
  bool m_okEnabled = true;
};
