#include "engine/calc/documentfile.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/atomicfile.h"

namespace {

// Larger than any document this program writes (documents hold no trades); a bigger file is
// not a document and is not loaded into memory.
constexpr std::uintmax_t kMaxDocumentBytes = 512u * 1024u * 1024u;

void ShowNotOpened(const std::string& path) {
  platform::ui().showMessage("Can't open document file: " + path + ".");
}

}  // namespace

void ShowIncompatibleContents(const std::string& namedFile, bool endsEarly) {
  std::string text = "Data not read. Incompatible file contents.";
  if (!namedFile.empty()) text += "\n\n" + namedFile;
  if (endsEarly) text += "\n\nThe file ends before its contents do: it was probably cut short.";
  platform::ui().showMessage(text);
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

std::optional<platform::Archive> OpenDocumentArchive(const std::string& path, DocumentReadStatus& failure,
                                                     platform::FileFingerprint* readAs) {
  platform::FileSnapshot snapshot;
  switch (platform::takeFileSnapshot(path, kMaxDocumentBytes, snapshot)) {
    case platform::SnapshotResult::Taken: break;
    case platform::SnapshotResult::TooLarge:
      ShowIncompatibleContents(path);
      failure = DocumentReadStatus::ContentsDamaged;
      return std::nullopt;
    case platform::SnapshotResult::NotOpened:
      ShowNotOpened(path);
      failure = DocumentReadStatus::FileNotOpened;
      return std::nullopt;
  }
  if (readAs) *readAs = snapshot.seen;
  platform::Archive ar = platform::Archive::forLoading(std::move(snapshot.bytes));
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
