#pragma once
// What a "Performance Results" window shows, kept by the main frame while the window comes and
// goes: the reports of one document in tab order, their markup lines, the bound document and
// the window title. The document is held through a guard, so a closed document leaves the
// model unbound instead of dangling; the reports keep their last content for Save and Copy.
// A rebuild for the same document at the same revision runs no writer and no layout.
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/localetable.h"
#include "reports/report.h"
#include "engine/model/reportmarkup.h"

class MarketSystem;
class Portfolio;
class PortChartFormat;
class QVX2ChartFormat;

enum class ResultsKind { MarketSystem, Portfolio };

// One document as a results window sees it. The functions are called only while `document`
// is alive; they may capture references into it.
struct ResultsSource {
  QPointer<QObject> document;
  // Raised by every change that alters what the writers produce.
  std::function<std::uint64_t()> revision;
  // "Market System" / "Portfolio" with the automatic chart title, else the user's chart title.
  std::function<std::string()> name;
  std::function<platform::LCID()> lcid;
  // Fills one line list per tab, in tab order (each list arrives empty).
  std::function<void(std::vector<ReportMarkup>&)> write;
};

// The sources of the two document kinds, over the document's engine objects. `document` is the
// guard object (the framework document); `revision` and `title` read the document.
ResultsSource MarketSystemResultsSource(QObject* document, const MarketSystem& ms, QVX2ChartFormat& format,
                                        std::function<std::string()> documentTitle,
                                        std::function<std::uint64_t()> revision);
ResultsSource PortfolioResultsSource(QObject* document, const Portfolio& portfolio, PortChartFormat& format,
                                     std::function<std::string()> documentTitle,
                                     std::function<std::uint64_t()> revision);

class ResultsWindowModel {
 public:
  static constexpr const char* kCaption = "Performance Results";

  explicit ResultsWindowModel(ResultsKind kind);

  ResultsKind kind() const { return m_kind; }
  int tabCount() const { return static_cast<int>(m_captions.size()); }
  const std::vector<std::string>& tabCaptions() const { return m_captions; }
  Report& report(int tab) { return m_reports[static_cast<std::size_t>(tab)]; }
  const Report& report(int tab) const { return m_reports[static_cast<std::size_t>(tab)]; }
  const ReportMarkup& lines(int tab) const { return m_lines[static_cast<std::size_t>(tab)]; }

  // The active document of this kind, or nothing (set by the main frame).
  void setActiveSource(std::function<std::optional<ResultsSource>()> provider) { m_active = std::move(provider); }

  enum class Rebuild { Rebuilt, Unchanged, NoDocument };
  // Binds the active document of this kind and writes every tab, unless the same document at
  // the same revision was written last (Unchanged). Without such a document the model is
  // unbound and keeps its content (NoDocument). The caller lays the reports out after Rebuilt.
  Rebuild RefreshReports();
  // Drops the binding (the window closed); the content stays.
  void Unbind() { m_bound = {}; }
  // A document is bound and still open.
  bool isBound() const { return m_bound.document != nullptr; }

  // "Performance Results", then "Performance Results: <name>" after the first rebuild.
  const std::string& title() const { return m_title; }
  platform::LCID lcid() const { return m_lcid; }
  // The screen settings every report is laid out with (top 45, spacing 5, left 15, width 700,
  // font 12) and the bound document's locale.
  void applyScreenSettings();

  // The reports as text in tab order, one CR LF between two tabs and none after the last.
  std::string copyText() const;
  std::vector<const Report*> reportsInTabOrder() const;

  int currentTab = 0;
  // How many rebuilds ran the writers (for tests and benchmarks).
  int writerRuns() const { return m_writerRuns; }

 private:
  ResultsKind m_kind;
  std::vector<std::string> m_captions;
  std::vector<Report> m_reports;  // never resized: views point into it
  std::vector<ReportMarkup> m_lines;
  std::function<std::optional<ResultsSource>()> m_active;
  ResultsSource m_bound;
  QPointer<QObject> m_builtDocument;
  std::uint64_t m_builtRevision = 0;
  std::string m_title = kCaption;
  platform::LCID m_lcid = 0x0409;
  int m_writerRuns = 0;
};
