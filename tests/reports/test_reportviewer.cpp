/*
 * Drives the report window through real Qt widgets: menus, keys, wheel, scroll bars, copying,
 * saving, help, printing and drawn pixels. Most tests build a dialog over generated markup, let
 * pending events run, and then compare the Report behind it with the view's scroll bars or with
 * what the recording UI services caught. Printing goes through a chooser that is swapped for one
 * returning a PDF printer; the chooser and the fixed clock are global, so both are put back after
 * use. The final test checks the measurer against Qt's own font metrics.
 */
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "engine/calc/marketsystem.h"
#include "engine/model/chartformat.h"
#include "platform/oledate.h"
#include "reports/marketsystemreports.h"
#include "reports/qvxreportdlgnotabs.h"
#include "reports/reportprinting.h"
#include "reports/reportview.h"
#include "support/recordinguiservices.h"

namespace {

// Builds 9 + extraRows lines: a heading, a text line, a spacer, a bold column row, the data rows,
// a spacer that closes the table and a bold closing line. The first data row, "99%", has index 4,
// which the drawing test relies on.
ReportMarkup monteCarloReport(int extraRows) {
  ReportMarkup lines = {
      "\\hMonte Carlo Analysis",
      "\\nIterations: 1,000; trades resampled from the trade list of ES 5-min.txt",
      "\\s",
      "\\t\\bConfidence\\fNet Profit\\fMax Drawdown\\fRate of Return\\fReturn/Drawdown\\f",
      "\\n99%\\f$12,450.00\\f$8,230.50\\f12.45%\\f1.513\\f",
      "95%\\f$18,900.25\\f$6,410.00\\f18.90%\\f2.949\\f",
      "90%\\f$22,310.00\\f$5,580.75\\f22.31%\\f3.998\\f",
  };
  // The remainders keep the figures plausible for large counts: the percentage runs from 89 down
  // to 10 and then repeats, and the drawdown never falls below 5400 - 13 x 299 = 1513.
  for (int i = 0; i < extraRows; ++i)
    lines.push_back(std::to_string(89 - i % 80) + "%\\f$" + std::to_string(23000 + 97 * i) + ".00\\f$" +
                    std::to_string(5400 - 13 * (i % 300)) + ".00\\f" + std::to_string(23 + i % 50) + ".10%\\f4.1\\f");
  lines.push_back("\\s\\e");
  // The euro sign takes several bytes in UTF-8, so the copy test can see whether it survives the
  // change to capitals.
  lines.push_back("\\bAll figures in \u20ac.");
  return lines;
}

// A file that cannot be opened reads as empty, so a missing one shows up as a failed comparison in
// the caller.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because a fatal gtest assertion returns from its function without a value. The
// bytes are flushed when the QFile goes out of scope.
void writeAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Showing a widget queues resize and paint events. Running them here means that scroll ranges and
// bar visibility are settled before a test reads them.
void showAndSettle(QWidget& w) {
  w.show();
  QApplication::processEvents();
}

// Runs `inPopup` on the menu that the next event opens, then closes it.
void onNextPopup(std::function<void(QMenu&)> inPopup) {
  // The callback is copied into the timer because it runs after this function has returned.
  // Whatever it captures by reference must still exist then, so call this directly before the
  // click that opens the menu, in the same scope.
  QTimer::singleShot(0, [inPopup] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    inPopup(*menu);
    // Closing the menu ends it, so that the right click that opened it can return to the test.
    menu->close();
  });
}

// Sends the context menu event straight to the viewport, with the same point given in local and
// global coordinates. sendEvent delivers at once, so the menu has been handled by the time it
// returns.
void rightClick(ReportView& view) {
  const QPoint local(40, 40);
  QContextMenuEvent event(QContextMenuEvent::Mouse, local, view.viewport()->mapToGlobal(local));
  QApplication::sendEvent(view.viewport(), &event);
}

}  // namespace

