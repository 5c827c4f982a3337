#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "platform/textcodec.h"
#include "reports/report.h"
#include "reports/reportexport.h"
#include "reports/reportfile.h"
#include "support/recordinguiservices.h"

namespace fs = std::filesystem;
using platform::MessageResult;

namespace {

const ReportMarkup kSmallReport = {
    "\\hAccount Settings",
    "\\nStarting equity: $10,000",
    "\\s",
    "\\t\\bWindow\\fTrades\\fDependency\\fConfidence(%)\\f",
    "\\n5\\f120\\fPositive\\f95.0\\f",
    "\\s\\e",
    "Done",
};

const std::string kHead1252 = ReportHtmlHead("windows-1252");

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    m_path = fs::temp_directory_path() / ("qvx_report_export_" + std::to_string(rd()));
    fs::create_directories(m_path);
  }
  ~TempDir() { fs::remove_all(m_path); }
  std::string file(const std::string& name) const { return (m_path / name).string(); }

 private:
  fs::path m_path;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

Report laidOut(const ReportMarkup& lines) {
  Report report;
  report.LayoutText(lines);
  return report;
}

// Exports `sections` into one file chosen as `path`, as the export commands do.
int exportSections(RecordingUiServices& ui, const std::string& path, const std::vector<ReportMarkup>& sections) {
  ui.scriptFileChoice(path);
  std::vector<Report> reports(sections.size());
  std::vector<const Report*> pointers;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    reports[i].LayoutText(sections[i]);
    pointers.push_back(&reports[i]);
  }
  return ExportReports(pointers, "Export Results");
}

}  // namespace

TEST(ReportExport, SmallReportInEachForm) {
  struct Case {
    const char* fileName;
    std::string bytes;
  };
  const std::string tsv =
      "ACCOUNT SETTINGS\r\n"
      "Starting equity: $10,000\r\n"
      "\r\n"
      "WINDOW\tTRADES\tDEPENDENCY\tCONFIDENCE(%)\r\n"
      "5     \t120   \tPositive  \t95.0\r\n"
      "Done\r\n";
  const std::string csv =
      "ACCOUNT SETTINGS\r\n"
      "\"Starting equity: $10,000\"\r\n"
      "\r\n"
      "WINDOW,TRADES,DEPENDENCY,CONFIDENCE(%)\r\n"
      "5,120,Positive,95.0\r\n"
      "Done\r\n";
  const std::string P = "<p class=\"MsoNormal\">";
  const std::string html =
      kHead1252 + P + "<b>ACCOUNT SETTINGS</b></p>\r\n" + P + "Starting equity: $10,000</p>\r\n" + P +
      "&nbsp;</p>\r\n"
      "<table border=\"0\" width=\"100%\">\r\n"
      "<tr><td>" + P + "<b>Window</b></td><td>" + P + "<b>Trades</b></td><td>" + P + "<b>Dependency</b></td><td>" +
      P + "<b>Confidence(%)</b></td></tr>\r\n"
      "<tr><td>" + P + "5</td><td>" + P + "120</td><td>" + P + "Positive</td><td>" + P + "95.0</td></tr>\r\n"
      "</table>\r\n" + P + "Done</p>\r\n";
  const Case cases[] = {{"report.txt", tsv}, {"report.doc", tsv}, {"REPORT.CSV", csv}, {"report.htm", html},
                        {"report.html", html}, {"report", tsv}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    RecordingUiServices ui;
    EXPECT_EQ(exportSections(ui, dir.file(c.fileName), {kSmallReport}), 1);
    EXPECT_EQ(readFile(dir.file(c.fileName)), c.bytes);
    ASSERT_EQ(ui.fileChoices.size(), 1u);
    const platform::FileChoice& choice = ui.fileChoices[0];
    EXPECT_EQ(choice.title, "Export Results");
    EXPECT_EQ(choice.initialPath, ".txt");
    EXPECT_EQ(choice.defaultSuffix, "txt");
    EXPECT_FALSE(choice.confirmOverwrite);
    EXPECT_EQ(choice.filter,
              "Text Files (tab delimited) (*.txt);;Word Files (*.doc);;Spreadsheet Files (Comma Separated) (*.csv);;"
              "Web Files (HTML) (*.htm *.html);;All Files (*)");
  }
}

TEST(ReportExport, HtmlCellsAreEscapedAfterUpperCasing) {
  const Report report = laidOut({"\\h<script>alert(1)</script> & co", "\\t\\hSymbol\\f\\fx\\f",
                                 "\\n<script>\\fa&b\\f\\e"});
  const std::string body = report.ExportText(ReportExportFormat::Html).substr(kHead1252.size());
  const std::string P = "<p class=\"MsoNormal\">";
  EXPECT_EQ(body, P + "<b>&lt;SCRIPT&gt;ALERT(1)&lt;/SCRIPT&gt; &amp; CO</b></p>\r\n"
                      "<table border=\"0\" width=\"100%\">\r\n"
                      "<tr><td>" + P + "<b>SYMBOL</b></td><td>" + P + "<b>&nbsp;</b></td><td>" + P +
                      "<b>X</b></td></tr>\r\n"
                      "<tr><td>" + P + "&lt;script&gt;</td><td>" + P + "a&amp;b</td></tr>\r\n"
                      "</table>\r\n");
}

