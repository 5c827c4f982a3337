/*
 * Gives the whole application a widget style and then a palette chosen by command id. The Fusion
 * style is requested for any id, so the looks differ in colours alone. Each look holds five
 * colours in a constant table, and the other shades are derived from them. An id missing from the
 * table ends the work before a palette is built.
 */
#include "framework/applicationlook.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace {
struct Look {
  int id;
  // Written as 0xRRGGBB without alpha: a QColor built from a QRgb ignores that byte, so the
  // colours are opaque.
  QRgb window;     // frame, bars and dialogs
  QRgb base;       // text fields and views
  QRgb text;
  QRgb highlight;
  QRgb link;       // links in the help pages and labels
};

// Colours after each style's look: the classic grey, the light Office schemes, and the four
// Office 2007 colour schemes.
constexpr Look kLooks[] = {
    {300, 0xd4d0c8, 0xffffff, 0x000000, 0x0a246a, 0x0000cc}, {301, 0xf7f6f3, 0xffffff, 0x000000, 0x316ac5, 0x1c4fa8},
    {302, 0xece9d8, 0xffffff, 0x000000, 0x316ac5, 0x1c4fa8}, {303, 0xc3daf9, 0xffffff, 0x000000, 0x3169c6, 0x1c4fa8},
    {304, 0xeeede5, 0xffffff, 0x000000, 0x3399ff, 0x0e62c4}, {305, 0xbfdbff, 0xffffff, 0x15428b, 0x4f81bd, 0x1f5fae},
    {306, 0x535353, 0x3a3a3a, 0xf0f0f0, 0xe8a33d, 0x8cc4ff}, {307, 0xd0d4dd, 0xffffff, 0x000000, 0x6d7b8d, 0x2b5797},
    {308, 0xc7d8ed, 0xffffff, 0x0b2a4a, 0x3d8fc4, 0x1a5f9a},
};
}  // namespace

void ApplyApplicationLook(int id) {
  const Look* look = nullptr;
  for (const Look& l : kLooks)
    if (l.id == id) look = &l;
  // QApplication takes ownership of the style. It is set ahead of the palette because a change of
  // style can reset the colours.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  if (!look) return;
  QPalette p;
  const QColor window(look->window), base(look->base), text(look->text), highlight(look->highlight);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window.lighter(110));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, QColor(Qt::white));
  p.setColor(QPalette::Link, QColor(look->link));
  p.setColor(QPalette::LinkVisited, QColor(look->link));
  p.setColor(QPalette::PlaceholderText, text.lightness() > 128 ? text.darker(150) : text.lighter(250));
  // The calls above without a group fill the Disabled group too, so these must follow them. The
  // shade moves away from the window's: for 300 the lightness 206 is darkened, for 306 the
  // lightness 83 is lightened.
  p.setColor(QPalette::Disabled, QPalette::WindowText, window.lightness() > 128 ? window.darker(160) : window.lighter(160));
  p.setColor(QPalette::Disabled, QPalette::Text, window.lightness() > 128 ? window.darker(160) : window.lighter(160));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, window.lightness() > 128 ? window.darker(160) : window.lighter(160));
  QApplication::setPalette(p);
}
