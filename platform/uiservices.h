#pragma once
// What engine code asks of the user interface: messages, questions, file choices, the wait
// cursor, one step of event processing inside long loops, and the clipboard. The application
// installs its Qt implementation; tests install a recorder that scripts the answers.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The layout of a delimited trade file (engine/model/tradefileformat.h); the platform layer
// only passes it between engine code and the dialog that edits it.
struct TradeFileFormat;

namespace platform {

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageResult { Ok, Cancel, Yes, No };

struct FileChoice {
  std::string title;
  std::string filter;      // e.g. "Trade files (*.csv *.txt);;All files (*)"
  std::string initialPath; // folder or file to start from
  std::string defaultSuffix;  // added to a typed name that has no extension, e.g. "csv"
  // False when the caller asks its own question about an existing file (the dialog then
  // accepts an existing name without asking).
  bool confirmOverwrite = true;
  // The help key of the dialog (the topic F1 shows in it); empty for the topic of the window
  // it opens over.
  std::string helpKey;
};

class UiServices {
 public:
  virtual ~UiServices() = default;

  virtual MessageResult showMessage(const std::string& text, MessageButtons buttons = MessageButtons::Ok,
                                    MessageIcon icon = MessageIcon::None) = 0;
  virtual std::optional<std::string> chooseFileToOpen(const FileChoice& choice) = 0;
  virtual std::optional<std::string> chooseFileToSave(const FileChoice& choice) = 0;
  // Several existing files at once, in the order the user chose them; nullopt when cancelled.
  // Services that cannot offer several fall back to a single choice.
  virtual std::optional<std::vector<std::string>> chooseFilesToOpen(const FileChoice& choice) {
    auto one = chooseFileToOpen(choice);
    if (!one) return std::nullopt;
    return std::vector<std::string>{*one};
  }
  virtual void beginWaitCursor() = 0;
  virtual void endWaitCursor() = 0;
  // Processes pending user-interface events once; called once per step of long loops.
  virtual void yield() = 0;
  // Long work that the user may stop: `beginProgress` announces it with a text, `progress`
  // tells the share done (0 to 1), keeps the windows painting and answers false once the user
  // asked to stop, `endProgress` ends it. A window with a bar and Cancel shows once the work
  // has lasted a moment; user input elsewhere waits meanwhile. Without one, nothing stops.
  virtual void beginProgress(const std::string& text) { static_cast<void>(text); }
  virtual bool progress(double done) {
    static_cast<void>(done);
    return true;
  }
  virtual void endProgress() {}
  // The last report before the moment a stop would no longer leave things as they were (a file
  // takes its name): it always looks at the user's input, so that a Cancel given before is never
  // lost.
  virtual bool progressLastStop(double done) { return progress(done); }
  // The work under way goes on with another text: what it now waits for, say.
  virtual void retitleProgress(const std::string& text) { static_cast<void>(text); }
  // The work under way passed the point where a stop would leave things as they were (a file took
  // its name): it goes on to its end, and its window offers no Cancel any more.
  virtual void progressWithoutStop() {}
  // Work about to run for about `secondsAhead` in one piece, with no report and nothing to stop
  // at. Where it follows long work at once or would outlast the moment the progress window waits
  // for, a window with `text` and no Cancel shows now and stays until endProgress; the answer
  // says whether it did (only then is endProgress due).
  virtual bool beginWorkWithoutStop(const std::string& text, double secondsAhead) {
    static_cast<void>(text);
    static_cast<void>(secondsAhead);
    return false;
  }
  // Runs `work`, which touches no window and asks the user nothing, on a thread of its own while
  // this thread keeps the windows answering: they paint, their timers run (those that start work
  // of their own wait), and the user's input waits, or goes to the progress window under way.
  // `between`, when given, is called on this thread every few hundredths of a second meanwhile (a
  // progress report, say). Returns once the work has ended, passing on what it threw. Without a
  // user interface to keep answering, the work runs here.
  virtual void runBeside(const std::function<void()>& work, const std::function<void()>& between) {
    static_cast<void>(between);
    work();
  }
  // Copies Unicode text; false when the clipboard could not take it.
  virtual bool copyTextToClipboard(const std::string& utf8) = 0;
  // The same for a text that may be long, taken in by pieces: `step` hears the share taken (0 to
  // 1, the whole just before the clipboard takes it) and answers false to stop, which leaves the
  // clipboard as it was and answers false here too.
  virtual bool copyLongTextToClipboard(const std::string& utf8, const std::function<bool(double)>& step) {
    return step(1.0) && copyTextToClipboard(utf8);
  }
  // The trade-file format dialog for the file at `path`: it starts from `format` when
  // `useGivenFormat`, else from the file's extension, and preselects the number locale `lcid`.
  // The preview numbers its rows in the locale `displayLcid`.
  // On OK it stores the chosen layout (trailing Skip columns dropped) in `format` and the chosen
  // locale in `lcid` and returns true; on Cancel it changes neither and returns false.
  virtual bool chooseTradeFileFormat(const std::string& path, TradeFileFormat& format, bool useGivenFormat,
                                     std::uint32_t& lcid, std::uint32_t displayLcid) = 0;
};

// The services in use. Without an installed implementation, a silent one answers
// Ok/Cancel, chooses no file or format and does nothing else.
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

// Long work announced with `text` for the lifetime of the scope (see UiServices::beginProgress).
class ProgressScope {
 public:
  explicit ProgressScope(const std::string& text) { ui().beginProgress(text); }
  ~ProgressScope() { ui().endProgress(); }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;
  // False once the user asked to stop.
  bool step(double done) { return ui().progress(done); }
};

// Work that cannot be stopped, announced for the lifetime of the scope (see
// UiServices::beginWorkWithoutStop).
class WorkWithoutStopScope {
 public:
  WorkWithoutStopScope(const std::string& text, double secondsAhead)
      : m_shown(ui().beginWorkWithoutStop(text, secondsAhead)) {}
  ~WorkWithoutStopScope() {
    if (m_shown) ui().endProgress();
  }
  WorkWithoutStopScope(const WorkWithoutStopScope&) = delete;
  WorkWithoutStopScope& operator=(const WorkWithoutStopScope&) = delete;

 private:
  bool m_shown;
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
