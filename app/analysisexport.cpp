#include "app/analysisexport.h"

#include <algorithm>
#include <cctype>

namespace {

std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

}  // namespace

std::string ProposedExportPath(const std::string& documentPath, const std::string& documentTitle,
                               const std::vector<std::string>& tradeFiles, const std::string& what) {
  const std::string& name = documentPath.empty() ? documentTitle : documentPath;
  const std::size_t slash = name.find_last_of('/');
  const std::size_t dot = name.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  // A document made from the trade file "x.txt" is "x.qvx" beside it: "x.txt" would offer the
  // trades themselves to be written over. A trade file of the same name in another folder is
  // passed over too, which costs nothing and needs no folder to be compared.
  const std::string stem = (hasExtension ? name.substr(0, dot) : name) + " " + what;
  auto isTradeFile = [&tradeFiles](const std::string& candidate) {
    const std::string candidateName = fileNameOf(candidate);
    return std::any_of(tradeFiles.begin(), tradeFiles.end(), [&candidateName](const std::string& file) {
      return sameNameIgnoringCase(fileNameOf(file), candidateName);
    });
  };
  std::string candidate = stem + ".txt";
  for (int n = 2; isTradeFile(candidate); ++n) candidate = stem + " " + std::to_string(n) + ".txt";
  return candidate;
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

bool AnalysisExport::chooseFile() { return ChooseReportExportFile(m_title, m_file, m_proposedPath); }

bool AnalysisExport::run(const std::function<void(ReportMarkup& lines)>& write) {
  if (!m_file.isOpen()) return false;
  // Each line is made, parsed and written, and the file put in place; the making, with the
  // figures its lines show, takes several times as long as the others.
  return WriteReportExport(m_file, "the analysis report",
                           ReportExportWork(static_cast<double>(m_expectedLines), kMakeWeight), [&] {
                             ReportWorkProgress::Weight making(kMakeWeight);
                             ReportMarkup lines;
                             write(lines);
                             return !m_failed;
                           });
}

void AnalysisExport::append(const ReportMarkup& lines) {
  if (!m_file.isOpen() || m_failed) return;
  // The parse and the writing count their lines at their own costs, not the making's.
  layout(lines);
  if (m_report.Export(m_title, m_file, 1) == 0) m_failed = true;
  ReportWorkProgress::Tick(0);
}
