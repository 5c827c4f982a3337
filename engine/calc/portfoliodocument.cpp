/*
 * Turns a portfolio and its chart format into a document and back, leaving the layout to the
 * shared framing functions. Loading opens an archive and hands it to the read; saving first passes
 * two refusal checks, then prepares the portfolio and streams it through the write function.
 */
#include "engine/calc/portfoliodocument.h"

void WritePortfolioDocument(platform::Archive& ar, Portfolio& portfolio, PortChartFormat& format,
                            std::int32_t& fileVersion) {
  WriteDocumentFraming(ar, kPortfolioDocumentVersion, portfolio, format, fileVersion);
}

DocumentReadStatus ReadPortfolioDocument(platform::Archive& ar, Portfolio& portfolio, PortChartFormat& format,
                                         std::int32_t& fileVersion) {
  // The two constants bound the accepted versions: 29999 is below the oldest and is refused with
  // this text.
  return ReadDocumentFraming(ar, kOldestPortfolioDocumentVersion, kPortfolioDocumentVersion,
                             "Data not read. Incompatible version.", portfolio, format, fileVersion);
}

DocumentReadStatus LoadPortfolioDocument(const std::string& path, Portfolio& portfolio, PortChartFormat& format,
                                         std::int32_t& fileVersion, platform::FileFingerprint* readAs) {
  // Preset so that a failed open has a definite status to return.
  DocumentReadStatus failure = DocumentReadStatus::FileNotOpened;
  std::optional<platform::Archive> ar = OpenDocumentArchive(path, failure, readAs);
  if (!ar) return failure;
  return ReadPortfolioDocument(*ar, portfolio, format, fileVersion);
}

DocumentSaveStatus SavePortfolioDocument(const std::string& path, Portfolio& portfolio, PortChartFormat& format,
                                         std::int32_t& fileVersion, platform::FileFingerprint* written,
                                         const platform::ReplaceCheck& check) {
  // Tested before the preparation below, which changes the portfolio and must not do so during a
  // run.
  if (portfolio.m_combined.Control().busy) return DocumentSaveStatus::Busy;
  if (!DocumentFileReplaceable(path)) return DocumentSaveStatus::FileNotWritten;
  // Writing sets this copy to 35000; a document read as 30000 keeps that number if the save fails.
  std::int32_t version = fileVersion;
  // What the stream would set right (the members' records following the member list, bands that
  // no longer fit the combined list) is set here: beside the window, the stream only reads.
  portfolio.NormaliseMemberArrays();
  portfolio.m_combined.PrepareToStore();
  const DocumentSaveStatus status = WriteDocumentFile(
      path, kPortfolioDocumentVersion,
      [&](platform::Archive& ar) { WritePortfolioDocument(ar, portfolio, format, version); }, written, check);
  if (status == DocumentSaveStatus::Saved) fileVersion = version;
  return status;
}
