#pragma once
// What the two document kinds share: the outcome of a read or a save, and the file handling
// around the archive (the checks before a file is read, the atomic write, and their messages).
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/tradefile/tradefile.h"
#include "platform/archive.h"
#include "platform/atomicfile.h"
#include "platform/filefingerprint.h"
#include "platform/uiservices.h"

enum class DocumentReadStatus {
  Read,             // the whole document was read
  FileNotOpened,    // the file could not be opened (reported)
  VersionRefused,   // the version lies outside what this kind reads (reported)
  ContentsDamaged,  // "Data not read. Incompatible file contents." was shown
  Cancelled,        // the user stopped the read of the trades (nothing shown)
};

enum class DocumentSaveStatus {
  Saved,
  Busy,              // an optimisation is running: nothing written, nothing shown
  TradesNotWritten,  // the trades could not reach a trade file: document not written (reported)
  FileNotWritten,    // the document file could not be written (reported)
  Cancelled,         // the user stopped the save (of the trades, or of the document before its file
                     // took the name): nothing written, nothing shown
};

// "Data not read. Incompatible file contents.", followed by the file's path when one is given
// (a document read on behalf of another, such as a portfolio's member, names itself), and by a
// word that the file ends early when `endsEarly` (it was most likely cut short: a copy or a save
// that did not finish).
void ShowIncompatibleContents(const std::string& namedFile = std::string(), bool endsEarly = false);
// "Can't write document file: <path>.", after the reason when one is known.
void ShowDocumentNotWritten(const std::string& path, const std::string& reason = std::string());
// The reason to show for a failed save: the system's words for a refused or failed write, the
// system's text for lack of memory, else nothing.
std::string WriteFailureReason(const std::exception& e);

// A loading archive over the document file at `path`, with the path set, from one look at the
// file; `readAs`, when given, receives the fingerprint of the bytes read. Nothing (and the
// reason, already reported) when the file is not a regular file, cannot be read, or is far
// larger than any document.
std::optional<platform::Archive> OpenDocumentArchive(const std::string& path, DocumentReadStatus& failure,
                                                     platform::FileFingerprint* readAs = nullptr);

// False (reported) when the document cannot be written at `path`: a file there that may not be
// replaced (read-only, not a regular file, not this user's to write), a name too long, or a
// folder the save cannot write into. Asked before any part of a save is written.
bool DocumentFileReplaceable(const std::string& path);

// Makes the document's bytes (`make` fills an archive of `version` for `path`) and replaces the
// file at `path` by them once they are whole. Both run beside the window's thread under a progress
// window ("Saving <name>...") with Cancel: until the new file, written to a temporary beside the
// old one, takes its name, a Cancel drops it and leaves the file as it was (Cancelled, nothing
// shown). A failure is reported, the old file then being untouched. `written`, when given,
// receives the fingerprint of the new file. Right before the replace the file is compared with
// `check.expected`: a file another program changed meanwhile is kept in a copy beside it, named
// in a message; the copy `check.keepAs` the user agreed to is made then. `make` only reads what it
// writes: the window paints meanwhile. `goesOn`, where given, is the report of a save that wrote
// another file first (TradeFile::SaveGoesOn): the document's save goes on in its window, and
// stops only where that report says so. `stopPassed`: another file of the save took its name
// already, in a window of its own: the document's save goes on to its end, its window without
// Cancel.
DocumentSaveStatus WriteDocumentFile(const std::string& path, int version,
                                     const std::function<void(platform::Archive&)>& make,
                                     platform::FileFingerprint* written = nullptr,
                                     const platform::ReplaceCheck& check = {},
                                     const std::function<bool(double)>& goesOn = {}, bool stopPassed = false);

// The framing both kinds share: an int32 version, refused with `refusedText` outside
// [oldest, newest], then the kind's record and its chart format. Any failure inside the
// records is reported as damaged contents, naming the archive's file (and saying when its
// bytes end early). Both messages end with `namedFile` when given.
template <class Record, class Format>
DocumentReadStatus ReadDocumentFraming(platform::Archive& ar, std::int32_t oldest, std::int32_t newest,
                                       const char* refusedText, Record& record, Format& format,
                                       std::int32_t& fileVersion, const std::string& namedFile = std::string()) {
  try {
    fileVersion = ar.readInt32();
    if (fileVersion > newest || fileVersion < oldest) {
      platform::ui().showMessage(namedFile.empty() ? std::string(refusedText)
                                                   : std::string(refusedText) + "\n\n" + namedFile);
      return DocumentReadStatus::VersionRefused;
    }
    ar.setVersion(fileVersion);
    record.Serialize(ar);
    format.Serialize(ar);
  } catch (const DocumentReadCancelled&) {
    return DocumentReadStatus::Cancelled;
  } catch (const platform::ArchiveError& e) {
    // A short or malformed file, or a count that does not fit it.
    ShowIncompatibleContents(namedFile.empty() ? ar.filePath() : namedFile, e.endsEarly());
    return DocumentReadStatus::ContentsDamaged;
  } catch (const std::exception&) {
    // An allocation a count in it asked for.
    ShowIncompatibleContents(namedFile.empty() ? ar.filePath() : namedFile);
    return DocumentReadStatus::ContentsDamaged;
  }
  return DocumentReadStatus::Read;
}

template <class Record, class Format>
void WriteDocumentFraming(platform::Archive& ar, std::int32_t version, Record& record, Format& format,
                          std::int32_t& fileVersion) {
  fileVersion = version;
  ar.writeInt32(fileVersion);
  ar.setVersion(fileVersion);
  record.Serialize(ar);
  format.Serialize(ar);
}
