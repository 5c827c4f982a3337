#include "reports/reportexport.h"

#include <algorithm>
#include <functional>

#include "platform/uiservices.h"
#include "reports/report.h"
#include "reports/reportfile.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kParagraph = "<p class=\"MsoNormal\">";

// Only a to z: the rest of a text (accented letters included) is written as it is.
void appendText(std::string& out, std::string_view text, bool upperCase) {
  const std::size_t from = out.size();
  out.append(text);
  if (upperCase)
    for (std::size_t i = from; i < out.size(); ++i)
      if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
}

void appendHtml(std::string& out, std::string_view text, bool upperCase) {
  if (!upperCase && text.find_first_of("&<>") == std::string_view::npos) {
    out.append(text);
    return;
  }
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(upperCase && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
  }
}

// A cell holding a comma or a double quote is quoted, its quotes doubled, so that the columns
// read back as written.
void appendCsv(std::string& out, std::string_view text, bool upperCase) {
  if (text.find_first_of(",\"") == std::string_view::npos) {
    appendText(out, text, upperCase);
    return;
  }
  out.push_back('"');
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(upperCase && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  out.push_back('"');
}

bool upperCased(ReportStyle s) { return s == ReportStyle::Bold || s == ReportStyle::Heading; }

class SectionWriter {
 public:
  // With a file, the text goes to it in pieces as it is made, so that a long section is never held
  // whole; `out` then holds only what was not yet handed on.
  SectionWriter(const Report& report, ReportExportFormat format, bool clipboardText, ReportFile* file = nullptr)
      : m_report(report), m_lines(report.lines()), m_format(format), m_clipboardText(clipboardText), m_file(file) {}

  // False when the file could not take a piece.
  bool write(std::string& out) {
    if (m_file)
      out.reserve(kPiece + kPiece / 4);
    else
      reserve(out);
    std::size_t tableFirst = 0;
    // A line counts once, where it is written: the lines of a table are passed over here and
    // written with their table.
    std::size_t outside = 0;
    for (std::size_t i = 0; i < m_lines.size() && !m_failed; ++i) {
      const ReportLine& line = m_lines[i];
      if (!line.inTable) {
        ReportWorkProgress::Weight writing(ReportLineCost::kWrite);
        ReportWorkProgress::AtLine(outside++);
        writeOutside(line, out);
        lineDone(out);
        continue;
      }
      if (line.tableStart) tableFirst = i;
      if (line.tableEnd) writeTable(tableFirst, i, out);
    }
    return !m_failed;
  }

 private:
  // One allocation for a long report rather than a copy at every doubling.
  void reserve(std::string& out) const {
    const bool html = m_format == ReportExportFormat::Html;
    out.reserve(out.size() + m_report.totalTextBytes() + m_report.totalCells() * (html ? 40 : 8) +
                m_lines.size() * (html ? 40 : 2));
  }

  void writeOutside(const ReportLine& line, std::string& out) const {
    const std::string_view first = line.cellCount > 0 ? m_report.cell(line, 0) : std::string_view();
    switch (m_format) {
      case ReportExportFormat::TabDelimited:
        if (line.style != ReportStyle::Spacer) appendText(out, first, upperCased(line.style));
        break;
      case ReportExportFormat::CommaSeparated:
        if (line.style != ReportStyle::Spacer) appendCsv(out, first, upperCased(line.style));
        break;
      case ReportExportFormat::Html:
        out += kParagraph;
        switch (line.style) {
          case ReportStyle::Normal:
            appendHtml(out, first, false);
            out += "</p>";
            break;
          case ReportStyle::Bold:
          case ReportStyle::Heading:
            out += "<b>";
            appendHtml(out, first, line.style == ReportStyle::Heading);
            out += "</b></p>";
            break;
          case ReportStyle::Spacer: out += "&nbsp;</p>"; break;
        }
        break;
    }
    out += kCrLf;
  }

  void writeTable(std::size_t first, std::size_t last, std::string& out) {
    const bool measured = m_format == ReportExportFormat::TabDelimited;
    if (measured) {
      ReportWorkProgress::Weight measuring(ReportLineCost::kColumnWidths);
      m_widths.clear();
      for (std::size_t r = first; r <= last; ++r) {
        ReportWorkProgress::AtLine(r - first);
        const ReportLine& row = m_lines[r];
        if (static_cast<std::size_t>(row.cellCount) > m_widths.size()) m_widths.resize(row.cellCount, 0);
        const int cells = filledCells(row);
        for (int k = 0; k + 1 < cells; ++k) m_widths[k] = std::max(m_widths[k], m_report.cellLength(row, k));
      }
    }
    if (m_format == ReportExportFormat::Html) out.append("<table border=\"0\" width=\"100%\">\r\n");
    ReportWorkProgress::Weight writing(ReportLineCost::kWrite - (measured ? ReportLineCost::kColumnWidths : 0));
    for (std::size_t r = first; r <= last && !m_failed; ++r) {
      ReportWorkProgress::AtLine(r - first);
      writeRow(m_lines[r], out);
      lineDone(out);
    }
    if (m_format == ReportExportFormat::Html) out.append("</table>\r\n");
  }

  // The cells of a row up to its last one that holds text.
  int filledCells(const ReportLine& row) const {
    int cells = row.cellCount;
    while (cells > 1 && m_report.cell(row, cells - 1).empty()) --cells;
    return cells;
  }

  void writeRow(const ReportLine& row, std::string& out) const {
    if (row.cellCount == 0) {
      // Nothing in a file; the copied text keeps the blank line of a spacer row.
      if (m_clipboardText && row.style == ReportStyle::Spacer) out += kCrLf;
      return;
    }
    const bool up = upperCased(row.style);
    switch (m_format) {
      case ReportExportFormat::TabDelimited:
        if (row.style != ReportStyle::Spacer) {
          // An empty cell keeps its column (a fee's missing entry price stays under its heading
          // in a spreadsheet); empty cells at the end of a row add nothing.
          const int cells = filledCells(row);
          for (int k = 0; k < cells; ++k) {
            appendText(out, m_report.cell(row, k), up);
            if (k + 1 < cells) {
              const std::size_t length = m_report.cellLength(row, k);
              if (length < m_widths[k]) out.append(m_widths[k] - length, ' ');
              out.push_back('\t');
            }
          }
        }
        break;
      case ReportExportFormat::CommaSeparated:
        if (row.style != ReportStyle::Spacer) {
          for (int k = 0; k < row.cellCount; ++k) {
            if (k > 0) out.push_back(',');
            appendCsv(out, m_report.cell(row, k), up);
          }
        }
        break;
      case ReportExportFormat::Html: {
        const bool bold = row.style == ReportStyle::Bold || row.style == ReportStyle::Heading;
        out += "<tr>";
        for (int k = 0; k < row.cellCount; ++k) {
          const std::string_view cell = m_report.cell(row, k);
          out.append(std::string_view("<td>"));
          if (row.style != ReportStyle::Spacer) out.append(kParagraph);
          if (bold) out.append(std::string_view("<b>"));
          if (cell.empty())
            out.append(std::string_view("&nbsp;"));
          else
            appendHtml(out, cell, row.style == ReportStyle::Heading);
          out.append(bold ? std::string_view("</b></td>") : std::string_view("</td>"));
        }
        out += "</tr>";
        break;
      }
    }
    out += kCrLf;
  }

  // Hands a piece to the file once it has grown large; a piece ends at a line end.
  void lineDone(std::string& out) {
    if (!m_file || out.size() < kPiece) return;
    if (!m_file->write(out)) m_failed = true;
    out.clear();
  }

  static constexpr std::size_t kPiece = std::size_t{1} << 18;

  const Report& m_report;
  const std::vector<ReportLine>& m_lines;
  ReportExportFormat m_format;
  bool m_clipboardText;
  ReportFile* m_file;
  bool m_failed = false;
  std::vector<std::size_t> m_widths;
};

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Tells the user that `file` could not be written, with the system's reason.
void showWriteFailure(const ReportFile& file) {
  platform::ui().showMessage("Could not write " + file.fileName() + ": " + file.error() + ".",
                             platform::MessageButtons::Ok, platform::MessageIcon::Error);
}

constexpr const char* kExportFilter =
    "Text Files (tab delimited) (*.txt);;Word Files (*.doc);;Spreadsheet Files (Comma Separated) (*.csv);;"
    "Web Files (HTML) (*.htm *.html);;All Files (*)";

}  // namespace

