/*
 * Turns the raw bytes of a trade file into keyed lines and checks saved edits against them.
 * linesOf splits the bytes and names each line through keyOf, and holds then looks a Fact up by
 * that key, so a platform line keeps its identity when its letter changes.
 */
#include "tradefilesim/filelines.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/filefingerprint.h"

namespace tradefilesim {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string, just as an empty file does.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint64_t hashOf(const std::string& bytes) {
  return platform::continueFingerprintHash(platform::kFingerprintHashStart, bytes.data(), bytes.size());
}

std::string keyOf(const std::string& symbol) {
  if (symbol.size() < 2 || !std::isdigit(static_cast<unsigned char>(symbol[1]))) return {};
  if (symbol[0] == 'T' || symbol[0] == 'U') return "P" + symbol.substr(1);
  if (symbol[0] == 'E') return symbol;
  return {};
}

std::vector<FileLine> linesOf(const std::string& bytes) {
  std::vector<FileLine> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find('\n', at);
    std::string line = bytes.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? bytes.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    FileLine l;
    l.ended = end != std::string::npos;
    std::erase(line, '"');
    const std::size_t comma = line.find(',');
    const std::string symbol = line.substr(0, comma);
    if (comma != std::string::npos && comma + 1 < line.size()) {
      char* stop = nullptr;
      l.value = std::strtod(line.c_str() + comma + 1, &stop);
      // The value must run to the end of the line: "T12,12x" keeps an empty key, while a cut
      // "T12,1" passes with value 1 and only ended tells it apart.
      if (*stop == '\0') {
        l.key = keyOf(symbol);
        l.letter = symbol[0];
      }
    }
    lines.push_back(l);
  }
  return lines;
}

bool holds(const std::vector<FileLine>& lines, const Fact& f) {
  bool any = false;
  for (const FileLine& l : lines) {
    if (l.key.empty()) continue;
    any = true;
    if (l.key == f.key) return !f.deleted && l.value == f.value;
  }
  // A deletion needs at least one keyed line as proof, so an empty or unreadable file does not
  // confirm it.
  return f.deleted && any;
}

std::string kindOf(const std::string& violation) { return violation.substr(0, violation.find(':')); }

}  // namespace tradefilesim
