#include "platform/filefingerprint.h"

#include <chrono>
#include <thread>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::size_t kChunk = 1 << 20;

class OpenFile {
 public:
  // Not blocking: a process holding a lease on the file would keep the open waiting for most of
  // a minute.
  explicit OpenFile(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
  ~OpenFile() {
    if (m_fd >= 0) ::close(m_fd);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return m_fd; }

 private:
  int m_fd;
};

}  // namespace

std::int64_t modifiedNs(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

std::int64_t changedNs(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
}

long long readFileAt(int fd, void* into, std::size_t count, std::uint64_t offset) {
  auto* bytes = static_cast<unsigned char*>(into);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long long>(done);
}

std::uint64_t continueFingerprintHash(std::uint64_t hash, const void* bytes, std::size_t count) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < count; ++i) {
    hash ^= p[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

std::optional<FileFingerprint> fingerprintFile(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  OpenFile file(path);
  struct stat st {};
  if (file.fd() < 0 || ::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return std::nullopt;
  FileFingerprint f;
  f.path = path;
  f.modifiedNs = modifiedNs(st);
  f.hash = kFingerprintHashStart;
  std::uint64_t left = static_cast<std::uint64_t>(st.st_size);
  std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, std::max<std::uint64_t>(left, 1))));
  while (left > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    const long long n = readFileAt(file.fd(), buffer.data(), want, f.size);
    if (n < 0) return std::nullopt;
    f.hash = continueFingerprintHash(f.hash, buffer.data(), static_cast<std::size_t>(n));
    f.size += static_cast<std::uint64_t>(n);
    if (static_cast<std::size_t>(n) < want) break;  // cut shorter meanwhile
    left -= want;
  }
  return f;
}

FileChange compareWithDisk(const FileFingerprint& seen) { return compareWithDisk(seen, seen.path); }

FileChange compareWithDisk(const FileFingerprint& seen, const std::string& asNow) {
  OpenFile file(asNow);
  return compareWithOpenFile(seen, file.fd());
}

FileChange compareWithOpenFile(const FileFingerprint& seen, int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return FileChange::Emptied;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size < seen.size) return FileChange::Replaced;
  // The bytes as far as the file reached then: the same bytes mean that whatever came after
  // was only added to them.
  std::uint64_t hash = kFingerprintHashStart;
  std::uint64_t left = seen.size;
  unsigned char last = '\n';
  std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, std::max<std::uint64_t>(left, 1))));
  while (left > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    const long long n = readFileAt(fd, buffer.data(), want, seen.size - left);
    if (n != static_cast<long long>(want)) return FileChange::Replaced;  // shrank while read
    hash = continueFingerprintHash(hash, buffer.data(), want);
    last = buffer[want - 1];
    left -= want;
  }
  if (hash != seen.hash) return FileChange::Replaced;
  unsigned char next = 0;
  if (readFileAt(fd, &next, 1, seen.size) != 1) return FileChange::Unchanged;
  // Text that continues the last line changes the last record rather than adding one.
  return last == '\n' ? FileChange::Appended : FileChange::Replaced;
}

FileFingerprint fingerprintOfBytes(const std::string& path, const void* bytes, std::size_t count,
                                   std::int64_t modifiedNs) {
  FileFingerprint f;
  f.path = path;
  f.size = count;
  f.modifiedNs = modifiedNs;
  f.hash = continueFingerprintHash(kFingerprintHashStart, bytes, count);
  return f;
}

namespace {

struct ReadClock {
  std::function<std::int64_t()> nowNs;
  std::function<void()> pause;
};
ReadClock& readClock() {
  static ReadClock clock;
  return clock;
}

// The file systems' change times come from a clock that may lag the system's by a tick of a few
// milliseconds: the moments cover several such ticks, and the pause lets a write under way land.
constexpr std::int64_t kMomentsNs = 20'000'000;
constexpr auto kPause = std::chrono::milliseconds(10);

}  // namespace

