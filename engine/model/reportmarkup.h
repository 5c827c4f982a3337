#pragma once
// Report text: one string per line (UTF-8), with backslash codes for styles, tables and cells
// (\n normal, \b bold, \h heading, \s spacer, \t table start, \e table end, \f cell end; a
// backslash before any other character yields that character). Writers fill it; Report lays
// it out, draws, prints and exports it.
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using ReportMarkup = std::vector<std::string>;

// Outside text (titles, symbols, paths) with every backslash doubled, so that it reads back
// as the same text and never as a code.
inline std::string EscapeMarkup(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Thrown out of report writing that the user stopped (see ReportWorkProgress).
struct ReportWorkStopped {};

// Long report work the user may watch and stop: while one is open on a thread, the writers of
// long reports and the export there report every few thousand lines through Tick, which asks
// `goOn` (keeping the windows painting) and, once it answers false, throws ReportWorkStopped
// out of the writer. What was written into the lines stays; nothing else changes.
class ReportWorkProgress {
 public:
  static constexpr std::size_t kLinesPerTick = 4096;

  // `rest`, where given, takes the reports of the work's last stretch, which counts in steps of
  // its own (the pages of a print): see Rest.
  explicit ReportWorkProgress(std::function<bool(std::size_t lines)> goOn,
                              std::function<bool(double share)> rest = {})
      : m_goOn(std::move(goOn)), m_rest(std::move(rest)), m_previous(current()) {
    current() = this;
  }
  ~ReportWorkProgress() { current() = m_previous; }
  ReportWorkProgress(const ReportWorkProgress&) = delete;
  ReportWorkProgress& operator=(const ReportWorkProgress&) = delete;

  // `lines` more lines done since the last tick.
  static void Tick(std::size_t lines = kLinesPerTick) {
    if (ReportWorkProgress* open = current(); open && !open->m_goOn(lines * weight())) throw ReportWorkStopped{};
  }
  // The work's last stretch, whose steps cost far more than a line (a page printed), is `share`
  // done; without a taker for it, a look at the user as Tick(0) makes.
  static void Rest(double share) {
    ReportWorkProgress* open = current();
    if (!open) return;
    if (!(open->m_rest ? open->m_rest(share) : open->m_goOn(0))) throw ReportWorkStopped{};
  }

  // While one is open, the lines reported count `weight` times: lines that cost more than others
  // (made with their figures, beside parsed and written) move the bar as long as they take.
  class Weight {
   public:
    explicit Weight(std::size_t weight) : m_previous(ReportWorkProgress::weight()) { ReportWorkProgress::weight() = weight; }
    ~Weight() { ReportWorkProgress::weight() = m_previous; }
    Weight(const Weight&) = delete;
    Weight& operator=(const Weight&) = delete;

   private:
    std::size_t m_previous;
  };
  // Line `index` of some long loop is reached: a tick on every kLinesPerTick-th.
  static void AtLine(std::size_t index) {
    if (index % kLinesPerTick == 0 && index > 0) Tick();
  }

 private:
  static ReportWorkProgress*& current() {
    thread_local ReportWorkProgress* open = nullptr;
    return open;
  }
  static std::size_t& weight() {
    thread_local std::size_t w = 1;
    return w;
  }

  std::function<bool(std::size_t)> m_goOn;
  std::function<bool(double)> m_rest;
  ReportWorkProgress* m_previous;
};

// What a line costs in each pass of long report work, in the units ReportWorkProgress counts, so
// that a job's bar, against the sum of its passes, moves as its time goes: on the equity table's
// 100,000 lines its making, the parse, the text written and the file put in place take about
// 20 : 4 : 8 : 7 of the time.
struct ReportLineCost {
  static constexpr std::size_t kEquityTableLine = 20;  // made with its sixteen figures
  static constexpr std::size_t kTradeLine = 12;        // a trade's line of the trade data
  static constexpr std::size_t kParse = 4;             // parsed into cells
  // Written out as text; tab-delimited text first measures its columns, 1 of the 8.
  static constexpr std::size_t kWrite = 8;
  static constexpr std::size_t kColumnWidths = 1;
  static constexpr std::size_t kIntoPlace = 7;  // the file written, copied in place of the one chosen
};

// Hands out the lines of `lines` from the first on, each emptied but keeping its capacity, and
// drops those left over when done: a writer of 100,000 lines refreshes them without allocating
// them again.
class MarkupLineFiller {
 public:
  explicit MarkupLineFiller(ReportMarkup& lines) : m_lines(lines) {}
  ~MarkupLineFiller() { m_lines.resize(m_count); }
  MarkupLineFiller(const MarkupLineFiller&) = delete;
  MarkupLineFiller& operator=(const MarkupLineFiller&) = delete;

  void reserve(std::size_t n) { m_lines.reserve(n); }
  // An empty line with room for one as long as the line before, plus a little.
  std::string& next() {
    ReportWorkProgress::AtLine(m_count);
    const std::size_t room = m_count > 0 ? m_lines[m_count - 1].size() + 16 : 0;
    if (m_count == m_lines.size()) m_lines.emplace_back();
    std::string& line = m_lines[m_count++];
    line.clear();
    line.reserve(room);
    return line;
  }
  void add(std::string text) { next() = std::move(text); }

 private:
  ReportMarkup& m_lines;
  std::size_t m_count = 0;
};
