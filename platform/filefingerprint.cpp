#include "platform/filefingerprint.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::size_t kChunk = 1 << 20;

std::int64_t modifiedNs(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// Reads up to `count` bytes; fewer only at the end of the file or on an error (-1).
ssize_t readSome(int fd, unsigned char* into, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, into + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

class OpenFile {
 public:
  explicit OpenFile(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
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
  if (file.fd() < 0 || ::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  FileFingerprint f;
  f.path = path;
  f.modifiedNs = modifiedNs(st);
  f.hash = kFingerprintHashStart;
  std::vector<unsigned char> buffer(kChunk);
  for (;;) {
    const ssize_t n = readSome(file.fd(), buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    f.hash = continueFingerprintHash(f.hash, buffer.data(), static_cast<std::size_t>(n));
    f.size += static_cast<std::uint64_t>(n);
    if (static_cast<std::size_t>(n) < buffer.size()) break;
  }
  return f;
}

FileChange compareWithDisk(const FileFingerprint& seen) { return compareWithDisk(seen, seen.path); }

FileChange compareWithDisk(const FileFingerprint& seen, const std::string& asNow) {
  OpenFile file(asNow);
  struct stat st {};
  if (file.fd() < 0 || ::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
    return FileChange::Emptied;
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
    const ssize_t n = readSome(file.fd(), buffer.data(), want);
    if (n != static_cast<ssize_t>(want)) return FileChange::Replaced;  // shrank while read
    hash = continueFingerprintHash(hash, buffer.data(), want);
    last = buffer[want - 1];
    left -= want;
  }
  if (hash != seen.hash) return FileChange::Replaced;
  unsigned char next = 0;
  if (readSome(file.fd(), &next, 1) != 1) return FileChange::Unchanged;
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

std::int64_t fileModifiedNs(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? modifiedNs(st) : 0;
}

bool samePath(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  std::error_code ea, eb;
  const fs::path pa = fs::absolute(fs::path(a), ea).lexically_normal();
  const fs::path pb = fs::absolute(fs::path(b), eb).lexically_normal();
  if (ea || eb) return a == b;
  return pa == pb;
}

}  // namespace platform