TEST(ReportViewer, WindowCarriesTitleSizeAndReportMenus) {
  QVXReportDlgNoTabs dialog(monteCarloReport(0), QStringLiteral("Monte Carlo Results: Market System"), 1033);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Monte Carlo Results: Market System"));
  EXPECT_TRUE(dialog.isModal());
  EXPECT_EQ(dialog.size(), QSize(590, 510));
  auto* bar = dialog.findChild<QMenuBar*>(QStringLiteral("reportMenuBar"));
  ASSERT_NE(bar, nullptr);
  // Flattens the menu bar into one list, with entries of a menu indented by two spaces, so that a
  // single comparison checks names, order and nesting. "&Help" has no indented entries after it.
  QStringList items;
  for (QAction* top : bar->actions()) {
    items << top->text();
    if (top->menu())
      for (QAction* a : top->menu()->actions()) items << "  " + a->text();
  }
  EXPECT_EQ(items, (QStringList{"&File", "  &Save to File...", "  &Print...", "&Edit", "  &Copy", "&Help"}));
  EXPECT_EQ(dialog.actions().copy->shortcut(), QKeySequence(QKeySequence::Copy));
}

// The Monte Carlo report opens whole: the window is as wide as its widest table, so the last
// column is not cut off behind a scroll bar; a narrow report keeps the first size.
TEST(ReportViewer, OpensWideEnoughForItsWidestLine) {
  MarketSystem ms;
  ms.m_info.displayLcid = 1033;
  // A reference, so the values set below land in the market system that the report is written
  // from. Each confidence level gets long figures to make the table wider than the first window
  // size.
  Analysis& a = ms.m_analysis;
  for (int k = 0; k < Analysis::kLevelCount; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    a.m_mcLevels[i] = 50 + 3 * k;
    a.m_mcLevelReturnPct[i] = 1234.567;
    a.m_mcLevelMaxDDPct[i] = -45.678;
    a.m_mcLevelReturnDD[i] = 27.03;
    a.m_mcLevelModSharpe[i] = 0.3456;
  }
  a.m_mcNetProfit = 1234567.89;
  a.m_mcLargestLoss = -123456.78;
  ReportMarkup lines;
  WriteMonteCarloReport(lines, "ES daily", ms, QVX2ChartFormat{});
  QVXReportDlgNoTabs dialog(lines, QStringLiteral("Monte Carlo Results: Market System"), 1033);
  showAndSettle(dialog);
  EXPECT_GT(dialog.width(), 590);
  EXPECT_EQ(dialog.height(), 510);
  // The content must fit the client area, not just the window, whose frame and margins take some
  // width away.
  EXPECT_LE(dialog.report().m_nContentWidth, dialog.view()->clientWidth());
  EXPECT_FALSE(dialog.view()->horizontalScrollBar()->isVisible());

  QVXReportDlgNoTabs narrow(monteCarloReport(0), QStringLiteral("Results"), 1033);
  EXPECT_EQ(narrow.size(), QSize(590, 510));
}

TEST(ReportViewer, ScrollBarsFollowTheWindowSize) {
  QVXReportDlgNoTabs dialog(monteCarloReport(0), QStringLiteral("Results"), 1033);
  showAndSettle(dialog);
  ReportView& view = *dialog.view();
  EXPECT_FALSE(view.verticalScrollBar()->isVisible());
  EXPECT_FALSE(view.horizontalScrollBar()->isVisible());

  // Small enough that neither the height nor the width of the report fits, so both bars must
  // appear.
  dialog.resize(260, 140);
  QApplication::processEvents();
  EXPECT_TRUE(view.verticalScrollBar()->isVisible());
  EXPECT_TRUE(view.horizontalScrollBar()->isVisible());
  const Report& r = dialog.report();
  // The bar's maximum is the last position that can be scrolled to, not the end of the range. With
  // a range up to 103 and a page of 10, limit() gives 103 - 10 + 1 = 94.
  EXPECT_EQ(view.verticalScrollBar()->maximum(), r.m_siVert.limit());
  EXPECT_EQ(view.verticalScrollBar()->pageStep(), r.m_siVert.page);

  dialog.resize(590, 510);
  QApplication::processEvents();
  EXPECT_FALSE(view.verticalScrollBar()->isVisible());
  EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
}

