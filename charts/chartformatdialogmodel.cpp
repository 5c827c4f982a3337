/*
 * Converts chart format values to and from dialog entries and applies each user action to a
 * working copy. Load copies the stored fields and derives box indexes from the colours and widths;
 * the select functions keep value and index in step, and Store writes the values, not the indexes.
 * So a custom colour or an in-between width survives even though its box can show only an
 * approximate entry. Colour changes also look up the matching scheme again. The equity curve model
 * follows the same path with a one-based member number.
 */
#include "charts/chartformatdialogmodel.h"

#include <algorithm>
#include <charconv>

#include "platform/fieldrange.h"

namespace {

// Red is the low byte and blue the high one, so 0xFF0000 is blue. The order must match
// ChartColorNames, since a position here is also the list index.
constexpr std::array<ChartColor, kNamedColorCount> kNamedColors = {
    0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00,
    0xFF00FF, 0x800000, 0x008000, 0x000080, 0x008080, 0xC0C0C0, 0x808080};

constexpr ChartColor kGreen = 0x00FF00, kRed = 0x0000FF, kBlue = 0xFF0000, kCyan = 0xFFFF00;
constexpr ChartColor kDarkBlue = 0x800000, kDarkGreen = 0x008000, kDarkRed = 0x000080, kDarkYellow = 0x008080;
constexpr ChartColor kLightGray = 0xC0C0C0, kDarkGray = 0x808080;

std::string_view trimmed(std::string_view s) {
  constexpr std::string_view kBlank = " \t\r\n";
  const std::size_t first = s.find_first_not_of(kBlank);
  // Blank or empty text must stop here: substr throws when its start lies past the end.
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlank) - first + 1);
}

}  // namespace

ChartColor ColorIndexToColor(int index) {
  return index >= 0 && index < kNamedColorCount ? kNamedColors[static_cast<std::size_t>(index)] : 0;
}

// Compares the whole value: 0x0000FF gives 2 ("Red"), while 0x0000FE gives 14.
int ColorToColorIndex(ChartColor color) {
  const auto it = std::find(kNamedColors.begin(), kNamedColors.end(), color);
  return it == kNamedColors.end() ? kOtherColorIndex : static_cast<int>(it - kNamedColors.begin());
}

const std::array<const char*, 15>& ChartColorNames() {
  static constexpr std::array<const char*, 15> kNames = {
      "Black",     "White",      "Red",      "Green",       "Blue",       "Yellow",    "Cyan",    "Magenta",
      "Dark blue", "Dark green", "Dark red", "Dark yellow", "Light gray", "Dark gray", "other..."};
  return kNames;
}

// Steps of 1 up to "10" (index 9), then of 2 up to "20" (index 14). The two width conversions
// below hard-code this layout and must change with it.
const std::array<const char*, 15>& ChartLineWidthNames() {
  static constexpr std::array<const char*, 15> kNames = {"1", "2", "3",  "4",  "5",  "6",  "7", "8",
                                                         "9", "10", "12", "14", "16", "18", "20"};
  return kNames;
}

const std::array<ColorScheme, kColorSchemeCount>& ChartColorSchemes() {
  // Columns: equity, size bars, moving average, ideal curve, new-high ticks. The first is the
  // look of a new chart.
  static constexpr std::array<ColorScheme, kColorSchemeCount> kSchemes = {{
      {"Dark Blue", {kDarkBlue, kDarkGray, kGreen, kRed, kDarkGray}},
      {"Dark Green", {kDarkGreen, kDarkRed, kRed, kBlue, kLightGray}},
      {"Dark Red", {kDarkRed, kDarkGray, kGreen, kLightGray, kCyan}},
      {"Cyan", {kCyan, kDarkYellow, kRed, kDarkGray, kDarkBlue}},
      {"Green", {kGreen, kDarkGray, kDarkRed, kDarkGray, kBlue}},
      {"Grey", {kLightGray, kDarkRed, kDarkRed, kDarkGray, kDarkBlue}},
  }};
  return kSchemes;
}

// Compares position by position, so the same five colours in another order do not match.
int FindColorScheme(const std::array<ChartColor, kCurveColorCount>& colors) {
  const auto& schemes = ChartColorSchemes();
  for (int i = 0; i < kColorSchemeCount; ++i)
    if (schemes[static_cast<std::size_t>(i)].colors == colors) return i;
  return kColorSchemeCount;
}

// Cuts to whole pixels first: at 15 twips per pixel, 100 twips are 6 pixels, index 5.
int LineWidthIndexFromTwips(std::int32_t twips, double twipsPerPixel) {
  const auto p = static_cast<std::int64_t>(twips / twipsPerPixel);
  if (p < 1) return 0;
  if (p <= 10) return static_cast<int>(p - 1);
  // Odd widths fall to the entry below: 13 pixels give 10.5, cut to index 10, which is "12".
  if (p <= 20) return static_cast<int>((p - 10) * 0.5 + 9);
  return 1;
}

