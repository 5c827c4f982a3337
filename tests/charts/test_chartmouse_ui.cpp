// The chart's mouse interaction on a shown window: read-out with crosshair and label box, split
// drag, zoom mode and zoom, the context menu routed through the command chain, Copy, and the
// cursors.
#include <gtest/gtest.h>

#include "charts/chartfixture.h"
#include "engine/calc/marketsystem.h"
#include "platform/commandids.h"

#include <QApplication>
#include <QBitmap>
#include <QClipboard>
#include <QImage>
#include <QMainWindow>
#include <QStatusBar>
#include <QTest>

#include "support/chartviewstandin.h"

using charttest::Fill;

namespace {

// Puts a chart view in a real, shown main window over a made-up equity curve, so tests can drive
// it with mouse events and then read back its pixels, cursor, status line and mouse state. Each
// test builds its own window, takes positions from the laid-out plot and sends events through the
// helpers. The market system is declared before the window, so it is destroyed after the view that
// was built on it.
struct Window {
  MarketSystem ms;
  QMainWindow main;
  ChartViewStandIn* view = nullptr;

  explicit Window(int trades = 20) {
    std::vector<double> eq{10000};
    std::vector<int> sizes;
    // Every fourth trade loses 150 and the others gain 200: 10000, 10200, 10400, 10600, 10450. The
    // curve has one more point than there are trades, 21 for 20, because it begins with the
    // starting equity.
    for (int i = 1; i <= trades; ++i) {
      eq.push_back(eq.back() + (i % 4 == 0 ? -150 : 200));
      sizes.push_back(1 + i % 5);
    }
    Fill(ms, eq, sizes);
    // Drawdowns are held per equity point, profits per trade, hence the two different lengths.
    ms.WritableCurve().drawdown.assign(eq.size(), 0.0);
    ms.WritableCurve().drawdownPct.assign(eq.size(), 0.0);
    ms.WritableCurve().netProfitLoss.assign(sizes.size(), 10.0);
    view = new ChartViewStandIn(ms, QVX2ChartFormat{}, main.statusBar());
    main.setCentralWidget(view);
    main.resize(700, 520);
    main.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&main));
    // Needed before any test asks for the plot rectangle, which comes from the layout.
    view->grab();  // first paint: lays the chart out
  }
  QString status() const { return main.statusBar()->currentMessage(); }
  DeviceRect plot() { return view->chart().PlotDeviceRect(); }
  // sendEvent delivers synchronously, so a test can check the result on its next line. As in Qt's
  // own events, a press counts its button among those held, a move has no button of its own, and a
  // release no longer holds the button.
  void send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(p), QPointF(view->mapToGlobal(p)), button, held, Qt::NoModifier);
    QApplication::sendEvent(view, &e);
  }
  void press(QPoint p, Qt::MouseButton b = Qt::LeftButton) { send(QEvent::MouseButtonPress, p, b, b); }
  void move(QPoint p, Qt::MouseButtons held = Qt::LeftButton) { send(QEvent::MouseMove, p, Qt::NoButton, held); }
  void release(QPoint p) { send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
};

}  // namespace

TEST(ChartMouseUi, ReadoutShowsCrosshairAndBoxUntilRelease) {
  Window w;
  const QImage before = w.view->grab().toImage();
  const DeviceRect plot = w.plot();
  const QPoint at((plot.left + plot.right) / 2, plot.top + 40);
  w.press(at);
  EXPECT_TRUE(w.status().contains("Trade: ")) << w.status().toStdString();
  EXPECT_EQ(w.view->cursor().shape(), Qt::BitmapCursor);
  w.move(QPoint(plot.right + 30, at.y()));
  EXPECT_EQ(w.view->cursor().shape(), Qt::ArrowCursor);
  const QImage held = w.view->grab().toImage();
  // The crosshair stands on the plot's right edge; the box opens left of it, white inside.
  const DeviceRect box = w.view->chart().m_rcLabelBox;
  // Stops here if the box is empty, since the pixels below are sampled relative to its edges.
  ASSERT_LT(box.left, box.right);
  EXPECT_EQ(box.right, plot.right);
  EXPECT_EQ(held.pixelColor(box.left + 2, box.bottom - 2), QColor(Qt::white));
  EXPECT_EQ(held.pixelColor(box.left, box.top + 3), QColor(Qt::black));
  EXPECT_EQ(held.pixelColor(plot.left + 3, at.y()), QColor(Qt::black));
  EXPECT_NE(held, before);
  const QString text = w.status();

  w.release(QPoint(plot.right + 30, at.y()));
  // Compares the whole picture, so any trace left by the crosshair or the box fails.
  EXPECT_EQ(w.view->grab().toImage(), before);
  EXPECT_EQ(w.status(), text);
  EXPECT_EQ(w.view->layouts(), 1);  // the read-out never lays the chart out

  // Busy, or without trades: a press does nothing.
  w.ms.Control().busy = 1;
  w.press(at);
  EXPECT_FALSE(w.view->mouse().m_bDataCursor);
  w.ms.Control().busy = 0;
}

