#pragma once
// One laid-out report: the markup parsed into lines with styles, cells and table flags,
// measured in the units of the device it is shown on (pixels on screen, twips on paper),
// drawn through a ReportCanvas, scrolled, printed, exported and copied as text.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/localetable.h"
#include "platform/textcodec.h"
#include "platform/textmeasurer.h"
#include "reports/reportcanvas.h"
#include "engine/model/reportmarkup.h"

enum class ReportStyle : int { Normal = 0, Bold = 1, Heading = 2, Spacer = 3 };

struct ReportLine {
  ReportStyle style = ReportStyle::Normal;
  bool tableStart = false;  // the line opens a table
  bool tableEnd = false;    // the line closes the open table
  bool inTable = false;     // the line belongs to a table (only then are cells after the first placed)
  int y = 0;                // top, relative to the top of the report text
  int firstCell = 0;        // index of the line's first cell in the report
  int cellCount = 0;
};

// One scroll bar's state, counted in units (line heights or unit widths).
struct ReportScrollInfo {
  int min = 1;
  int max = 10;
  int page = 2;
  int pos = 1;
  // The largest position the bar can take.
  int limit() const { return page > 0 ? max - page + 1 : max; }
  bool operator==(const ReportScrollInfo&) const = default;
};

enum class ReportScrollBar { Vertical, Horizontal };

enum class ReportScrollCode { LineUp, LineDown, PageUp, PageDown, ThumbPosition, ThumbTrack, Top, Bottom, EndScroll };

// The window whose scroll bars follow a report.
class ReportScrollHost {
 public:
  virtual ~ReportScrollHost() = default;
  virtual void setScrollInfo(ReportScrollBar bar, const ReportScrollInfo& info) = 0;
  virtual void showScrollBar(ReportScrollBar bar, bool show) = 0;
};

// Output of the file export: one form per file name.
enum class ReportExportFormat { TabDelimited, CommaSeparated, Html };

class ReportFile;
class Report;

// The work of long report jobs in ReportWorkProgress's units (see ReportLineCost): `lines` lines
// made at `makeCost` each (0 where made already), parsed unless `parsed`, and written to a file
// that is then put in place, or to the clipboard's text.
inline double ReportExportWork(double lines, std::size_t makeCost, bool parsed = false) {
  return lines * static_cast<double>(makeCost + (parsed ? 0 : ReportLineCost::kParse) + ReportLineCost::kWrite +
                                     ReportLineCost::kIntoPlace);
}
inline double ReportCopyWork(double lines, std::size_t makeCost, bool parsed = false) {
  return lines * static_cast<double>(makeCost + (parsed ? 0 : ReportLineCost::kParse) + ReportLineCost::kWrite);
}
// The lines' part of a print (its pages count on their own): made, parsed again for the paper,
// and measured, twice where a report is too wide.
inline double ReportPrintWork(double lines, std::size_t makeCost) {
  return lines * static_cast<double>(makeCost + ReportLineCost::kParse + 3);
}

// Several reports into one file after one save dialog (which proposes `proposedPath`), as
// sections in order. Returns nonzero when every section was written.
int ExportReports(const std::vector<const Report*>& reports, const std::string& title,
                  const std::string& proposedPath = {});
// The same for reports that take long to make: the save dialog comes first, and `make` makes
// them once the file is chosen, under the progress window (long report work reports its lines,
// `expectedLines` of work in making, parsing, writing and putting the file in place together:
// ReportExportWork).
int ExportReports(const std::function<std::vector<const Report*>()>& make, double expectedLines,
                  const std::string& title, const std::string& proposedPath = {});
// The export's save dialog (proposing `proposedPath`, ".txt" when empty), then `file` opened on
// the chosen file once the user agreed to replace what it holds; the file there stays as it is
// until the export is complete. False, with the file closed, when nothing was chosen or the file
// cannot be written (the user has been told).
bool ChooseReportExportFile(const std::string& title, ReportFile& file, const std::string& proposedPath = {});
// Runs `write`, which writes sections to the open `file` (false when one could not be written,
// which it has told), while a window shows "Exporting <what> to <file>..." with a bar and Cancel,
// and the program keeps painting: long report work reports its lines (ReportWorkProgress), which
// move the bar against `expectedLines` (putting the file in place counted in); then puts the file
// written in place of the one chosen. An
// export stopped by the user, or that failed, leaves the file that was there as it was, or none
// where there was none. True when all of it was written.
bool WriteReportExport(ReportFile& file, const std::string& what, double expectedLines,
                       const std::function<bool()>& write);
// Runs `work` while a window shows `text` with a bar and Cancel, and the program keeps painting:
// long report work reports its lines (ReportWorkProgress), which move the bar against
// `expectedLines`; where the work ends in a stretch of its own steps (ReportWorkProgress::Rest),
// that stretch moves the last `restShare` of the bar. False when the user stopped it or `work`
// answered false.
bool RunReportWork(const std::string& text, double expectedLines, const std::function<bool()>& work,
                   double restShare = 0);
// Several reports as one tab-delimited text on the clipboard.
void CopyReportsToClipboard(const std::vector<const Report*>& reports);
// The same for reports that take long to make: `make` makes them under the progress window, and
// the text is made there too (`expectedLines` of work together: ReportCopyWork). False, with the
// clipboard as it was, when the user stopped it.
bool CopyReportsToClipboard(const std::function<std::vector<const Report*>()>& make, double expectedLines);

