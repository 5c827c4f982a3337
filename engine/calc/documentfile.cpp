#include "engine/calc/documentfile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#include "engine/model/tradefilewriter.h"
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
  // The system's reason first: after a long path it is easily missed.
  if (!reason.empty()) text = reason + ". " + text;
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

bool WriteDocumentFile(const std::string& path, const platform::Archive& ar, platform::FileFingerprint* written,
                       const platform::ReplaceCheck& check) {
  platform::ReplaceCheck lastLook = check;
  // Another process may have saved the document while this one made its bytes: its version is
  // kept beside it.
  if (!lastLook.nameCopy) lastLook.nameCopy = [path] { return BackupNameFor(path); };
  lastLook.leaveAppended = false;
  try {
    const std::vector<std::uint8_t>& bytes = ar.bytes();
    const platform::ReplaceOutcome out = platform::writeFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), lastLook);
    if (written) *written = out.written;
    if (out.changed)
      platform::ui().showMessage(ChangedWhileSavedText(path, out.keptAs), platform::MessageButtons::Ok,
                                 platform::MessageIcon::Warning);
    return true;
  } catch (const platform::CopyNotKept& e) {
    platform::ui().showMessage(e.reason() + ". Can't make a back-up copy of " + path + " in " + e.copy() +
                                   ". The document was not saved.",
                               platform::MessageButtons::Ok, platform::MessageIcon::Warning);
    return false;
  } catch (const std::exception& e) {
    ShowDocumentNotWritten(path, WriteFailureReason(e));
    return false;
  }
}