TEST(ChartMouseUi, SplitDragStoresTheHeight) {
  Window w;
  QVX2Chart& ch = w.view->chart();
  const int splitY = ch.m_nPlotBottomPx - static_cast<int>(ch.m_nSizePaneHeight / ch.m_dTwipsPerPixelY);
  const QPoint on(w.plot().left + 100, splitY);
  w.move(on, Qt::NoButton);
  EXPECT_EQ(w.view->cursor().shape(), Qt::SizeVerCursor);
  w.press(on);
  w.move(on - QPoint(0, 40));
  w.release(on - QPoint(0, 40));
  EXPECT_TRUE(w.view->modified());
  EXPECT_EQ(w.view->format().m_bSplitUserSet, 1);
  const int stored = w.view->format().m_nSizePaneHeight;
  EXPECT_NEAR(stored, ch.m_nSizePaneHeight, 1);
  w.view->grab();
  // One layout from the fixture's first paint and one from the grab after the drag.
  EXPECT_EQ(w.view->layouts(), 2);
}

TEST(ChartMouseUi, ZoomModeZoomCancelAndZoomOut) {
  Window w;
  ChartViewStandIn& v = *w.view;
  QVX2Chart& ch = v.chart();
  const int split = ch.m_nSizePaneHeight;
  const DeviceRect plot = w.plot();
  const QPoint inside(plot.left + 50, plot.top + 30), outside(plot.left - 10, plot.top + 30);

  v.apply(v.mouse().ZoomIn(v.context()));
  EXPECT_EQ(v.cursor().shape(), Qt::BitmapCursor);
  // The pointer has to enter the plot first; only then does leaving it end zoom mode.
  w.move(inside, Qt::NoButton);
  w.move(outside, Qt::NoButton);
  EXPECT_FALSE(v.mouse().m_bZoomMode);
  EXPECT_NE(v.cursor().shape(), Qt::BitmapCursor);

  // A press outside keeps zoom mode; a press inside starts the band.
  v.apply(v.mouse().ZoomIn(v.context()));
  w.press(outside);
  EXPECT_TRUE(v.mouse().m_bZoomMode);
  w.press(inside);
  const QPoint end(plot.left + (plot.right - plot.left) / 2, plot.top + 120);
  w.move(end);
  EXPECT_TRUE(ch.m_bRubberBand);
  w.release(end);
  // The axis limits checked below change only when the chart is laid out again.
  v.grab();
  EXPECT_EQ(ch.m_bEquityZoomed, 1);
  // The band runs from 50 pixels inside the left edge to mid-plot, so both ends of the axis must
  // move inward.
  EXPECT_GT(ch.m_dXMin, 0);
  EXPECT_LT(ch.m_dXMax, 21);

  // A right-click while waiting cancels; Zoom Out restores the split.
  v.apply(v.mouse().ZoomIn(v.context()));
  w.press(inside, Qt::RightButton);
  EXPECT_FALSE(v.mouse().m_bZoomMode);
  EXPECT_EQ(ch.m_bEquityZoomed, 1);
  v.apply(v.mouse().ZoomOut(v.context()));
  v.grab();
  EXPECT_EQ(ch.m_bEquityZoomed, 0);
  EXPECT_EQ(ch.m_nSizePaneHeight, split);
}

TEST(ChartMouseUi, ContextMenuCopyAndCursors) {
  Window w;
  CommandTarget target;
  int ran = 0;
  target.addCommand(cmd::ZoomIn, [&] { ++ran; });
  // The third argument reports the command's state, here disabled; Zoom In has none and stays
  // enabled.
  target.addCommand(cmd::ZoomOut, [&] { ++ran; }, [](int, CommandState& s) { s.enabled = false; });
  auto menu = CreateChartContextMenu(MarketSystemContextMenu(), [&] { return CommandChain{&target}; }, w.view);
  std::map<int, QAction*> byId;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) byId[a->data().toInt()] = a;
  // The map merges repeated ids, so this counts distinct commands. Looking up an id that is not in
  // the menu would insert a null action.
  ASSERT_EQ(byId.size(), 13u);
  EXPECT_EQ(byId[cmd::ZoomIn]->text(), "Zoom In");
  EXPECT_TRUE(byId[cmd::ZoomIn]->isEnabled());
  EXPECT_FALSE(byId[cmd::ZoomOut]->isEnabled());
  EXPECT_FALSE(byId[cmd::Setup]->isEnabled());  // nobody handles it here
  byId[cmd::ZoomIn]->trigger();
  EXPECT_EQ(ran, 1);

  CopyWidgetToClipboard(*w.view);
  EXPECT_EQ(QApplication::clipboard()->image().size(), w.view->size());

  const QCursor blank = ChartQtCursor(ChartCursor::Blank);
  EXPECT_EQ(blank.hotSpot(), QPoint(0, 0));
  // A set mask bit marks an opaque pixel, so the blank cursor must have exactly one among its 32 x
  // 32.
  const QImage mask = blank.mask().toImage().convertToFormat(QImage::Format_Mono);
  int shown = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) shown += mask.pixelIndex(x, y) == 1;
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(ChartQtCursor(ChartCursor::Zoom).hotSpot(), QPoint(15, 15));
}
