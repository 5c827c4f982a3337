#include "dialogs/setuptradesmodel.h"

#include <filesystem>
#include <system_error>

#include "engine/calc/marketsystem.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefilewriter.h"
#include "platform/uiservices.h"

SetupTradesModel::SetupTradesModel(MarketSystem& system) : m_system(system) {
  m_values.parseLcid = system.m_parseLcid;
  m_values.dataSource = system.m_tradesInDataSource != 0 ? 1 : 0;
  if (!m_values.dataSource) {
    m_editFormatEnabled = false;
    m_okEnabled = false;
    return;
  }
  m_values.path = system.m_dataSourcePath;
  m_values.format = system.m_fileFormat;
  m_values.fileHasData = 1;
  std::error_code ec;
  const auto size = std::filesystem::file_size(m_values.path, ec);
  if (!ec && size == 0) {
    m_editFormatEnabled = false;
    m_values.fileHasData = 0;
  }
  if (TradeFileExtension(m_values.path) == "xml") m_editFormatEnabled = false;
}

bool SetupTradesModel::selectNewFile() {
  std::string path = m_values.path;
  TradeFileFormat format = m_values.format;
  int nonEmpty = 0;
  if (!SelectTradesFile(m_system, path, format, m_values.dataSource, 1, nonEmpty)) return false;
  m_values.dataSource = 1;
  m_values.path = path;
  m_values.format = format;
  m_values.fileHasData = nonEmpty;
  m_values.parseLcid = m_system.m_parseLcid;
  m_editFormatEnabled = nonEmpty != 0 && TradeFileExtension(path) != "xml";
  m_okEnabled = true;
  return true;
}

bool SetupTradesModel::editFileFormat() {
  if (!m_editFormatEnabled) return false;
  TradeFileFormat format = m_values.format;
  std::uint32_t lcid = m_values.parseLcid;
  if (!platform::ui().chooseTradeFileFormat(m_values.path, format, true, lcid, m_system.m_displayLcid)) return false;
  m_values.format = format;
  m_values.parseLcid = lcid;
  m_values.formatEdited = 1;
  return true;
}