std::string ReportHtmlHead(const std::string& charset) {
  static const char* const kLines[] = {
      "<html>",
      "<head>",
      "<meta http-equiv=\"Content-Language\" content=\"en-us\">",
      nullptr,  // the charset line
      "<title>QVX Report</title>",
      "<style>",
      "<!--",
      "p.MsoNormal",
      "{mso-style-parent:\"\";",
      "margin-top:0in;",
      "margin-right:0in;",
      "margin-bottom:0in;",
      "margin-left:0in;",
      "line-height:115%;",
      "font-size:11.0pt;",
      "font-family:\"Calibri\",\"sans-serif\";",
      "}--></style>",
      "</head>",
      "<body>",
  };
  std::string head;
  for (const char* line : kLines) {
    if (line)
      head += line;
    else
      head += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + charset + "\">";
    head += kCrLf;
  }
  return head;
}

ReportExportFormat Report::FormatForFileName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); });
  if (endsWith(name, "csv")) return ReportExportFormat::CommaSeparated;
  if (endsWith(name, "htm") || endsWith(name, "html")) return ReportExportFormat::Html;
  return ReportExportFormat::TabDelimited;
}

std::string Report::ExportText(ReportExportFormat format, const std::string& charset) const {
  std::string out;
  if (format == ReportExportFormat::Html) out = ReportHtmlHead(charset);
  SectionWriter(*this, format, false).write(out);
  return out;
}