TEST(ReportExport, CommaSeparatedQuotesCommasAndQuotes) {
  const Report report = laidOut({"Title, \"quoted\"", "\\tName\\fValue\\f", "Net Profit\\f$1,234.00\\f",
                                 "Plain\\f5\\f\\e"});
  EXPECT_EQ(report.ExportText(ReportExportFormat::CommaSeparated),
            "\"Title, \"\"quoted\"\"\"\r\n"
            "Name,Value\r\n"
            "Net Profit,\"$1,234.00\"\r\n"
            "Plain,5\r\n");
  // Only the comma-separated form quotes.
  EXPECT_NE(report.ExportText(ReportExportFormat::TabDelimited).find("$1,234.00\r\n"), std::string::npos);
}

TEST(ReportExport, TabPaddingCountsCharactersAndAnEmptyCellKeepsItsColumn) {
  // A row with an empty cell in the middle (a fee's missing entry price in the equity table)
  // keeps every later cell under its heading when pasted into a spreadsheet; empty cells at the
  // end of a row add no tabs.
  const Report report = laidOut({"\\tNet Profit\\f1\\f", "Average Trade (Expectation)\\f2\\f", "Ärger\\f3\\f",
                                 "\\bnote é\\f\\f4\\f\\f\\e"});
  const std::string text = report.ExportText(ReportExportFormat::TabDelimited);
  EXPECT_EQ(text,
            "Net Profit                 \t1\r\n"
            "Average Trade (Expectation)\t2\r\n"
            "Ärger                      \t3\r\n"
            "NOTE é                     \t\t4\r\n");  // upper-casing leaves é alone
}

TEST(ReportExport, TextCopyKeepsTheSpacerRowOfATable) {
  RecordingUiServices ui;
  const Report first = laidOut({"before"});
  const Report report = laidOut(kSmallReport);
  CopyReportsToClipboard({&first, &report});
  EXPECT_EQ(ui.clipboard,
            "before\r\n"
            "ACCOUNT SETTINGS\r\n"
            "Starting equity: $10,000\r\n"
            "\r\n"
            "WINDOW\tTRADES\tDEPENDENCY\tCONFIDENCE(%)\r\n"
            "5     \t120   \tPositive  \t95.0\r\n"
            "\r\n"
            "Done\r\n");
}

TEST(ReportExport, AnUnclosedTableDoesNotSwallowTheLinesAfterIt) {
  // An empty equity table opened and never closed, then another section opening its own table.
  const Report report = laidOut({"\\t\\bDate\\fEquity\\f", "\\tA\\fB\\f", "C\\fD\\f"});
  EXPECT_EQ(report.ExportText(ReportExportFormat::CommaSeparated), "DATE,EQUITY\r\nA,B\r\nC,D\r\n");
}

TEST(ReportExport, TwoHtmlSectionsGiveTwoHeads) {
  TempDir dir;
  RecordingUiServices ui;
  const std::string path = dir.file("two.htm");
  ASSERT_EQ(exportSections(ui, path, {{"First"}, {"Second"}}), 1);
  const std::string P = "<p class=\"MsoNormal\">";
  EXPECT_EQ(readFile(path), kHead1252 + P + "First</p>\r\n" + kHead1252 + P + "Second</p>\r\n");
}

TEST(ReportExport, FileEncodingIsWindows1252WhenEverythingFitsElseUtf8) {
  TempDir dir;
  {
    RecordingUiServices ui;
    const std::string path = dir.file("euro.txt");
    exportSections(ui, path, {{"Price \u20ac5"}});
    EXPECT_EQ(readFile(path), "Price \x80" "5\r\n");
  }
  {
    // A later section that needs UTF-8 turns the whole file, heads included, into UTF-8.
    RecordingUiServices ui;
    const std::string path = dir.file("mixed.htm");
    exportSections(ui, path, {{"Price \u20ac5"}, {"Symbol \u0421\u0411\u0415\u0420"}});
    const std::string P = "<p class=\"MsoNormal\">";
    const std::string headUtf8 = ReportHtmlHead("utf-8");
    EXPECT_EQ(readFile(path), headUtf8 + P + "Price \u20ac5</p>\r\n" + headUtf8 + P +
                                  "Symbol \u0421\u0411\u0415\u0420</p>\r\n");
  }
}

