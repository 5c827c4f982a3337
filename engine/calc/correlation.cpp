// How closely the members' equity curves move together: each pair sampled at common, evenly
// spaced dates by linear interpolation, then the Pearson coefficient of the samples.
#include <algorithm>
#include <cmath>

#include "engine/calc/portfolio.h"

// Linear interpolation between the points around `date`, the first and last segments extended
// outwards. Needs two points; with one it gives that point's equity. Finds the segment by
// binary search over the exit dates, which a dated sequence keeps in order.
double MarketSystem::GetEquityAtDate(double date, int& noDates) const {
  if (!m_sequence.m_hasDates) {
    noDates = 1;
    return 0;
  }
  noDates = 0;
  const int points = std::min({static_cast<int>(m_curve.pointCount), static_cast<int>(m_curve.equity.size()),
                               static_cast<int>(m_curve.equityDates.size())});
  if (points <= 0) return 0;
  if (points == 1) return m_curve.equity[0];

  // The segment starts at the last point dated strictly before `date` (point 0 when there is
  // none), and is the last segment when that is the last point. Points 1 onwards are the exits
  // in date order, so a binary search over them finds the same point as a scan would; point 0
  // can only be that point when no exit is earlier, and then it is point 0 either way.
  const auto first = m_curve.equityDates.begin() + 1;
  const auto last = m_curve.equityDates.begin() + points;
  const auto it = std::lower_bound(first, last, date, [](const platform::OleDate& d, double t) {
    return d.value() < t;
  });
  int i = static_cast<int>(it - m_curve.equityDates.begin()) - 1;
  if (i < 0) i = 0;
  if (i >= points - 1) i = points - 2;

  const std::size_t a = static_cast<std::size_t>(i);
  const double d0 = m_curve.equityDates[a].value();
  const double d1 = m_curve.equityDates[a + 1].value();
  const double slope = d1 != d0 ? (m_curve.equity[a + 1] - m_curve.equity[a]) / (d1 - d0) : 0.0;
  return m_curve.equity[a] + slope * (date - d0);
}

double Portfolio::Correlation(const double* x, const double* y, int count) {
  if (count <= 0 || x == nullptr || y == nullptr) return kNoCorrelation;
  double mx = 0, my = 0;
  for (int k = 0; k < count; ++k) {
    mx += x[k];
    my += y[k];
  }
  mx /= count;
  my /= count;
  double sxx = 0, syy = 0, sxy = 0;
  for (int k = 0; k < count; ++k) {
    const double dx = x[k] - mx;
    const double dy = y[k] - my;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
  }
  if (sxx * syy > 0) return sxy / std::sqrt(sxx * syy);
  return kNoCorrelation;
}

void Portfolio::CalcCorrelations() {
  m_correlations.clear();
  const int n = static_cast<int>(m_members.size());
  if (n < 2) return;
  m_correlations.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n - 1) / 2);

  const auto pointsOf = [](const MarketSystem& ms) {
    return std::min({static_cast<int>(ms.Curve().pointCount), static_cast<int>(ms.Curve().equity.size()),
                     static_cast<int>(ms.Curve().equityDates.size())});
  };
  std::vector<double> x, y;
  for (int a = 0; a < n; ++a) {
    for (int b = a + 1; b < n; ++b) {
      const MarketSystem& ma = m_members[static_cast<std::size_t>(a)];
      const MarketSystem& mb = m_members[static_cast<std::size_t>(b)];
      ccData entry;
      entry.m_memberA = a;
      entry.m_memberB = b;
      entry.m_coefficient = kNoCorrelation;
      const int pa = pointsOf(ma);
      const int pb = pointsOf(mb);
      // A curve needs two points to be interpolated, and the pair a common period to be
      // compared: curves that never overlap in time have no coefficient, rather than one taken
      // from extrapolated straight lines.
      if (ma.m_sequence.m_hasDates && mb.m_sequence.m_hasDates && pa >= 2 && pb >= 2) {
        const double start = std::max(ma.Curve().equityDates[0].value(), mb.Curve().equityDates[0].value());
        const double end = std::min(ma.Curve().equityDates[static_cast<std::size_t>(pa) - 1].value(),
                                    mb.Curve().equityDates[static_cast<std::size_t>(pb) - 1].value());
        if (end >= start) {
          const int samples = std::max(pa, pb);
          x.resize(static_cast<std::size_t>(samples));
          y.resize(static_cast<std::size_t>(samples));
          const double step = (end - start) / (samples - 1);
          int noDates = 0;
          for (int k = 0; k < samples; ++k) {
            const double t = start + k * step;
            x[static_cast<std::size_t>(k)] = ma.GetEquityAtDate(t, noDates);
            y[static_cast<std::size_t>(k)] = mb.GetEquityAtDate(t, noDates);
          }
          entry.m_coefficient = Correlation(x.data(), y.data(), samples);
        }
      }
      m_correlations.push_back(entry);
    }
  }
}
