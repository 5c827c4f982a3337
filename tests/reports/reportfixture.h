#pragma once
// Small market systems for the report writers: en-US display locale, a fixed clock, trades
// built in the test. Cells() reads a markup line back as the report layout does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/calcfixture.h"
#include "engine/model/chartformat.h"
#include "engine/calc/marketsystem.h"
#include "platform/localetable.h"
#include "platform/oledate.h"
#include "reports/marketsystemreports.h"

namespace reporttest {

constexpr LCID kEnUS = 1033;
constexpr LCID kDeDE = 1031;

// 2020-06-15 12:00:00, what "now" reads in these tests.
inline double FixedNow() { return platform::OleDate::fromCivil(2020, 6, 15, 12, 0, 0).value(); }

inline platform::OleDate Day(int y, int m, int d) { return platform::OleDate::fromCivil(y, m, d); }

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setLocalClock([] { return FixedNow(); });
    ms.m_info.displayLcid = kEnUS;
    ms.m_analysis.Reset(0);
  }
  void TearDown() override { platform::setLocalClock({}); }

  MarketSystem ms;
  QVX2ChartFormat format;
  ReportMarkup lines;
};

// The text of a markup line's cells with the codes removed, as the layout parses it: a
// backslash takes the next character with it, \f ends a cell, the other code letters vanish.
inline std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\' || i + 1 == line.size()) {
      cell += line[i];
      continue;
    }
    const char c = line[++i];
    if (c == 'f') {
      cells.push_back(cell);
      cell.clear();
    } else if (c != 'n' && c != 'b' && c != 'h' && c != 's' && c != 't' && c != 'e') {
      cell += c;
    }
  }
  if (!cell.empty()) cells.push_back(cell);
  return cells;
}

// Every \t is closed by an \e before the next \t and at the end.
inline bool TablesClosed(const ReportMarkup& lines) {
  bool open = false;
  for (const std::string& line : lines) {
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
      if (line[i] != '\\') continue;
      const char c = line[++i];
      if (c == 't') {
        if (open) return false;
        open = true;
      } else if (c == 'e') {
        if (!open) return false;
        open = false;
      }
    }
  }
  return !open;
}

}  // namespace reporttest
