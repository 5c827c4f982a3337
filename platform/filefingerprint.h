#pragma once
// What a file held when the program last read or wrote it (its size, modification time and a
// hash of its bytes), and what has become of it since: another program may append to a file
// of trades or save a document between our read and our save, and writing over that unasked
// would drop its work.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct stat;

namespace platform {

// A file's modification time as a fingerprint keeps it: nanoseconds since the epoch.
std::int64_t modifiedNs(const struct stat& st);
// Its change time (set by every write and never set back) the same way.
std::int64_t changedNs(const struct stat& st);

struct FileFingerprint {
  std::string path;  // as it was read or written; empty when nothing is known
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;  // nanoseconds since the epoch
  std::uint64_t hash = 0;       // of all `size` bytes
  bool known() const { return !path.empty(); }
  bool operator==(const FileFingerprint&) const = default;
};

// The hash the fingerprint keeps (64-bit FNV-1a), continued over more bytes from `hash`.
inline constexpr std::uint64_t kFingerprintHashStart = 14695981039346656037ull;
std::uint64_t continueFingerprintHash(std::uint64_t hash, const void* bytes, std::size_t count);
// "~" and 16 hex digits of the hash of a whole name: what a name cut for length ends in, so
// that long names sharing their beginning stay apart.
std::string nameHashTag(const std::string& name);

// Reads `count` bytes of the open file `fd` from `offset` on: fewer only where the file ends
// sooner (another program cut it meanwhile), -1 on an error.
long long readFileAt(int fd, void* into, std::size_t count, std::uint64_t offset);

// The file at `path` as it is now; nothing when it is no regular file that can be read. Its
// length is taken once, when it is opened, and only that many bytes are looked at: what
// another program appends meanwhile is left to the next look.
std::optional<FileFingerprint> fingerprintFile(const std::string& path);

// The fingerprint of `count` bytes a reader took from `path`, whose modification time it looked
// at before reading them: a reader that holds the bytes needs no second read of the file.
FileFingerprint fingerprintOfBytes(const std::string& path, const void* bytes, std::size_t count,
                                   std::int64_t modifiedNs);

// The bytes of another file a file was made from (their count and hash, as a fingerprint takes
// them) and, where its maker could count them, the records they hold as the maker counts and
// hashes them (none: 0), kept with that file so that its own bytes stay as they are: in an
// extended attribute, or where the file system keeps none, in a hidden file beside it
// (madeFromNoteBeside). The note goes with the new content before it takes its name (the `fd`
// form, called from ReplaceCheck::beforeName), so that no kill leaves the file without it.
struct MadeFrom {
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
  std::uint64_t records = 0;
  std::uint64_t recordsHash = 0;
  // The maker wrote the same bytes into that other file as it made this one: the file is a copy
  // kept of what was written there, which the other file's own writer may write over later.
  bool writtenInto = false;
  // Made before the maker's swap put those bytes into the other file, in place of the bytes of
  // count and hash `replaces…`: until the maker notes it again without this, whether the swap
  // happened is told by what stands beside that file.
  bool beforeSwap = false;
  std::uint64_t replacesSize = 0;
  std::uint64_t replacesHash = 0;
};
bool noteMadeFrom(int fd, const std::string& file, const MadeFrom& from);
bool noteMadeFrom(const std::string& file, const MadeFrom& from);
std::optional<MadeFrom> madeFromNote(const std::string& file);
// ".<name>.made-from" beside the file: where the note is kept on a file system without extended
// attributes.
std::string madeFromNoteBeside(const std::string& file);
// For tests: notes behave as on a file system that keeps no user extended attributes (false).
void useExtendedAttributes(bool keep);

// What became of a file since its fingerprint was taken.
enum class FileChange {
  Unchanged,  // the same bytes (its time may have moved: nothing would be lost)
  Appended,   // the same bytes followed by whole new lines
  Replaced,   // other bytes
  Emptied,    // gone, or now empty: writing over it loses nothing
};
// Whether another program left other bytes in the file (appended to it or replaced them): what
// writing over it, or reading it again, would lose.
inline bool changedByAnother(FileChange change) { return change == FileChange::Appended || change == FileChange::Replaced; }
FileChange compareWithDisk(const FileFingerprint& seen);
// The same for the file now at `asNow` (another name of it, such as a link to it kept aside).
FileChange compareWithDisk(const FileFingerprint& seen, const std::string& asNow);
// The same for the file open as `fd` (one held under a lease, which another open would break).
FileChange compareWithOpenFile(const FileFingerprint& seen, int fd);

// A read compares the bytes it took with the file's bytes again once it is done; where another
// program's write may have been under way as they were taken (the file changed within these
// moments before the read, whose times are set as a write begins, before its bytes land; or the
// file open for writing), the second look comes a pause after the first, in which such a write
// lands. The clock and the pause are the system's, or a test's: the system's pause lasts what is
// left of it after `waitedNs` (the time that passed since the bytes were taken).
bool changedWithinMoments(std::int64_t changedNs, std::int64_t readStartNs);
std::int64_t readClockNs();
void pauseBeforeLookingAgain(std::int64_t waitedNs = 0);
// For tests: the clock (nanoseconds since the epoch) and the pause; empty: the system's.
void setReadClockForTests(std::function<std::int64_t()> nowNs, std::function<void()> pause);

// Whether two paths name the same place (made absolute and normal, links left as they are).
bool samePath(const std::string& a, const std::string& b);

}  // namespace platform
