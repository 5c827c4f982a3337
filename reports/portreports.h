#pragma once
// Report sections of a portfolio document, written from its Portfolio (and, for the sections
// with a title line, the document title and its chart format). Each writer empties the line
// list first and only reads the document; PortfolioDocument::Write... forwards to these.
#include <string>

#include "engine/model/reportmarkup.h"

class Portfolio;
class PortChartFormat;

// One row per position of the combined sequence: member, prices, dates, P/L and risk per unit,
// sizing, costs, margin, drawdown and equity.
void WritePortfolioEquityTable(const Portfolio& portfolio, ReportMarkup& lines);
// The members' correlation matrix.
void WritePortfolioCorrelationTable(const Portfolio& portfolio, ReportMarkup& lines);
// Account, members, their sizing and the portfolio's rules.
void WritePortfolioSettingsReport(const std::string& documentTitle, const Portfolio& portfolio,
                                  const PortChartFormat& chartFormat, ReportMarkup& lines);
// The settings and results of the last sizing optimisation, as it was run.
void WritePortfolioOptimizationReport(const std::string& documentTitle, const Portfolio& portfolio,
                                      const PortChartFormat& chartFormat, ReportMarkup& lines);
// The performance table of the combined system (the one account every member is sized on).
void WritePortfolioPerformanceReport(const Portfolio& portfolio, ReportMarkup& lines);
// The annual, monthly, weekly and daily return tables of the combined system.
void WritePortfolioReturnsReport(const Portfolio& portfolio, ReportMarkup& lines);
// What the last Monte Carlo analysis ran under and its results; only while they are valid.
void WritePortfolioMonteCarloReport(const std::string& documentTitle, const Portfolio& portfolio,
                                    const PortChartFormat& chartFormat, ReportMarkup& lines);
