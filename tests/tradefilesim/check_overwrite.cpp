// No save writes over a file the document did not read whole, or that the platform changed since.
#include "tradefilesim/simulation.h"

#include <set>

namespace tradefilesim {

// False when the document reads from another file, or when the file has no ended platform line.
// One shared key settles it: with P1 and P2 on disk and T2 in the document, keyOf turns T2 into P2
// and the answer is false.
bool Simulation::heldNothingOfPlatformsFile() const {
  if (!sameFile(qvxapi::ReadsFrom(*m_doc), m_file)) return false;
  std::set<std::string> held;
  for (const qvxapi::TradeLine& t : qvxapi::Trades(*m_doc)) held.insert(keyOf(t.symbol));
  bool any = false;
  for (const FileLine& l : linesOf(readFile(m_file))) {
    if (!l.ended || l.key.empty() || l.key[0] != 'P') continue;
    if (held.count(l.key) != 0) return false;
    any = true;
  }
  return any;
}

bool Simulation::changedSinceRead() const {
  if (!sameFile(qvxapi::ReadsFrom(*m_doc), m_file)) return false;
  const std::string bytes = readFile(m_file);
  return qvxapi::LastReadBytes(*m_doc) != std::pair<std::uint64_t, std::uint64_t>{bytes.size(), hashOf(bytes)};
}

void Simulation::changing(const std::function<void()>& step) {
  const std::string before = readFile(m_file);
  step();
  // Compares bytes, so a step that left the file as it was does not count, nor does one that comes
  // once m_replacedPlatformsFile is set.
  if (!m_replacedPlatformsFile && readFile(m_file) != before) m_changedSinceRead = true;
}

bool Simulation::answeredReread() const {
  std::size_t question = 0;
  bool reread = false;
  for (const std::string& text : m_ui.shown) {
    if (text.find("Click '") == std::string::npos && text.find("?") == std::string::npos) continue;
    // The last answer repeats when there are more questions than answers, as in SimUi: with "NY"
    // the third question also gets Y. The test for empty keeps size() - 1 from wrapping around.
    const char a = m_ui.answers.empty() ? 'N' : m_ui.answers[std::min(question, m_ui.answers.size() - 1)];
    ++question;
    if (a == 'Y' && text.find("unsaved changes to the trades are then dropped") != std::string::npos) reread = true;
  }
  return reread;
}

void Simulation::checkWroteOnlyWhatItRead() {
  if (m_heldNothingOfFile && m_replacedPlatformsFile)
    violation("unread-overwrite: the save wrote over " + m_file + ", of which the document read nothing");
  else if (m_changedSinceRead && m_replacedPlatformsFile && !answeredReread())
    violation("changed-overwrite: the save wrote into " + m_file +
              ", which the platform had changed since the document read it");
}

}  // namespace tradefilesim
