#include "reports/report.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/datetext.h"
#include "platform/oledate.h"
#include "reports/reporttext.h"

namespace {

constexpr const char* kMeasureText = "All TypqZj1()";
constexpr ReportColor kBlack{0, 0, 0};
constexpr ReportColor kWhite{255, 255, 255};
constexpr ReportColor kHeadingGrey{150, 150, 150};

}  // namespace

Report::Report() : m_lcid(platform::LocaleTable::userDefault()) {}

Report::~Report() { Clear(); }

void Report::Clear() {
  m_lines = {};
  m_cellEnds = {};
  m_cellXs = {};
  m_text = {};
  m_asciiText = true;
}



std::vector<std::string> Report::cellTexts(int line) const {
  const ReportLine& l = m_lines[static_cast<std::size_t>(line)];
  std::vector<std::string> texts;
  for (int k = 0; k < l.cellCount; ++k) texts.emplace_back(cell(l, k));
  return texts;
}

std::vector<int> Report::cellXs(int line) const {
  const ReportLine& l = m_lines[static_cast<std::size_t>(line)];
  std::vector<int> xs;
  for (int k = 0; k < l.cellCount; ++k) xs.push_back(cellX(l, k));
  return xs;
}

platform::FontSpec Report::font(bool bold) const {
  platform::FontSpec spec;
  spec.height = m_nFontHeight;
  spec.bold = bold;
  return spec;
}

// Codes: \n \b \h set the style for this line and the lines after it, \s makes this line a
// spacer and gives the style back afterwards, \t and \e open and close a table, \f ends a cell;
// a backslash before any other character (or a lone one at the end) is text.
void Report::parse(const ReportMarkup& markup) {
  ReportWorkProgress::Weight parsing(ReportLineCost::kParse);
  // The stores keep their capacity from one layout to the next: an export lays out one section
  // after another, and a view lays out the same report again at every refresh.
  m_lines.clear();
  m_cellEnds.clear();
  m_cellXs.clear();
  // The text store can only shrink from the markup, and there is at most one cell per
  // backslash plus one per line: one allocation each at most.
  std::size_t bytes = 0, backslashes = 0;
  for (const std::string& text : markup) {
    bytes += text.size();
    backslashes += CountByte(text, '\\');
  }
  // Long stores are filled a slice at a time, so that long report work looks at the user
  // between slices: the first writes to a million lines' stores take a moment of their own.
  constexpr std::size_t kSlice = std::size_t{1} << 22;
  m_text.reserve(bytes);
  while (m_text.size() < bytes) {
    m_text.resize(std::min(bytes, m_text.size() + kSlice));
    ReportWorkProgress::Tick(0);
  }
  m_text.resize(bytes);
  m_cellEnds.reserve(backslashes + markup.size());
  m_lines.reserve(markup.size());
  while (m_lines.size() < markup.size()) {
    m_lines.resize(std::min(markup.size(), m_lines.size() + kSlice / sizeof(ReportLine)));
    ReportWorkProgress::Tick(0);
  }
  m_lines.resize(markup.size());
  char* const store = m_text.data();
  char* o = store;  // where the next text byte goes
  ReportStyle current = ReportStyle::Normal;
  ReportStyle remembered = ReportStyle::Normal;
  int openTable = -1;
  for (std::size_t i = 0; i < markup.size(); ++i) {
    // Stopped work leaves the report half parsed: its owner drops it or parses it again.
    ReportWorkProgress::AtLine(i);
    const std::string& text = markup[i];
    ReportLine& line = m_lines[i];
    line.firstCell = static_cast<int>(m_cellEnds.size());
    char* cellStart = o;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
      // Plain text up to the next code is copied as it is, eight bytes at a time while no
      // backslash is among them (the store always has room: it never gets ahead of the markup).
      while (end - p >= 8) {
        const std::uint64_t word = reporttext::LoadWord(p);
        if (reporttext::HasByte(word, '\\')) break;
        std::memcpy(o, &word, sizeof word);
        o += 8;
        p += 8;
      }
      while (p < end && *p != '\\') *o++ = *p++;
      if (p == end) break;
      if (p + 1 == end) {
        *o++ = '\\';
        break;
      }
      const char code = p[1];
      p += 2;
      switch (code) {
        case 'n': current = ReportStyle::Normal; break;
        case 'b': current = ReportStyle::Bold; break;
        case 'h': current = ReportStyle::Heading; break;
        case 's':
          if (current != ReportStyle::Spacer) remembered = current;
          current = ReportStyle::Spacer;
          break;
        case 't': line.tableStart = true; break;
        case 'e': line.tableEnd = true; break;
        case 'f':
          m_cellEnds.push_back(static_cast<std::size_t>(o - store));
          cellStart = o;
          break;
        default: *o++ = code; break;
      }
    }
    if (o > cellStart) m_cellEnds.push_back(static_cast<std::size_t>(o - store));
    line.cellCount = static_cast<int>(m_cellEnds.size()) - line.firstCell;
    line.style = current;
    if (current == ReportStyle::Spacer) current = remembered;

    // A table opened inside an open table closes the open one at the line before, so that no
    // line is lost to a table that never ends; an end without an open table is an ordinary line.
    if (line.tableStart) {
      if (openTable >= 0) m_lines[i - 1].tableEnd = true;
      openTable = static_cast<int>(i);
    }
    line.inTable = openTable >= 0;
    if (line.tableEnd) {
      if (openTable < 0)
        line.tableEnd = false;
      else
        openTable = -1;
    }
  }
  if (openTable >= 0) m_lines.back().tableEnd = true;
  m_text.resize(static_cast<std::size_t>(o - store));
  m_asciiText = AsciiPrefixLength(m_text) == m_text.size();
}

