#pragma once
// What engine code asks of the user interface: messages, questions, file choices, the wait
// cursor, one step of event processing inside long loops, and the clipboard. The application
// installs its Qt implementation; tests install a recorder that scripts the answers.
#include <optional>
#include <string>

namespace platform {

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageResult { Ok, Cancel, Yes, No };

struct FileChoice {
  std::string title;
  std::string filter;      // e.g. "Trade files (*.csv *.txt);;All files (*)"
  std::string initialPath; // folder or file to start from
};

class UiServices {
 public:
  virtual ~UiServices() = default;

  virtual MessageResult showMessage(const std::string& text, MessageButtons buttons = MessageButtons::Ok,
                                    MessageIcon icon = MessageIcon::None) = 0;
  virtual std::optional<std::string> chooseFileToOpen(const FileChoice& choice) = 0;
  virtual std::optional<std::string> chooseFileToSave(const FileChoice& choice) = 0;
  virtual void beginWaitCursor() = 0;
  virtual void endWaitCursor() = 0;
  // Processes pending user-interface events once; called once per step of long loops.
  virtual void yield() = 0;
  // Copies Unicode text; false when the clipboard could not take it.
  virtual bool copyTextToClipboard(const std::string& utf8) = 0;
};

// The services in use. Without an installed implementation, a silent one answers
// Ok/Cancel, chooses no file and does nothing else.
UiServices& ui();
// Installs `services` (not owned; nullptr restores the silent default) and returns the previous one.
UiServices* setUi(UiServices* services);

// Installs services for the lifetime of the scope.
class ScopedUi {
 public:
  explicit ScopedUi(UiServices& services) : m_previous(setUi(&services)) {}
  ~ScopedUi() { setUi(m_previous); }
  ScopedUi(const ScopedUi&) = delete;
  ScopedUi& operator=(const ScopedUi&) = delete;

 private:
  UiServices* m_previous;
};

// Shows a wait cursor for the lifetime of the scope.
class WaitCursor {
 public:
  WaitCursor() { ui().beginWaitCursor(); }
  ~WaitCursor() { ui().endWaitCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace platform
