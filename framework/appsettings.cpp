/*
 * Keeps the program's settings in one QSettings object that the getters and setters share. They go
 * through read() and write(), which open the settings group just for that one access, while
 * clear() removes the whole group from outside it. Each write is synced at once, so no setting
 * waits for the program to end.
 */
#include "framework/appsettings.h"

#include <QSettings>

namespace {
constexpr const char* kGroup = "Settings_v35";
constexpr const char* kStartHelp = "StartHelp";
constexpr const char* kApplicationLook = "ApplicationLook";
constexpr const char* kGeometry = "MainFrame/Geometry";
constexpr const char* kState = "MainFrame/State";
constexpr const char* kOpenDocuments = "Workspace/Documents";
constexpr const char* kActiveDocument = "Workspace/Active";
constexpr const char* kRecentFiles = "RecentFiles";

// IniFormat on every platform: one readable file under the user's configuration folder.
QSettings& store() {
  // Created at the first call and never deleted, so saving cannot be left to its destructor.
  static QSettings* settings = nullptr;
  if (!settings) settings = new QSettings(QSettings::IniFormat, QSettings::UserScope,
                                          QStringLiteral("Veltrosin Software"), QStringLiteral("QVX"));
  return *settings;
}

QVariant read(const char* key, const QVariant& fallback) {
  QSettings& s = store();
  // The object is shared, so each beginGroup needs its endGroup: a group left open would prefix
  // the keys of the next access.
  s.beginGroup(QLatin1String(kGroup));
  QVariant v = s.value(QLatin1String(key), fallback);
  s.endGroup();
  return v;
}

void write(const char* key, const QVariant& value) {
  QSettings& s = store();
  s.beginGroup(QLatin1String(kGroup));
  s.setValue(QLatin1String(key), value);
  s.endGroup();
  s.sync();
}

int readInt(const char* key, int fallback) {
  bool ok = false;
  // An INI file gives numbers back as text, so "306" is converted here; text that is no integer
  // yields the fallback, as a missing key does.
  const int v = read(key, fallback).toInt(&ok);
  return ok ? v : fallback;
}
}  // namespace

int AppSettings::startHelp() { return readInt(kStartHelp, 0); }
void AppSettings::setStartHelp(int value) { write(kStartHelp, value); }
int AppSettings::applicationLook() { return readInt(kApplicationLook, kDefaultApplicationLook); }
void AppSettings::setApplicationLook(int id) { write(kApplicationLook, id); }
QByteArray AppSettings::mainGeometry() { return read(kGeometry, QByteArray()).toByteArray(); }
void AppSettings::setMainGeometry(const QByteArray& value) { write(kGeometry, value); }
QByteArray AppSettings::mainState() { return read(kState, QByteArray()).toByteArray(); }
void AppSettings::setMainState(const QByteArray& value) { write(kState, value); }
QStringList AppSettings::openDocuments() { return read(kOpenDocuments, QStringList()).toStringList(); }
int AppSettings::activeDocument() { return readInt(kActiveDocument, -1); }
void AppSettings::setOpenDocuments(const QStringList& paths, int active) {
  write(kOpenDocuments, paths);
  write(kActiveDocument, active);
}
QStringList AppSettings::recentFiles() {
  QStringList list = read(kRecentFiles, QStringList()).toStringList();
  // Blanks go before the list is cut, so they take no place: 17 entries with 2 blanks leave 15.
  // The cut drops the oldest.
  list.removeAll(QString());
  while (list.size() > kRecentFileCount) list.removeLast();
  return list;
}
void AppSettings::setRecentFiles(const QStringList& paths) { write(kRecentFiles, paths); }

void AppSettings::clear() {
  QSettings& s = store();
  s.remove(QLatin1String(kGroup));
  s.sync();
}
