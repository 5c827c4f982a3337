#include "engine/calc/documentfile.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "engine/model/tradefilewriter.h"
#include "platform/atomicfile.h"
#include "platform/filesnapshot.h"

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
  // The system's reason first: after a long path it is easily missed.
  if (!reason.empty()) text = reason + ". " + text;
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
    case platform::SnapshotResult::Unsettled:
    case platform::SnapshotResult::Stopped:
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

bool WriteDocumentFile(const std::string& path, const platform::Archive& ar, platform::FileFingerprint* written,
                       const platform::ReplaceCheck& check) {
  platform::ReplaceCheck lastLook = check;
  // Another process may have saved the document while this one made its bytes: its version is
  // kept beside it.
  if (!lastLook.nameCopy) lastLook.nameCopy = [path] { return BackupNameFor(path); };
  try {
    const std::vector<std::uint8_t>& bytes = ar.bytes();
    // The write, its fingerprint and the sync take a few tenths of a second for a document with
    // a million points of Monte Carlo curves: the window answers meanwhile.
    platform::ReplaceOutcome out;
    platform::ui().runBeside(
        [&] {
          out = platform::writeFileAtomically(
              path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), lastLook);
        },
        {});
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
