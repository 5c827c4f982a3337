#include "reports/reportprint.h"

#include <algorithm>
#include <cmath>

#include "platform/uiservices.h"

namespace {

struct SavedSettings {
  int top, spacing, left, width, fontHeight;
};

constexpr int kTwipsPerInch = 1440;

void layoutForPrinter(const ReportPrintItem& item, ReportPrintDevice& device) {
  Report& r = *item.report;
  r.m_nTop = 1152;
  r.m_nSpacing = 72;
  r.m_nLeft = 1080;
  r.m_nWidth = 11160;
  r.m_nFontHeight = 200;
  r.Layout(*item.lines, 0, 0, device.measurer());
  // The widest line starts at the 0.75-inch margin; past 7.75 inches the font shrinks so that
  // it becomes about 7 inches wide.
  const double widestInches = static_cast<double>(r.m_nWidest) / kTwipsPerInch;
  if (widestInches + 0.75 > 7.75) {
    r.m_nFontHeight = static_cast<int>(7.0 / widestInches * 20 * 10);
    r.Layout(*item.lines, 0, 0, device.measurer());
  }
}

// The pages the reports take, from their heights one after another: the measure of the printing's
// progress (the last report may end a line into a page the estimate does not count).
int ExpectedPages(const std::vector<ReportPrintItem>& items, int pageBottom) {
  double height = 0;
  int perPage = 1;
  for (const ReportPrintItem& item : items) {
    const Report& r = *item.report;
    // A page ends after the first line below its bottom, half a line past it on average.
    perPage = std::max(1, pageBottom - r.m_nTop + r.m_nLineHeight / 2);
    if (!r.lines().empty()) height += r.lines().back().y + r.m_nLineHeight;
  }
  return std::max(1, static_cast<int>(std::ceil(height / perPage)));
}

// The printer as the reports draw on it, telling the progress of each page begun: the slices in
// which the user is looked at, and the share of the bar, go by pages. A printed line costs about a
// hundred times what its layout does, so lines would put the bar near its end long before it is.
class PagesCounted final : public ReportCanvas {
 public:
  PagesCounted(ReportPrintDevice& device, int expected) : m_device(device), m_expected(std::max(1, expected)) {}
  const platform::TextMeasurer& measurer() const override { return m_device.measurer(); }
  std::optional<int> clipBottom() const override { return m_device.clipBottom(); }
  void fillRect(int left, int top, int right, int bottom, ReportColor color) override {
    m_device.fillRect(left, top, right, bottom, color);
  }
  void drawText(int x, int y, std::string_view utf8, const platform::FontSpec& font, ReportColor color) override {
    m_device.drawText(x, y, utf8, font, color);
  }
  bool newPage() override {
    if (!m_device.newPage()) return false;
    ++m_done;
    ReportWorkProgress::Rest(static_cast<double>(m_done) / m_expected);
    return true;
  }

 private:
  ReportPrintDevice& m_device;
  int m_expected;
  int m_done = 0;
};

}  // namespace

bool PrintReports(const std::vector<ReportPrintItem>& items, ReportPrintDevice& device,
                  const std::string& documentName) {
  std::vector<SavedSettings> saved;
  saved.reserve(items.size());
  const int pageBottom = device.pageHeightTwips() - kTwipsPerInch;
  for (const ReportPrintItem& item : items) {
    Report& r = *item.report;
    saved.push_back({r.m_nTop, r.m_nSpacing, r.m_nLeft, r.m_nWidth, r.m_nFontHeight});
    r.m_bPrinting = true;
    r.m_nPageBottom = pageBottom;
  }
  auto finish = [&](bool printed) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      Report& r = *items[i].report;
      r.m_bPrinting = false;
      r.m_nTop = saved[i].top;
      r.m_nSpacing = saved[i].spacing;
      r.m_nLeft = saved[i].left;
      r.m_nWidth = saved[i].width;
      r.m_nFontHeight = saved[i].fontHeight;
    }
    return printed;
  };

  if (!device.beginJob(documentName)) {
    platform::ui().showMessage("Printer wouldn't initalize", platform::MessageButtons::Ok);
    return finish(false);
  }
  if (!device.startFirstPage()) {
    platform::ui().showMessage("Could not start page", platform::MessageButtons::Ok);
    device.abortJob();
    return finish(false);
  }
  try {
    for (const ReportPrintItem& item : items) layoutForPrinter(item, device);
    PagesCounted pages(device, ExpectedPages(items, pageBottom));
    ReportWorkProgress::Rest(0);

    const Report* previous = nullptr;
    for (const ReportPrintItem& item : items) {
      Report& r = *item.report;
      int yBase = r.m_nTop;
      if (!previous) {
        r.m_nPage = 1;
        r.PrintPageHeader(pages, 1);
      } else {
        r.m_nPage = previous->m_nPage;
        yBase = previous->m_nYReached;
      }
      if (!r.Draw(pages, 0, yBase, 0, 0, nullptr)) {
        // A page that cannot be started ends the job: nothing half-printed is sent on.
        platform::ui().showMessage("Could not start page", platform::MessageButtons::Ok);
        device.abortJob();
        return finish(false);
      }
      previous = &r;
    }
  } catch (const ReportWorkStopped&) {
    // Stopped by the user: the job is dropped, as after a page that could not be started.
    device.abortJob();
    finish(false);
    throw;
  }
  device.endJob();
  return finish(true);
}
