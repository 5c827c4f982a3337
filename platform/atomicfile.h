#pragma once
// Replacing a whole file safely: the new content goes to a temporary file beside the target
// and takes its place only when complete, so that a save stopped at any moment leaves the old
// file or the new one whole. A file the user protected by its mode is not replaced, and
// writing through a symbolic link replaces the file it points to, never the link.
//
// This is the plain replace, for the files QVX alone writes (documents, exports, the copies of
// trades it saves beside a trade file). A replace can be checked against what the caller expects
// to find there (ReplaceCheck): a second QVX may have saved the same document meanwhile. A file
// another program writes as it pleases (a trading platform's trade file) is replaced only by the
// leased swap (platform/sharedfileswap.h), which shares the steps declared at the end.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive.h"
#include "platform/filefingerprint.h"
#include "platform/filewriters.h"

namespace platform {

// A file was not written. The old file, if any, is as it was.
class FileWriteError : public ArchiveError {
 public:
  FileWriteError(const std::string& path, const std::string& reason, bool accessRefused)
      : ArchiveError("cannot write " + path + ": " + reason), m_reason(reason), m_accessRefused(accessRefused) {}
  // Why, in the system's words ("Permission denied", "No space left on device", ...).
  const std::string& reason() const { return m_reason; }
  // Whether writing there was refused (the file protected, no permission, a read-only or busy
  // file), as opposed to failing on the way (a full disk, an input/output error).
  bool accessRefused() const { return m_accessRefused; }

 private:
  std::string m_reason;
  bool m_accessRefused;
};

// The file that `path` names once symbolic links are followed, also when the last link points
// to a file that does not exist yet; `path` itself when it is no link (or the links loop).
std::string resolveFileLinks(const std::string& path);

// Why the file at `path` may not be replaced: it exists and is no regular file, or its mode
// allows nobody to write it (which the system would let the administrator ignore), or the
// system refuses this user write access. Nothing when it may be replaced or does not exist.
std::optional<std::string> whyNotReplaceable(const std::string& path);

// Why a save to `path` (through symbolic links) would be refused before anything is written:
// whyNotReplaceable, a file name longer than the system takes, or a folder that is missing or
// where this user may not create the temporary. Asked of every file a save writes before the
// first of them is written, so that a refusal leaves all of them as they were.
std::optional<std::string> whyNotWritable(const std::string& path);
// whyNotWritable, with whether the save is refused access (as FileWriteError::accessRefused)
// rather than unable to go where it points (a missing folder, a name too long).
struct WriteRefusal {
  std::string reason;
  bool accessRefused = true;
};
std::optional<WriteRefusal> whyWriteRefused(const std::string& path);

// The prefix of the temporaries a save of the file named `fileName` writes beside it. It leaves
// room in the longest name the system takes for the random tail: the name of a long file is
// cut short (on a whole character) and carries a hash of the whole name instead.
std::string saveTemporaryPrefix(const std::string& fileName);

// Writes all of `bytes` to `fd` (a write the system breaks off is taken up again); false, with
// errno telling why where the system gave a reason.
bool writeAll(int fd, std::string_view bytes);

// `stem` cut short on a whole character, so that it followed by `tailBytes` more bytes is a file
// name the system takes; `stem` itself when it fits.
std::string fitFileName(const std::string& stem, std::size_t tailBytes);

// What a save expects to find in the file it replaces, looked at again right before the replace:
// another program may have written it anew while the new content was made, and that must not
// vanish unseen.
struct ReplaceCheck {
  // The file as the program last read or wrote it, or as the user agreed to write over it.
  // Unknown (no path): the file is replaced whatever it holds.
  FileFingerprint expected;
  // The user asked for the file replaced to be kept under this name beside it; empty for none.
  std::string keepAs;
  // When the file is not as expected (lines appended, or other bytes) and no copy was asked for,
  // the name under which the file as it is then is kept beside the new one.
  std::function<std::string()> nameCopy;
  // The temporary is named as one of a save of this file beside it (in the same folder), so that
  // one a stopped save leaves is found by the next save of that file, which looks at what it
  // holds before anything is removed. Empty: the target's own, and a stopped save's leftovers
  // (an older or newer version of a file QVX alone writes) are removed.
  std::string temporaryFor;
  // Called with the new content, open as `fd`, once it is whole and before it takes its name: what
  // is noted with it there (an extended attribute, a file beside it) never stands without it.
  std::function<void(int fd)> beforeName;
};

// What became of the file replaced.
struct ReplaceOutcome {
  FileFingerprint written;  // the new file, under the path given
  std::string keptAs;       // where the file replaced is kept; empty when it is not
  bool changed = false;     // kept because it was not as expected
};

// The file replaced could not be kept as the check asked: nothing was written.
class CopyNotKept : public FileWriteError {
 public:
  CopyNotKept(const std::string& path, const std::string& copy, const std::string& reason)
      : FileWriteError(path, reason, false), m_copy(copy) {}
  const std::string& copy() const { return m_copy; }

