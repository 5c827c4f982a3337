#include "reports/reportexport.h"

#include <algorithm>

#include "platform/textcodec.h"
#include "platform/uiservices.h"
#include "reports/report.h"
#include "reports/reportfile.h"

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr const char* kParagraph = "<p class=\"MsoNormal\">";

// Only a to z: the rest of a text (accented letters included) is written as it is.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string escapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// A cell holding a comma or a double quote is quoted, its quotes doubled, so that the columns
// read back as written.
std::string csvCell(const std::string& text) {
  if (text.find_first_of(",\"") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

bool upperCased(ReportStyle s) { return s == ReportStyle::Bold || s == ReportStyle::Heading; }

class SectionWriter {
 public:
  SectionWriter(const std::vector<ReportLine>& lines, ReportExportFormat format, bool clipboardText)
      : m_lines(lines), m_format(format), m_clipboardText(clipboardText) {}

  void write(std::string& out) {
    std::size_t tableFirst = 0;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
      const ReportLine& line = m_lines[i];
      if (!line.inTable) {
        writeOutside(line, out);
        continue;
      }
      if (line.tableStart) tableFirst = i;
      if (line.tableEnd) writeTable(tableFirst, i, out);
    }
  }

 private:
  void writeOutside(const ReportLine& line, std::string& out) const {
    const std::string first = line.cells.empty() ? std::string() : line.cells[0];
    switch (m_format) {
      case ReportExportFormat::TabDelimited:
      case ReportExportFormat::CommaSeparated: {
        if (line.style != ReportStyle::Spacer) {
          const std::string text = upperCased(line.style) ? upper(first) : first;
          out += m_format == ReportExportFormat::CommaSeparated ? csvCell(text) : text;
        }
        break;
      }
      case ReportExportFormat::Html:
        out += kParagraph;
        switch (line.style) {
          case ReportStyle::Normal: out += escapeHtml(first) + "</p>"; break;
          case ReportStyle::Bold: out += "<b>" + escapeHtml(first) + "</b></p>"; break;
          case ReportStyle::Heading: out += "<b>" + escapeHtml(upper(first)) + "</b></p>"; break;
          case ReportStyle::Spacer: out += "&nbsp;</p>"; break;
        }
        break;
    }
    out += kCrLf;
  }

  void writeTable(std::size_t first, std::size_t last, std::string& out) {
    if (m_format == ReportExportFormat::TabDelimited) {
      m_widths.clear();
      for (std::size_t r = first; r <= last; ++r) {
        const auto& cells = m_lines[r].cells;
        if (cells.size() > m_widths.size()) m_widths.resize(cells.size(), 0);
        for (std::size_t k = 0; k + 1 < cells.size(); ++k)
          if (!cells[k + 1].empty()) m_widths[k] = std::max(m_widths[k], platform::utf8Length(cells[k]));
      }
    }
    if (m_format == ReportExportFormat::Html) out += std::string("<table border=\"0\" width=\"100%\">") + kCrLf;
    for (std::size_t r = first; r <= last; ++r) writeRow(m_lines[r], out);
    if (m_format == ReportExportFormat::Html) out += std::string("</table>") + kCrLf;
  }

  void writeRow(const ReportLine& row, std::string& out) const {
    if (row.cells.empty()) {
      // Nothing in a file; the copied text keeps the blank line of a spacer row.
      if (m_clipboardText && row.style == ReportStyle::Spacer) out += kCrLf;
      return;
    }
    const bool up = upperCased(row.style);
    switch (m_format) {
      case ReportExportFormat::TabDelimited:
        if (row.style != ReportStyle::Spacer) {
          for (std::size_t k = 0; k < row.cells.size(); ++k) {
            out += up ? upper(row.cells[k]) : row.cells[k];
            if (k + 1 < row.cells.size() && !row.cells[k + 1].empty()) {
              const std::size_t length = platform::utf8Length(row.cells[k]);
              if (length < m_widths[k]) out.append(m_widths[k] - length, ' ');
              out.push_back('\t');
            }
          }
        }
        break;
      case ReportExportFormat::CommaSeparated:
        if (row.style != ReportStyle::Spacer) {
          for (std::size_t k = 0; k < row.cells.size(); ++k) {
            if (k > 0) out.push_back(',');
            out += csvCell(up ? upper(row.cells[k]) : row.cells[k]);
          }
        }
        break;
      case ReportExportFormat::Html:
        out += "<tr>";
        for (const std::string& cell : row.cells) {
          const bool heading = row.style == ReportStyle::Heading;
          const std::string text = cell.empty() ? std::string("&nbsp;") : escapeHtml(heading ? upper(cell) : cell);
          switch (row.style) {
            case ReportStyle::Normal: out += "<td>" + std::string(kParagraph) + text + "</td>"; break;
            case ReportStyle::Bold:
            case ReportStyle::Heading: out += "<td>" + std::string(kParagraph) + "<b>" + text + "</b></td>"; break;
            case ReportStyle::Spacer: out += "<td>" + text + "</td>"; break;
          }
        }
        out += "</tr>";
        break;
    }
    out += kCrLf;
  }

  const std::vector<ReportLine>& m_lines;
  ReportExportFormat m_format;
  bool m_clipboardText;
  std::vector<std::size_t> m_widths;
};

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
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
  SectionWriter(m_lines, format, false).write(out);
  return out;
}

void Report::ToText(std::string& text) const { SectionWriter(m_lines, ReportExportFormat::TabDelimited, true).write(text); }

int Report::Export(const std::string& title, ReportFile& file, int append) {
  using platform::MessageButtons;
  using platform::MessageResult;
  if (append == 0) {
    platform::FileChoice choice;
    choice.title = title;
    choice.filter = kExportFilter;
    choice.initialPath = ".txt";
    choice.defaultSuffix = "txt";
    choice.confirmOverwrite = false;  // the replace question below is asked instead
    const std::optional<std::string> path = platform::ui().chooseFileToSave(choice);
    if (!path) return 0;
    if (!file.open(*path)) {
      platform::ui().showMessage(
          "Exporting failed. Possible solutions: (1) change file permissions, (2) close file if currently open.",
          MessageButtons::Ok);
      return 0;
    }
    if (file.size() > 0) {
      const MessageResult answer = platform::ui().showMessage(
          "Are you sure you want to replace contents of " + file.fileName() + "?", MessageButtons::YesNo,
          platform::MessageIcon::Question);
      if (answer != MessageResult::Yes) {
        file.close();
        return 0;
      }
      if (!file.recreate()) {
        platform::ui().showMessage("Exporting failed. Please try exporting to another file.", MessageButtons::Ok);
        return 0;
      }
    }
  }
  const ReportExportFormat format = FormatForFileName(file.path());
  std::string body;
  SectionWriter(m_lines, format, false).write(body);
  if (!file.appendSection(format == ReportExportFormat::Html, std::move(body))) {
    platform::ui().showMessage("Could not write " + file.fileName() + ": " + file.error() + ".", MessageButtons::Ok,
                               platform::MessageIcon::Error);
    return 0;
  }
  return append != 0 ? append : 1;
}
