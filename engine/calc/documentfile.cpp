#include "engine/calc/documentfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <string_view>
#include <utility>

#include "engine/calc/documentsave.h"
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

DocumentSaveStatus WriteDocumentFile(const std::string& path, int version,
                                     const std::function<void(platform::Archive&)>& make,
                                     platform::FileFingerprint* written, const platform::ReplaceCheck& check,
                                     const std::function<bool(double)>& goesOn, bool stopPassed) {
  platform::ReplaceCheck lastLook = check;
  // Another process may have saved the document while this one made its bytes: its version is
  // kept beside it.
  if (!lastLook.nameCopy) lastLook.nameCopy = [path] { return BackupNameFor(path); };
  const std::string saving = "Saving " + std::filesystem::path(path).filename().string() + "...";
  std::optional<platform::ProgressScope> progress;
  if (goesOn) {
    platform::ui().retitleProgress(saving);
  } else {
    progress.emplace(saving);
    if (stopPassed) platform::ui().progressWithoutStop();
  }
  DocumentSaveSteps steps(goesOn ? goesOn : [&progress, stopPassed](double done) {
    return progress->step(done) || stopPassed;
  });
  lastLook.beforeName = [&steps, then = check.beforeName](int fd) {
    steps.lastStop();
    if (then) then(fd);
  };
  platform::ReplaceOutcome out;
  try {
    // A document with a million points of Monte Carlo curves takes tenths of a second to make and
    // write, and more on a busy machine: it is made and written beside the window's thread, which
    // keeps the windows answering and the bar moving, the new file written to a temporary that
    // takes the name only when whole.
    if (!steps.look()) return DocumentSaveStatus::Cancelled;
    platform::ui().runBeside(
        [&] {
          platform::Archive ar = platform::Archive::forStoring(version);
          ar.setFilePath(path);
          make(ar);
          steps.made();
          steps.stopIfAsked();
          const std::vector<std::uint8_t>& bytes = ar.bytes();
          const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
          out = platform::writeFileAtomically(
              path,
              [&](const platform::ByteSink& sink) {
                constexpr std::size_t kPiece = std::size_t{1} << 20;
                for (std::size_t at = 0; at < all.size(); at += kPiece) {
                  sink(all.substr(at, kPiece));
                  steps.wrote(std::min(all.size(), at + kPiece), all.size());
                  steps.stopIfAsked();
                }
              },
              lastLook);
        },
        [&steps] { steps.look(); });
  } catch (const DocumentSaveStopped&) {
    return DocumentSaveStatus::Cancelled;
  } catch (const platform::CopyNotKept& e) {
    progress.reset();
    platform::ui().showMessage(e.reason() + ". Can't make a back-up copy of " + path + " in " + e.copy() +
                                   ". The document was not saved.",
                               platform::MessageButtons::Ok, platform::MessageIcon::Warning);
    return DocumentSaveStatus::FileNotWritten;
  } catch (const std::exception& e) {
    progress.reset();
    ShowDocumentNotWritten(path, WriteFailureReason(e));
    return DocumentSaveStatus::FileNotWritten;
  }
  progress.reset();
  if (written) *written = out.written;
  if (out.changed)
    platform::ui().showMessage(ChangedWhileSavedText(path, out.keptAs), platform::MessageButtons::Ok,
                               platform::MessageIcon::Warning);
  return DocumentSaveStatus::Saved;
}
