/*
 * Rounds a mouse event's fractional position to the whole-pixel point the chart works in.
 */
#include "app/documentchartview.h"

DevicePoint PointOf(const QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  return {p.x(), p.y()};
}
