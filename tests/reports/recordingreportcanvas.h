/*
 * Keeps what a report draws in lists that a test reads afterwards. The printer hands drawing,
 * measuring and page changes to a canvas it owns and itself notes only the job's name and how it
 * ended. Public flags, set before the report runs, make a chosen step report failure.
 */
#pragma once
// Report canvases for tests: every call is recorded with the page it went to.
#include <optional>
#include <string>
#include <vector>

#include "reports/reportcanvas.h"
#include "support/fixedtextmeasurer.h"

class RecordingReportCanvas : public ReportCanvas {
 public:
  struct Text {
    int page, x, y;
    std::string text;
    platform::FontSpec font;
    ReportColor color;
  };
  struct Rect {
    int page, left, top, right, bottom;
    ReportColor color;
  };

  // The measurer is held by reference, so one passed in must outlive the canvas. The default is a
  // static and does.
  explicit RecordingReportCanvas(const platform::TextMeasurer& measurer = s_fixed) : m_measurer(measurer) {}
  const platform::TextMeasurer& measurer() const override { return m_measurer; }
  std::optional<int> clipBottom() const override { return clip; }
  void fillRect(int left, int top, int right, int bottom, ReportColor color) override {
    rects.push_back({page, left, top, right, bottom, color});
  }
  void drawText(int x, int y, std::string_view utf8, const platform::FontSpec& font, ReportColor color) override {
    texts.push_back({page, x, y, std::string(utf8), font, color});
  }
  bool newPage() override {
    // A refused page leaves the number as it was, so anything drawn after it is still recorded
    // under the old page.
    if (failNewPage) return false;
    ++page;
    return true;
  }

  // Gives the first exact match in drawing order, whatever its page, or null. The pointer leads
  // into texts, so a later drawText can invalidate it.
  const Text* find(const std::string& text) const {
    for (const Text& t : texts)
      if (t.text == text) return &t;
    return nullptr;
  }

  // Left empty, clipBottom() reports no limit.
  std::optional<int> clip;
  bool failNewPage = false;
  int page = 1;
  std::vector<Text> texts;
  std::vector<Rect> rects;

 private:
  static inline FixedTextMeasurer s_fixed;
  const platform::TextMeasurer& m_measurer;
};


// A printer that records the job around the pages.
class RecordingPrinter final : public ReportPrintDevice {
 public:
  explicit RecordingPrinter(const platform::TextMeasurer& measurer = s_fixed) : canvas(measurer) {}
  const platform::TextMeasurer& measurer() const override { return canvas.measurer(); }
  void fillRect(int l, int t, int r, int b, ReportColor c) override { canvas.fillRect(l, t, r, b, c); }
  void drawText(int x, int y, std::string_view s, const platform::FontSpec& f, ReportColor c) override {
    canvas.drawText(x, y, s, f, c);
  }
  bool newPage() override { return canvas.newPage(); }
  bool beginJob(const std::string& name) override {
    // The name is kept even when the job is then refused.
    documentName = name;
    return !failBegin;
  }
  // Does not touch the page number, because the canvas already starts on page 1.
  bool startFirstPage() override { return !failFirstPage; }
  void endJob() override { ended = true; }
  void abortJob() override { aborted = true; }
  int pageHeightTwips() const override { return pageHeight; }

  RecordingReportCanvas canvas;
  // 11 inches at 1440 twips each.
  int pageHeight = 15840;  // Letter, 11 inches
  bool failBegin = false;
  bool failFirstPage = false;
  bool ended = false;
  bool aborted = false;
  std::string documentName;

 private:
  static inline FixedTextMeasurer s_fixed;
};