class Report {
 public:
  Report();
  virtual ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;
  Report(Report&&) = default;
  Report& operator=(Report&&) = default;

  void Clear();

  // Parses and measures `lines` for a client area of the given size. On screen (not printing) it
  // also sets the content size, the scroll ranges and m_nWidth, and keeps the scroll offsets inside
  // the new content.
  void Layout(const ReportMarkup& lines, int clientHeight, int clientWidth, const platform::TextMeasurer& measurer);
  // Parses only: styles, cells and table flags, no positions. Enough for export and copy.
  void LayoutText(const ReportMarkup& lines);

  // Draws the lines at `yBase` (device y of the report's y 0) shifted left by `scrollX`. On screen
  // only the visible band is drawn; when printing every line is drawn and pages are broken.
  // Returns false when a new page could not be started (the print job must be aborted).
  bool Draw(ReportCanvas& canvas, int scrollX, int yBase, int clientHeight, int clientWidth,
            ReportScrollHost* host = nullptr);
  void OnVScroll(ReportScrollCode code, int thumbPos, int clientHeight, ReportScrollHost* host);
  void OnHScroll(ReportScrollCode code, int thumbPos, int clientWidth, ReportScrollHost* host);
  void UpdateScrollRanges(int clientHeight, int clientWidth);
  void ShowScrollBars(int clientHeight, int clientWidth, ReportScrollHost* host) const;
  // "<date time> Page <n>" right-aligned at m_nWidth, its bottom 4 spacings above m_nTop.
  void PrintPageHeader(ReportCanvas& canvas, int page);

  // Export to the caller's file: with append 0 asks for the file (and whether to replace a
  // non-empty one) first. Returns nonzero when the section was written.
  // `proposedPath` is the file name the save dialog proposes (".txt" when empty).
  int Export(const std::string& title, ReportFile& file, int append, const std::string& proposedPath = {}) const;
  // The section in the given form, UTF-8, lines ending in CR LF (the HTML head names `charset`).
  std::string ExportText(ReportExportFormat format, const std::string& charset = "windows-1252") const;
  // Appends the report as tab-delimited text (CR LF ends) to `text`.
  void ToText(std::string& text) const;

  static ReportExportFormat FormatForFileName(const std::string& fileName);

  const std::vector<ReportLine>& lines() const { return m_lines; }
  int lineCount() const { return static_cast<int>(m_lines.size()); }
  std::string_view cell(const ReportLine& line, int k) const {
    const std::size_t i = static_cast<std::size_t>(line.firstCell + k);
    const std::size_t begin = i > 0 ? m_cellEnds[i - 1] : 0;
    return {m_text.data() + begin, m_cellEnds[i] - begin};
  }
  // All cells together: their number and the bytes of their texts.
  std::size_t totalCells() const { return m_cellEnds.size(); }
  std::size_t totalTextBytes() const { return m_text.size(); }
  // The number of characters of a cell's text.
  std::size_t cellLength(const ReportLine& line, int k) const {
    const std::string_view text = cell(line, k);
    return m_asciiText ? text.size() : platform::utf8Length(text);
  }
  // The cell's x offset from the left margin (0 until the report is measured).
  int cellX(const ReportLine& line, int k) const {
    const std::size_t i = static_cast<std::size_t>(line.firstCell + k);
    return i < m_cellXs.size() ? m_cellXs[i] : 0;
  }
  std::vector<std::string> cellTexts(int line) const;
  std::vector<int> cellXs(int line) const;
  platform::FontSpec font(bool bold) const;

  // Settings, set by the owner before each layout.
  int m_nTop = 45;
  int m_nSpacing = 5;
  int m_nLeft = 15;
  int m_nWidth = 700;
  int m_nFontHeight = 12;
  platform::LCID m_lcid;

  // Results of layout, drawing, scrolling and printing.
  int m_nLineHeight = 0;
  int m_nUnitWidth = 0;
  int m_nHeadingHeight = 0;
  ReportScrollInfo m_siHorz;
  ReportScrollInfo m_siVert;
  int m_nContentHeight = 0;
  int m_nContentWidth = 0;
  int m_nScrollX = 0;
  int m_nScrollY = 0;
  int m_nYReached = 0;
  int m_nPageBottom = 0;
  bool m_bPrinting = false;
  int m_nPage = 0;
  int m_nWidest = 0;

 private:
  void parse(const ReportMarkup& lines);
  // Measures and places the parsed lines; returns the height of the report text.
  int measure(const platform::TextMeasurer& measurer);
  int advance(const ReportLine& line) const;
  void scroll(ReportScrollInfo& info, int& offset, int content, ReportScrollCode code, int thumbPos, int client,
              ReportScrollBar bar, ReportScrollHost* host);
  void clampScroll(int clientHeight, int clientWidth);

  std::vector<ReportLine> m_lines;
  // The cells' texts (UTF-8, codes removed) one after another in m_text, each cell ending where
  // the next begins: reports of 100,000 rows hold their cells in flat arrays.
  std::string m_text;
  std::vector<std::size_t> m_cellEnds;
  std::vector<int> m_cellXs;
  bool m_asciiText = true;  // every byte of m_text is ASCII: a cell's length is its size
};
