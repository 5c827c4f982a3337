#pragma once
// The result windows the chart views' commands open: Monte Carlo and optimisation results in the
// report viewer (modal, through RunModal).
#include <QWidget>

#include <string>

#include "engine/model/chartformat.h"

class MarketSystem;
class Portfolio;

// "Monte Carlo Results: " / "Optimization Results: " and "Market System" for an automatic chart
// title, else the chart's title (the chart's m_strTitle). Returns the dialog's result.
int ShowMonteCarloResults(const MarketSystem& ms, const QVX2ChartFormat& format, const std::string& documentTitle,
                          const std::string& chartTitle, QWidget* parent);
int ShowOptimizationResults(const MarketSystem& ms, const QVX2ChartFormat& format, const std::string& documentTitle,
                            const std::string& chartTitle, QWidget* parent);
// The same for a portfolio: "Portfolio" for an automatic title, the combined system's locale.
int ShowPortfolioMonteCarloResults(const Portfolio& p, const PortChartFormat& format, const std::string& documentTitle,
                                   const std::string& chartTitle, QWidget* parent);
int ShowPortfolioOptimizationResults(const Portfolio& p, const PortChartFormat& format,
                                     const std::string& documentTitle, const std::string& chartTitle,
                                     QWidget* parent);

