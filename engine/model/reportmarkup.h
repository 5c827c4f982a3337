#pragma once
// Report text: one string per line (UTF-8), with backslash codes for styles, tables and cells
// (\n normal, \b bold, \h heading, \s spacer, \t table start, \e table end, \f cell end; a
// backslash before any other character yields that character). Writers fill it; Report lays
// it out, draws, prints and exports it.
#include <string>
#include <vector>

using ReportMarkup = std::vector<std::string>;

// Outside text (titles, symbols, paths) with every backslash doubled, so that it reads back
// as the same text and never as a code.
inline std::string EscapeMarkup(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Hands out the lines of `lines` from the first on, each emptied but keeping its capacity, and
// drops those left over when done: a writer of 100,000 lines refreshes them without allocating
// them again.
class MarkupLineFiller {
 public:
  explicit MarkupLineFiller(ReportMarkup& lines) : m_lines(lines) {}
  ~MarkupLineFiller() { m_lines.resize(m_count); }
  MarkupLineFiller(const MarkupLineFiller&) = delete;
  MarkupLineFiller& operator=(const MarkupLineFiller&) = delete;

  void reserve(std::size_t n) { m_lines.reserve(n); }
  // An empty line with room for one as long as the line before, plus a little.
  std::string& next() {
    const std::size_t room = m_count > 0 ? m_lines[m_count - 1].size() + 16 : 0;
    if (m_count == m_lines.size()) m_lines.emplace_back();
    std::string& line = m_lines[m_count++];
    line.clear();
    line.reserve(room);
    return line;
  }
  void add(std::string text) { next() = std::move(text); }

 private:
  ReportMarkup& m_lines;
  std::size_t m_count = 0;
};