void Report::LayoutText(const ReportMarkup& lines) { parse(lines); }

void Report::Layout(const ReportMarkup& lines, int clientHeight, int clientWidth,
                    const platform::TextMeasurer& measurer) {
  parse(lines);
  const int runningY = measure(measurer);
  if (m_bPrinting) return;

  m_nContentHeight = m_nTop + m_nSpacing + m_nLineHeight + runningY;
  m_siVert.min = 1;
  m_siVert.max = m_nLineHeight > 0 ? m_nContentHeight / m_nLineHeight : 1;
  m_siVert.page = m_nLineHeight > 0 ? clientHeight / m_nLineHeight : 1;
  m_nContentWidth = m_nLeft + 2 * m_nUnitWidth + m_nWidest;
  m_siHorz.min = 1;
  m_siHorz.max = m_nUnitWidth > 0 ? m_nContentWidth / m_nUnitWidth : 1;
  m_siHorz.page = m_nUnitWidth > 0 ? clientWidth / m_nUnitWidth : 1;
  m_nWidth = m_nContentWidth;
  clampScroll(clientHeight, clientWidth);
}

int Report::advance(const ReportLine& line) const {
  switch (line.style) {
    case ReportStyle::Spacer: return 2 * m_nSpacing;
    case ReportStyle::Heading: return m_nHeadingHeight + 2 * m_nSpacing;
    default: return m_nLineHeight;
  }
}

int Report::measure(const platform::TextMeasurer& measurer) {
  const platform::FontSpec normalFont = font(false);
  const platform::FontSpec boldFont = font(true);
  m_nHeadingHeight = measurer.measure(boldFont, kMeasureText).height;
  m_nLineHeight = m_nSpacing + measurer.measure(normalFont, kMeasureText).height;
  m_nUnitWidth = measurer.measure(normalFont, "W").width;
  m_nWidest = 0;
  m_cellXs.assign(m_cellEnds.size(), 0);

  auto widthOf = [&](const ReportLine& line, int k) {
    return measurer.measure(line.style == ReportStyle::Normal ? normalFont : boldFont, cell(line, k)).width;
  };

  int runningY = 0;
  int tableFirst = -1;
  std::vector<int> widths;
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    ReportWorkProgress::AtLine(i);
    ReportLine& line = m_lines[i];
    line.y = runningY;
    if (line.cellCount > 0) m_nWidest = std::max(m_nWidest, widthOf(line, 0));
    if (line.tableStart) tableFirst = static_cast<int>(i);
    if (line.tableEnd && tableFirst >= 0) {
      // A cell widens its column only when the next cell of its row holds text; otherwise its
      // text may run on over the next column.
      int columns = 0;
      for (std::size_t r = tableFirst; r <= i; ++r) columns = std::max(columns, m_lines[r].cellCount);
      widths.assign(static_cast<std::size_t>(columns), 0);
      for (std::size_t r = tableFirst; r <= i; ++r) {
        ReportWorkProgress::AtLine(r - tableFirst);
        const ReportLine& row = m_lines[r];
        for (int k = 0; k + 1 < row.cellCount; ++k)
          if (!cell(row, k + 1).empty()) widths[k] = std::max(widths[k], widthOf(row, k));
      }
      for (std::size_t r = tableFirst; r <= i; ++r) {
        const ReportLine& row = m_lines[r];
        if (row.cellCount == 0) continue;
        int* xs = &m_cellXs[static_cast<std::size_t>(row.firstCell)];
        xs[0] = 0;
        for (int k = 1; k < row.cellCount; ++k) xs[k] = xs[k - 1] + widths[k - 1] + 2 * m_nUnitWidth;
        m_nWidest = std::max(m_nWidest, xs[row.cellCount - 1] + widthOf(row, row.cellCount - 1));
      }
      tableFirst = -1;
    }
    runningY += advance(line);
  }
  return runningY;
}

