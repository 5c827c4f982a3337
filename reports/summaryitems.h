#pragma once
// The key figures of a document for the "Performance Summary" pane: a title and one row per
// figure, each with its label, its value text and the help text the pane shows for it. The
// builders only read the document; rows follow the pane's fixed order and conditions.
#include <string>
#include <vector>

class MarketSystem;
class Portfolio;
class PortChartFormat;

struct SummaryItems {
  std::string title;
  // Parallel lists: row k is (labels[k], values[k], helps[k]).
  std::vector<std::string> labels;
  std::vector<std::string> values;
  std::vector<std::string> helps;

  void add(std::string label, std::string value, std::string help) {
    labels.push_back(std::move(label));
    values.push_back(std::move(value));
    helps.push_back(std::move(help));
  }
  std::size_t size() const { return labels.size(); }
  bool operator==(const SummaryItems&) const = default;
};

// The summary of a market-system document titled `documentTitle`, values in the system's
// display locale.
SummaryItems MarketSystemSummaryItems(const std::string& documentTitle, const MarketSystem& ms);

// The summary of a portfolio document: the statistics and rule rows of the plotted system (the
// combined system, or the member the chart plots; a member index outside the member list plots
// the combined system), the starting equity and the display locale of the combined system.
SummaryItems PortfolioSummaryItems(const std::string& documentTitle, const Portfolio& portfolio,
                                   const PortChartFormat& format);

// The plain-text form that Copy puts on the clipboard: the title and a tab, then each row as
// label, tab, value; every line ends in CR LF. A missing value is empty.
std::string SummaryText(const SummaryItems& items);
