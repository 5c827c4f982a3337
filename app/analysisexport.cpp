#include "app/analysisexport.h"

std::string ProposedExportPath(const std::string& documentPath, const std::string& documentTitle) {
  const std::string& name = documentPath.empty() ? documentTitle : documentPath;
  const std::size_t slash = name.find_last_of('/');
  const std::size_t dot = name.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (hasExtension ? name.substr(0, dot) : name) + ".txt";
}

void AnalysisExport::layout(const ReportMarkup& lines) {
  // The export settings every section is written with; only the text of the cells reaches the
  // file, so the lines are parsed without measuring them.
  m_report.m_nTop = 5;
  m_report.m_nSpacing = 5;
  m_report.m_nLeft = 10;
  m_report.m_nWidth = 600;
  m_report.m_nFontHeight = 10;
  m_report.m_lcid = m_lcid;
  m_report.LayoutText(lines);
}

bool AnalysisExport::first(const ReportMarkup& lines) {
  layout(lines);
  return m_report.Export(m_title, m_file, 0, m_proposedPath) != 0;
}

void AnalysisExport::append(const ReportMarkup& lines) {
  if (!m_file.isOpen()) return;
  layout(lines);
  m_report.Export(m_title, m_file, 1);
}
