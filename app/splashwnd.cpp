/*
 * Tracks a visibility flag only; Create returns true even when disabled.
 */
#include "app/splashwnd.h"

bool CSplashWnd::Create(QWidget*) {
  m_visible = m_bEnabled != 0;
  return true;
}
void CSplashWnd::Destroy() { m_visible = false; }
bool CSplashWnd::IsWindowVisible() const { return m_visible; }
