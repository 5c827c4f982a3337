#pragma once
// The application: its two document kinds, the main window, the start-up from the command
// line or the previous run's documents, and the commands that make and open documents.
#include <QString>
#include <QStringList>

#include <memory>

#include "framework/commandtarget.h"
#include "framework/doctemplate.h"

class MainWindow;
class Document;

// The document kinds by file extension (lower case, without the dot) and the name of the
// template that opens them. Every other extension is not a document.
struct DocumentExtension {
  const char* extension;
  const char* docName;
};
inline constexpr DocumentExtension kDocumentExtensions[] = {
    {"qvx", "MarketSystem"}, {"qvxport", "Portfolio"}, {"zvt", "Portfolio"}};

class Application : public CommandTarget {
 public:
  Application();
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The start-up; false ends the program (a line on standard error says why).
  bool InitInstance(const QStringList& arguments);

  DocManager& docManager() { return m_docManager; }
  MainWindow* m_pMainFrame = nullptr;

  // A new untitled document of the named template ("MarketSystem", "Portfolio"); false when no
  // template has that name.
  bool NewDocumentOfType(const QString& docName);
  // Every open path ends here: by extension, a market system (.qvx) or a portfolio (.qvxport,
  // .zvt); anything else opens nothing and shows nothing.
  Document* OpenDocumentFile(const QString& path);
  Document* OpenWithTemplate(const QString& docName, const QString& path);

  // The Open command: documents open as they are, trade files become new documents.
  void OnFileOpen();
  void OnHelpGettingStarted();
  void OnAppAbout();

 private:
  void registerTemplates();
  void registerCommands();
  bool restoreWorkspace();

  DocManager m_docManager;
  std::unique_ptr<MainWindow> m_mainFrame;  // destroyed before the documents
};
