#include "engine/model/chartformat.h"

#include <initializer_list>

#include "engine/model/sequence.h"

namespace {

constexpr int kNewestWithoutCurveMode = 32000;

void ioColor(platform::Archive& ar, ChartColor& c) {
  if (ar.isStoring())
    ar.writeUInt32(c);
  else
    c = ar.readUInt32();
}

}  // namespace

void ChartFormatFields::SerializeThroughScale(platform::Archive& ar, bool withTitleAndIdeal) {
  ar.io(m_nLabelPointSize);
  ar.io(m_nTitlePointSize);
  ar.io(m_strTitle);
  ar.io(m_strLabelFace);
  ar.io(m_strTitleFace);
  ar.io(m_bGrid);
  ar.io(m_bMarkers);
  ioColor(ar, m_crEquity);
  ioColor(ar, m_crSizeBars);
  // The stored order puts the flag before its colour and the equity width first.
  ar.io(m_bMovingAverage);
  ioColor(ar, m_crMovingAverage);
  ar.io(m_nEquityWidth);
  ar.io(m_nMovingAverageWidth);
  if (!withTitleAndIdeal) return;
  ar.io(m_bAutoTitle);
  ar.io(m_nScale);
}

void ChartFormatFields::SerializeSplitThroughAreaFill(platform::Archive& ar) {
  ar.io(m_bSplitUserSet);
  ar.io(m_nSizePaneHeight);
  ar.io(m_bIdealCurve);
  ioColor(ar, m_crIdeal);
  ar.io(m_nIdealWidth);
  ar.io(m_bAreaFill);
}

void ChartFormatFields::ClampToValidRanges() {
  // The largest font a font dialog offers, and far wider lines than the widths on offer (at
  // most 20 pixels); larger values only come from damage and would make the drawing crawl.
  constexpr std::int32_t kMaxPointSize = 1638;
  constexpr std::int32_t kMaxLineWidth = 1440;
  for (std::int32_t* points : {&m_nLabelPointSize, &m_nTitlePointSize}) {
    if (*points < 1) *points = 9;
    if (*points > kMaxPointSize) *points = kMaxPointSize;
  }
  for (std::int32_t* width : {&m_nEquityWidth, &m_nMovingAverageWidth, &m_nIdealWidth})
    if (*width > kMaxLineWidth) *width = kMaxLineWidth;
  if (m_nScale != kScaleLinear && m_nScale != kScaleLogarithmic) m_nScale = kScaleLinear;
  if (m_nPlotBy < kPlotByTrade || m_nPlotBy > kPlotByYear) m_nPlotBy = kPlotByTrade;
  if (m_nCurveMode != kCurveCurrentSequence && m_nCurveMode != kCurveMonteCarloBands)
    m_nCurveMode = kCurveCurrentSequence;
  for (std::int32_t* size : {&m_nEquityWidth, &m_nMovingAverageWidth, &m_nIdealWidth, &m_nSizePaneHeight})
    if (*size < 0) *size = 0;
}

const std::string& ChartFormatFields::TitleFor(int positions, const char* emptyTitle) {
  if (m_bAutoTitle)
    m_strTitle = positions > 0 ? "Equity Curve (Edit this title with View->Format Chart)" : emptyTitle;
  return m_strTitle;
}

const std::string& QVX2ChartFormat::GetTitle(const Sequence& sequence) {
  return TitleFor(sequence.m_orderLength, "TO START: Enter, create, or import trades or open qvx file");
}

const std::string& PortChartFormat::GetTitle(const Sequence& sequence) {
  return TitleFor(sequence.m_orderLength, "TO START: Define portfolio in Setup or open qvxport file");
}

void QVX2ChartFormat::Serialize(platform::Archive& ar) {
  platform::ArchiveVersionScope keepVersion(ar);
  const int version = ar.version();
  if (ar.isStoring()) {
    SerializeThroughScale(ar, true);
    ar.io(m_nPlotBy);
    SerializeSplitThroughAreaFill(ar);
    ar.io(m_bNewHighs);
    ioColor(ar, m_crNewHigh);
    ar.io(m_nCurveMode);
    return;
  }

  // Read into a copy so that a short record leaves this one as it was.
  QVX2ChartFormat r = *this;
  if (version >= 30000) {
    r.SerializeThroughScale(ar, true);
    ar.io(r.m_nPlotBy);
    r.SerializeSplitThroughAreaFill(ar);
    ar.io(r.m_bNewHighs);
    ioColor(ar, r.m_crNewHigh);
    if (version > kNewestWithoutCurveMode) ar.io(r.m_nCurveMode);
  } else if (version == 20000) {
    r.SerializeThroughScale(ar, true);
    r.SerializeSplitThroughAreaFill(ar);
    r.m_nPlotBy = kPlotByTrade;
    r.m_bNewHighs = 0;
    r.m_crNewHigh = InverseChartColor(r.m_crEquity);
  } else {
    // The oldest form had no ideal curve, area fill or automatic title: the stored title is
    // shown as it is and the ideal curve, when switched on, looks like the equity curve.
    r.SerializeThroughScale(ar, false);
    r.m_crIdeal = r.m_crEquity;
    r.m_nIdealWidth = r.m_nEquityWidth;
    r.m_bAutoTitle = 0;
    r.m_bIdealCurve = 0;
    r.m_bAreaFill = 0;
    r.m_crNewHigh = InverseChartColor(r.m_crEquity);
  }
  r.ClampToValidRanges();
  *this = std::move(r);
}

void PortChartFormat::Serialize(platform::Archive& ar) {
  platform::ArchiveVersionScope keepVersion(ar);
  const auto items = [&ar](PortChartFormat& f, bool withCurveMode) {
    f.SerializeThroughScale(ar, true);
    ar.io(f.m_nPlotBy);
    f.SerializeSplitThroughAreaFill(ar);
    ar.io(f.m_bPlotPortfolio);
    ar.io(f.m_nMember);
    ar.io(f.m_bNewHighs);
    ioColor(ar, f.m_crNewHigh);
    if (withCurveMode) ar.io(f.m_nCurveMode);
  };
  if (ar.isStoring()) {
    items(*this, true);
    return;
  }
  PortChartFormat r = *this;
  items(r, ar.version() > kNewestWithoutCurveMode);
  r.ClampToValidRanges();
  *this = std::move(r);
}
