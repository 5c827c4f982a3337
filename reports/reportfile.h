#pragma once
// The file that report sections are exported to. It stays open across the sections of one
// export, and writes the whole file in one encoding: Windows-1252 while every character of every
// section fits, else UTF-8 throughout (the file is rewritten when a later section needs UTF-8;
// an HTML head names the charset in use). No byte-order mark.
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

  // Appends a section (UTF-8); an HTML section is written after its head block.
  // False on a write error (what was written before stays).
  bool appendSection(bool html, std::string body);

 private:
  struct Section {
    bool html;
    std::string body;  // UTF-8
  };
  // Writes a section in the file's encoding at the file's position.
  bool writeSection(const Section& section);
  bool writeBytes(std::string_view bytes);
  bool flush();
  void recordError();

  std::FILE* m_file = nullptr;
  std::string m_path;
  std::string m_error;
  std::vector<Section> m_sections;
  bool m_utf8 = false;
  std::string m_encoded;  // a section's Windows-1252 bytes, its capacity kept between sections
};