void Report::ToText(std::string& text) const { SectionWriter(*this, ReportExportFormat::TabDelimited, true).write(text); }

bool ChooseReportExportFile(const std::string& title, ReportFile& file, const std::string& proposedPath) {
  using platform::MessageButtons;
  using platform::MessageResult;
  platform::FileChoice choice;
  choice.title = title;
  choice.filter = kExportFilter;
  choice.initialPath = proposedPath.empty() ? std::string(".txt") : proposedPath;
  choice.defaultSuffix = "txt";
  choice.confirmOverwrite = false;  // the replace question below is asked instead
  choice.helpKey = "ExportReportDialog";
  const std::optional<std::string> path = platform::ui().chooseFileToSave(choice);
  if (!path) return false;
  if (!file.open(*path)) {
    // The system's reason first; the possible solutions only where they can help, not for a
    // folder of that name or one that is missing.
    platform::ui().showMessage(file.error() + ". " +
                                   (file.accessRefused() ? "Exporting failed. Possible solutions: (1) change file "
                                                           "permissions, (2) close file if currently open."
                                                         : "Exporting failed. Please try exporting to another file."),
                               MessageButtons::Ok);
    return false;
  }
  // The file stays as it is until the new one is complete (ReportFile::commit).
  if (file.size() > 0 &&
      platform::ui().showMessage("Are you sure you want to replace contents of " + file.fileName() + "?",
                                 MessageButtons::YesNo, platform::MessageIcon::Question) != MessageResult::Yes) {
    file.close();
    return false;
  }
  return true;
}

int Report::Export(const std::string& title, ReportFile& file, int append, const std::string& proposedPath) const {
  if (append == 0 && !ChooseReportExportFile(title, file, proposedPath)) return 0;
  const ReportExportFormat format = FormatForFileName(file.path());
  std::string rest;
  const bool written = file.beginSection(format == ReportExportFormat::Html) &&
                       SectionWriter(*this, format, false, &file).write(rest) && file.write(rest) &&
                       file.endSection();
  if (!written) {
    showWriteFailure(file);
    return 0;
  }
  return append != 0 ? append : 1;
}

namespace {

// The least share of an export's bar left to putting the finished file in place (a copy of what
// was written), however short the estimate of the lines before it fell.
constexpr double kLeastIntoPlaceShare = 0.05;

// Long report work under the progress window showing `text`: the lines it reports move the bar
// against `expectedLines` up to `upTo`, never back, and to no more than `linesCap` of it; where
// the work ends in a stretch of its own (ReportWorkProgress::Rest), the lines take the bar up to
// `restShare` short of `upTo`, and the stretch the rest of the way. False when the user stopped
// it; `shown` is where the bar stands.
bool underProgress(platform::ProgressScope& progress, double expectedLines, double upTo,
                   const std::function<bool()>& work, double restShare, double linesCap, double& shown) {
  double done = 0;
  const double linesUpTo = upTo * (1.0 - restShare);
  const auto step = [&](double share) {
    shown = std::max(shown, share);
    return progress.step(shown);
  };
  try {
    ReportWorkProgress ticks(
        [&](std::size_t lines) {
          done += static_cast<double>(lines);
          // An estimate that falls short leaves the bar waiting near its end rather than going back.
          return step(linesUpTo * std::min(linesCap, done / std::max(1.0, expectedLines)));
        },
        [&](double share) { return step(linesUpTo + (upTo - linesUpTo) * std::clamp(share, 0.0, 1.0)); });
    return work();
  } catch (const ReportWorkStopped&) {
    return false;
  }
}

}  // namespace

