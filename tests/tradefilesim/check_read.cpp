// No read returns the file partway through a write, and a line completed after a read took its
// first part is one trade once the document takes in the file as it then stands.
#include "tradefilesim/simulation.h"

#include <cstdlib>
#include <map>

namespace tradefilesim {

void Simulation::checkRead(const char* what) {
  if (!m_doc) return;
  const auto [size, hash] = qvxapi::LastReadBytes(*m_doc);
  if (!m_mixed.empty() && size == m_mixed.size() && hash == hashOf(m_mixed))
    violation(std::string("mixed-read: the ") + what + " read " + m_file +
              " partway through a pwrite, as no version of it ever stood");
  const bool upToDate = readsPlatformsFileAsItIs();
  std::map<std::string, int> count;
  for (const qvxapi::TradeLine& t : qvxapi::Trades(*m_doc)) {
    const std::string key = keyOf(t.symbol);
    if (key.empty()) {
      violation(std::string("fragment-read: the ") + what + " holds the part of a line \"" + t.symbol +
                "\" as a trade");
      continue;
    }
    ++count[key];
    if (key[0] != 'P' || t.profitLoss == std::atof(key.c_str() + 1) || t.profitLoss < 0) continue;
    // The first part of a line written in two fresh opens is a whole last line to a read while
    // the file stood still: a version of that line, until the document takes in the file with
    // the line completed.
    const int id = std::atoi(key.c_str() + 1);
    const auto part = m_firstParts.find(id);
    if (part != m_firstParts.end() && part->second == t.profitLoss &&
        !(upToDate && m_completed.count(id) != 0))
      continue;
    violation(std::string("partial-line: the ") + what + " read the first part of line " + t.symbol +
              " as a trade of " + std::to_string(t.profitLoss));
  }
  // A completed line is one trade: the rest never joins as another record of it.
  if (upToDate)
    for (const int id : m_completed) {
      const std::string line = std::to_string(id);
      if (const int c = count[std::string(1, 'P') + line]; c > 1)
        violation(std::string("line-twice-read: after the ") + what + " the document holds the completed line " +
                  line + " " + std::to_string(c) + " times");
    }
}

bool Simulation::readsPlatformsFileAsItIs() const {
  if (!m_doc || !sameFile(qvxapi::ReadsFrom(*m_doc), m_file)) return false;
  const std::string bytes = readFile(m_file);
  return qvxapi::LastReadBytes(*m_doc) == std::make_pair(static_cast<std::uint64_t>(bytes.size()), hashOf(bytes));
}

}  // namespace tradefilesim