// The file holds what converting the whole text at once gives, however the non-ASCII characters,
// broken sequences included, fall among long ASCII runs.
TEST(ReportExport, FileBytesAreTheWholeTextsConversion) {
  const std::string ascii = "Net profit over all trades";
  const std::vector<std::string> texts = {
      ascii,
      "\u00e9" + ascii + "\u20ac",
      ascii + "\u00fc\u00df" + ascii + "\u2030",
      ascii + "\xc3" + ascii,         // a lead byte before ASCII
      ascii + "\xe2\x82",             // a sequence cut at the end
      "\xa9" + ascii + "\xff\xfe",   // stray bytes
      ascii + "\u0421" + ascii,       // no Windows-1252 byte
      ascii + "\xf0\x9f\x98\x80",     // beyond the 16-bit range
  };
  TempDir dir;
  for (const std::string& text : texts) {
    for (const char* name : {"encoding.txt", "encoding.htm"}) {
      SCOPED_TRACE(text + " in " + name);
      RecordingUiServices ui;
      const std::string path = dir.file(name);
      fs::remove(path);
      const ReportMarkup section = {text, "\\t" + ascii + "\\f" + text + "\\f" + ascii + "\\e"};
      ASSERT_EQ(exportSections(ui, path, {section}), 1);
      const ReportExportFormat format = Report::FormatForFileName(name);
      const bool fits = platform::fitsWindows1252(laidOut(section).ExportText(format, "utf-8"));
      const std::string whole = laidOut(section).ExportText(format, fits ? "windows-1252" : "utf-8");
      EXPECT_EQ(readFile(path), fits ? platform::utf8ToWindows1252(whole) : whole);
    }
  }
}

// A long section goes to the file in pieces: a character without a Windows-1252 byte deep inside
// it turns what was already written, the earlier section and the heads included, into UTF-8.
TEST(ReportExport, ALongSectionTurnsTheFileIntoUtf8Midway) {
  const ReportMarkup first = {"Price \u20ac5"};
  ReportMarkup second = {"\\t\\bTrade\\fSymbol\\fNet\\f"};
  for (int i = 0; i < 20000; ++i)
    second.push_back("\\n" + std::to_string(i) + "\\f" + (i == 15000 ? "\u0421\u0411" : "ES\u00e9") + "\\f12.50\\f");
  second.back() += "\\e";
  TempDir dir;
  for (const char* name : {"long.htm", "long.txt"}) {
    SCOPED_TRACE(name);
    RecordingUiServices ui;
    const std::string path = dir.file(name);
    ASSERT_EQ(exportSections(ui, path, {first, second}), 1);
    const ReportExportFormat format = Report::FormatForFileName(name);
    const std::string expected =
        laidOut(first).ExportText(format, "utf-8") + laidOut(second).ExportText(format, "utf-8");
    EXPECT_GT(expected.find("\u0421"), std::size_t{300000});  // well past the first pieces
    // Compared without printing half a megabyte on a failure: where the file first differs.
    const std::string file = readFile(path);
    const auto differ = std::mismatch(file.begin(), file.end(), expected.begin(), expected.end());
    EXPECT_TRUE(file == expected) << "sizes " << file.size() << " and " << expected.size() << ", first difference at "
                                  << (differ.first - file.begin());
  }
}

TEST(ReportExport, ReplaceQuestionAndFailures) {
  TempDir dir;
  const std::string existing = dir.file("old.txt");
  {
    SCOPED_TRACE("No keeps the file");
    writeFile(existing, "keep me");
    RecordingUiServices ui;
    ui.expectMessage("Are you sure you want to replace contents of old.txt?", MessageResult::No);
    EXPECT_EQ(exportSections(ui, existing, {{"New"}}), 0);
    EXPECT_EQ(readFile(existing), "keep me");
  }
  {
    SCOPED_TRACE("Yes replaces it");
    RecordingUiServices ui;
    ui.expectMessage("Are you sure you want to replace contents of old.txt?", MessageResult::Yes);
    EXPECT_EQ(exportSections(ui, existing, {{"New"}, {"More"}}), 1);
    EXPECT_EQ(readFile(existing), "New\r\nMore\r\n");
  }
  {
    SCOPED_TRACE("an empty existing file is written without a question");
    writeFile(existing, "");
    RecordingUiServices ui;
    EXPECT_EQ(exportSections(ui, existing, {{"New"}}), 1);
  }
  {
    SCOPED_TRACE("cancel");
    RecordingUiServices ui;
    ui.scriptFileChoice(std::nullopt);
    ReportFile file;
    Report report;
    report.LayoutText({"x"});
    EXPECT_EQ(report.Export("Export", file, 0), 0);
    EXPECT_FALSE(file.isOpen());
  }
  // A file that cannot be opened: the system's reason leads, and the possible solutions are
  // offered only where they can help.
  fs::create_directories(dir.file("report.txt"));
  struct Unopened {
    const char* what;
    std::string path;
    std::string message;
  };
  std::vector<Unopened> unopened = {
      {"a folder of that name", dir.file("report.txt"),
       "Is a directory. Exporting failed. Please try exporting to another file."},
      {"a missing folder", dir.file("missing/folder/report.txt"),
       "No such file or directory. Exporting failed. Please try exporting to another file."},
  };
  // Refused whoever asks, the administrator too.
  if (fs::exists("/sys/kernel/notes"))
    unopened.push_back({"a file nobody may write", "/sys/kernel/notes",
                        "The file is read-only. Exporting failed. Possible solutions: (1) change file permissions, (2) "
                        "close file if currently open."});
  // Written beside and renamed over, which a device is not.
  if (fs::exists("/dev/full"))
    unopened.push_back({"a device", "/dev/full",
                        "Not a regular file. Exporting failed. Please try exporting to another file."});
  for (const Unopened& c : unopened) {
    SCOPED_TRACE(c.what);
    RecordingUiServices ui;
    ui.expectMessage(c.message);
    EXPECT_EQ(exportSections(ui, c.path, {{"x"}}), 0);
  }
  EXPECT_TRUE(fs::exists("/dev/full") || !fs::exists("/dev"));
}

