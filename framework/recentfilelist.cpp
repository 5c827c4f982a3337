/*
 * Keeps the recent paths in memory, writes them to the settings after a change and builds their
 * menu texts.
 */
#include "framework/recentfilelist.h"

#include <QFileInfo>

#include "framework/appsettings.h"

void RecentFileList::load() { m_paths = AppSettings::recentFiles(); }

void RecentFileList::add(const QString& path) {
  if (path.isEmpty()) return;
  const QString full = QFileInfo(path).absoluteFilePath();
  // Taken out first, so a path added again moves to the front.
  m_paths.removeAll(full);
  m_paths.prepend(full);
  while (m_paths.size() > AppSettings::kRecentFileCount) m_paths.removeLast();
  save();
}

void RecentFileList::remove(const QString& path) {
  if (m_paths.removeAll(QFileInfo(path).absoluteFilePath()) > 0) save();
}

QString RecentFileList::menuText(int i) const {
  if (i < 0 || i >= m_paths.size()) return {};
  QString shown = m_paths[i];
  constexpr int kMax = 60;
  // 20 + 3 + 37 characters make 60.
  if (shown.size() > kMax) shown = shown.left(20) + QStringLiteral("...") + shown.right(kMax - 23);
  // Doubled after the cut, which could otherwise split a pair; a single & would mark a shortcut
  // key.
  shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
  const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QString::number(i + 1);
  return number + QLatin1Char(' ') + shown;
}

void RecentFileList::save() const { AppSettings::setRecentFiles(m_paths); }