std::int64_t readClockNs() {
  if (readClock().nowNs) return readClock().nowNs();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool changedWithinMoments(std::int64_t changedNs, std::int64_t readStartNs) {
  // A change time ahead of the clock (another machine's, or a clock set back) counts as recent.
  return changedNs > readStartNs - kMomentsNs;
}

void pauseBeforeLookingAgain(std::int64_t waitedNs) {
  if (readClock().pause) {
    readClock().pause();
    return;
  }
  const auto left = kPause - std::chrono::nanoseconds(std::max<std::int64_t>(waitedNs, 0));
  if (left > std::chrono::nanoseconds::zero()) std::this_thread::sleep_for(left);
}

void setReadClockForTests(std::function<std::int64_t()> nowNs, std::function<void()> pause) {
  readClock() = ReadClock{std::move(nowNs), std::move(pause)};
}

bool samePath(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  std::error_code ea, eb;
  const fs::path pa = fs::absolute(fs::path(a), ea).lexically_normal();
  const fs::path pb = fs::absolute(fs::path(b), eb).lexically_normal();
  if (ea || eb) return a == b;
  return pa == pb;
}

std::string nameHashTag(const std::string& name) {
  char tag[24];
  std::snprintf(tag, sizeof tag, "~%016llx",
                static_cast<unsigned long long>(continueFingerprintHash(kFingerprintHashStart, name.data(), name.size())));
  return tag;
}

namespace {

constexpr const char* kMadeFromAttribute = "user.qvx.made-from";

bool& extendedAttributesInUse() {
  static bool inUse = true;
  return inUse;
}

std::string madeFromText(const MadeFrom& from) {
  char text[160];
  char swap[64] = "";
  if (from.writtenInto && from.beforeSwap)
    std::snprintf(swap, sizeof swap, " writing %llu %016llx", static_cast<unsigned long long>(from.replacesSize),
                  static_cast<unsigned long long>(from.replacesHash));
  const int n = std::snprintf(text, sizeof text, "%llu %016llx %llu %016llx%s", static_cast<unsigned long long>(from.size),
                              static_cast<unsigned long long>(from.hash), static_cast<unsigned long long>(from.records),
                              static_cast<unsigned long long>(from.recordsHash),
                              !from.writtenInto ? "" : from.beforeSwap ? swap : " written");
  return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
}

// Four numbers, and " written" for a copy of what was written into the file (" writing" and the
// two numbers of the bytes replaced, for one made before the swap), or two numbers (the bytes
// alone, as the first copies noted them); anything else is no note of ours.
std::optional<MadeFrom> parseMadeFrom(const char* text) {
  unsigned long long size = 0, hash = 0, records = 0, recordsHash = 0;
  int end = 0;
  if (std::sscanf(text, "%llu %16llx%n", &size, &hash, &end) == 2 && text[end] == '\0')
    return MadeFrom{size, hash, 0, 0, false};
  end = 0;
  if (std::sscanf(text, "%llu %16llx %llu %16llx%n", &size, &hash, &records, &recordsHash, &end) == 4) {
    const std::string_view rest(text + end);
    if (rest.empty() || rest == " written") return MadeFrom{size, hash, records, recordsHash, !rest.empty()};
    unsigned long long replacesSize = 0, replacesHash = 0;
    int swapEnd = 0;
    if (std::sscanf(text + end, " writing %llu %16llx%n", &replacesSize, &replacesHash, &swapEnd) == 2 &&
        text[end + swapEnd] == '\0')
      return MadeFrom{size, hash, records, recordsHash, true, true, replacesSize, replacesHash};
  }
  return std::nullopt;
}

// The note in a hidden file beside: written whole under a name of its own, then renamed, so that
// a reader finds all of it or none.
bool noteBeside(const std::string& file, const std::string& text) {
  const std::string beside = madeFromNoteBeside(file);
  const std::string part = beside + ".part";
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(part.c_str(), beside.c_str()) != 0) {
    ::unlink(part.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::string madeFromNoteBeside(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  std::string beside = file.substr(0, nameAt);
  beside += '.';
  beside.append(file, nameAt, std::string::npos);
  beside += ".made-from";
  return beside;
}

void useExtendedAttributes(bool keep) { extendedAttributesInUse() = keep; }

bool noteMadeFrom(int fd, const std::string& file, const MadeFrom& from) {
  const std::string text = madeFromText(from);
  if (text.empty()) return false;
  if (extendedAttributesInUse() && ::fsetxattr(fd, kMadeFromAttribute, text.data(), text.size(), 0) == 0) return true;
  return noteBeside(file, text);
}

bool noteMadeFrom(const std::string& file, const MadeFrom& from) {
  const std::string text = madeFromText(from);
  if (text.empty()) return false;
  if (extendedAttributesInUse() && ::setxattr(file.c_str(), kMadeFromAttribute, text.data(), text.size(), 0) == 0)
    return true;
  return noteBeside(file, text);
}

std::optional<MadeFrom> madeFromNote(const std::string& file) {
  char text[160] = {};
  const ssize_t n = ::getxattr(file.c_str(), kMadeFromAttribute, text, sizeof text - 1);
  if (n > 0) return parseMadeFrom(text);
  // A file system without extended attributes keeps it beside.
  const int fd = ::open(madeFromNoteBeside(file).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const ssize_t read = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (read <= 0) return std::nullopt;
  text[read] = '\0';
  return parseMadeFrom(text);
}

}  // namespace platform
