#pragma once
// The program's saved settings: every key and default in one place. Everything lives under
// the organisation "Veltrosin Software", application "QVX", group "Settings_v35".
#include <QByteArray>
#include <QString>
#include <QStringList>

class AppSettings {
 public:
  static constexpr int kRecentFileCount = 15;
  static constexpr int kDefaultApplicationLook = 306;

  // 1: do not show the welcome dialog at start-up.
  static int startHelp();
  static void setStartHelp(int value);
  // Command id 300 to 308 of the visual style.
  static int applicationLook();
  static void setApplicationLook(int id);
  // Main window geometry and the state of its bars and docks (empty when never saved).
  static QByteArray mainGeometry();
  static void setMainGeometry(const QByteArray& value);
  static QByteArray mainState();
  static void setMainState(const QByteArray& value);
  // The documents open at the last shut-down in tab order, and the index of the active one.
  static QStringList openDocuments();
  static int activeDocument();
  static void setOpenDocuments(const QStringList& paths, int active);
  // Most recent first.
  static QStringList recentFiles();
  static void setRecentFiles(const QStringList& paths);

  // Removes every saved value (a clean profile).
  static void clear();
};
