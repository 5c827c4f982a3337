#pragma once
// Keeping windows whole on the screen: a window placed at a point the program chose (beside a
// heading, over a view, where a layout grew it) must not reach past the screen's edges, where
// its controls could not be reached.
#include <QPoint>
#include <QRect>

class QWidget;

// The screen's area for windows (without panels and docks) at `point`, or the primary screen's.
QRect ScreenRoomAt(const QPoint& point);

// `wanted` moved, not resized, so that it lies within `room`; a rectangle larger than the room
// keeps its top-left corner at the room's.
QRect KeptWithin(QRect wanted, const QRect& room);

// Moves (and, when it is larger than the room, shrinks as far as it allows) the top-level
// `window` so that its frame lies within the room of the screen it is on.
void KeepWindowOnScreen(QWidget& window);