TEST(ReportViewer, BarActionsScrollAndEnlargingFromTheBottomReturnsToTheTop) {
  QVXReportDlgNoTabs dialog(monteCarloReport(30), QStringLiteral("Results"), 1033);
  showAndSettle(dialog);
  ReportView& view = *dialog.view();
  const Report& r = dialog.report();
  ASSERT_TRUE(view.verticalScrollBar()->isVisible());

  // Positions start at 1, so a single step leads to 2. Report and bar must both move, as each
  // keeps its own copy of the position.
  view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(r.m_siVert.pos, 2);
  EXPECT_GT(r.m_nScrollY, 0);
  EXPECT_EQ(view.verticalScrollBar()->value(), 2);

  view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(r.m_nScrollY, r.m_nContentHeight - view.clientHeight());
  EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());

  // The extra 200 pixels leave room for the menu bar and margins, so the client area becomes
  // taller than the whole report while it is still scrolled to the bottom.
  dialog.resize(dialog.width(), r.m_nContentHeight + 200);
  QApplication::processEvents();
  EXPECT_EQ(r.m_nScrollY, 0);
  EXPECT_FALSE(view.verticalScrollBar()->isVisible());
}

TEST(ReportViewer, WheelScrollsByLinesAndKeysByLinesPagesAndEnds) {
  QVXReportDlgNoTabs dialog(monteCarloReport(60), QStringLiteral("Results"), 1033);
  showAndSettle(dialog);
  ReportView& view = *dialog.view();
  const QPointF at(50, 50);
  // An angle delta of 120 is one notch of a usual wheel, and the negative sign scrolls down. The
  // expected distance comes from the application's setting and is not a fixed three lines.
  QWheelEvent wheel(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(view.viewport(), &wheel);
  const Report& r = dialog.report();
  EXPECT_EQ(r.m_siVert.pos, 1 + QApplication::wheelScrollLines());

  struct Key {
    Qt::Key key;
    int pos;
  };
  const int page = r.m_siVert.page;
  // Taken before the keys are sent, because r refers to the live report and its position changes
  // with each key.
  const int start = r.m_siVert.pos;
  // The positions build on one another. With a start of 4 and a page of 20, Down gives 5, PageDown
  // 25 and Up 24, which is start + page; End and Home then go to the two limits. The 60 extra rows
  // keep the page step from being cut short at the end.
  for (const Key k : {Key{Qt::Key_Down, start + 1}, Key{Qt::Key_PageDown, start + 1 + page},
                      Key{Qt::Key_Up, start + page}, Key{Qt::Key_End, r.m_siVert.limit()}, Key{Qt::Key_Home, 1}}) {
    QTest::keyClick(view.viewport(), k.key);
    EXPECT_EQ(r.m_siVert.pos, k.pos) << k.key;
  }
  EXPECT_EQ(r.m_nScrollY, 0);
}

TEST(ReportViewer, ContextMenuAndEditMenuCopyTheSameText) {
  // Must exist before the copy actions run, since the copied text is read from its clipboard.
  RecordingUiServices ui;
  const ReportMarkup lines = monteCarloReport(2);
  QVXReportDlgNoTabs dialog(lines, QStringLiteral("Results"), 1033);
  showAndSettle(dialog);

  QStringList items;
  // Set up before the right click. The entries are listed first and only then is Copy triggered,
  // so the list is complete whatever the action does.
  onNextPopup([&](QMenu& menu) {
    for (QAction* a : menu.actions()) items << a->text();
    for (QAction* a : menu.actions())
      if (a->text() == QStringLiteral("&Copy")) a->trigger();
  });
  rightClick(*dialog.view());
  EXPECT_EQ(items, (QStringList{"&Save to File...", "&Copy", "&Print...", "&Help"}));
  const std::string fromContextMenu = ui.clipboard;

  // Emptied so that the second comparison cannot pass on the text left by the context menu.
  ui.clipboard.clear();
  dialog.activateWindow();
  // Qt matches shortcuts against the active window, so the dialog is made active before Ctrl+C is
  // sent to the view.
  QApplication::setActiveWindow(&dialog);
  QTest::keyClick(dialog.view(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(ui.clipboard, fromContextMenu);

  // The expected text comes from a separate report that was never measured, so the copied text
  // must not depend on the window's layout or scroll position.
  Report plain;
  plain.LayoutText(lines);
  std::string expected;
  plain.ToText(expected);
  EXPECT_EQ(ui.clipboard, expected);
  // The bold line is exported in capitals, while the bytes of the euro sign stay as they were.
  EXPECT_NE(ui.clipboard.find("ALL FIGURES IN \u20ac."), std::string::npos);
  EXPECT_EQ(ui.clipboard.find('\0'), std::string::npos);
}

TEST(ReportViewer, HelpShowsTheReportTopicAndSaveExportsTheReport) {
  RecordingUiServices ui;
  QVXReportDlgNoTabs dialog(monteCarloReport(0), QStringLiteral("Results"), 1033);
  dialog.actions().help->trigger();
  QTextBrowser* help = nullptr;
  // The help window is a top-level widget of its own and not a child of the dialog, so it is
  // looked up by object name among the visible ones.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QStringLiteral("helpWindow") && w->isVisible()) help = w->findChild<QTextBrowser*>();
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->source().fileName(), QStringLiteral("reports_export.htm"));

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("results.csv"));
  // The answer has to be scripted before the action runs, because the action asks for the file
  // name while it is being triggered.
  ui.scriptFileChoice(path.toStdString());
  dialog.actions().saveToFile->trigger();
  ASSERT_EQ(ui.fileChoices.size(), 1u);
  EXPECT_EQ(ui.fileChoices[0].title, "Export Results");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The heading is written in capitals and lines end in CR LF. The second line holds commas, as in
  // "1,000", so its field has to be quoted to stay one field.
  EXPECT_TRUE(file.readAll().startsWith("MONTE CARLO ANALYSIS\r\n\"Iterations: 1,000;"));
}

TEST(ReportViewer, PrintsToPdfAndKeepsTheScreenLayout) {
  platform::setLocalClock([] { return platform::OleDate::fromCivil(2007, 3, 6, 14, 30, 0).value(); });
  RecordingUiServices ui;
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
  const ReportPrinterChooser previous = setReportPrinterChooser([pdf](QWidget*) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdf);
    printer->setPageSize(QPageSize(QPageSize::Letter));
    return printer;
  });

  const int rows = 150;
  QVXReportDlgNoTabs dialog(monteCarloReport(rows), QStringLiteral("Results"), 1033);
  showAndSettle(dialog);
  ReportView& view = *dialog.view();
  // Two page steps move the view away from the top. At offset 0 a print that reset the scroll
  // position would go unnoticed.
  view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  const Report& r = dialog.report();
  // make_tuple copies the values, which matters because r refers to the report that is about to be
  // printed. The last line's y shows whether the lines themselves are back at their screen
  // positions.
  const auto before = std::make_tuple(r.m_nScrollY, r.m_siVert, r.m_nContentHeight, r.m_nContentWidth,
                                      r.m_nLineHeight, r.m_nFontHeight, r.lines().back().y);

  dialog.actions().print->trigger();
  setReportPrinterChooser(previous);
  platform::setLocalClock({});

  EXPECT_EQ(std::make_tuple(r.m_nScrollY, r.m_siVert, r.m_nContentHeight, r.m_nContentWidth, r.m_nLineHeight,
                            r.m_nFontHeight, r.lines().back().y),
            before);
  EXPECT_EQ(view.verticalScrollBar()->value(), r.m_siVert.pos);

  // Expected pages from the print line height: a page ends after the first line below 10 inches.
  const QtReportMeasurer twips(1440, 1440, 1440);
  platform::FontSpec font;
  font.height = 200;
  const int normal = 72 + twips.measure(font, "All TypqZj1()").height;
  font.bold = true;
  const int boldHeight = twips.measure(font, "All TypqZj1()").height;
  // Lay the same lines out as the printer does and count the page breaks.
  Report printed;
  // These settings must be made before Layout, which works out the line positions from them. They
  // repeat the print setup in twips: a top of 1152, a spacing of 72 and a font height of 200.
  printed.m_bPrinting = true;
  printed.m_nTop = 1152;
  printed.m_nSpacing = 72;
  printed.m_nFontHeight = 200;
  printed.Layout(monteCarloReport(rows), 0, 0, twips);
  // Confirms that the layout uses the heights computed above. Were they different, the page count
  // below would be compared against the wrong breaks.
  ASSERT_EQ(printed.m_nLineHeight, normal);
  ASSERT_EQ(printed.m_nHeadingHeight, boldHeight);
  int pages = 1, shift = 0;
  for (const ReportLine& line : printed.lines()) {
    const int y = line.y + 1152 - shift;
    if (y > 14400) {
      ++pages;
      shift += y - 1152;
    }
  }
  ASSERT_GE(pages, 3);

  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // The page tree of a PDF states the number of pages as Count. Matching it together with Type and
  // Kids avoids other objects that also carry a Count.
  const QRegularExpression count(QStringLiteral("/Type\\s*/Pages\\s*/Kids\\s*\\[[^\\]]*\\]\\s*/Count (\\d+)"));
  // Latin-1 maps each byte to one character, so the compressed streams in the document cannot
  // upset the conversion.
  const QRegularExpressionMatch match = count.match(QString::fromLatin1(bytes));
  ASSERT_TRUE(match.hasMatch());
  EXPECT_EQ(match.captured(1).toInt(), pages);
  if (const QByteArray out = qgetenv("QVX_SCREENSHOT_DIR"); !out.isEmpty())
    QFile::copy(pdf, QString::fromLocal8Bit(out) + QStringLiteral("/report_print.pdf"));
}

