#include "tradefilesim/steps.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace tradefilesim {

bool isPlatforms(Kind k) { return k <= Kind::PWriteStall; }

std::string stepText(const Step& s) {
  std::string text;
  if (s.atSeam > 0) {
    text += '@';
    text += std::to_string(s.atSeam);
    text += ':';
  }
  for (const KindName& k : kKindNames)
    if (k.kind == s.kind) text += k.name;
  if (s.kind == Kind::SplitAppend || s.kind == Kind::SplitFresh || s.kind == Kind::PWriteStall ||
      s.kind == Kind::Edit || s.kind == Kind::KillSave || s.kind == Kind::OpenUnread) {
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
      s.atSeam = std::atoi(word.c_str() + 1);
      word = word.substr(word.find(':') + 1);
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
      if (!parts[i].empty() && std::isdigit(static_cast<unsigned char>(parts[i][0])))
        s.n = std::atoi(parts[i].c_str());
      else
        s.answers = parts[i];
    }
    steps.push_back(s);
  }
  return steps;
}

}  // namespace tradefilesim
