#pragma once
// Sections of a document's analysis written one after another into one export file: the first
// asks for the file, the later ones are appended to it. The file closes with this object.
#include <string>

#include "platform/localetable.h"
#include "reports/report.h"
#include "reports/reportfile.h"
#include "reports/reportmarkup.h"

class AnalysisExport {
 public:
  // `lcid` is the locale the values of every section are written in.
  AnalysisExport(std::string title, platform::LCID lcid) : m_title(std::move(title)), m_lcid(lcid) {}

  // The first section: asks for the file (and whether to replace it). False when nothing was
  // written, which ends the export.
  bool first(const ReportMarkup& lines);
  // A later section, appended to the file. Failures are told by the export itself.
  void append(const ReportMarkup& lines);

 private:
  void layout(const ReportMarkup& lines);

  std::string m_title;
  platform::LCID m_lcid;
  Report m_report;
  ReportFile m_file;
};