// Printing to a file writes beside it and puts the whole document in its place: a print stopped at
// any page (the first report, one in the middle, the last, once all was written) leaves no file
// where there was none and the file that was there as it was, nothing beside it, and says so. A
// print to its end writes the file with the mode any new file gets.
TEST(ReportViewer, APrintToAFileStoppedHalfwayLeavesTheFileAsItWasAndSaysSo) {
  platform::setLocalClock([] { return platform::OleDate::fromCivil(2007, 3, 6, 14, 30, 0).value(); });
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
  const ReportPrinterChooser previous = setReportPrinterChooser([pdf](QWidget*) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdf);
    return printer;
  });
  const ReportMarkup lines = monteCarloReport(400);
  Report report;
  report.m_lcid = 1033;
  const auto print = [&] { return printReports(nullptr, {{&report, &lines}}, QStringLiteral("Results")); };
  // Hidden files are listed too, so a temporary file with a leading dot would also be noticed.
  const auto files = [&] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); };

  int reports = 0;
  {
    RecordingUiServices ui;
    ASSERT_TRUE(print());
    // The full run tells how often progress is reported, and the stopping points below are chosen
    // from that number.
    reports = static_cast<int>(ui.progressShares.size());
    EXPECT_EQ(files(), QStringList{QStringLiteral("report.pdf")});
    EXPECT_TRUE(readAll(pdf).startsWith("%PDF"));
    // umask can only be read by setting it, so it is cleared for a moment and put back on the next
    // line. With a mask of 022 the file must have mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat written {};
    ASSERT_EQ(::stat(pdf.toLocal8Bit().constData(), &written), 0);
    EXPECT_EQ(written.st_mode & 07777, 0666 & ~mask);
  }
  ASSERT_GE(reports, 8);
  const QByteArray old = "the document printed before\n";
  for (const bool existed : {false, true}) {
    // With 8 reports the stops fall at 1, 4, 7 and 8. The last one cancels at the final report,
    // when there is no later one to catch it.
    for (const int stopAt : {1, reports / 2, reports - 1, reports}) {
      SCOPED_TRACE(std::string(existed ? "replacing, " : "a new file, ") + std::to_string(stopAt));
      QFile::remove(pdf);
      if (existed) writeAll(pdf, old);
      RecordingUiServices ui;
      ui.cancelProgressAt(stopAt);
      ui.expectMessage(existed ? "Printing was cancelled: report.pdf was left as it was."
                               : "Printing was cancelled: report.pdf was not written.");
      EXPECT_FALSE(print());
      if (existed) {
        EXPECT_EQ(readAll(pdf), old);
        // Exactly one entry means that the unfinished document beside it has been removed as well.
        EXPECT_EQ(files(), QStringList{QStringLiteral("report.pdf")});
      } else {
        EXPECT_TRUE(files().isEmpty()) << files().join(QLatin1Char(' ')).toStdString();
      }
    }
  }
  setReportPrinterChooser(previous);
  platform::setLocalClock({});
}

