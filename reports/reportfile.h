#pragma once
// The file that report sections are exported to. It stays open across the sections of one
// export, and writes the whole file in one encoding: Windows-1252 while every character of every
// section fits, else UTF-8 throughout (what was written is read back and rewritten as UTF-8 when
// the first character without a Windows-1252 byte comes; an HTML head names the charset in use).
// No byte-order mark. Sections stream through: none is held whole.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class ReportFile {
 public:
  ReportFile() = default;
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // Opens `path` for writing, creating it when missing and keeping what it holds.
  bool open(const std::string& path);
  // Closes, deletes and creates the file again, empty.
  bool recreate();
  void close();
  bool isOpen() const { return m_file != nullptr; }
  const std::string& path() const { return m_path; }
  // The file name without its folder.
  std::string fileName() const;
  std::uintmax_t size() const;
  // The system's text for the last failure.
  const std::string& error() const { return m_error; }
  // Whether the last failure was writing there being refused (permissions, a busy or read-only
  // file) rather than the name leading nowhere writable (a folder, a missing folder).
  bool accessRefused() const { return m_accessRefused; }

  // A section is written in pieces: begin (an HTML section gets its head block), the UTF-8 text
  // in pieces that each end in an ASCII byte (a line end, say), then end, which puts all of it
  // into the file.
  // False on a write error (what was written before stays).
  bool beginSection(bool html);
  bool write(std::string_view utf8);
  bool endSection();

 private:
  bool writeBytes(std::string_view bytes);
  // Turns what the file holds into UTF-8, its heads naming that charset, for the rest to follow.
  bool switchToUtf8();
  void recordError();

  std::FILE* m_file = nullptr;
  std::string m_path;
  std::string m_error;
  bool m_accessRefused = false;
  bool m_utf8 = false;
  std::vector<long> m_heads;  // where the Windows-1252 heads start in the file
  std::string m_encoded;      // a piece's Windows-1252 bytes, its capacity kept
};
