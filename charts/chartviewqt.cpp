/*
 * Carries the chart's mouse results and command tables over to Qt widgets. ApplyChartMouseResult
 * schedules repaints, picks the cursor through ChartQtCursor and shows the status text. The
 * context menu holds no command state that lasts: it asks the command chain afresh when it opens
 * and again when an item is clicked.
 */
#include "charts/chartviewqt.h"

#include <QApplication>
#include <QBitmap>
#include <QClipboard>
#include <QPainter>
#include <QStatusBar>
#include <QWidget>

namespace {

// A 32 x 32 cursor: `black` pixels drawn black, `white` ones white, the rest transparent.
QCursor BitmapCursor(const std::function<void(QPainter&)>& black, const std::function<void(QPainter&)>& white,
                     int hotX, int hotY) {
  QBitmap bits(32, 32), mask(32, 32);
  bits.fill(Qt::color0);
  mask.fill(Qt::color0);
  {
    QPainter b(&bits), m(&mask);
    // Qt reads the two bitmaps together: a pixel set in both is black, in the mask alone white, in
    // neither transparent. So `black` runs on both and `white` on the mask only, and a pixel drawn
    // by both stays black.
    for (QPainter* p : {&b, &m}) p->setPen(Qt::color1);
    black(b);
    black(m);
    white(m);
  }
  return QCursor(bits, mask, hotX, hotY);
}

QCursor ZoomCursor() {
  const auto lens = [](QPainter& p, bool fill) {
    p.setBrush(fill ? QBrush(Qt::color1) : Qt::NoBrush);
    p.drawEllipse(QRect(8, 8, 14, 14));
  };
  const auto black = [&](QPainter& p) {
    lens(p, false);
    p.drawLine(21, 21, 29, 29);
    p.drawLine(22, 21, 30, 29);
    p.drawLine(21, 22, 29, 30);
    p.drawLine(12, 15, 18, 15);
    p.drawLine(15, 12, 15, 18);
  };
  const auto white = [&](QPainter& p) { lens(p, true); };
  return BitmapCursor(black, white, 15, 15);
}

}  // namespace

QCursor ChartQtCursor(ChartCursor shape) {
  switch (shape) {
    case ChartCursor::Blank: {
      static const QCursor blank =
          BitmapCursor([](QPainter&) {}, [](QPainter& p) { p.drawPoint(0, 0); }, 0, 0);
      return blank;
    }
    case ChartCursor::Zoom: {
      static const QCursor zoom = ZoomCursor();
      return zoom;
    }
    case ChartCursor::SizeVertical: return QCursor(Qt::SizeVerCursor);
    default: return QCursor(Qt::ArrowCursor);
  }
}

void ApplyChartMouseResult(QWidget& widget, const ChartMouseResult& result, QStatusBar* statusBar) {
  for (const DeviceRect& r : result.repaint)
    if (r.right > r.left && r.bottom > r.top) widget.update(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
  if (result.cursor == ChartCursor::Normal)
    widget.unsetCursor();
  else if (result.cursor != ChartCursor::Unchanged)
    widget.setCursor(ChartQtCursor(result.cursor));
  // The status bar repaints in the same pass as the chart's strips, right after this event:
  // a synchronous repaint would flush the window twice per mouse move.
  if (result.status && statusBar) statusBar->showMessage(QString::fromStdString(*result.status));
}

// The caller owns the menu and must release it before `parent` is destroyed, because a QObject
// parent deletes its children too.
std::unique_ptr<QMenu> CreateChartContextMenu(const std::vector<ContextMenuEntry>& entries,
                                              std::function<CommandChain()> chain, QWidget* parent) {
  auto menu = std::make_unique<QMenu>(parent);
  for (const ContextMenuEntry& e : entries) {
    if (e.id == 0) {
      menu->addSeparator();
      continue;
    }
    QAction* a = menu->addAction(QString::fromUtf8(e.text));
    a->setData(e.id);
    // The chain is built at the moment of the click, so the command reaches the targets current
    // then. With the menu as context object the connection ends with the menu.
    QObject::connect(a, &QAction::triggered, menu.get(), [chain, id = e.id] { RunCommand(chain(), id); });
  }
  QMenu* m = menu.get();
  const auto refresh = [m, chain] {
    const CommandChain c = chain();
    for (QAction* a : m->actions())
      if (!a->isSeparator()) {
        const CommandState s = QueryCommand(c, a->data().toInt());
        a->setEnabled(s.enabled);
        // An item is checkable only while its command is checked, so unchecked commands show no
        // empty tick box.
        a->setCheckable(s.checked);
        a->setChecked(s.checked);
      }
  };
  refresh();
  QObject::connect(m, &QMenu::aboutToShow, m, refresh);
  return menu;
}

void CopyWidgetToClipboard(QWidget& widget) {
  QApplication::clipboard()->setImage(widget.grab().toImage());
}
