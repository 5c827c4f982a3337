#pragma once
// The portfolio document file (".qvxport", older ".zvt"): an int32 file version, the
// portfolio's record and the portfolio chart-format record, nothing before or after. The
// portfolio document class of the application reads and writes documents through these
// functions; every message goes through platform::ui().
#include <cstdint>
#include <string>

#include "engine/model/chartformat.h"
#include "engine/calc/marketsystemdocument.h"
#include "engine/calc/portfolio.h"
#include "platform/archive.h"

// The version every write produces and the oldest version read.
inline constexpr std::int32_t kPortfolioDocumentVersion = 35000;
inline constexpr std::int32_t kOldestPortfolioDocumentVersion = 30000;

// Writes the document into a storing archive: the version, the portfolio, the chart format.
// Sets fileVersion to 35000.
void WritePortfolioDocument(platform::Archive& ar, Portfolio& portfolio, PortChartFormat& format,
                            std::int32_t& fileVersion);

// Reads a document from a loading archive whose file path is the document's path (member paths
// that no longer exist are looked for in its folder). fileVersion receives the version found,
// also when it is refused ("Data not read. Incompatible version."). Anything but Read means the
// open has failed: the objects then hold what was read before the failure and must not be
// saved under the document's path. The members are loaded from their own documents, whose
// messages appear as when those documents are opened.
DocumentReadStatus ReadPortfolioDocument(platform::Archive& ar, Portfolio& portfolio, PortChartFormat& format,
                                         std::int32_t& fileVersion);

// Reads the document file at `path` (see ReadPortfolioDocument). The document shows itself as
// modified after a successful read when portfolio.m_pathsRelocated is set. `readAs`, when given,
// receives the fingerprint of the bytes read.
DocumentReadStatus LoadPortfolioDocument(const std::string& path, Portfolio& portfolio, PortChartFormat& format,
                                         std::int32_t& fileVersion, platform::FileFingerprint* readAs = nullptr);

// Writes the document file at `path` through a temporary file that replaces it only when
// complete. While an optimisation runs (the combined system is busy) nothing is written and
// nothing is shown. The file is left untouched unless the result is Saved; `written`, when
// given, then receives the fingerprint of the file written.
DocumentSaveStatus SavePortfolioDocument(const std::string& path, Portfolio& portfolio, PortChartFormat& format,
                                         std::int32_t& fileVersion, platform::FileFingerprint* written = nullptr,
                                         const platform::ReplaceCheck& check = {});
