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
