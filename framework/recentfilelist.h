#pragma once
// The recent-file list: at most 15 paths, most recent first, each at most once; kept in the
// settings after every change.
#include <QString>
#include <QStringList>

class RecentFileList {
 public:
  void load();
  void add(const QString& path);
  void remove(const QString& path);
  const QStringList& paths() const { return m_paths; }
  // The menu text of entry i (0-based): "1 name", with the full path shortened in the middle
  // when it is long.
  QString menuText(int i) const;

 private:
  void save() const;
  QStringList m_paths;
};