// Index 12 gives 2 * 12 - 8 = 16 pixels. An index outside the list, such as -1 for none, gives one
// pixel.
std::int32_t LineWidthTwipsFromIndex(int index, double twipsPerPixel) {
  int pixels = 1;
  if (index >= 0 && index <= 9)
    pixels = index + 1;
  else if (index >= 10 && index <= 14)
    pixels = 2 * index - 8;
  return static_cast<std::int32_t>(pixels * twipsPerPixel);
}

// Writes `value` only on success, so a refused entry leaves the caller's number as it was.
std::optional<std::string> ReadDialogInteger(std::string_view text, int min, int max, int& value) {
  text = trimmed(text);
  // std::from_chars accepts a leading minus but no plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The end check refuses "12a", where reading stops after "12". A number too large for int sets
  // `ec` and gets this message too.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::string("Enter an integer.");
  if (const platform::IntRange range{min, max}; !range.Accepts(v)) return range.Message();
  value = v;
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------

void ChartFormatSheetModel::Load(const ChartFormatFields& f, const std::string& shownTitle,
                                 int movingAverageLength, double twipsPerPixel) {
  fonts.m_nLabelPointSize = f.m_nLabelPointSize;
  fonts.m_nTitlePointSize = f.m_nTitlePointSize;
  fonts.m_strTitle = shownTitle;
  // Kept apart from the editable title so that Store can tell whether the user changed it.
  m_shownTitle = shownTitle;
  fonts.m_strLabelFace = f.m_strLabelFace;
  fonts.m_strTitleFace = f.m_strTitleFace;
  fonts.m_bMarkers = f.m_bMarkers;
  fonts.m_bGrid = f.m_bGrid;
  fonts.m_bMovingAverage = f.m_bMovingAverage;
  fonts.m_bIdealCurve = f.m_bIdealCurve;
  fonts.m_bAreaFill = f.m_bAreaFill;
  fonts.m_nMovingAverageLength = movingAverageLength;
  fonts.m_bNewHighs = f.m_bNewHighs;

  // A chart never laid out may report no resolution; a zero would divide every width away.
  lines.m_dTwipsPerPixel = twipsPerPixel > 0 ? twipsPerPixel : 1.0;
  lines.colors = {f.m_crEquity, f.m_crSizeBars, f.m_crMovingAverage, f.m_crIdeal, f.m_crNewHigh};
  lines.widths = {f.m_nEquityWidth, f.m_nMovingAverageWidth, f.m_nIdealWidth};
  for (int i = 0; i < kCurveColorCount; ++i)
    lines.colorIndexes[static_cast<std::size_t>(i)] = ColorToColorIndex(lines.colors[static_cast<std::size_t>(i)]);
  for (int i = 0; i < kCurveWidthCount; ++i)
    lines.widthIndexes[static_cast<std::size_t>(i)] =
        LineWidthIndexFromTwips(lines.widths[static_cast<std::size_t>(i)], lines.m_dTwipsPerPixel);
  lines.m_nSchemeIndex = FindColorScheme(lines.colors);
}

void ChartFormatSheetModel::Store(ChartFormatFields& f) const {
  // An unedited title is not written, so an automatic one stays automatic. Text that was changed
  // and then restored counts as unedited.
  if (fonts.m_strTitle != m_shownTitle) {
    f.m_strTitle = fonts.m_strTitle;
    f.m_bAutoTitle = 0;
  }
  f.m_strTitleFace = fonts.m_strTitleFace;
  f.m_nTitlePointSize = fonts.m_nTitlePointSize;
  f.m_strLabelFace = fonts.m_strLabelFace;
  f.m_nLabelPointSize = fonts.m_nLabelPointSize;
  f.m_bMarkers = fonts.m_bMarkers;
  f.m_bGrid = fonts.m_bGrid;
  f.m_bNewHighs = fonts.m_bNewHighs;
  f.m_bMovingAverage = fonts.m_bMovingAverage;
  f.m_bIdealCurve = fonts.m_bIdealCurve;
  f.m_bAreaFill = fonts.m_bAreaFill;
  f.m_crEquity = color(CurveColor::Equity);
  f.m_crSizeBars = color(CurveColor::SizeBars);
  f.m_crMovingAverage = color(CurveColor::MovingAverage);
  f.m_crIdeal = color(CurveColor::Ideal);
  f.m_crNewHigh = color(CurveColor::NewHigh);
  // Widths go back in their own twips: 100 twips shown as "6" stay 100 unless the user picks an
  // entry.
  f.m_nEquityWidth = width(CurveWidth::Equity);
  f.m_nMovingAverageWidth = width(CurveWidth::MovingAverage);
  f.m_nIdealWidth = width(CurveWidth::Ideal);
}

bool ChartFormatSheetModel::colorEnabled(CurveColor c) const {
  switch (c) {
    case CurveColor::MovingAverage: return fonts.m_bMovingAverage != 0;
    case CurveColor::Ideal: return fonts.m_bIdealCurve != 0;
    case CurveColor::NewHigh: return fonts.m_bNewHighs != 0;
    default: return true;
  }
}

bool ChartFormatSheetModel::widthEnabled(CurveWidth w) const {
  switch (w) {
    case CurveWidth::MovingAverage: return fonts.m_bMovingAverage != 0;
    case CurveWidth::Ideal: return fonts.m_bIdealCurve != 0;
    default: return true;
  }
}

void ChartFormatSheetModel::setTitleFont(const std::string& face, double points) {
  fonts.m_strTitleFace = face;
  fonts.m_nTitlePointSize = static_cast<std::int32_t>(points);
}

void ChartFormatSheetModel::setLabelFont(const std::string& face, double points) {
  fonts.m_strLabelFace = face;
  fonts.m_nLabelPointSize = static_cast<std::int32_t>(points);
}

// For "other..." only the index changes here; the old colour and scheme stay until colorChosen is
// called, which must follow.
bool ChartFormatSheetModel::selectColor(CurveColor c, int index) {
  const auto i = static_cast<std::size_t>(c);
  lines.colorIndexes[i] = index;
  if (index == kOtherColorIndex) return true;
  lines.colors[i] = ColorIndexToColor(index);
  selectMatchingScheme();
  return false;
}

// On cancel the index is already 14 from selectColor, so it is derived again from the old colour:
// red returns to 2.
void ChartFormatSheetModel::colorChosen(CurveColor c, std::optional<ChartColor> chosen) {
  const auto i = static_cast<std::size_t>(c);
  // A chosen colour keeps "other..." even when it has a name, so the user sees where it came from.
  if (chosen)
    lines.colors[i] = *chosen & 0x00FFFFFFu;
  else
    lines.colorIndexes[i] = ColorToColorIndex(lines.colors[i]);
  selectMatchingScheme();
}

void ChartFormatSheetModel::selectWidth(CurveWidth w, int index) {
  const auto i = static_cast<std::size_t>(w);
  lines.widthIndexes[i] = index;
  lines.widths[i] = LineWidthTwipsFromIndex(index, lines.m_dTwipsPerPixel);
}

void ChartFormatSheetModel::selectScheme(int index) {
  // The "NA" entry has index 6 and stops here, leaving colours and scheme untouched.
  if (index < 0 || index >= kColorSchemeCount) return;
  lines.colors = ChartColorSchemes()[static_cast<std::size_t>(index)].colors;
  for (int i = 0; i < kCurveColorCount; ++i)
    lines.colorIndexes[static_cast<std::size_t>(i)] = ColorToColorIndex(lines.colors[static_cast<std::size_t>(i)]);
  lines.m_nSchemeIndex = index;
}

void ChartFormatSheetModel::selectMatchingScheme() { lines.m_nSchemeIndex = FindColorScheme(lines.colors); }

// ---------------------------------------------------------------------------------------------

void EqCurveSelectModel::Load(const PortChartFormat& format, int memberCount) {
  m_nSystemCount = std::max(memberCount, 0);
  m_nSelection = format.m_bPlotPortfolio ? kPortfolioCurve : kMemberCurve;
  // The stored member is zero-based: member 7 of a portfolio now holding 5 gives 8, clamped to 5.
  // The upper bound stays at least 1 because std::clamp needs low <= high.
  m_nSystemNumber = std::clamp(format.m_nMember + 1, 1, std::max(m_nSystemCount, 1));
}

int EqCurveSelectModel::step(int current, int delta) {
  // The sum is made in 64 bits because `current` may be any int the user typed. Applying the lower
  // bound last gives 1 for an empty portfolio.
  m_nSystemNumber = static_cast<int>(
      std::max<std::int64_t>(std::min<std::int64_t>(std::int64_t{current} + delta, m_nSystemCount), 1));
  return m_nSystemNumber;
}

void EqCurveSelectModel::Store(PortChartFormat& format) const {
  format.m_bPlotPortfolio = m_nSelection == kPortfolioCurve ? 1 : 0;
  // The portfolio choice leaves the stored member alone, so it is still there when the dialog is
  // next opened.
  if (m_nSelection != kPortfolioCurve) format.m_nMember = m_nSystemNumber - 1;
}
