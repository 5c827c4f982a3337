/*
 * Fills the dialog's values from a market system and changes them in two steps, picking a file and
 * editing its layout. Both steps work on local copies and store them only on success, so a
 * cancelled step leaves the values whole. The texts and enabled states are worked out anew from
 * those values on each call.
 */
#include "dialogs/setuptradesmodel.h"

#include "engine/calc/marketsystem.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefilewriter.h"
#include "platform/uiservices.h"

SetupTradesValues SetupTradesValues::From(const MarketSystem& system) {
  SetupTradesValues v;
  v.parseLcid = system.m_info.parseLcid;
  v.displayLcid = system.m_info.displayLcid;
  v.dataSource = system.DataSource().tradesInFile != 0 ? 1 : 0;
  // Without a link the path stays empty, the layout stays at its default and fileHasData stays 0.
  if (!v.dataSource) return v;
  v.path = system.DataSource().path;
  v.format = system.DataSource().format;
  v.fileHasData = TradeFileHoldsNoText(v.path) ? 0 : 1;
  return v;
}

bool SetupTradesModel::editFormatEnabled() const {
  return m_values.dataSource != 0 && m_values.fileHasData != 0 && TradeFileExtension(m_values.path) != "xml";
}

bool SetupTradesModel::selectNewFile() {
  std::string path;
  TradeFileFormat format = m_values.format;
  std::uint32_t lcid = m_values.parseLcid;
  int nonEmpty = 0;
  if (!SelectTradesFile(path, format, lcid, m_values.displayLcid, m_values.dataSource, 1, nonEmpty)) return false;
  m_values.dataSource = 1;
  m_values.path = path;
  m_values.format = format;
  m_values.fileHasData = nonEmpty;
  m_values.parseLcid = lcid;
  return true;
}

bool SetupTradesModel::editFileFormat() {
  // Repeats the button's condition, so a call without a linked, non-XML file that holds data
  // returns before any dialog opens.
  if (!editFormatEnabled()) return false;
  TradeFileFormat format = m_values.format;
  std::uint32_t lcid = m_values.parseLcid;
  if (!platform::ui().chooseTradeFileFormat(m_values.path, format, true, lcid, m_values.displayLcid)) return false;
  m_values.format = format;
  m_values.parseLcid = lcid;
  // Set whenever the format dialog returns true, without comparing the new layout with the earlier
  // one.
  m_values.formatEdited = 1;
  return true;
}

std::string SetupTradesModel::copyNote() const {
  if (!m_values.dataSource) return {};
  const std::string original = CopiedTradeFileOf(m_values.path);
  if (original.empty()) return {};
  // Either kind of slash ends the folder part, so "data/trades.csv" gives "trades.csv"; a name
  // without a slash is kept whole.
  const std::size_t slash = original.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? original : original.substr(slash + 1);
  // Made when the trades were imported, or by a save that could not write into the platform's
  // file: the note holds for both.
  return "This file is a copy QVX made of " + name +
         ", in QVX's own layout. Reload From File and the automatic reload read this copy, so trades your "
         "platform adds to " + name + " do not show here. To follow " + name + " itself, choose it with Select "
         "New File..., give its layout in Trades File Format and answer Replace: its trades then take the place "
         "of this copy's, and changes you made to the trades that " + name + " does not hold stay only in this copy.";
}
