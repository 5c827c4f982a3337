#pragma once
// Replacing a file another program writes as it pleases: a trading platform appends closed
// trades to its trade file at any moment, through a handle it keeps or a fresh open, as another
// user, under a second name of the file. A rename over such a file while the platform holds it
// leaves the platform writing into a file without a name. So the file is replaced only while QVX
// holds a write lease the kernel granted on it, on a local file system, with one name: the lease
// is granted only while no other process has the file open, and from then on holds off every
// open until it is let go, which is after the new file stands at the name. Nothing else vouches.
#include <functional>
#include <string>

#include "platform/atomicfile.h"
#include "platform/filefingerprint.h"
#include "platform/filewriters.h"

namespace platform {

// What the leased swap expects of the file it replaces.
struct SharedSwapCheck {
  // The file as the document last read or wrote it. Unknown (no path): replaced whatever it
  // holds (a file the user chose to write over), unless `onlyWhereNone`.
  FileFingerprint expected;
  // The caller holds nothing of the file at the name (it was never read whole): a file that
  // stands there is not written over (TargetNotRead), and only a free name is taken.
  bool onlyWhereNone = false;
  // The user agreed to write over the file as it is, kept under this name beside it.
  std::string keepAs;
  // The temporary is named as one of a save of this file (the data source), so that one a
  // stopped save leaves is found by the next save of it. Empty: the target's own.
  std::string temporaryFor;
  // Called with the new content, whole under the temporary's name, before the lease is asked for:
  // what is to stand before the new content takes the file's name (a copy of it) is made here.
  std::function<void(const std::string& temporary, const FileFingerprint& written)> beforeSwap;
  // Called where the swap throws and the new content is not at the file's name, while it still
  // stands under the temporary's (where it stood there last): what beforeSwap made goes first, so
  // that no kill leaves it without the temporary that tells its swap never happened.
  std::function<void()> notSwapped;
};

// The file could not be replaced under a lease (`answer` says why): nothing was written, and the
// file is as the other program has it.
class LeaseNotHeld : public FileWriteError {
 public:
  LeaseNotHeld(const std::string& path, LeaseAnswer answer)
      : FileWriteError(path, "no write lease", true), m_answer(answer) {}
  LeaseAnswer answer() const { return m_answer; }

 private:
  LeaseAnswer m_answer;
};

// Whole lines were appended after what was expected: nothing was written, so that the caller can
// take them in and write again.
class TargetAppended : public FileWriteError {
 public:
  explicit TargetAppended(const std::string& path) : FileWriteError(path, "lines were appended", false) {}
};

// The file holds other bytes than expected (written anew, or a line continued), and no copy was
// agreed: nothing was written.
class TargetChanged : public FileWriteError {
 public:
  explicit TargetChanged(const std::string& path) : FileWriteError(path, "the file was changed", false) {}
};

// A file stands at the name, and the caller holds nothing of it (SharedSwapCheck::onlyWhereNone):
// nothing was written.
class TargetNotRead : public FileWriteError {
 public:
  explicit TargetNotRead(const std::string& path) : FileWriteError(path, "the file was not read", false) {}
};

// The file ends inside a line, which the other program may still be writing (a line in two
// writes): a rewrite would make of it a record and of the rest a line of its own. Nothing was
// written.
class TargetEndsInsideLine : public FileWriteError {
 public:
  explicit TargetEndsInsideLine(const std::string& path) : FileWriteError(path, "the file ends inside a line", false) {}
};

// Whether the file at `path` holds bytes and ends inside a line: swapSharedFile never writes over
// such a file. False for a file that cannot be read.
bool endsInsideLine(const std::string& path);

// Writes what `produce` gives to a temporary beside the file at `path` (through symbolic links)
// and, while holding a write lease on the file, compares it with `check.expected` and swaps the
// two names in one step. A file that is missing is made, only while its name is still free.
// Throws LeaseNotHeld, TargetAppended, TargetChanged, TargetNotRead, TargetEndsInsideLine, CopyNotKept or
// FileWriteError, each with
// nothing written; passes on what `produce` throws.
ReplaceOutcome swapSharedFile(const std::string& path, const std::function<void(const ByteSink&)>& produce,
                              const SharedSwapCheck& check);

}  // namespace platform