// A long export shows its progress, moving forward to the end, and a Cancel at any report (the
// first, one in the middle, the one before the file takes its place, the last one) leaves the
// folder as it was: no file where there was none, and the file the user agreed to replace whole.
TEST(ReportExport, ALongExportShowsItsProgressAndACancelLeavesTheFolderAsItWas) {
  TempDir dir;
  const std::string path = dir.file("long.csv");
  ReportMarkup table = {"\\hTrades", "\\t\\bTrade\\fProfit\\f"};
  for (int i = 0; i < 20'000; ++i) table.push_back("\\n" + std::to_string(i + 1) + "\\f" + std::to_string(i % 97) + "\\f");
  table.push_back("\\s\\e");
  RecordingUiServices ui;
  ASSERT_EQ(exportSections(ui, path, {kSmallReport, table}), 1);
  EXPECT_EQ(ui.progressTexts, std::vector<std::string>{"Exporting to long.csv..."});
  ui.expectProgressForwardToTheEnd(3);
  const std::string whole = laidOut(kSmallReport).ExportText(ReportExportFormat::CommaSeparated) +
                            laidOut(table).ExportText(ReportExportFormat::CommaSeparated);
  EXPECT_EQ(readFile(path), whole);

  const int reports = static_cast<int>(ui.progressShares.size());
  const std::string old = "the report before, which the user agreed to replace\r\n";
  for (const bool existed : {false, true}) {
    for (int stopAt : {1, reports / 2, reports - 1, reports}) {
      SCOPED_TRACE(std::string(existed ? "replacing, " : "a new file, ") + std::to_string(stopAt));
      fs::remove(path);
      if (existed) writeFile(path, old);
      RecordingUiServices stopping;
      if (existed) stopping.expectMessage("Are you sure you want to replace contents of long.csv?", MessageResult::Yes);
      stopping.cancelProgressAt(stopAt);
      EXPECT_EQ(exportSections(stopping, path, {kSmallReport, table}), 0);
      EXPECT_EQ(static_cast<int>(stopping.progressShares.size()), stopAt);
      EXPECT_EQ(stopping.progressDepth, 0);
      if (existed) {
        EXPECT_EQ(readFile(path), old);
      } else {
        EXPECT_FALSE(fs::exists(path));
      }
      // Nothing of the new file is left beside it.
      EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("")), fs::directory_iterator()), existed ? 1 : 0);
    }
  }
}

TEST(ReportExport, AnEmptyReportWritesOnlyTheHead) {
  const Report report = laidOut({});
  EXPECT_EQ(report.ExportText(ReportExportFormat::Html), kHead1252);
  EXPECT_EQ(report.ExportText(ReportExportFormat::TabDelimited), "");
}

// The sliding windows of the dependency report: the heading row pads each column to the widest
// trade range below it, so the columns stand under their headings in the text.
TEST(ReportExport, AHeadingRowIsPaddedToTheWidestCellBelowIt) {
  const Report report = laidOut({"\\t\\bWindow\\fTrades\\fDependency\\fConfidence(%)\\f",
                                 "\\n1\\f1-300\\fPositive\\f99.99\\f", "300\\f300-599\\fNegative\\f12.35\\f\\e"});
  EXPECT_EQ(report.ExportText(ReportExportFormat::TabDelimited),
            "WINDOW\tTRADES \tDEPENDENCY\tCONFIDENCE(%)\r\n"
            "1     \t1-300  \tPositive  \t99.99\r\n"
            "300   \t300-599\tNegative  \t12.35\r\n");
}
