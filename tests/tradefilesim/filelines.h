// The files as the two programs left them: the lines read back from disk, the edits the user saved,
// and what a run found, so that every checker judges the same record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tradefilesim {

struct FileLine {
  std::string key;  // "P12" for the platform's line 12 (whatever its letter), "E3" for QVX's added trade 3
  char letter = 0;
  double value = 0;
  bool ended = true;  // ends in a line break
};

std::string readFile(const std::string& path);

std::uint64_t hashOf(const std::string& bytes);

std::string keyOf(const std::string& symbol);

// The lines of a trade file as QVX or the platform writes them ("T12,12" or "\"T12\",12"); a line
// that is neither gets an empty key.
std::vector<FileLine> linesOf(const std::string& bytes);

// A saved edit: the trade `key` holds `value`, or is no more.
struct Fact {
  std::string key;
  bool deleted = false;
  double value = 0;
  std::string home;     // the file the save put it in
  bool voided = false;  // an opening asked the user which file to go on from, naming one that holds it
};

bool holds(const std::vector<FileLine>& lines, const Fact& f);

struct Outcome {
  std::vector<std::string> violations;  // "kind: what"
  std::string log;                       // the steps with what each showed
  std::string steps = {};                // the steps run, each seam by name
};

// The kind of a violation: the word before its colon.
std::string kindOf(const std::string& violation);

}  // namespace tradefilesim
