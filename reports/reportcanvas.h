#pragma once
// What report drawing needs of a device, in device units (pixels on screen, twips on paper),
// y growing downwards: text at a top-left point, filled rectangles, and pages when printing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/textmeasurer.h"

struct ReportColor {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const ReportColor&) const = default;
};

class ReportCanvas {
 public:
  virtual ~ReportCanvas() = default;
  virtual const platform::TextMeasurer& measurer() const = 0;
  // Bottom of the area that needs drawing, when the device knows it (a clipped repaint).
  virtual std::optional<int> clipBottom() const { return std::nullopt; }
  virtual void fillRect(int left, int top, int right, int bottom, ReportColor color) = 0;
  // Text with its top-left corner at (x, y), transparent background.
  virtual void drawText(int x, int y, std::string_view utf8, const platform::FontSpec& font, ReportColor color) = 0;
  // Ends the page and starts the next; false when the next page could not be started.
  virtual bool newPage() { return false; }
};

// A printer: the print job around the pages, and the paper's height.
class ReportPrintDevice : public ReportCanvas {
 public:
  virtual bool beginJob(const std::string& documentName) = 0;
  virtual bool startFirstPage() = 0;
  virtual void endJob() = 0;
  virtual void abortJob() = 0;
  // Physical page height in twips, measured from the top of the printable area.
  virtual int pageHeightTwips() const = 0;
};
