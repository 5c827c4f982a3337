#include "reports/reportfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/textcodec.h"
#include "reports/reportexport.h"
#include "reports/reporttext.h"

ReportFile::~ReportFile() { close(); }

void ReportFile::recordError() {
  m_error = std::strerror(errno);
  m_accessRefused = errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY || errno == EBUSY;
}

bool ReportFile::open(const std::string& path) {
  close();
  m_path = path;
  // Created when missing, kept (not truncated) when present.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    recordError();
    return false;
  }
  m_file = ::fdopen(fd, "wb");  // fdopen never truncates
  if (!m_file) {
    recordError();
    ::close(fd);
    return false;
  }
  return true;
}

bool ReportFile::recreate() {
  close();
  if (std::remove(m_path.c_str()) != 0 && errno != ENOENT) {
    recordError();
    return false;
  }
  m_file = std::fopen(m_path.c_str(), "wb");
  if (!m_file) {
    recordError();
    return false;
  }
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
  if (!m_file) return 0;
  struct stat st {};
  if (::fstat(::fileno(m_file), &st) != 0) return 0;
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
    std::FILE* in = std::fopen(m_path.c_str(), "rb");
    if (!in) {
      recordError();
      return false;
    }
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, got);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
      m_error = std::strerror(EIO);
      return false;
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
