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

// The lock file of the document at `documentPath`.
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
// anyway (the lock becomes this process's), or not at all.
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

// How the holder is named in messages: "alice on desk7 (process 4242) since 16.12.2026 07:40".
std::string describeLockOwner(const LockOwner& owner);

}  // namespace platform
