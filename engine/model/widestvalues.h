#pragma once
// The few values of a column whose texts are the widest, found in one pass over the values
// without making a text for each, so that a table of a million rows sizes its columns at once.
// Number text grows with the magnitude and a sign (grouped, fixed decimals), so the largest and
// the most negative value are the widest there; in the significant-digit form small values take
// leading zeros ("0.0001250000"), so the values nearest zero on either side count as well.
#include <cmath>
#include <vector>

class WidestValues {
 public:
  // Notes the value of row `row`; values that are not finite are left out.
  void add(double value, int row) {
    if (!std::isfinite(value)) return;
    take(m_largest, value, row, m_largest.row < 0 || value > m_largest.value);
    take(m_smallest, value, row, m_smallest.row < 0 || value < m_smallest.value);
    if (value > 0) take(m_nearestAbove, value, row, m_nearestAbove.row < 0 || value < m_nearestAbove.value);
    if (value < 0) take(m_nearestBelow, value, row, m_nearestBelow.row < 0 || value > m_nearestBelow.value);
  }

  // The rows of those values, each once, in no particular order; none before the first add.
  std::vector<int> rows() const {
    std::vector<int> out;
    for (const Noted* n : {&m_largest, &m_smallest, &m_nearestAbove, &m_nearestBelow}) {
      bool seen = n->row < 0;
      for (int r : out) seen = seen || r == n->row;
      if (!seen) out.push_back(n->row);
    }
    return out;
  }

 private:
  struct Noted {
    double value = 0;
    int row = -1;
  };
  static void take(Noted& n, double value, int row, bool better) {
    if (better) n = {value, row};
  }
  Noted m_largest, m_smallest, m_nearestAbove, m_nearestBelow;
};