bool WriteReportExport(ReportFile& file, const std::string& what, double expectedLines,
                       const std::function<bool()>& write) {
  bool whole = false;
  {
    platform::ProgressScope progress("Exporting " + (what.empty() ? std::string() : what + " ") + "to " +
                                     file.fileName() + "...");
    // The expected work counts the file put in place too: the lines move the bar to where that
    // begins, and the copy, by its bytes, the rest of the way.
    double shown = 0;
    whole = underProgress(progress, expectedLines, 1.0, write, 0, 1.0 - kLeastIntoPlaceShare, shown);
    if (whole) {
      try {
        // The report of the last piece, the whole, comes before the new file takes the name: a
        // Cancel given up to then still leaves the file that was there.
        const double from = shown;
        whole = file.commit([&](std::uintmax_t done, std::uintmax_t total) {
          const double share = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
          if (!progress.step(from + (1.0 - from) * share)) throw ReportWorkStopped{};
        });
        if (!whole) showWriteFailure(file);
      } catch (const ReportWorkStopped&) {
        whole = false;
      }
    }
  }
  // What was written and not put in place goes with the working file.
  file.close();
  return whole;
}

int ExportReports(const std::function<std::vector<const Report*>()>& make, double expectedLines,
                  const std::string& title, const std::string& proposedPath) {
  ReportFile file;
  if (!ChooseReportExportFile(title, file, proposedPath)) return 0;
  return WriteReportExport(file, {}, expectedLines, [&] {
           // Made once the file is chosen, under the progress window: a long report is made,
           // parsed and written, a line's tick in each.
           const std::vector<const Report*> reports = make();
           if (reports.empty()) return false;
           for (const Report* report : reports)
             if (!report->Export(title, file, 1)) return false;
           return true;
         })
             ? 1
             : 0;
}

int ExportReports(const std::vector<const Report*>& reports, const std::string& title,
                  const std::string& proposedPath) {
  if (reports.empty()) return 0;
  double lines = 0;
  for (const Report* report : reports) lines += report->lineCount();
  return ExportReports([&] { return reports; }, ReportExportWork(lines, 0, true), title, proposedPath);
}

bool RunReportWork(const std::string& text, double expectedLines, const std::function<bool()>& work,
                   double restShare) {
  platform::ProgressScope progress(text);
  double shown = 0;
  // Asked once more at the end: a Cancel given meanwhile still counts.
  return underProgress(progress, expectedLines, 1.0, work, restShare, 0.99, shown) && progress.step(1.0);
}

bool CopyReportsToClipboard(const std::function<std::vector<const Report*>()>& make, double expectedLines) {
  // The clipboard takes the text in pieces, the last stretch of the bar; a Cancel up to the
  // moment it has the whole leaves it as it was.
  constexpr double kClipboardShare = 0.15;
  platform::ProgressScope progress("Copying to the clipboard...");
  double shown = 0;
  std::string text;
  return underProgress(
      progress, expectedLines, 1.0,
      [&] {
        const std::vector<const Report*> reports = make();
        for (const Report* report : reports) report->ToText(text);
        if (reports.empty()) return false;
        bool stopped = false;
        const bool copied = platform::ui().copyLongTextToClipboard(text, [&stopped](double share) {
          try {
            ReportWorkProgress::Rest(share);
            return true;
          } catch (const ReportWorkStopped&) {
            stopped = true;
            return false;
          }
        });
        return copied && !stopped;
      },
      kClipboardShare, 0.99, shown);
}

void CopyReportsToClipboard(const std::vector<const Report*>& reports) {
  double lines = 0;
  for (const Report* report : reports) lines += report->lineCount();
  CopyReportsToClipboard([&] { return reports; }, ReportCopyWork(lines, 0, true));
}
