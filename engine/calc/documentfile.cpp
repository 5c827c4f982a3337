#include "engine/calc/documentfile.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// Larger than any document this program writes (documents hold no trades); a bigger file is
// not a document and is not loaded into memory.
constexpr std::uintmax_t kMaxDocumentBytes = 512u * 1024u * 1024u;

void ShowNotOpened(const std::string& path) {
  platform::ui().showMessage("Can't open document file: " + path + ".");
}

}  // namespace

void ShowIncompatibleContents() { platform::ui().showMessage("Data not read. Incompatible file contents."); }

void ShowDocumentNotWritten(const std::string& path) {
  platform::ui().showMessage("Can't write document file: " + path + ".", platform::MessageButtons::Ok,
                             platform::MessageIcon::Warning);
}

std::optional<platform::Archive> OpenDocumentArchive(const std::string& path, DocumentReadStatus& failure) {
  std::error_code ec;
  if (path.find('\0') != std::string::npos || !std::filesystem::is_regular_file(path, ec)) {
    ShowNotOpened(path);
    failure = DocumentReadStatus::FileNotOpened;
    return std::nullopt;
  }
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (!ec && size > kMaxDocumentBytes) {
    ShowIncompatibleContents();
    failure = DocumentReadStatus::ContentsDamaged;
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  try {
    bytes = platform::readFileBytes(path);
  } catch (const std::exception&) {
    ShowNotOpened(path);
    failure = DocumentReadStatus::FileNotOpened;
    return std::nullopt;
  }
  platform::Archive ar = platform::Archive::forLoading(std::move(bytes));
  ar.setFilePath(path);
  return ar;
}

bool WriteDocumentFile(const std::string& path, const platform::Archive& ar) {
  try {
    platform::writeFileAtomically(path, ar.bytes());
    return true;
  } catch (const std::exception&) {
    ShowDocumentNotWritten(path);
    return false;
  }
}
