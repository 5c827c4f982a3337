/*
 * Turns a run's steps into words and back, so that a list printed by a failing run can be replayed
 * or kept as a fixed case. Parsing cuts the text at white space into words and each word at its
 * slashes, then tells numbers, answers and seams apart by their characters alone. Bad input is
 * reported through EXPECT, which fails the test but does not stop it, so a step still comes out of
 * each word.
 */
#include "tradefilesim/steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "tradefilesim/qvxapi.h"

namespace tradefilesim {

namespace {

bool allDigits(const std::string& s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

bool isAnswers(const std::string& s) {
  return !s.empty() && s.find_first_not_of("YNC") == std::string::npos;
}

// "read-bytes#1" is "read-bytes": the first seam of a name needs no number.
std::string seamName(const std::string& given) {
  const std::size_t hash = given.find('#');
  if (hash == std::string::npos) return given;
  // The digits are checked first because atoi alone would read "2x" as 2.
  EXPECT_TRUE(allDigits(given.substr(hash + 1)) && std::atoi(given.c_str() + hash + 1) > 0)
      << "no seam " << given << ": the seam of a name is counted from #1";
  return std::atoi(given.c_str() + hash + 1) == 1 ? given.substr(0, hash) : given;
}

void expectKnownSeam(const std::string& seam) {
  EXPECT_TRUE(knownSeam(seam)) << "no seam " << seam;
}

}  // namespace

// Rests on the order of the enum: a platform kind added after PWriteStall would count as QVX's.
bool isPlatforms(Kind k) { return k <= Kind::PWriteStall; }

bool takesSeam(Kind k) {
  return k == Kind::SplitAppend || k == Kind::SplitFresh || k == Kind::PWriteStall || k == Kind::KillSave;
}

bool knownSeam(const std::string& seam) {
  const std::string name = seam.substr(0, seam.find('#'));
  // These two moments come once in a step, so "end#2" is refused.
  if (name == kStart || name == kEnd) return name == seam;
  std::string_view bare = name;
  // One role at most is taken off, and only with its dash: "copy-read-bytes" is looked up as
  // "read-bytes".
  for (const std::string_view role : kFileRoles)
    if (bare.size() > role.size() && bare.substr(0, role.size()) == role && bare[role.size()] == '-') {
      bare.remove_prefix(role.size() + 1);
      break;
    }
  for (const char* known : qvxapi::kSeamNames)
    if (bare == known) return true;
  return false;
}

std::string stepText(const Step& s) {
  std::string text;
  // A name wins over a number where both are set.
  if (!s.atSeamName.empty())
    text += '@' + s.atSeamName + ':';
  else if (s.atSeam > 0)
    text += '@' + std::to_string(s.atSeam) + ':';
  for (const KindName& k : kKindNames)
    if (k.kind == s.kind) text += k.name;
  if (takesSeam(s.kind) && !s.seam.empty()) {
    text += '/';
    // With n = 20 and the seam "read-length" this writes "2+read-length"; below 10 the count is
    // left out.
    if (s.kind == Kind::SplitFresh && s.n / 10 > 0) text += std::to_string(s.n / 10) + '+';
    text += s.seam;
  } else if (takesSeam(s.kind) || s.kind == Kind::Edit || s.kind == Kind::OpenUnread) {
    text += '/';
    text += std::to_string(s.n);
  }
  if (!s.answers.empty()) text += "/" + s.answers;
  return text;
}

std::string stepsText(const std::vector<Step>& steps) {
  std::string text;
  for (const Step& s : steps) {
    if (!text.empty()) text += ' ';
    text += stepText(s);
  }
  return text;
}

std::vector<Step> parseSteps(const std::string& text) {
  std::vector<Step> steps;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    Step s(Kind::Tick);
    if (word[0] == '@') {
      const std::size_t colon = word.find(':');
      EXPECT_NE(colon, std::string::npos) << "no seam before the step in " << word;
      const std::string at = word.substr(1, colon - 1);
      if (allDigits(at)) {
        s.atSeam = std::atoi(at.c_str());
      } else {
        s.atSeamName = seamName(at);
        expectKnownSeam(s.atSeamName);
      }
      // Without a colon, npos + 1 wraps to 0: the word stays whole and fails again below as an
      // unknown step.
      word = word.substr(colon + 1);
    }
    std::vector<std::string> parts;
    for (std::size_t at = 0;;) {
      const std::size_t slash = word.find('/', at);
      parts.push_back(word.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
      if (slash == std::string::npos) break;
      at = slash + 1;
    }
    bool known = false;
    for (const KindName& k : kKindNames)
      if (parts[0] == k.name) {
        s.kind = k.kind;
        known = true;
      }
    EXPECT_TRUE(known) << "no step " << parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) {
      const std::string& part = parts[i];
      const std::size_t plus = part.find('+');
      // The order matters: digits, then a part wholly of Y, N and C, and whatever is left is taken
      // for a seam.
      if (allDigits(part)) {
        s.n = std::atoi(part.c_str());
      } else if (isAnswers(part)) {
        s.answers = part;
      } else {
        EXPECT_TRUE(takesSeam(s.kind)) << parts[0] << " takes no seam: " << word;
        // split-fresh/2+read-bytes: two of QVX's steps after the next one.
        const bool later = s.kind == Kind::SplitFresh && plus != std::string::npos && allDigits(part.substr(0, plus));
        // atoi stops at the plus, so "2+read-length#2" gives n = 20; the units digit, a seam's
        // number elsewhere, stays 0 since the name replaces it.
        if (later) s.n = 10 * std::atoi(part.c_str());
        s.seam = seamName(later ? part.substr(plus + 1) : part);
        expectKnownSeam(s.seam);
      }
    }
    steps.push_back(s);
  }
  return steps;
}

}  // namespace tradefilesim
