// After every step: each of the platform's lines once, whole, or in a file a message named; each
// saved edit in some file; the platform's file keeps its owner and its second name.
#include "tradefilesim/simulation.h"

#include <cstdlib>
#include <map>
#include <set>

#include <sys/stat.h>

namespace tradefilesim {

bool Simulation::heldOrSuperseded(const std::vector<FileLine>& lines, const Fact& f) const {
  if (holds(lines, f)) return true;
  const auto later = m_setOutToWrite.find(f.key);
  return later != m_setOutToWrite.end() &&
         std::any_of(later->second.begin(), later->second.end(), [&](const Fact& g) { return holds(lines, g); });
}

void Simulation::noteMessages() {
  for (const std::string& text : m_ui.shown) {
    m_out.log += "\n    > " + text;
    for (const std::string& file : namedIn({text})) m_named.insert(file);
  }
  if (m_doc) m_lastReadsFrom = qvxapi::ReadsFrom(*m_doc);
}

std::vector<std::string> Simulation::namedIn(const std::vector<std::string>& messages) const {
  std::vector<std::string> files;
  for (const std::string& text : messages)
    for (std::size_t at = text.find(m_folder); at != std::string::npos; at = text.find(m_folder, at + 1)) {
      std::size_t end = text.find_first_of(" ,;\n", at);
      std::string file = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      while (!file.empty() && (file.back() == '.' || file.back() == ')')) file.pop_back();
      files.push_back(file);
    }
  return files;
}

void Simulation::check() {
  if (!m_out.violations.empty()) return;
  // QVX killed tells nothing until it opens again.
  if (m_downAfterKill && !m_doc) return;
  m_downAfterKill = false;
  const std::vector<FileLine> lines = linesOf(readFile(m_file));
  std::map<std::string, int> count;
  std::set<std::string> inNamed;
  for (const FileLine& l : lines) {
    if (!l.ended) continue;
    if (l.key.empty()) {
      violation("fragment: a part of a line stands alone in " + m_file);
      continue;
    }
    if (l.key[0] == 'P' && l.value != std::atof(l.key.c_str() + 1) && l.value >= 0) {
      violation("fragment: line " + l.key + " stands cut short in " + m_file);
      continue;
    }
    ++count[l.key];
  }
  for (const std::string& file : m_named)
    for (const FileLine& l : linesOf(readFile(file)))
      if (l.ended && !l.key.empty()) inNamed.insert(l.key);
  for (const int id : m_ids) {
    if (m_unfinished.count(id) != 0) continue;
    const std::string key = "P" + std::to_string(id);
    const int c = count[key];
    if (c > 1) violation("line-twice: the platform's line " + std::to_string(id) + " stands " + std::to_string(c) +
                         " times in " + m_file);
    if (c == 0 && inNamed.count(key) == 0 && m_deletedByUser.count(key) == 0)
      violation("line-lost: the platform's line " + std::to_string(id) + " is neither in " + m_file +
                " nor in a file a message named");
  }
  // Every saved edit is in some file: its own, the document's, one a message named, or a copy QVX
  // saved beside the trade file (which every opening names where the file lacks its edits).
  const std::set<std::string> besides = copiesBeside();
  for (const auto& [key, f] : m_saved) {
    if (f.voided) continue;
    bool somewhere = heldOrSuperseded(linesOf(readFile(f.home)), f);
    for (const std::string& file : m_named) somewhere = somewhere || heldOrSuperseded(linesOf(readFile(file)), f);
    for (const std::string& file : besides) somewhere = somewhere || heldOrSuperseded(linesOf(readFile(file)), f);
    if (!somewhere) violation("edit-lost: the saved edit " + factText(f) + " is in no file any more (it was in " +
                              f.home + ")");
  }
  struct stat st {};
  if (::stat(m_file.c_str(), &st) != 0) return violation("owner: " + m_file + " is gone");
  if (st.st_uid != m_owner) violation("owner: " + m_file + " belongs to " + std::to_string(st.st_uid) + " now");
  if (m_world == World::SecondName) {
    struct stat other {};
    if (::stat(m_platformName.c_str(), &other) != 0 || other.st_ino != st.st_ino)
      violation("link: " + m_file + " and " + m_platformName + " are no longer one file");
  }
}

}  // namespace tradefilesim
