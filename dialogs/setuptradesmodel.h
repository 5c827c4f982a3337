#pragma once
// The rules of "Data Source: Setup File of Trade Data": which file a market system takes its
// trades from, that file's layout and the locale its numbers are read in. The model works on its
// own copy of the values; nothing reaches the market system until the document applies the values
// that OK hands back, so Cancel leaves the link and the parse locale as they were.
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
  std::uint32_t displayLcid = 0;  // the format dialog's preview shows numbers in it; not handed back

  // What the dialog opens on: the system's link flag and parse and display locales; with a link
  // also its path and layout, and whether that file holds anything (a file that cannot be opened
  // counts as holding data: the reading decides).
  static SetupTradesValues From(const MarketSystem& system);
};

class SetupTradesModel {
 public:
  static constexpr const char* kNoFileHint = "Use Select New File button to select file of trade data";

  explicit SetupTradesModel(const SetupTradesValues& values) : m_values(values) {}

  // The text of the read-only path field.
  std::string pathText() const { return m_values.dataSource ? m_values.path : kNoFileHint; }
  // When the linked file is the copy QVX made of a trade file it opened, the words that say so
  // and how to follow the platform's own file instead; "" otherwise.
  std::string copyNote() const;
  // A linked file with contents that is not XML can be laid out; OK needs a linked file.
  bool editFormatEnabled() const;
  bool okEnabled() const { return m_values.dataSource != 0; }

  // "Select New File...": the file selection with its own messages; false leaves all as it was.
  bool selectNewFile();
  // "Edit File Format...": the format dialog on the current file; false (Cancel) changes nothing.
  bool editFileFormat();

  const SetupTradesValues& values() const { return m_values; }

 private:
  SetupTradesValues m_values;
};