// A new layout may make the content smaller than before: the offsets stay inside it.
void Report::clampScroll(int clientHeight, int clientWidth) {
  auto clampOne = [](ReportScrollInfo& info, int& offset, int content, int client) {
    offset = std::clamp(offset, 0, std::max(0, content - client));
    info.pos = std::clamp(info.pos, info.min, std::max(info.min, info.limit()));
    if (offset == 0) info.pos = info.min;
  };
  clampOne(m_siVert, m_nScrollY, m_nContentHeight, clientHeight);
  clampOne(m_siHorz, m_nScrollX, m_nContentWidth, clientWidth);
}

bool Report::Draw(ReportCanvas& canvas, int scrollX, int yBase, int clientHeight, int clientWidth,
                  ReportScrollHost* host) {
  const int visibleBottom = canvas.clipBottom().value_or(clientHeight);
  const platform::FontSpec normalFont = font(false);
  const platform::FontSpec boldFont = font(true);
  m_nYReached = yBase;

  std::size_t first = 0;
  if (!m_bPrinting) {
    // Lines are in y order: start at the first one whose bottom can be visible.
    const int minY = -m_nLineHeight - yBase;
    first = std::upper_bound(m_lines.begin(), m_lines.end(), minY,
                             [](int value, const ReportLine& line) { return value < line.y; }) -
            m_lines.begin();
  }
  // A spacer line keeps the font of the line before it; the bold font is selected at the start.
  bool bold = true;
  for (std::size_t j = first; j-- > 0;) {
    if (m_lines[j].style != ReportStyle::Spacer) {
      bold = m_lines[j].style != ReportStyle::Normal;
      break;
    }
  }

  int pageShift = 0;
  bool pagesOk = true;
  for (std::size_t i = first; i < m_lines.size(); ++i) {
    const ReportLine& line = m_lines[i];
    if (line.style == ReportStyle::Normal)
      bold = false;
    else if (line.style != ReportStyle::Spacer)
      bold = true;
    const int y = line.y + yBase - pageShift;
    if (!m_bPrinting && y >= visibleBottom) break;
    if (m_bPrinting || y > -m_nLineHeight) {
      const platform::FontSpec& f = bold ? boldFont : normalFont;
      ReportColor color = kBlack;
      if (line.style == ReportStyle::Heading) {
        canvas.fillRect(m_nLeft - scrollX, y, m_nWidth - scrollX, y + m_nHeadingHeight, kHeadingGrey);
        color = kWhite;
      }
      const int drawn = line.inTable ? line.cellCount : std::min(1, line.cellCount);
      for (int k = 0; k < drawn; ++k) {
        const std::string_view text = cell(line, k);
        if (!text.empty()) canvas.drawText(m_nLeft + cellX(line, k) - scrollX, y, text, f, color);
      }
    }
    m_nYReached = y + m_nLineHeight;
    if (m_bPrinting && y > m_nPageBottom) {
      if (!canvas.newPage()) {
        pagesOk = false;
        break;
      }
      ++m_nPage;
      PrintPageHeader(canvas, m_nPage);
      pageShift += y - m_nTop;
      // The next report continues below this line on the new page.
      m_nYReached = m_nTop + m_nLineHeight;
    }
  }
  ShowScrollBars(clientHeight, clientWidth, host);
  return pagesOk;
}

