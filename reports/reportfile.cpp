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

void ReportFile::recordError() { m_error = std::strerror(errno); }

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
  m_sections.clear();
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

bool ReportFile::writeSection(const Section& section) {
  // The head is ASCII whatever its charset; the body goes out unchanged when it is UTF-8 or
  // ASCII, which needs no copy.
  const std::string head = section.html ? ReportHtmlHead(m_utf8 ? "utf-8" : "windows-1252") : std::string();
  const std::string_view body = section.body;
  if (m_utf8 || AsciiPrefixLength(body) == body.size()) return writeBytes(head) && writeBytes(body);
  m_encoded.clear();
  m_encoded.reserve(head.size() + body.size());
  m_encoded += head;
  appendWindows1252(m_encoded, body);
  return writeBytes(m_encoded);
}

bool ReportFile::writeBytes(std::string_view bytes) {
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) {
    recordError();
    return false;
  }
  return true;
}

bool ReportFile::flush() {
  if (std::fflush(m_file) != 0) {
    recordError();
    return false;
  }
  return true;
}

bool ReportFile::appendSection(bool html, std::string body) {
  if (!m_file) {
    m_error = std::strerror(EBADF);
    return false;
  }
  const bool needsUtf8 = !m_utf8 && !bodyFitsWindows1252(body);
  m_sections.push_back({html, std::move(body)});
  if (needsUtf8 && m_sections.size() > 1) {
    // The sections written so far become UTF-8 too: the file holds one encoding.
    m_utf8 = true;
    if (std::fflush(m_file) != 0 || std::fseek(m_file, 0, SEEK_SET) != 0 || ::ftruncate(::fileno(m_file), 0) != 0) {
      recordError();
      return false;
    }
    for (const Section& s : m_sections)
      if (!writeSection(s)) return false;
    return flush();
  }
  if (needsUtf8) m_utf8 = true;
  if (std::fseek(m_file, 0, SEEK_END) != 0) {
    recordError();
    return false;
  }
  return writeSection(m_sections.back()) && flush();
}
