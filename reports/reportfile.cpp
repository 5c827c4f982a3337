#include "reports/reportfile.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/atomicfile.h"
#include "platform/textcodec.h"
#include "reports/reportexport.h"
#include "reports/reporttext.h"

ReportFile::~ReportFile() { close(); }

void ReportFile::recordError() {
  m_error = std::strerror(errno);
  m_accessRefused = errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY || errno == EBUSY;
}

namespace {

// A file without a name beside `target` where the system makes one (the same disk, so that its
// copy to the target's temporary costs no more room elsewhere), else one in the temporary folder.
int openWorkingFile(const std::string& target) {
  const std::string resolved = platform::resolveFileLinks(target);
  const std::size_t slash = resolved.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : resolved.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::FILE* fallback = std::tmpfile();
  if (!fallback) return -1;
  const int copy = ::fcntl(::fileno(fallback), F_DUPFD_CLOEXEC, 0);
  std::fclose(fallback);  // the file has no name; the copy of its descriptor keeps it
  return copy;
}

}  // namespace

bool ReportFile::open(const std::string& path) {
  close();
  m_path = path;
  if (const std::optional<platform::WriteRefusal> refusal = platform::whyWriteRefused(path)) {
    m_error = refusal->reason;
    // A folder or a device at the name is no file to write, whatever the permissions.
    struct stat st {};
    m_accessRefused = refusal->accessRefused &&
                      !(::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode));
    return false;
  }
  const int fd = openWorkingFile(path);
  if (fd < 0) {
    recordError();
    return false;
  }
  m_file = ::fdopen(fd, "w+b");
  if (!m_file) {
    recordError();
    ::close(fd);
    return false;
  }
  return true;
}

bool ReportFile::commit(const std::function<void(std::uintmax_t done, std::uintmax_t total)>& copied) {
  if (!m_file) {
    m_error = std::strerror(EBADF);
    return false;
  }
  if (std::fflush(m_file) != 0) {
    recordError();
    return false;
  }
  const int fd = ::fileno(m_file);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    recordError();
    return false;
  }
  const auto total = static_cast<std::uintmax_t>(st.st_size);
  try {
    platform::writeFileAtomically(m_path, [&](const platform::ByteSink& sink) {
      std::string piece(std::size_t{1} << 20, '\0');
      std::uintmax_t done = 0;
      // An empty file is told once too: the caller's last report comes before the replace.
      if (total == 0 && copied) copied(0, 0);
      while (done < total) {
        const ssize_t got = ::pread(fd, piece.data(), piece.size(), static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw platform::FileWriteError(m_path, std::strerror(got < 0 ? errno : EIO), false);
        sink(std::string_view(piece.data(), static_cast<std::size_t>(got)));
        done += static_cast<std::uintmax_t>(got);
        if (copied) copied(done, total);
      }
    });
  } catch (const platform::FileWriteError& e) {
    m_error = e.reason();
    m_accessRefused = e.accessRefused();
    return false;
  }
  close();
  return true;
}

void ReportFile::close() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
  m_heads.clear();
  m_encoded = {};
  m_utf8 = false;
}

std::string ReportFile::fileName() const {
  const std::size_t slash = m_path.find_last_of('/');
  return slash == std::string::npos ? m_path : m_path.substr(slash + 1);
}

std::uintmax_t ReportFile::size() const {
  struct stat st {};
  if (m_path.empty() || ::stat(m_path.c_str(), &st) != 0) return 0;
  return static_cast<std::uintmax_t>(st.st_size);
}

namespace {

// platform::fitsWindows1252 with the ASCII runs skipped: an ASCII byte is a character of its
// own, so the text divides there without changing what the runs between decode to.
bool bodyFitsWindows1252(std::string_view text) {
  for (std::size_t i = AsciiPrefixLength(text); i < text.size();) {
    const std::size_t runEnd = NonAsciiRunEnd(text, i);
    if (!platform::fitsWindows1252(text.substr(i, runEnd - i))) return false;
    i = runEnd + AsciiPrefixLength(text.substr(runEnd));
  }
  return true;
}

// Appends platform::utf8ToWindows1252 of `text` to `out`, ASCII runs copied as they are.
void appendWindows1252(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t ascii = AsciiPrefixLength(text.substr(i));
    out.append(text.data() + i, ascii);
    i += ascii;
    if (i == text.size()) break;
    const std::size_t runEnd = NonAsciiRunEnd(text, i);
    out += platform::utf8ToWindows1252(text.substr(i, runEnd - i));
    i = runEnd;
  }
}

}  // namespace

bool ReportFile::writeBytes(std::string_view bytes) {
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) {
    recordError();
    return false;
  }
  return true;
}

bool ReportFile::beginSection(bool html) {
  if (!m_file) {
    m_error = std::strerror(EBADF);
    return false;
  }
  if (std::fseek(m_file, 0, SEEK_END) != 0) {
    recordError();
    return false;
  }
  if (!html) return true;
  if (!m_utf8) {
    const long at = std::ftell(m_file);
    if (at < 0) {
      recordError();
      return false;
    }
    m_heads.push_back(at);
  }
  return writeBytes(ReportHtmlHead(m_utf8 ? "utf-8" : "windows-1252"));
}

bool ReportFile::write(std::string_view text) {
  if (!m_file) {
    m_error = std::strerror(EBADF);
    return false;
  }
  // UTF-8 and ASCII text go out as they are, without a copy.
  if (m_utf8) return writeBytes(text);
  const std::size_t ascii = AsciiPrefixLength(text);
  if (ascii == text.size()) return writeBytes(text);
  if (!bodyFitsWindows1252(text.substr(ascii))) return switchToUtf8() && writeBytes(text);
  m_encoded.clear();
  appendWindows1252(m_encoded, text);
  return writeBytes(m_encoded);
}

bool ReportFile::endSection() {
  if (!m_file) {
    m_error = std::strerror(EBADF);
    return false;
  }
  if (std::fflush(m_file) != 0) {
    recordError();
    return false;
  }
  return true;
}

bool ReportFile::switchToUtf8() {
  m_utf8 = true;
  if (std::fflush(m_file) != 0) {
    recordError();
    return false;
  }
  // Everything written so far fitted Windows-1252, so its bytes read back as the same text.
  std::string bytes;
  {
    const int fd = ::fileno(m_file);
    char buffer[1 << 16];
    for (;;) {
      const ssize_t got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        recordError();
        return false;
      }
      if (got == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
  }
  const std::string oldHead = ReportHtmlHead("windows-1252");
  const std::string newHead = ReportHtmlHead("utf-8");
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 8);
  std::size_t from = 0;
  for (const long head : m_heads) {
    const std::size_t at = static_cast<std::size_t>(head);
    if (at < from || at + oldHead.size() > bytes.size()) continue;
    text += platform::windows1252ToUtf8(std::string_view(bytes).substr(from, at - from));
    text += newHead;
    from = at + oldHead.size();
  }
  text += platform::windows1252ToUtf8(std::string_view(bytes).substr(from));
  m_heads.clear();
  if (std::fseek(m_file, 0, SEEK_SET) != 0 || ::ftruncate(::fileno(m_file), 0) != 0) {
    recordError();
    return false;
  }
  return writeBytes(text);
}