TEST(ReportViewer, DrawsHeadingBarsAndTextOnWhite) {
  QVXReportDlgNoTabs dialog(monteCarloReport(40), QStringLiteral("Monte Carlo Results: Market System"), 1033);
  showAndSettle(dialog);
  ReportView& view = *dialog.view();
  const QImage image = view.viewport()->grab().toImage();
  const Report& r = dialog.report();
  // Inside the heading bar, right of its text; and the white page below the report's end.
  EXPECT_EQ(image.pixelColor(r.m_nWidth - 3, r.m_nTop + 2), QColor(150, 150, 150));
  EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::white));
  bool dark = false;
  const int rowY = r.m_nTop + r.lines()[4].y;
  // Looks for one pixel with a lightness below 100 instead of an exact colour, since smoothed
  // glyph edges differ between fonts and platforms. Both loops stop once it is found.
  for (int x = r.m_nLeft; x < r.m_nLeft + 60 && !dark; ++x)
    for (int y = rowY; y < rowY + r.m_nLineHeight && !dark; ++y) dark = image.pixelColor(x, y).lightness() < 100;
  EXPECT_TRUE(dark) << "first table row shows no text";
  if (const QByteArray out = qgetenv("QVX_SCREENSHOT_DIR"); !out.isEmpty())
    dialog.grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/report_viewer.png"));
}

