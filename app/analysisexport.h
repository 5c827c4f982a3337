#pragma once
// Sections of a document's analysis written one after another into one export file: the first
// asks for the file, the later ones are appended to it. The file closes with this object.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/localetable.h"
#include "reports/report.h"
#include "reports/reportfile.h"
#include "engine/model/reportmarkup.h"

// The export file a document proposes: "<document> <what>.txt" ("ES report.txt", "ES
// trades.txt"), beside the document once it is saved, and never named as one of `tradeFiles`
// (the trade files the document and its members read), so that accepting the proposal cannot
// write the export over trades.
std::string ProposedExportPath(const std::string& documentPath, const std::string& documentTitle,
                               const std::vector<std::string>& tradeFiles = {},
                               const std::string& what = "report");

class AnalysisExport {
 public:
  // `lcid` is the locale the values of every section are written in; the save dialog proposes
  // `proposedPath`. `expectedLines` is about how many lines the longest sections hold together
  // (the trades of the equity table, the periods of the returns), by which the progress bar
  // moves.
  AnalysisExport(std::string title, platform::LCID lcid, std::string proposedPath = {}, std::size_t expectedLines = 0)
      : m_title(std::move(title)),
        m_lcid(lcid),
        m_proposedPath(std::move(proposedPath)),
        m_expectedLines(expectedLines) {}

  // Asks for the file (and whether to replace it). False when none was chosen, which ends the
  // export before anything is written.
  bool chooseFile();
  // Runs `write`, which makes the sections one after another and hands each to append(), while
  // a window shows the progress with Cancel and the program keeps painting. An export that the
  // user stops, or that fails, leaves no part of itself behind, and the file it was to replace as
  // it was. True when the whole export was written.
  bool run(const std::function<void(ReportMarkup& lines)>& write);
  // A section, appended to the file. A failure is told by the export itself and ends it.
  void append(const ReportMarkup& lines);

 private:
  void layout(const ReportMarkup& lines);

  // What a line made costs: about three times its parse and its writing together (a million
  // trades' export).
  static constexpr std::size_t kMakeWeight = 3 * (ReportLineCost::kParse + ReportLineCost::kWrite);

  std::string m_title;
  platform::LCID m_lcid;
  std::string m_proposedPath;
  std::size_t m_expectedLines;
  Report m_report;
  ReportFile m_file;
  bool m_failed = false;
};
