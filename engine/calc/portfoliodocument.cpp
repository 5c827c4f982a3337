#include "engine/calc/portfoliodocument.h"

void WritePortfolioDocument(platform::Archive& ar, Portfolio& portfolio, PortChartFormat& format,
                            std::int32_t& fileVersion) {
  WriteDocumentFraming(ar, kPortfolioDocumentVersion, portfolio, format, fileVersion);
}

DocumentReadStatus ReadPortfolioDocument(platform::Archive& ar, Portfolio& portfolio, PortChartFormat& format,
                                         std::int32_t& fileVersion) {
  return ReadDocumentFraming(ar, kOldestPortfolioDocumentVersion, kPortfolioDocumentVersion,
                             "Data not read. Incompatible version.", portfolio, format, fileVersion);
}

DocumentReadStatus LoadPortfolioDocument(const std::string& path, Portfolio& portfolio, PortChartFormat& format,
                                         std::int32_t& fileVersion, platform::FileFingerprint* readAs) {
  DocumentReadStatus failure = DocumentReadStatus::FileNotOpened;
  std::optional<platform::Archive> ar = OpenDocumentArchive(path, failure, readAs);
  if (!ar) return failure;
  return ReadPortfolioDocument(*ar, portfolio, format, fileVersion);
}

DocumentSaveStatus SavePortfolioDocument(const std::string& path, Portfolio& portfolio, PortChartFormat& format,
                                         std::int32_t& fileVersion, platform::FileFingerprint* written,
                                         const platform::ReplaceCheck& check) {
  if (portfolio.m_combined.Control().busy) return DocumentSaveStatus::Busy;
  if (!DocumentFileReplaceable(path)) return DocumentSaveStatus::FileNotWritten;
  platform::Archive ar = platform::Archive::forStoring(kPortfolioDocumentVersion);
  ar.setFilePath(path);
  std::int32_t version = fileVersion;
  try {
    WritePortfolioDocument(ar, portfolio, format, version);
  } catch (const std::exception& e) {
    ShowDocumentNotWritten(path, WriteFailureReason(e));
    return DocumentSaveStatus::FileNotWritten;
  }
  if (!WriteDocumentFile(path, ar, written, check)) return DocumentSaveStatus::FileNotWritten;
  fileVersion = version;
  return DocumentSaveStatus::Saved;
}