TEST(ReportMeasurer, CharacterSumsMatchWholeTextsOfTheDrawnFont) {
  struct Case {
    double dpi, unitsPerInch;
    int height;
  };
  // "AVAWAT" and "office fi" hold letters that fonts often kern or join, which would make the
  // whole text narrower than the sum of its characters. The others add multibyte characters and an
  // empty text, which must still have a line height.
  const char* const texts[] = {"All TypqZj1()", "Average Trade (Expectation)", "$12,450.00", "AVAWAT office fi",
                               "Ärger \u20ac 5", ""};
  for (const Case c : {Case{96, 96, 12}, Case{1440, 1440, 200}}) {
    const QtReportMeasurer measurer(c.dpi, c.dpi, c.unitsPerInch);
    for (bool bold : {false, true}) {
      platform::FontSpec spec;
      spec.height = c.height;
      spec.bold = bold;
      const QFontMetricsF metrics(reportQtFont(spec, c.dpi, c.unitsPerInch));
      for (const char* text : texts) {
        SCOPED_TRACE(text);
        // Qt returns device pixels; the factor turns them into the measurer's units. The tolerance
        // of one unit leaves room for rounding.
        const double whole = metrics.horizontalAdvance(QString::fromUtf8(text)) * c.unitsPerInch / c.dpi;
        EXPECT_NEAR(measurer.measure(spec, text).width, whole, 1.0);
        EXPECT_EQ(measurer.measure(spec, text).height,
                  std::lround(QFontMetrics(reportQtFont(spec, c.dpi, c.unitsPerInch)).height() * c.unitsPerInch / c.dpi));
      }
    }
  }
}
