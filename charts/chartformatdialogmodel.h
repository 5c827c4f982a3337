#pragma once
// The rules of the "Chart Format" sheet and the "Equity Curve Selection" dialog, without Qt:
// a working copy of what the controls edit, what each user action changes, the checks at OK and
// what OK writes back into the chart format. The widgets only bind their controls to these.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/model/chartformat.h"

// The named colours of every colour box, in list order; index 14 is "other...".
inline constexpr int kNamedColorCount = 14;
inline constexpr int kOtherColorIndex = 14;
// The colour of a named entry (0 to 13); black for any other index.
ChartColor ColorIndexToColor(int index);
// The entry of a colour: its named index, or 14 ("other...") for any colour not in the list.
int ColorToColorIndex(ChartColor color);
// The list texts of the colour boxes (15 entries) and the width boxes (15 entries).
const std::array<const char*, 15>& ChartColorNames();
const std::array<const char*, 15>& ChartLineWidthNames();

// Width box entry for a width in twips, and back.
int LineWidthIndexFromTwips(std::int32_t twips, double twipsPerPixel);
std::int32_t LineWidthTwipsFromIndex(int index, double twipsPerPixel);

// Reads a whole number typed in a dialog (blanks around it allowed, nothing else). Returns the
// message to show when the text is not an integer or lies outside min..max.
std::optional<std::string> ReadDialogInteger(std::string_view text, int min, int max, int& value);

// The five curve colours in the order of a colour scheme's columns.
enum class CurveColor { Equity, SizeBars, MovingAverage, Ideal, NewHigh };
inline constexpr int kCurveColorCount = 5;
// The three curves with a line width.
enum class CurveWidth { Equity, MovingAverage, Ideal };
inline constexpr int kCurveWidthCount = 3;

struct ColorScheme {
  const char* name;
  std::array<ChartColor, kCurveColorCount> colors;
};
inline constexpr int kColorSchemeCount = 6;
const std::array<ColorScheme, kColorSchemeCount>& ChartColorSchemes();
// The scheme box's entry that no preset matches; its index is kColorSchemeCount.
inline constexpr const char* kNoSchemeName = "NA";

// The first scheme whose five colours all equal `colors`, else kColorSchemeCount.
int FindColorScheme(const std::array<ChartColor, kCurveColorCount>& colors);

inline constexpr int kMinMovingAverageLength = 0;
inline constexpr int kMaxMovingAverageLength = 100000;

class ChartFormatSheetModel {
 public:
  // "Fonts and Options".
  struct FontsPage {
    std::int32_t m_nLabelPointSize = 0;
    std::int32_t m_nTitlePointSize = 0;
    std::string m_strTitle;
    std::string m_strLabelFace;
    std::string m_strTitleFace;
    std::int32_t m_bMarkers = 0;
    std::int32_t m_bGrid = 0;
    std::int32_t m_bMovingAverage = 0;
    std::int32_t m_bIdealCurve = 0;
    std::int32_t m_bAreaFill = 0;
    std::int32_t m_nMovingAverageLength = 0;
    std::int32_t m_bNewHighs = 0;
  };
  // "Lines and Colors".
  struct LinesPage {
    double m_dTwipsPerPixel = 1.0;
    std::array<ChartColor, kCurveColorCount> colors{};
    std::array<std::int32_t, kCurveColorCount> colorIndexes{};
    std::array<std::int32_t, kCurveWidthCount> widths{};
    std::array<std::int32_t, kCurveWidthCount> widthIndexes{};
    std::int32_t m_nSchemeIndex = 0;
  };

  // Takes the format's fields, the title the chart shows now and the moving-average length of
  // the analysis; `twipsPerPixel` converts the widths to the pixels of the width boxes.
  void Load(const ChartFormatFields& format, const std::string& shownTitle, int movingAverageLength,
            double twipsPerPixel);
  // Writes the sheet's values back (the title only when it was edited, which turns the automatic
  // title off). The moving-average length belongs to the analysis: see movingAverageLength().
  void Store(ChartFormatFields& format) const;
  int movingAverageLength() const { return fonts.m_nMovingAverageLength; }

  // Which of the lines page's curve controls are usable, from the fonts page's flags.
  bool colorEnabled(CurveColor c) const;
  bool widthEnabled(CurveWidth w) const;

  // A font the user chose; the size is cut to whole points.
  void setTitleFont(const std::string& face, double points);
  void setLabelFont(const std::string& face, double points);

  // The user picked entry `index` of a colour box (-1 for none). Returns true when the entry is
  // "other...": the caller then asks for a colour and reports it through colorChosen.
  bool selectColor(CurveColor c, int index);
  // The answer of the colour dialog (nullopt: cancelled, the box shows the unchanged colour).
  void colorChosen(CurveColor c, std::optional<ChartColor> chosen);
  void selectWidth(CurveWidth w, int index);
  // The user picked a scheme entry; "NA" or none keeps the previous scheme.
  void selectScheme(int index);
  void selectMatchingScheme();

  // Reads the typed moving-average length; the message to show when it does not read.
  std::optional<std::string> setMovingAverageLengthText(std::string_view text) {
    return ReadDialogInteger(text, kMinMovingAverageLength, kMaxMovingAverageLength,
                             fonts.m_nMovingAverageLength);
  }

  ChartColor color(CurveColor c) const { return lines.colors[static_cast<std::size_t>(c)]; }
  int colorIndex(CurveColor c) const { return lines.colorIndexes[static_cast<std::size_t>(c)]; }
  std::int32_t width(CurveWidth w) const { return lines.widths[static_cast<std::size_t>(w)]; }
  int widthIndex(CurveWidth w) const { return lines.widthIndexes[static_cast<std::size_t>(w)]; }

  FontsPage fonts;
  LinesPage lines;
  int m_nActivePage = 0;  // the page the sheet opens at; after OK, the page active then

 private:
  std::string m_shownTitle;
};

// "Equity Curve Selection": the whole portfolio's curve or one member's.
class EqCurveSelectModel {
 public:
  enum Selection : std::int32_t { kPortfolioCurve = 0, kMemberCurve = 1 };

  // The number shown is the stored member's, put into 1..member count: removing members may
  // have left the stored index beyond the portfolio.
  void Load(const PortChartFormat& format, int memberCount);
  // The up-down arrows: the number moves by `step` and stays within 1..count.
  int step(int current, int step);
  // Typing or stepping the number chooses the member's curve.
  void numberEdited() { m_nSelection = kMemberCurve; }
  // Reads the typed number at OK; the message to show when it does not read.
  std::optional<std::string> setNumberText(std::string_view text) {
    return ReadDialogInteger(text, 1, m_nSystemCount, m_nSystemNumber);
  }
  // Writes the choice back; the member index changes only when a member is chosen.
  void Store(PortChartFormat& format) const;

  std::int32_t m_nSelection = kPortfolioCurve;
  std::int32_t m_nSystemNumber = 1;
  std::int32_t m_nSystemCount = 0;
};
