#pragma once
// The file that report sections are exported to. It stays open across the sections of one
// export, and writes the whole file in one encoding: Windows-1252 while every character of every
// section fits, else UTF-8 throughout (what was written is read back and rewritten as UTF-8 when
// the first character without a Windows-1252 byte comes; an HTML head names the charset in use).
// No byte-order mark. Sections stream through: none is held whole.
//
// Nothing at the chosen name changes until the export is complete: the sections go to a working
// file of the export's own (without a name, so that nothing of it is left behind however the
// export ends), and commit() writes that beside the chosen file and puts it in its place. An
// export that stops before leaves the file that was there as it was.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class ReportFile {
 public:
  ReportFile() = default;
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // Takes `path` as the file to write, once the system would let it be written (error() says why
  // not), and opens the working file the sections go to. The file at `path` stays as it is.
  bool open(const std::string& path);
  // Drops what was written; the file at the path stays as it was.
  void close();
  bool isOpen() const { return m_file != nullptr; }
  const std::string& path() const { return m_path; }
  // The file name without its folder.
  std::string fileName() const;
  // The size of the file at the path now; 0 when there is none.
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

  // Replaces the file at the path by what was written (through a file beside it, renamed over it
  // once whole) and closes. `copied` is told the bytes as they go, the last time with all of them
  // right before the replace, and may throw to stop: the file at the path then stays as it was,
  // as it does when the write fails (false).
  bool commit(const std::function<void(std::uintmax_t done, std::uintmax_t total)>& copied = {});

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