 private:
  std::string m_copy;
};

// Calls `visit` with each temporary beside the file at `path` (through symbolic links) that a
// stopped save of it left, holding it as a save holds its own meanwhile. Such a file may be the
// file a replace took off the name, as another program left it, or new content not yet in place.
void forEachStaleTemporary(const std::string& path, const std::function<void(const std::string& stale)>& visit);
// Whether a save under way (of this process or another) holds a temporary beside the file at `path`.
bool saveUnderWayBeside(const std::string& path);

// For tests: called with the path of the file being replaced once the new content is complete,
// right before the file is looked at again and replaced, so that another program's write can be
// made to happen at that moment. Empty: none.
void setBeforeReplaceHook(std::function<void(const std::string& path)> hook);
// For tests: called with the path of the file being replaced after it was looked at for the last
// time and any copy of it was made, right before the replace, so that another program's write or
// rename can be made to happen in that instant. Empty: none.
void setAfterLastLookHook(std::function<void(const std::string& path)> hook);
// For tests: called with the path of the file replaced right after the new file took its name,
// before the file taken off is looked at, so that another program's write to the new file can be
// made to happen while it stands there. Empty: none.
void setAfterReplaceHook(std::function<void(const std::string& path)> hook);
// For tests: saves behave as on a file system that refuses to swap two names at once
// (`renameExchange` false: the replace is a plain rename) or grants no write lease (`writeLease`
// false; see useFileLookFeatures).
void useFileSystemFeatures(bool renameExchange, bool writeLease);

// Replaces the file at `path` (through symbolic links) with `bytes`; throws FileWriteError when
// that is refused or fails. Temporaries left beside it by an earlier save of the same file that
// was stopped are removed first. Returns the fingerprint of the file written, under `path`.
FileFingerprint writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes);
// The same for bytes held elsewhere, without a copy of them.
FileFingerprint writeFileAtomically(const std::string& path, std::string_view bytes);
// The same for content made piece by piece, so that a large file is never held whole: `produce`
// hands the pieces in order to the sink it is given. What `produce` throws leaves the old file.
using ByteSink = std::function<void(std::string_view piece)>;
FileFingerprint writeFileAtomically(const std::string& path, const std::function<void(const ByteSink&)>& produce);
// The same with `check` applied right before the replace. Up to the moment the new file takes
// the old one's place, whatever another program writes to the old one is kept with it; the
// replace swaps the two files at once, so that a file another program renamed into place after
// the last look is compared too (other bytes than expected: kept in a copy).
ReplaceOutcome writeFileAtomically(const std::string& path, const std::function<void(const ByteSink&)>& produce,
                                   const ReplaceCheck& check);
ReplaceOutcome writeFileAtomically(const std::string& path, std::string_view bytes, const ReplaceCheck& check);

// The steps the plain replace and the leased swap share.

// New content written whole to a temporary beside its target, held locked until it takes the
// target's name or is dropped; dropped with this object unless inPlace() was called.
struct NewContent {
  NewContent() = default;
  NewContent(const NewContent&) = delete;
  NewContent& operator=(const NewContent&) = delete;
  ~NewContent();
  void drop();     // removes the temporary
  void inPlace();  // it took the target's name (or was swapped with it): kept
  std::string path;
  int fd = -1;
  FileFingerprint written;  // under the target's path
  unsigned long long device = 0, inode = 0;
};
// Writes what `produce` gives to a new temporary named with `prefix` beside the file at `path`
// (through symbolic links), with the old file's mode and owner; throws FileWriteError, and
// passes on what `produce` throws, leaving no temporary.
void writeNewContent(const std::string& path, const std::string& prefix, const std::function<void(const ByteSink&)>& produce,
                     NewContent& out);
// The moments the test hooks above stand for.
enum class ReplaceStep { Before, AfterLook, After };
void runReplaceHook(ReplaceStep step, const std::string& path);
// Swaps the names `a` and `b` in one step: 0, or the system's error (EINVAL where the file
// system cannot).
int exchangeNames(const std::string& a, const std::string& b);
// Renames `from` to `to` only while nothing stands at `to`: 0, or the system's error (EEXIST).
int renameIfFree(const std::string& from, const std::string& to);
std::string writeErrorReason(int err);
bool isWriteRefusal(int err);
// The rename reaches the disk with the folder's entry, not only the file's content.
void syncFolderOf(const std::string& path);

}  // namespace platform
