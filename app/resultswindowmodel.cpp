/*
 * Turns a market system or portfolio into report markup, one list per tab, and rebuilds it only
 * when needed. The two source functions pack closures over the engine objects; RefreshReports
 * obtains such a source from the provider, compares its document and revision with the last build,
 * and then runs the closures. Index k means the same tab in the captions, reports and markup
 * lists, so writers and captions must keep one order.
 */
#include "app/resultswindowmodel.h"

#include "engine/model/chartformat.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/portfolio.h"
#include "reports/marketsystemreports.h"
#include "reports/portreports.h"

ResultsSource MarketSystemResultsSource(QObject* document, const MarketSystem& ms, QVX2ChartFormat& format,
                                        std::function<std::string()> documentTitle,
                                        std::function<std::uint64_t()> revision) {
  ResultsSource s;
  s.document = document;
  s.revision = std::move(revision);
  // The closures hold references to ms and format, so both must outlive every call; a changed
  // title is picked up at the next call.
  s.name = [&ms, &format] {
    return format.m_bAutoTitle ? std::string("Market System") : format.GetTitle(ms.m_sequence);
  };
  s.lcid = [&ms] { return static_cast<platform::LCID>(ms.m_info.displayLcid); };
  s.write = [&ms, &format, documentTitle = std::move(documentTitle)](std::vector<ReportMarkup>& lines) {
    WriteSettingsReport(lines[0], documentTitle(), ms, format);
    WritePerformanceReport(lines[1], ms);
    WriteReturnsReport(lines[2], ms);
    WriteDependencyReport(lines[3], ms);
    WriteSignificanceReport(lines[4], ms);
  };
  return s;
}

ResultsSource PortfolioResultsSource(QObject* document, const Portfolio& portfolio, PortChartFormat& format,
                                     std::function<std::string()> documentTitle,
                                     std::function<std::uint64_t()> revision) {
  ResultsSource s;
  s.document = document;
  s.revision = std::move(revision);
  s.name = [&portfolio, &format] {
    return format.m_bAutoTitle ? std::string("Portfolio") : format.GetTitle(portfolio.m_combined.m_sequence);
  };
  s.lcid = [&portfolio] { return static_cast<platform::LCID>(portfolio.m_combined.m_info.displayLcid); };
  s.write = [&portfolio, &format, documentTitle = std::move(documentTitle)](std::vector<ReportMarkup>& lines) {
    WritePortfolioSettingsReport(documentTitle(), portfolio, format, lines[0]);
    WritePortfolioPerformanceReport(portfolio, lines[1]);
    WritePortfolioReturnsReport(portfolio, lines[2]);
    WriteDependencyReport(lines[3], portfolio.m_combined);
    WriteSignificanceReport(lines[4], portfolio.m_combined);
    // Index 5 exists only in a model built with ResultsKind::Portfolio, so this source must not be
    // bound to the five-tab kind.
    WritePortfolioCorrelationTable(portfolio, lines[5]);
  };
  return s;
}

ResultsWindowModel::ResultsWindowModel(ResultsKind kind) : m_kind(kind) {
  m_captions = {"Settings", "Summary", "Return Tables", "Dependency", "Significance Test"};
  if (kind == ResultsKind::Portfolio) m_captions.push_back("Correlation Table");
  // Sized from the finished captions: 5 tabs for a market system, 6 for a portfolio.
  m_reports = std::vector<Report>(m_captions.size());
  m_lines.resize(m_captions.size());
  applyScreenSettings();
}

ResultsWindowModel::Rebuild ResultsWindowModel::RefreshReports() {
  std::optional<ResultsSource> active = m_active ? m_active() : std::nullopt;
  if (!active || !active->document) {
    // Only the binding goes: the built document and revision stay, so the same document coming
    // back unchanged needs no rebuild.
    m_bound = {};
    return Rebuild::NoDocument;
  }
  m_bound = std::move(*active);
  // Read before the writers run, so a revision raised while they write forces another build next
  // time. Without a revision function it stays 0.
  const std::uint64_t revision = m_bound.revision ? m_bound.revision() : 0;
  // A document closed since the last build leaves m_builtDocument null, so a new document at
  // the same address is never mistaken for it.
  if (m_builtDocument && m_builtDocument == m_bound.document && m_builtRevision == revision && m_writerRuns > 0)
    return Rebuild::Unchanged;

  for (ReportMarkup& lines : m_lines) lines.clear();
  if (m_bound.write) m_bound.write(m_lines);
  ++m_writerRuns;
  m_builtDocument = m_bound.document;
  m_builtRevision = revision;
  m_lcid = m_bound.lcid ? m_bound.lcid() : m_lcid;
  // Must follow the m_lcid update, since it copies the locale into each report.
  applyScreenSettings();
  m_title = std::string(kCaption) + ": " + (m_bound.name ? m_bound.name() : std::string());
  return Rebuild::Rebuilt;
}

void ResultsWindowModel::applyScreenSettings() {
  for (Report& r : m_reports) {
    r.m_nTop = 45;
    r.m_nSpacing = 5;
    r.m_nLeft = 15;
    r.m_nWidth = 700;
    r.m_nFontHeight = 12;
    r.m_lcid = m_lcid;
  }
}

std::string ResultsWindowModel::copyText() const {
  std::string text;
  for (std::size_t k = 0; k < m_reports.size(); ++k) {
    if (k > 0) text += "\r\n";
    m_reports[k].ToText(text);
  }
  return text;
}

std::vector<const Report*> ResultsWindowModel::reportsInTabOrder() const {
  std::vector<const Report*> reports;
  // The pointers lead into m_reports and are valid only while the model lives.
  for (const Report& r : m_reports) reports.push_back(&r);
  return reports;
}
