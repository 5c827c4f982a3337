#include "engine/calc/portfoliodocument.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/uiservices.h"

namespace {

// Larger than any portfolio document this program writes (it holds no trades); a bigger file
// is not a document and is not loaded into memory.
constexpr std::uintmax_t kMaxDocumentBytes = 512u * 1024u * 1024u;

void ShowIncompatibleContents() { platform::ui().showMessage("Data not read. Incompatible file contents."); }

}  // namespace

void WritePortfolioDocument(platform::Archive& ar, Portfolio& portfolio, PortChartFormat& format,
                            std::int32_t& fileVersion) {
  fileVersion = kPortfolioDocumentVersion;
  ar.writeInt32(fileVersion);
  ar.setVersion(fileVersion);
  portfolio.Serialize(ar);
  format.Serialize(ar);
}

DocumentReadStatus ReadPortfolioDocument(platform::Archive& ar, Portfolio& portfolio, PortChartFormat& format,
                                         std::int32_t& fileVersion) {
  try {
    fileVersion = ar.readInt32();
    if (fileVersion > kPortfolioDocumentVersion || fileVersion < kOldestPortfolioDocumentVersion) {
      platform::ui().showMessage("Data not read. Incompatible version.");
      return DocumentReadStatus::VersionRefused;
    }
    ar.setVersion(fileVersion);
    portfolio.Serialize(ar);
    format.Serialize(ar);
  } catch (const std::exception&) {
    // A short or malformed file, a count that does not fit it, or an allocation that failed.
    ShowIncompatibleContents();
    return DocumentReadStatus::ContentsDamaged;
  }
  return DocumentReadStatus::Read;
}

DocumentReadStatus LoadPortfolioDocument(const std::string& path, Portfolio& portfolio, PortChartFormat& format,
                                         std::int32_t& fileVersion) {
  std::error_code ec;
  if (path.find('\0') != std::string::npos || !std::filesystem::is_regular_file(path, ec)) {
    platform::ui().showMessage("Can't open document file: " + path + ".");
    return DocumentReadStatus::FileNotOpened;
  }
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (!ec && size > kMaxDocumentBytes) {
    ShowIncompatibleContents();
    return DocumentReadStatus::ContentsDamaged;
  }
  std::vector<std::uint8_t> bytes;
  try {
    bytes = platform::readFileBytes(path);
  } catch (const std::exception&) {
    platform::ui().showMessage("Can't open document file: " + path + ".");
    return DocumentReadStatus::FileNotOpened;
  }
  platform::Archive ar = platform::Archive::forLoading(std::move(bytes));
  ar.setFilePath(path);
  return ReadPortfolioDocument(ar, portfolio, format, fileVersion);
}

DocumentSaveStatus SavePortfolioDocument(const std::string& path, Portfolio& portfolio, PortChartFormat& format,
                                         std::int32_t& fileVersion) {
  if (portfolio.m_combined.m_busy) return DocumentSaveStatus::Busy;
  platform::Archive ar = platform::Archive::forStoring(kPortfolioDocumentVersion);
  ar.setFilePath(path);
  std::int32_t written = fileVersion;
  try {
    WritePortfolioDocument(ar, portfolio, format, written);
    platform::writeFileAtomically(path, ar.bytes());
  } catch (const std::exception&) {
    platform::ui().showMessage("Can't write document file: " + path + ".", platform::MessageButtons::Ok,
                               platform::MessageIcon::Warning);
    return DocumentSaveStatus::FileNotWritten;
  }
  fileVersion = written;
  return DocumentSaveStatus::Saved;
}
