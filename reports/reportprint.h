#pragma once
// Printing reports as one job: print layout in twips, continuous pages with a dated header.
#include <string>
#include <vector>

#include "reports/report.h"

struct ReportPrintItem {
  Report* report;
  const ReportMarkup* lines;
};

// Lays every report out for the printer (shrinking the font of a report wider than the paper)
// and prints them one after the other, each continuing where the one before it ended. Failures
// are shown through the user-interface services. The reports keep their own settings and
// leave printing mode; the caller lays them out for the screen again. True when printed.
// Long report work reports its lines (ReportWorkProgress); a stop it throws drops the job.
bool PrintReports(const std::vector<ReportPrintItem>& items, ReportPrintDevice& device,
                  const std::string& documentName);
