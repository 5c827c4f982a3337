/*
 * Finds the usable area of a screen and brings a window's frame into it. KeepWindowOnScreen picks
 * the room by the frame's centre, shrinks the window if needed, then moves it by what KeptWithin
 * returns.
 */
#include "framework/screenroom.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QRect ScreenRoomAt(const QPoint& point) {
  const QScreen* screen = QGuiApplication::screenAt(point);
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

QRect KeptWithin(QRect wanted, const QRect& room) {
  if (room.isEmpty()) return wanted;
  // In a room from 0 to 1919, a rectangle 400 wide at 1800 moves to 1520; the outer max makes the
  // left edge win when it is too wide.
  wanted.moveLeft(std::max(room.left(), std::min(wanted.left(), room.right() + 1 - wanted.width())));
  wanted.moveTop(std::max(room.top(), std::min(wanted.top(), room.bottom() + 1 - wanted.height())));
  return wanted;
}

void KeepWindowOnScreen(QWidget& window) {
  const QRect frame = window.frameGeometry();
  const QRect room = ScreenRoomAt(frame.center());
  if (room.isEmpty() || room.contains(frame)) return;
  // The frame's extra width and height (title bar, borders) stay as they are.
  const QSize extra = frame.size() - window.size();
  const QSize fits = window.size().boundedTo(room.size() - extra);
  if (fits != window.size()) window.resize(fits.expandedTo(window.minimumSize()));
  // Asked for again, since the resize changed the frame.
  const QRect placed = KeptWithin(window.frameGeometry(), room);
  if (placed.topLeft() != window.frameGeometry().topLeft()) window.move(placed.topLeft());
}
