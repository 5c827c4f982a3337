// The correlation matrix of a portfolio's members.
#include <cmath>
#include <string>
#include <vector>

#include "engine/calc/portfolio.h"
#include "reports/portreportparts.h"
#include "reports/portreports.h"
#include "reports/reportvalues.h"

void WritePortfolioCorrelationTable(const Portfolio& portfolio, ReportMarkup& lines) {
  lines.clear();
  lines.emplace_back("\\hCorrelation Table");
  lines.emplace_back("\\bMarket System");
  const int n = static_cast<int>(portfolio.m_members.size());
  const ReportValueText text(portfolio.m_combined.m_info.displayLcid);

  std::string titles = "\\t  \\f";
  for (int c = 1; c <= n; ++c) titles += std::to_string(c) + "\\f";
  // Without members the title line closes the table itself.
  if (n == 0) titles += "\\e";
  lines.push_back(std::move(titles));

  // Pairs without a record (the member count changed since the last recalculation) read as
  // undefined, like a coefficient that could not be computed.
  const std::size_t size = static_cast<std::size_t>(n);
  std::vector<double> matrix(size * size, kNoCorrelation);
  const std::size_t pairs = size * (size > 0 ? size - 1 : 0) / 2;
  if (!portfolio.m_correlations.empty() && portfolio.m_correlations.size() <= pairs) {
    for (const ccData& cc : portfolio.m_correlations) {
      if (cc.m_memberA < 0 || cc.m_memberA >= n || cc.m_memberB < 0 || cc.m_memberB >= n) continue;
      const std::size_t i = static_cast<std::size_t>(cc.m_memberA);
      const std::size_t j = static_cast<std::size_t>(cc.m_memberB);
      matrix[i * size + j] = cc.m_coefficient;
      matrix[j * size + i] = cc.m_coefficient;
    }
  }
  for (std::size_t r = 0; r < size; ++r) matrix[r * size + r] = 1.0;

  for (std::size_t r = 0; r < size; ++r) {
    std::string line = "\\n" + std::to_string(r + 1) + "\\f";
    for (std::size_t c = 0; c < size; ++c) {
      const double value = matrix[r * size + c];
      line += std::trunc(value) == kNoCorrelation ? std::string("NA") : text.Significant(value, 4);
      line += "\\f";
    }
    if (r + 1 == size) line += "\\e";
    lines.push_back(std::move(line));
  }
  lines.emplace_back("\\s");
}
