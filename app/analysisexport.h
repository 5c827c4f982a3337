#pragma once
// Sections of a document's analysis written one after another into one export file: the first
// asks for the file, the later ones are appended to it. The file closes with this object.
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
  // `proposedPath`.
  AnalysisExport(std::string title, platform::LCID lcid, std::string proposedPath = {})
      : m_title(std::move(title)), m_lcid(lcid), m_proposedPath(std::move(proposedPath)) {}

  // The first section: asks for the file (and whether to replace it). False when nothing was
  // written, which ends the export.
  bool first(const ReportMarkup& lines);
  // A later section, appended to the file. Failures are told by the export itself.
  void append(const ReportMarkup& lines);

 private:
  void layout(const ReportMarkup& lines);

  std::string m_title;
  platform::LCID m_lcid;
  std::string m_proposedPath;
  Report m_report;
  ReportFile m_file;
};
