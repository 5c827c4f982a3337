#pragma once
// Bytes of a trade file read as a trade file of their own (lines appended to it, the part of it a
// copy was made from): the reader reads files, not bytes.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

// A file of the given bytes in the temporary folder, removed with this object; no path when
// it could not be made. `endLastLine`: a line end follows bytes that end inside a line.
class TemporaryTradeFile {
 public:
  explicit TemporaryTradeFile(const std::uint8_t* bytes, std::size_t count, bool endLastLine = false) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    // ".txt": the reader takes it as delimited text, never as XML.
    std::string name = ((ec ? std::filesystem::path("/tmp") : folder) / "qvx-appended-XXXXXX.txt").string();
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) return;
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < count) {
      const ssize_t n = ::write(fd, bytes + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<std::size_t>(n);
    }
    if (ok && endLastLine && count > 0 && bytes[count - 1] != '\n') ok = ::write(fd, "\n", 1) == 1;
    ::close(fd);
    m_path = name;
    if (!ok) remove();
  }
  ~TemporaryTradeFile() { remove(); }
  TemporaryTradeFile(const TemporaryTradeFile&) = delete;
  TemporaryTradeFile& operator=(const TemporaryTradeFile&) = delete;
  const std::string& path() const { return m_path; }

 private:
  void remove() {
    if (!m_path.empty()) ::unlink(m_path.c_str());
    m_path.clear();
  }
  std::string m_path;
};
