#include "engine/calc/documentfile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#include "platform/atomicfile.h"

namespace {

// Larger than any document this program writes (documents hold no trades); a bigger file is
// not a document and is not loaded into memory.
constexpr std::uintmax_t kMaxDocumentBytes = 512u * 1024u * 1024u;

void ShowNotOpened(const std::string& path) {
  platform::ui().showMessage("Can't open document file: " + path + ".");
}

}  // namespace

void ShowIncompatibleContents(const std::string& namedFile) {
  const std::string text = "Data not read. Incompatible file contents.";
  platform::ui().showMessage(namedFile.empty() ? text : text + "\n\n" + namedFile);
}

void ShowDocumentNotWritten(const std::string& path, const std::string& reason) {
  std::string text = "Can't write document file: " + path + ".";
  if (!reason.empty()) text += " " + reason + ".";
  platform::ui().showMessage(text, platform::MessageButtons::Ok, platform::MessageIcon::Warning);
}

std::string WriteFailureReason(const std::exception& e) {
  if (const auto* refused = dynamic_cast<const platform::FileWriteError*>(&e)) return refused->reason();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return std::strerror(ENOMEM);
  return std::string();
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

bool DocumentFileReplaceable(const std::string& path) {
  const std::optional<std::string> why = platform::whyNotWritable(path);
  if (why) ShowDocumentNotWritten(path, *why);
  return !why;
}

bool WriteDocumentFile(const std::string& path, const platform::Archive& ar, platform::FileFingerprint* written) {
  try {
    const platform::FileFingerprint f = platform::writeFileAtomically(path, ar.bytes());
    if (written) *written = f;
    return true;
  } catch (const std::exception& e) {
    ShowDocumentNotWritten(path, WriteFailureReason(e));
    return false;
  }
}
