#pragma once
// The saved look of a document's equity chart: title and fonts, which curves and marks are
// shown, their colours and pen widths, the y-axis scale, what the x axis counts, the size-pane
// height the user dragged, and the curve mode. A market-system document owns one
// QVX2ChartFormat and a portfolio document one PortChartFormat; each is the last record of
// its document file. No Qt here: colours are plain 0x00BBGGRR values and fonts are a face
// name with a point size.
#include <cstdint>
#include <string>

#include "platform/archive.h"

class Sequence;

// A colour as 0x00BBGGRR (red in the low byte).
using ChartColor = std::uint32_t;

enum ChartScale : std::int32_t { kScaleLinear = 0, kScaleLogarithmic = 1 };
enum ChartPlotBy : std::int32_t { kPlotByTrade = 0, kPlotByDay = 1, kPlotByWeek = 2, kPlotByMonth = 3, kPlotByYear = 4 };
enum ChartCurveMode : std::int32_t { kCurveCurrentSequence = 0, kCurveMonteCarloBands = 1 };

// Each colour byte b replaced by 255 - b; the top byte is 0.
constexpr ChartColor InverseChartColor(ChartColor c) { return ~c & 0x00FFFFFFu; }

// Fields shared by both records, with their defaults. Widths and the size-pane height are in
// twips (30 is 2 pixels at 96 dots per inch); point sizes are typographic points.
struct ChartFormatFields {
  std::int32_t m_nLabelPointSize = 9;
  std::int32_t m_nTitlePointSize = 9;
  std::string m_strTitle;  // overwritten by GetTitle while m_bAutoTitle is set
  std::string m_strLabelFace = "Arial";
  std::string m_strTitleFace = "Arial";
  std::int32_t m_bGrid = 1;
  std::int32_t m_bMarkers = 1;
  ChartColor m_crEquity = 0x800000;
  ChartColor m_crSizeBars = 0x808080;
  ChartColor m_crMovingAverage = 0x00FF00;
  std::int32_t m_nMovingAverageWidth = 30;
  std::int32_t m_bMovingAverage = 0;
  std::int32_t m_nEquityWidth = 30;
  std::int32_t m_bAutoTitle = 1;
  std::int32_t m_nScale = kScaleLinear;
  std::int32_t m_bSplitUserSet = 0;
  std::int32_t m_nSizePaneHeight = 0;
  std::int32_t m_bIdealCurve = 1;
  ChartColor m_crIdeal = 0x0000FF;
  std::int32_t m_nIdealWidth = 30;
  std::int32_t m_bAreaFill = 1;
  std::int32_t m_bNewHighs = 0;
  std::int32_t m_nPlotBy = kPlotByTrade;
  ChartColor m_crNewHigh = 0x808080;
  std::int32_t m_nCurveMode = kCurveCurrentSequence;

  bool operator==(const ChartFormatFields&) const = default;

  // Puts values a damaged or foreign file may hold back into range, so that nothing computed
  // from them divides by zero, leaves an axis unscaled or draws for ever: a point size below 1
  // becomes 9 and one above 1638 becomes 1638, the scale, x-axis mode and curve mode fall back
  // to their defaults when unknown, negative widths and heights become 0 and line widths above
  // an inch become an inch. Colours and flags need no check.
  void ClampToValidRanges();

 protected:
  // Stored items 1 to 15 (label size .. scale) and 17 to 22 (split flag .. area fill), which
  // both records and every version share.
  void SerializeThroughScale(platform::Archive& ar, bool withTitleAndIdeal);
  void SerializeSplitThroughAreaFill(platform::Archive& ar);
  // Sets the automatic title for a sequence order of `positions` trades and returns the title.
  const std::string& TitleFor(int positions, const char* emptyTitle);
};

class QVX2ChartFormat : public ChartFormatFields {
 public:
  // While the automatic title is on, the title becomes the start hint for a sequence without
  // trades in its order and the equity-curve caption otherwise.
  const std::string& GetTitle(const Sequence& sequence);
  // Writes the current form; reads the form of the archive's version (10000 to 35000) and puts
  // the version back. A short or damaged record throws platform::ArchiveError and leaves the
  // record unchanged.
  void Serialize(platform::Archive& ar);

  bool operator==(const QVX2ChartFormat&) const = default;
};

class PortChartFormat : public ChartFormatFields {
 public:
  std::int32_t m_bPlotPortfolio = 1;  // 1 the whole portfolio, 0 the member m_nMember
  std::int32_t m_nMember = 0;         // 0-based

  const std::string& GetTitle(const Sequence& sequence);
  // Portfolio documents are read from version 30000 on only; every version reads the current
  // form, the curve mode only after version 32000.
  void Serialize(platform::Archive& ar);

  bool operator==(const PortChartFormat&) const = default;
};
