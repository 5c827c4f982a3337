#pragma once
// What a file held when the program last read or wrote it (its size, modification time and a
// hash of its bytes), and what has become of it since: another program may append to a file
// of trades or save a document between our read and our save, and writing over that unasked
// would drop its work.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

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

// The file at `path` as it is now; nothing when it is no regular file that can be read.
std::optional<FileFingerprint> fingerprintFile(const std::string& path);
// The fingerprint of `count` bytes a reader took from `path`, whose modification time it looked
// at before reading them: a reader that holds the bytes needs no second read of the file.
FileFingerprint fingerprintOfBytes(const std::string& path, const void* bytes, std::size_t count,
                                   std::int64_t modifiedNs);
// The modification time of the file at `path`, in nanoseconds since the epoch; 0 when it cannot
// be looked at.
std::int64_t fileModifiedNs(const std::string& path);

// What became of a file since its fingerprint was taken.
enum class FileChange {
  Unchanged,  // the same bytes (its time may have moved: nothing would be lost)
  Appended,   // the same bytes followed by whole new lines
  Replaced,   // other bytes
  Emptied,    // gone, or now empty: writing over it loses nothing
};
FileChange compareWithDisk(const FileFingerprint& seen);
// The same for the file now at `asNow` (another name of it, such as a link to it kept aside).
FileChange compareWithDisk(const FileFingerprint& seen, const std::string& asNow);

// Whether two paths name the same place (made absolute and normal, links left as they are).
bool samePath(const std::string& a, const std::string& b);

}  // namespace platform
