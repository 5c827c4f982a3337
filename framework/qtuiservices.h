#pragma once
// The application's user-interface services on Qt.
#include <QWidget>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/uiservices.h"

class QtUiServices : public platform::UiServices {
 public:
  void setParentWidget(QWidget* parent) { m_parent = parent; }
  // Where a file dialog starts when its caller gives no folder: the active document's folder
  // (empty without one); failing that, the folder of the last file chosen.
  void setDefaultFolder(std::function<QString()> folder) { m_defaultFolder = std::move(folder); }
  // The trade-file format dialog lives with the other dialogs, above this layer: the program
  // installs it here. Without one, chooseTradeFileFormat answers Cancel.
  using TradeFileFormatChooser =
      std::function<bool(QWidget* parent, const std::string& path, TradeFileFormat& format, bool useGivenFormat,
                         std::uint32_t& lcid, std::uint32_t displayLcid)>;
  void setTradeFileFormatChooser(TradeFileFormatChooser chooser) { m_chooseTradeFileFormat = std::move(chooser); }

  platform::MessageResult showMessage(const std::string& text, platform::MessageButtons buttons,
                                      platform::MessageIcon icon) override;
  std::optional<std::string> chooseFileToOpen(const platform::FileChoice& choice) override;
  std::optional<std::string> chooseFileToSave(const platform::FileChoice& choice) override;
  std::optional<std::vector<std::string>> chooseFilesToOpen(const platform::FileChoice& choice) override;
  void beginWaitCursor() override;
  void endWaitCursor() override;
  // Processes pending events, at most once every 20 ms: an optimiser calls this once per
  // evaluation, and a few thousand rounds of event processing a second would cost it more
  // than its evaluations while the window gains nothing.
  void yield() override;
  // The progress window ("progressDialog") shows by the time the work has lasted `delay` (at the
  // last report before it, judged by the longest time between reports so far); before, the
  // user's input waits and the windows paint.
  void beginProgress(const std::string& text) override;
  bool progress(double done) override;
  bool progressLastStop(double done) override;
  void endProgress() override;
  void retitleProgress(const std::string& text) override;
  void progressWithoutStop() override;
  bool beginWorkWithoutStop(const std::string& text, double secondsAhead) override;
  // The work on a thread of its own, this thread looking at the events every 20 ms meanwhile.
  void runBeside(const std::function<void()>& work, const std::function<void()>& between) override;
  void setProgressDelay(std::chrono::milliseconds delay) { m_progressDelay = delay; }
  // The clock that tells how long work has lasted, and so when its window shows: the system's
  // steady clock unless a test gives one it moves itself. How often the work looks at the
  // events keeps to the system's clock.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  void setClock(Clock clock) { m_clock = clock ? std::move(clock) : Clock(&std::chrono::steady_clock::now); }
  // The program is ending: the work under way, and any begun later, reports itself cancelled
  // at its next progress report.
  void cancelAllProgress() { m_cancelAll = true; }
  bool copyTextToClipboard(const std::string& utf8) override;
  // The text decoded a few megabytes at a time, with a step between pieces.
  bool copyLongTextToClipboard(const std::string& utf8, const std::function<bool(double)>& step) override;
  bool chooseTradeFileFormat(const std::string& path, TradeFileFormat& format, bool useGivenFormat,
                             std::uint32_t& lcid, std::uint32_t displayLcid) override;

 private:
  // What a box or file dialog sits over: the modal dialog that asked for it, else the window
  // given with setParentWidget.
  QWidget* dialogParent() const;
  // The caller's initial path, placed in the default folder when it names no folder.
  QString startPath(const std::string& initialPath) const;
  // One file through the file dialog, whose folder is remembered.
  std::optional<std::string> chooseFile(const platform::FileChoice& choice, bool save);
  void remember(const QString& chosen);
  struct Progress;
  // The progress window of `work`, shown now; with Cancel where the work can stop.
  void showProgressWindow(const std::shared_ptr<Progress>& work, bool stoppable);
  // A report of the work under way; `lookAtInput`: the user's input is looked at whatever the
  // time since the last look.
  bool report(double done, bool lookAtInput);
  // Whether work beginning `now` follows the last one at once, and so counts from its start.
  bool followsAtOnce(std::chrono::steady_clock::time_point now) const;

  QPointer<QWidget> m_parent;
  std::function<QString()> m_defaultFolder;
  TradeFileFormatChooser m_chooseTradeFileFormat;
  QString m_lastFolder;
  std::chrono::steady_clock::time_point m_lastYield{};
  std::shared_ptr<Progress> m_progress;
  std::chrono::milliseconds m_progressDelay{500};
  Clock m_clock = &std::chrono::steady_clock::now;
  // When the last work began and ended, by m_clock.
  struct ProgressEnd {
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point at;
  };
  std::optional<ProgressEnd> m_lastProgressEnd;
  bool m_cancelAll = false;
};
