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
  if (!editFormatEnabled()) return false;
  TradeFileFormat format = m_values.format;
  std::uint32_t lcid = m_values.parseLcid;
  if (!platform::ui().chooseTradeFileFormat(m_values.path, format, true, lcid, m_values.displayLcid)) return false;
  m_values.format = format;
  m_values.parseLcid = lcid;
  m_values.formatEdited = 1;
  return true;
}
