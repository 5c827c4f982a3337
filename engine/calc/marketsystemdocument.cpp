#include "engine/calc/marketsystemdocument.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "engine/model/tradefilereader.h"
#include "engine/model/tradefilewriter.h"
#include "engine/tradefile/tradefile.h"
#include "platform/uiservices.h"

namespace {

// The version whose sequence record carries four settings that later versions keep in the
// analysis.
constexpr std::int32_t kVersionWithSettingsInSequence = 20000;

// Whether the data-source file opens for reading, and whether it has contents.
struct DataSourceState {
  bool opens = false;
  bool empty = false;
};

DataSourceState InspectDataSource(const MarketSystem& system) {
  DataSourceState st;
  const std::string& path = system.DataSource().path;
  // Without a data source the stored path names no file of ours, whatever may exist there.
  if (!system.DataSource().tradesInFile || path.empty() || path.find('\0') != std::string::npos) return st;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return st;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return st;
  std::ifstream in(path, std::ios::binary);
  st.opens = static_cast<bool>(in);
  st.empty = size == 0 || TradeFileHoldsNoText(path);
  return st;
}

// The system's part of the stream once MarketSystem::PrepareToStore has run.
struct StoredSystem {
  MarketSystem& system;
  void Serialize(platform::Archive& ar) { system.Store(ar); }
};

}  // namespace

void WriteMarketSystemDocument(platform::Archive& ar, MarketSystem& system, QVX2ChartFormat& format,
                               std::int32_t& fileVersion) {
  WriteDocumentFraming(ar, kMarketSystemDocumentVersion, system, format, fileVersion);
}

DocumentReadStatus ReadMarketSystemDocument(platform::Archive& ar, MarketSystem& system, QVX2ChartFormat& format,
                                            std::int32_t& fileVersion, bool nameFile) {
  const DocumentReadStatus status = ReadDocumentFraming(
      ar, kOldestMarketSystemDocumentVersion, kMarketSystemDocumentVersion, "Data not read. Incompatible file or version.",
      system, format, fileVersion, nameFile ? ar.filePath() : std::string());
  if (status != DocumentReadStatus::Read) return status;
  if (fileVersion == kVersionWithSettingsInSequence) {
    const Sequence& s = system.m_sequence;
    Analysis& a = system.m_analysis;
    a.m_pointValue = s.m_legacyPointValue;
    a.m_profitLossSource = s.m_legacyProfitLossSource;
    a.m_defaultSize = s.m_legacyDefaultSize;
    a.m_plRiskInPercent = s.m_legacyPlRiskInPercent;
  }
  return DocumentReadStatus::Read;
}

DocumentReadStatus LoadMarketSystemDocument(const std::string& path, MarketSystem& system, QVX2ChartFormat& format,
                                            std::int32_t& fileVersion, platform::FileFingerprint* readAs) {
  DocumentReadStatus failure = DocumentReadStatus::FileNotOpened;
  std::optional<platform::Archive> ar = OpenDocumentArchive(path, failure, readAs);
  if (!ar) return failure;
  return ReadMarketSystemDocument(*ar, system, format, fileVersion);
}

std::optional<MarketSystemDocumentTitle> ReadMarketSystemDocumentTitle(const std::string& path) {
  MarketSystem system;
  system.DataSource().load.readRecordsOnly = true;
  QVX2ChartFormat format;
  std::int32_t version = 0;
  if (LoadMarketSystemDocument(path, system, format, version) != DocumentReadStatus::Read) return std::nullopt;
  return MarketSystemDocumentTitle{format.m_bAutoTitle != 0, format.m_strTitle};
}

DocumentSaveStatus SaveMarketSystemDocument(const std::string& path, MarketSystem& system, QVX2ChartFormat& format,
                                            std::int32_t& fileVersion, platform::FileFingerprint* written,
                                            const platform::ReplaceCheck& check) {
  if (system.Control().busy) return DocumentSaveStatus::Busy;
  if (!DocumentFileReplaceable(path)) return DocumentSaveStatus::FileNotWritten;
  std::int32_t version = fileVersion;
  // The trades and the document are saved in one window: a Cancel leaves both files as they were
  // up to the moment the trades' file takes its name, and comes too late after it (a document
  // left unsaved beside the trades it wrote would leave the trade file changed by a save the user
  // stopped).
  std::optional<TradeFile::SaveScope> trades;
  if (TradeFile::SaveWrites(system))
    trades.emplace(system.DataSource().tradeFile, system, WriteProgress{}, TradeFile::SaveOf::TradesThenDocument);
  const platform::FileFingerprint tradesBefore = system.DataSource().tradeFile.Seen();
  try {
    system.PrepareToStore();
  } catch (const TradeWriteStopped&) {
    return DocumentSaveStatus::Cancelled;
  } catch (const std::exception& e) {
    ShowDocumentNotWritten(path, WriteFailureReason(e));
    return DocumentSaveStatus::FileNotWritten;
  }
  // A document whose trades reached no file would open without them: keep the old file and
  // leave the document modified, so that nothing is lost when it is closed.
  if (!system.m_info.isCombined && system.DataSource().dirty) {
    platform::ui().showMessage(
        "The trades could not be written to a file of trades, so the document was not saved.",
        platform::MessageButtons::Ok, platform::MessageIcon::Warning);
    return DocumentSaveStatus::TradesNotWritten;
  }
  StoredSystem stored{system};
  // Trades written in a save of their own (to a file chosen for them, or a data source that was
  // missing) took their file's name already: the document's save goes on to its end the same way.
  const DocumentSaveStatus status = WriteDocumentFile(
      path, kMarketSystemDocumentVersion,
      [&](platform::Archive& ar) { WriteDocumentFraming(ar, kMarketSystemDocumentVersion, stored, format, version); },
      written, check, system.DataSource().tradeFile.SaveGoesOn(),
      !(system.DataSource().tradeFile.Seen() == tradesBefore));
  if (status == DocumentSaveStatus::Saved) fileVersion = version;
  return status;
}

void PrepareSaveAs(MarketSystem& system) {
  system.DataSource().dirty = 1;
  if (system.DataSource().tradesInFile != 1) return;
  const platform::MessageResult answer =
      platform::ui().showMessage("Keep current file of trades? Click 'No' to save trades to a new file.",
                                 platform::MessageButtons::YesNo, platform::MessageIcon::Question);
  if (answer == platform::MessageResult::Yes)
    system.DataSource().dirty = 0;
  else
    system.DataSource().tradesInFile = 0;
}

void EnsureDataSourceOnClose(MarketSystem& system, std::int32_t fileVersion) {
  if (system.m_info.isCombined || system.m_sequence.m_tradeCount <= 0) return;
  const DataSourceState st = InspectDataSource(system);
  const bool legacy = fileVersion == 10000 || fileVersion == 20000;
  if ((st.opens && st.empty) || (!st.opens && !legacy)) {
    if (SaveTradesFile(system) == 1) system.DataSource().dirty = 0;
  }
}
