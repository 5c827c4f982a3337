#pragma once
// A file's bytes as one look at it took them, and whether they are still the file's: another
// program may append to, rewrite, cut or replace a trade file at any moment while QVX reads it.
// FileSnapshot copies a small file's bytes; MappedFileBytes takes a large one's without a copy
// and checks, once the reader has made what it makes of them, every byte it used.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/filefingerprint.h"
#include "platform/filewriters.h"

namespace platform {

// A regular file as one look at it took it: opened once, its length and modification time
// taken from that open file, that many bytes read and no more (lines another program appends
// meanwhile are left for the next look), and the fingerprint of exactly the bytes read.
struct FileSnapshot {
  std::vector<std::uint8_t> bytes;
  FileFingerprint seen;
};
enum class SnapshotResult { Taken, NotOpened, TooLarge, Unsettled, Stopped };
// TooLarge, with nothing read or allocated, for a file of more than `maxBytes` bytes.
SnapshotResult takeFileSnapshot(const std::string& path, std::uint64_t maxBytes, FileSnapshot& snapshot);
// takeFileSnapshot of a file another program may be writing in place. The bytes may hold a write
// under way as they were read (the start of one version and the end of another, which no program
// ever wrote): the file is read again, after a pause in which such a write lands wherever one may
// have been under way (the file changed in the moments before the read, or open for writing
// after it), and the bytes stand when the file still begins with them (lines added after them
// are a later version, which voids nothing). Else the bytes read again are looked at in turn;
// Unsettled, with nothing held, for a file still being rewritten after a few looks. `progress`,
// where given, hears the share of the two reads done, a slice of the file at a time, and its
// false stops the look (Stopped, nothing held). Without `hash`, the fingerprint's hash is left 0
// for a caller that hashes the bytes its own way (the hash of a long file takes a while).
SnapshotResult takeSettledFileSnapshot(const std::string& path, std::uint64_t maxBytes, FileSnapshot& snapshot,
                                       const std::function<bool(double)>& progress = {}, bool hash = true);
// The steps of MappedFileBytes::Map between which another program may change the file.
enum class FileReadStep {
  LengthTaken,  // the file is open and its length taken; nothing of it is read yet
  BytesTaken,   // every byte is mapped or read; the caller has not looked at them yet
  LookingAgain, // the caller has used the bytes and looks at the file again (StillAsTaken)
};
// For tests: called with the step and the path at each step of every Map and StillAsTaken (none
// when empty), so that a test can change the file there, as another program may at any moment.
void SetFileReadHook(std::function<void(FileReadStep, const char*)> hook);

// The bytes of a regular file as one look at it took them, as read-only memory followed by
// zeros: the file is opened once, and its length and modification time are taken from that
// open file. Its whole pages are mapped from the system's cache of the file instead of copied
// (a fresh process then writes no new page for them, which on some machines, virtual ones above
// all, costs more than reading the bytes); the bytes of its last part page and the zeros after
// them are read into memory of the program's own, so that what another program appends
// meanwhile never shows after the length taken: every scan of the bytes ends at the zeros. The
// mapping is meant for a read that is over within the call that makes it: a file that another
// program rewrites in place meanwhile may show its new bytes, and one it cuts shorter reads as
// zeros from the page where the lost bytes begin: what was made of the bytes holds only when
// StillAsTaken() says so once it is made.
class MappedFileBytes {
 public:
  enum class Result { Mapped, TooLarge, NotOpened };

  MappedFileBytes() = default;
  ~MappedFileBytes();
  MappedFileBytes(MappedFileBytes&& other) noexcept;
  MappedFileBytes& operator=(MappedFileBytes&& other) noexcept;
  MappedFileBytes(const MappedFileBytes&) = delete;
  MappedFileBytes& operator=(const MappedFileBytes&) = delete;

