#pragma once
// The market-system document file (".qvx"): an int32 file version, the market system's record
// and the chart-format record, nothing before or after. The document class of the application
// and the portfolio's member loading read and write documents through these functions; every
// message goes through platform::ui().
#include <cstdint>
#include <optional>
#include <string>

#include "engine/model/chartformat.h"
#include "engine/calc/documentfile.h"
#include "engine/calc/marketsystem.h"
#include "platform/archive.h"

// The version every write produces and the oldest version read.
inline constexpr std::int32_t kMarketSystemDocumentVersion = 35000;
inline constexpr std::int32_t kOldestMarketSystemDocumentVersion = 10000;

// Writes the document into a storing archive: the version, then the market system (which first
// makes sure its data-source file holds the trades), then the chart format. Sets fileVersion
// to 35000.
void WriteMarketSystemDocument(platform::Archive& ar, MarketSystem& system, QVX2ChartFormat& format,
                               std::int32_t& fileVersion);

// Reads a document from a loading archive whose file path is the document's path (its folder is
// searched for a moved data-source file). fileVersion receives the version found, also when it
// is refused. Anything but Read means the open has failed: the objects then hold what was read
// before the failure and must not be saved under the document's path. With `nameFile` the
// messages of a refused or damaged document end with its path (it is read for another document).
DocumentReadStatus ReadMarketSystemDocument(platform::Archive& ar, MarketSystem& system, QVX2ChartFormat& format,
                                            std::int32_t& fileVersion, bool nameFile = false);

// Reads the document file at `path` (see ReadMarketSystemDocument); `readAs`, when given,
// receives the fingerprint of the bytes read.
DocumentReadStatus LoadMarketSystemDocument(const std::string& path, MarketSystem& system, QVX2ChartFormat& format,
                                            std::int32_t& fileVersion, platform::FileFingerprint* readAs = nullptr);

// What a list of portfolio members shows of a market-system document: its chart title and
// whether that title is made automatically.
struct MarketSystemDocumentTitle {
  bool autoTitle = true;
  std::string title;
};
// Reads the document at `path` for its title alone: the records are read, the trades file is
// not opened. Nothing when the document cannot be read (its messages shown as for any read).
std::optional<MarketSystemDocumentTitle> ReadMarketSystemDocumentTitle(const std::string& path);

// Writes the document file at `path` through a temporary file that replaces it only when
// complete. The file is left untouched unless the result is Saved; the caller keeps the
// document marked modified otherwise. `written`, when given, receives the fingerprint of the
// file written; `check` is applied right before the replace (WriteDocumentFile).
DocumentSaveStatus SaveMarketSystemDocument(const std::string& path, MarketSystem& system, QVX2ChartFormat& format,
                                            std::int32_t& fileVersion, platform::FileFingerprint* written = nullptr,
                                            const platform::ReplaceCheck& check = {});

// Save As, before the file dialog: the trades are to be written again. With a data-source file,
// asks whether to keep it: Yes keeps it (it is written only when missing or empty), No drops the
// link, so that the save asks for a new trades file.
void PrepareSaveAs(MarketSystem& system);

// Closing a document that is not modified: makes sure its data-source file holds the trades,
// writing them when the file is empty, or when it cannot be opened and the document was not read
// from a file of version 10000 or 20000.
void EnsureDataSourceOnClose(MarketSystem& system, std::int32_t fileVersion);
