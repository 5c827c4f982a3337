#pragma once
// The program as main() runs it: the application's identity, its user-interface services
// installed for the program's lifetime and the application started. Scenario tests start the
// program through this too, so that they see what a user sees.
#include <QStringList>

#include <memory>

#include "app/application.h"
#include "framework/qtuiservices.h"
#include "framework/terminationsignals.h"
#include "platform/uiservices.h"

// The organisation and application names the settings live under, the desktop entry and icon.
void SetApplicationIdentity();

// The user-interface services on Qt with the program's own dialogs installed.
QtUiServices ProgramUiServices();

class Program {
 public:
  Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The start-up with the command line (program name first); false ends the program.
  bool start(const QStringList& arguments);
  // Runs the event loop until the program ends; the exit code. Asked to end by SIGTERM or
  // SIGHUP, the program stops the work under way and ends as Exit ends when the user answers
  // No to saving, leaving nothing of its own behind.
  int exec();
  Application& app() { return m_app; }
  MainWindow* mainFrame() const { return m_app.m_pMainFrame; }
  QtUiServices& services() { return m_services; }

 private:
  QtUiServices m_services = ProgramUiServices();
  platform::ScopedUi m_scopedUi{m_services};
  Application m_app;  // goes before the services it uses
  std::unique_ptr<TerminationSignals> m_termination;
  bool m_terminated = false;
};