  // Takes the bytes of the file at `path` when it is a regular file of at most `maxBytes`
  // bytes (an empty one included), with at least `zeros` zero bytes readable after its last
  // one. Where the system will not map the file, its bytes are read into the same memory.
  // NotOpened (nothing held) for a file that cannot be opened or read, or that is no regular
  // file.
  Result Map(const char* path, std::size_t maxBytes, std::size_t zeros);
  // The same for the first `headBytes` bytes of a file that may be longer (the whole file when
  // it is not): never TooLarge. Whole() tells which it took; StillAsTaken looks at the whole
  // file's length and times and at the bytes taken.
  Result MapHead(const char* path, std::size_t headBytes, std::size_t zeros);

  const char* data() const { return static_cast<const char*>(m_data); }
  std::size_t size() const { return m_size; }
  // Whether the bytes held are all of the file's (false only for the head of a longer file).
  bool Whole() const { return m_size == m_seen.size; }
  // The file's modification time when its length was taken, in nanoseconds since the epoch.
  std::int64_t modifiedNs() const { return m_seen.modifiedNs; }
  // Its change time then (set by every write as the write begins, and never set back).
  std::int64_t changedNs() const { return m_seen.changedNs; }
  // Whether the file was cut shorter while mapped and some of its bytes were read as zeros.
  bool Cut() const;
  // Whether the bytes are still the file's: the file, still open, is still at the path, none of
  // its bytes were lost, and every byte held is the file's byte now: the whole pages mapped and
  // the bytes read into memory of our own alike (a write's times are set before its bytes land,
  // and a write through a shared mapping may set none). Lines another program appended
  // after them void nothing: the bytes held, which end at a line end, are one version of the
  // records they hold (where they end inside a line, that line was being written). False for
  // nothing held. A reader calls it once it has made what it makes of the bytes, and reads again
  // when it gives false: the file was written over in place, cut or replaced meanwhile, and what
  // was made may hold bytes of two versions of it.
  bool StillAsTaken() const;
  // Whether the bytes are one version of the file, as a reader asks once it has made what it
  // makes of them: StillAsTaken, asked where a write may have been under way as the bytes were
  // taken (ChangedJustBefore, or the file open for writing as it is asked) once a pause has passed
  // since they were taken, in which such a write lands and shows in the bytes. Where nobody has
  // the file open for writing, no write is under way: its bytes compared now are a version of it.
  bool OneVersion() const;
  // Whether the file changed in the moments before its bytes were taken (changedWithinMoments).
  bool ChangedJustBefore() const { return m_changedJustBefore; }
  // Asks for a write lease through the file the bytes were taken from, and lets it go at once:
  // whether another process has the file open (see platform/filewriters.h). Asked through this
  // file, as a second open of it by this process would itself keep the lease from being granted.
  LeaseAnswer AskWriteLease() const;

 private:
  void Release() noexcept;
  Result Open(const char* path, std::size_t maxBytes, std::size_t zeros, bool head);
  Result Take(int fd, const char* path, std::size_t maxBytes, std::size_t zeros, bool head);
  bool ReadBytesStillAsHeld() const;

  // What the open file showed when its length was taken.
  struct Seen {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedNs = 0, changedNs = 0;
    bool operator==(const Seen&) const = default;
  };

  void* m_data = nullptr;
  std::size_t m_size = 0;    // the file's bytes
  std::size_t m_mapped = 0;  // bytes mapped from m_data
  int m_slot = -1;           // in the list of mapped files the fault handler looks at
  int m_fd = -1;              // the file, open while its bytes are held
  std::string m_path;
  Seen m_seen;
  std::size_t m_filePages = 0;   // the bytes mapped from the file's whole pages; the rest were read
  std::uint64_t m_pagesSum = 0;  // their SumOfPages as taken
  bool m_readShort = false;  // the file ended before the length taken
  bool m_changedJustBefore = false;
  std::int64_t m_takenAtNs = 0;  // when the bytes were summed, on the steady clock
};

}  // namespace platform