void Report::PrintPageHeader(ReportCanvas& canvas, int page) {
  const platform::FontSpec normalFont = font(false);
  const std::string text =
      platform::formatDateText(platform::OleDate::now(), m_lcid) + " Page " + std::to_string(page);
  const platform::TextExtent extent = canvas.measurer().measure(normalFont, text);
  canvas.drawText(m_nWidth - extent.width, m_nTop - 4 * m_nSpacing - extent.height, text, normalFont, kBlack);
}

void Report::scroll(ReportScrollInfo& info, int& offset, int content, ReportScrollCode code, int thumbPos,
                    int client, ReportScrollBar bar, ReportScrollHost* host) {
  const int min = info.min;
  const int pos = info.pos;
  const int page = info.page;
  const int limit = std::max(min, info.limit());
  int p = pos;
  switch (code) {
    case ReportScrollCode::LineUp:
      if (pos > min) p = std::max(pos - 1, min);
      break;
    case ReportScrollCode::LineDown:
      if (pos < limit) p = std::min(pos + 1, limit);
      break;
    case ReportScrollCode::PageUp:
      if (pos > min) p = std::max(pos - page, min);
      break;
    case ReportScrollCode::PageDown:
      if (pos < limit) p = std::min(pos + page, limit);
      break;
    case ReportScrollCode::ThumbPosition:
    case ReportScrollCode::ThumbTrack: p = std::clamp(thumbPos, min, limit); break;
    case ReportScrollCode::Top: p = min; break;
    case ReportScrollCode::Bottom: p = limit; break;
    case ReportScrollCode::EndScroll: break;
  }
  // The offset moves in proportion to the part of the way left in the direction of the move;
  // the first position is the top and the last one puts the content's end at the client's end.
  if (p < pos) {
    offset += static_cast<int>(static_cast<double>(offset) / (pos - min) * (p - pos));
    if (p == min) offset = 0;
  } else if (p > pos) {
    const int rest = content - offset - client;
    offset += static_cast<int>(static_cast<double>(rest) / (limit - pos) * (p - pos));
    if (p == limit) offset = std::max(0, content - client);
  }
  offset = std::max(offset, 0);
  info.pos = p;
  if (host) host->setScrollInfo(bar, info);
}

void Report::OnVScroll(ReportScrollCode code, int thumbPos, int clientHeight, ReportScrollHost* host) {
  scroll(m_siVert, m_nScrollY, m_nContentHeight, code, thumbPos, clientHeight, ReportScrollBar::Vertical, host);
}

void Report::OnHScroll(ReportScrollCode code, int thumbPos, int clientWidth, ReportScrollHost* host) {
  scroll(m_siHorz, m_nScrollX, m_nContentWidth, code, thumbPos, clientWidth, ReportScrollBar::Horizontal, host);
}

void Report::UpdateScrollRanges(int clientHeight, int clientWidth) {
  auto update = [](ReportScrollInfo& info, int& offset, int content, int client, int unit) {
    if (client >= content) {
      offset = 0;
      return;
    }
    const int d = content - client;
    const int oldPage = info.page;
    int pos = info.min + static_cast<int>(static_cast<double>(offset) / d * (info.max - oldPage + 1 - info.min));
    if (offset > 0) pos = std::max(pos, info.min + 1);
    if (offset > d) offset = d;
    info.page = unit > 0 ? client / unit : 0;
    info.pos = std::clamp(pos, info.min, std::max(info.min, info.limit()));
  };
  update(m_siVert, m_nScrollY, m_nContentHeight, clientHeight, m_nLineHeight);
  update(m_siHorz, m_nScrollX, m_nContentWidth, clientWidth, m_nUnitWidth);
}

void Report::ShowScrollBars(int clientHeight, int clientWidth, ReportScrollHost* host) const {
  if (!host) return;
  host->setScrollInfo(ReportScrollBar::Vertical, m_siVert);
  host->setScrollInfo(ReportScrollBar::Horizontal, m_siHorz);
  host->showScrollBar(ReportScrollBar::Vertical, m_nContentHeight > clientHeight);
  host->showScrollBar(ReportScrollBar::Horizontal, m_nContentWidth > clientWidth);
}
