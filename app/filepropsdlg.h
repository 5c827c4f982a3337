#pragma once
// The "Properties" window of a document file: its path, kind, file version, times and size,
// and for a market system the trades file it names.
#include <QDialog>
#include <QString>

#include <optional>

struct FileProperties {
  QString fileName;
  QString tradesFile;
  QString type;  // "Market System" or "Portfolio"
  QString fileVersion;
  QString created;
  QString lastModified;
  QString size;
};

// The facts of the file at `path`; nothing when it has no path or cannot be opened or examined.
std::optional<FileProperties> ReadFileProperties(const QString& path, const QString& tradesFile, bool marketSystem,
                                                 int fileVersion);

class FilePropsDlg : public QDialog {
 public:
  explicit FilePropsDlg(const FileProperties& props, QWidget* parent = nullptr);
};

// Shows the window modally over the main window.
void ShowFileProperties(const FileProperties& props);
