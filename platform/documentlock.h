#pragma once
// The lock file an open document keeps beside it, as office programs and desktop editors do, so
// that a second process opening the same document learns who holds it open before both write
// over each other's saves. The lock names the user, the machine and the process; a lock whose
// process has ended (the program was killed, the machine restarted) holds nothing and is taken
// over without a word. The lock advises, it does not forbid: the user may open the document
// anyway or read-only.
//
// The file is ".~lock.<document name>#" beside the document (after symbolic links), the name
// LibreOffice uses: file managers hide it and synchronisation tools already leave it out.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// Who holds a lock.
struct LockOwner {
  std::string user;
  std::string host;
  std::int64_t pid = 0;
  // When the process started, in clock ticks since the machine started, and which start of the
  // machine it was: together with the pid they name one process, also after its pid is reused.
  std::uint64_t processStart = 0;
  std::string bootId;
  std::int64_t since = 0;  // when the lock was taken, seconds since the epoch
};

// The lock file of the document at `documentPath`. A name too long to carry the lock's marks
// is cut short and carries a hash of the whole name, so that long names sharing their beginning
// get locks of their own.
std::string lockFilePath(const std::string& documentPath);

// This process as a lock names it, taken now.
LockOwner thisProcessAsOwner();
// A process of this machine as a lock would name it (user and time as for this process);
// nothing when no such process runs.
std::optional<LockOwner> localProcessAsOwner(std::int64_t pid);

// The lock file's text, and back; nothing when the text is no lock of ours.
std::string lockFileText(const LockOwner& owner);
std::optional<LockOwner> parseLockFileText(const std::string& text);

enum class LockHolder {
  None,          // no lock, or one that cannot be read
  ThisProcess,   // taken by this process
  OtherProcess,  // a running process, here or on another machine (which cannot be asked)
  EndedProcess,  // its process no longer runs: the lock holds nothing
};
struct LockInspection {
  LockHolder holder = LockHolder::None;
  LockOwner owner;
};
LockInspection inspectDocumentLock(const std::string& documentPath);

// The lock this process holds on one document; released when destroyed. Several holders in
// one process on one document share the file, which goes with the last of them.
class DocumentLock {
 public:
  ~DocumentLock();
  DocumentLock(const DocumentLock&) = delete;
  DocumentLock& operator=(const DocumentLock&) = delete;

  // Writes this process's lock beside the document, over a lock whose process has ended and,
  // with `overOther`, over one a running process holds. Nothing when another process holds it
  // (without `overOther`) or no lock can be written there (a folder this user cannot write).
  // Of processes that take over one lock at the same moment, one gets it: the others find it
  // held by that one.
  static std::unique_ptr<DocumentLock> take(const std::string& documentPath, bool overOther = false);

 private:
  explicit DocumentLock(std::string lockPath);
  std::string m_lockPath;
};

// ---- The questions a lock raises, through ui() -------------------------------------------------

// Whether opening and saving documents takes their locks in this process (on unless switched off:
// test programs that open the shared example documents from many processes at once switch it off
// and on again only where a test is about locks).
void setDocumentLocking(bool on);
bool documentLocking();

// Opening a document: its lock taken when it is free, its process has ended or this process
// holds it; when another process holds it the user chooses to open it read-only (no lock),
// anyway (the lock becomes this process's), or not at all. Where no lock can be written beside
// it (a folder or file system that takes no file) the user is told, as a save there would fail
// too, and chooses the same way.
enum class OpenChoice { Edit, ReadOnly, Cancel };
struct LockedOpen {
  OpenChoice choice = OpenChoice::Edit;
  std::unique_ptr<DocumentLock> lock;  // none when read-only, or when the folder takes no lock
};
LockedOpen lockDocumentToOpen(const std::string& documentPath);

// Saving a document under another name: the lock of the new file, asking first whether to write
// over a document another process holds open. Nothing in `lock` with true: no lock could be
// written there, save anyway; false: the user chose not to write over it.
bool lockDocumentToSave(const std::string& documentPath, std::unique_ptr<DocumentLock>& lock);

// For tests: called at each step of taking a lock (none when empty). A test takes the part of
// another process there, or, answering false, of a system that refuses the step whoever asks (a
// read-only file system).
enum class LockStep {
  Writing,     // a lock file is about to be written; false: the folder takes no file
  TakingOver,  // a lock judged to give way is about to be taken over; false: it cannot be moved
};
void setLockFileHook(std::function<bool(LockStep, const std::string& lockPath)> hook);

// How the holder is named in messages: "alice on desk7 (process 4242) since 16.12.2026 07:40".
std::string describeLockOwner(const LockOwner& owner);

}  // namespace platform
