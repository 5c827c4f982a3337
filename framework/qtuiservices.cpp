#include "framework/qtuiservices.h"

#include <QApplication>
#include <QClipboard>
#include <QStringDecoder>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "framework/dialogrunner.h"
#include "framework/helptopics.h"

namespace {
QString toQ(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

platform::MessageResult QtUiServices::showMessage(const std::string& text, platform::MessageButtons buttons,
                                                  platform::MessageIcon icon) {
  // Work after the user's answer is a wait of its own.
  m_lastProgressEnd.reset();
  QMessageBox box(dialogParent());
  box.setWindowTitle(QCoreApplication::applicationName());
  box.setText(toQ(text));
  switch (icon) {
    case platform::MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    case platform::MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case platform::MessageIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case platform::MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
    case platform::MessageIcon::None: break;
  }
  switch (buttons) {
    case platform::MessageButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case platform::MessageButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case platform::MessageButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case platform::MessageButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  ModalScope open;
  switch (box.exec()) {
    case QMessageBox::Ok: return platform::MessageResult::Ok;
    case QMessageBox::Yes: return platform::MessageResult::Yes;
    case QMessageBox::No: return platform::MessageResult::No;
    default: return platform::MessageResult::Cancel;
  }
}

namespace {
std::optional<std::string> runFileDialog(QWidget* parent, const platform::FileChoice& choice, const QString& start,
                                         bool save) {
  QFileDialog dialog(parent, toQ(choice.title), start, toQ(choice.filter));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!choice.defaultSuffix.empty()) dialog.setDefaultSuffix(toQ(choice.defaultSuffix));
  if (!choice.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (!choice.helpKey.empty()) SetHelpKey(&dialog, choice.helpKey.c_str());
  ModalScope open;
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
  return files.front().toStdString();
}
}  // namespace

QString QtUiServices::startPath(const std::string& initialPath) const {
  const QString given = toQ(initialPath);
  if (QFileInfo(given).isAbsolute()) return given;
  // Without a folder of its own, the dialog would open in the program's working folder.
  QString folder = m_defaultFolder ? m_defaultFolder() : QString();
  if (folder.isEmpty()) folder = m_lastFolder;
  if (folder.isEmpty()) folder = QDir::homePath();
  return given.isEmpty() ? folder : QDir(folder).filePath(given);
}

void QtUiServices::remember(const QString& chosen) { m_lastFolder = QFileInfo(chosen).absolutePath(); }

std::optional<std::string> QtUiServices::chooseFile(const platform::FileChoice& choice, bool save) {
  auto chosen = runFileDialog(dialogParent(), choice, startPath(choice.initialPath), save);
  if (chosen) remember(toQ(*chosen));
  return chosen;
}

std::optional<std::string> QtUiServices::chooseFileToOpen(const platform::FileChoice& choice) {
  return chooseFile(choice, false);
}

std::optional<std::string> QtUiServices::chooseFileToSave(const platform::FileChoice& choice) {
  return chooseFile(choice, true);
}

std::optional<std::vector<std::string>> QtUiServices::chooseFilesToOpen(const platform::FileChoice& choice) {
  QFileDialog dialog(dialogParent(), toQ(choice.title), startPath(choice.initialPath), toQ(choice.filter));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  if (!choice.defaultSuffix.empty()) dialog.setDefaultSuffix(toQ(choice.defaultSuffix));
  if (!choice.helpKey.empty()) SetHelpKey(&dialog, choice.helpKey.c_str());
  ModalScope open;
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  std::vector<std::string> files;
  for (const QString& file : dialog.selectedFiles())
    if (!file.isEmpty()) files.push_back(file.toStdString());
  if (files.empty()) return std::nullopt;
  remember(toQ(files.front()));
  return files;
}

void QtUiServices::beginWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
void QtUiServices::endWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
void QtUiServices::yield() {
  constexpr auto kYieldInterval = std::chrono::milliseconds(20);
  const auto now = std::chrono::steady_clock::now();
  if (now - m_lastYield < kYieldInterval) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Measured from the end of the round: a slow repaint still leaves the caller 20 ms of work.
  m_lastYield = std::chrono::steady_clock::now();
}

namespace {

// The progress window's Cancel, Escape and close box all mean Cancel, and none of them takes the
// window away: it says "Cancelling…" at once, greys its button and stays until the work has
// stopped, so the user sees that the click was taken however long the work needs to stop.
class WorkProgressWindow : public QProgressDialog {
 public:
  WorkProgressWindow(const QString& text, QWidget* parent)
      : QProgressDialog(text, QStringLiteral("Cancel"), 0, 1000, parent) {
    // Qt's own Cancel hides the window; the work ends it instead.
    QObject::disconnect(this, SIGNAL(canceled()), this, SLOT(cancel()));
    connect(this, &QProgressDialog::canceled, this, [this] {
      if (m_stoppable) showCancelling();
    });
  }

  bool cancelling() const { return m_cancelling; }

  // Work with nothing to stop at and no share to tell: no Cancel (Escape and the close box do
  // nothing), and a bar that says only that the work goes on.
  void withoutStop() {
    dropCancel();
    setRange(0, 0);
  }

  // The work can no longer be stopped, its bar still tells how far it is: the Cancel goes, and a
  // "Cancelling…" it could no longer honour goes back to the work's own text.
  void dropCancel(const QString& text = {}) {
    m_stoppable = false;
    setCancelButton(nullptr);
    if (std::exchange(m_cancelling, false)) setLabelText(text);
  }

  void reject() override {
    if (m_stoppable) Q_EMIT canceled();
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    if (m_stoppable) Q_EMIT canceled();
  }

 private:
  void showCancelling() {
    if (m_cancelling) return;
    m_cancelling = true;
    setLabelText(QStringLiteral("Cancelling\u2026"));
    if (auto* button = findChild<QPushButton*>()) button->setEnabled(false);
    // Painted now: the work may not look at the events again for a while.
    repaint();
  }

  bool m_cancelling = false;
  bool m_stoppable = true;
};

// While work runs, the user's input belongs to it. Input to the progress window, and to a box
// the work shows over it, goes there; everything else (the dialog the work was started from
// too) waits (the window system holds it back
// until the window shows) or is dropped: a click could close what the work writes into. An
// Escape that reaches any window of the program, from the moment the work begins, stops the
// work: it is the key a user presses right after the OK that started it, before the progress
// window has shown or while the window manager still gives the keys to the window below.
class InputDuringTheWork : public QObject {
 public:
  explicit InputDuringTheWork(std::function<void()> cancel, std::function<QWidget*()> progressWindow)
      : m_cancel(std::move(cancel)),
        m_progressWindow(std::move(progressWindow)),
        m_under(QApplication::activeModalWidget()) {
    qApp->installEventFilter(this);
  }
  ~InputDuringTheWork() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        if (passes(watched)) return false;
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) m_cancel();
        return true;
      case QEvent::ShortcutOverride:
        if (passes(watched)) return false;
        // Taken, so that no shortcut runs on the key; the key itself then comes here as well.
        event->accept();
        return true;
      case QEvent::Close:
        return event->spontaneous() && (watched->isWidgetType() || watched->isWindowType()) && !passes(watched);
      case QEvent::KeyRelease:
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
        return !passes(watched);
      default:
        return false;
    }
  }

 private:
  // Whether the input is for the progress window or a modal box shown during the work. Events
  // come to the window system's window first and then to the widget; a shortcut's event comes
  // to the shortcut or action, which belongs to the window of its widget.
  bool passes(QObject* watched) const {
    const QWidget* top = nullptr;
    for (QObject* o = watched; o && !top; o = o->parent()) {
      if (auto* widget = qobject_cast<QWidget*>(o)) {
        top = widget->window();
      } else if (auto* window = qobject_cast<QWindow*>(o)) {
        for (QWidget* candidate : QApplication::topLevelWidgets())
          if (candidate->windowHandle() == window) top = candidate;
        break;
      }
    }
    if (!top) return false;
    if (top == m_progressWindow()) return true;
    // A box the work opened; not the dialog whose command started the work, which waits for it.
    const QWidget* modal = QApplication::activeModalWidget();
    return modal && top == modal && modal != m_under;
  }

  std::function<void()> m_cancel;
  std::function<QWidget*()> m_progressWindow;
  QPointer<QWidget> m_under;
};

// The least time ahead a window is judged by: the moment a window takes to come up.
constexpr std::chrono::steady_clock::duration kShortestStepAhead = std::chrono::milliseconds(100);

// Puts `window`, shown a moment ago, on the screen painted, with the windows under it, before
// work that looks at no event until it ends. The window system maps a new window a moment after
// show() and only then lets it paint: one look at the events right after show() leaves a blank
// box, or no window at all, for as long as the work lasts. User input waits meanwhile.
void PaintBeforeTheWork(QWidget* window) {
  constexpr auto kLongestWait = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  QWindow* handle = window->windowHandle();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  while (handle && !handle->isExposed() && std::chrono::steady_clock::now() - start < kLongestWait) {
    QThread::msleep(2);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  window->repaint();
  // The windows under it that the window system asked to paint again (the dialog that closed
  // left its place bare), and the pixels sent: the X server has drawn them once sync returns.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  QGuiApplication::sync();
}

}  // namespace

struct QtUiServices::Progress {
  QString text;
  // The start, the last report and the longest time between two reports (the first counted from
  // the start), by the services' clock; the last look at the events by the system's.
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point lastEvents;
  std::chrono::steady_clock::time_point lastReport;
  std::chrono::steady_clock::duration longestStep{};
  QPointer<WorkProgressWindow> window;
  bool cancelled = false;
  bool stoppable = true;
  // Timers that start work of their own (automatic reload) wait while the work runs, as they
  // wait for a dialog.
  ModalScope busy;
  std::unique_ptr<InputDuringTheWork> input;
};

void QtUiServices::beginProgress(const std::string& text) {
  endProgress();
  m_progress = std::make_shared<Progress>();
  const std::weak_ptr<Progress> weak = m_progress;
  m_progress->text = toQ(text);
  m_progress->input = std::make_unique<InputDuringTheWork>(
      [weak] {
        if (const auto p = weak.lock(); p && p->stoppable) {
          p->cancelled = true;
          if (p->window) Q_EMIT p->window->canceled();
        }
      },
      [weak]() -> QWidget* {
        const auto p = weak.lock();
        return p ? p->window.data() : nullptr;
      });
  // The dialog whose OK started the work leaves the screen, and the window system's keyboard
  // focus, now rather than at the work's first look at the events: a key pressed meanwhile
  // would go to a window that is no more.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  m_progress->lastEvents = std::chrono::steady_clock::now();
  const auto now = m_clock();
  m_progress->lastReport = now;
  m_progress->start = followsAtOnce(now) ? m_lastProgressEnd->start : now;
}

bool QtUiServices::followsAtOnce(std::chrono::steady_clock::time_point now) const {
  // Work that follows other work at once (a read, then the copy of what it read) is one wait for
  // the user: its delay counts from the first one's start.
  constexpr auto kFollowsAtOnce = std::chrono::milliseconds(100);
  return m_lastProgressEnd && now - m_lastProgressEnd->at < kFollowsAtOnce;
}

void QtUiServices::showProgressWindow(const std::shared_ptr<Progress>& p, bool stoppable) {
  auto* window = new WorkProgressWindow(p->text, dialogParent());
  if (!stoppable) window->withoutStop();
  window->setObjectName(QStringLiteral("progressDialog"));
  window->setWindowTitle(QCoreApplication::applicationName());
  // Not modal to the window system: the program holds the other windows' input itself
  // (InputDuringTheWork), so that a key the window manager still gives to the main window
  // reaches the work rather than being dropped as input to a blocked window.
  window->setWindowModality(Qt::NonModal);
  window->setAutoReset(false);
  window->setAutoClose(false);
  window->setMinimumDuration(0);
  // The window outlives the work by a moment (it is deleted later): it holds no part of it.
  QObject::connect(window, &QProgressDialog::canceled, window, [weak = std::weak_ptr<Progress>(p)] {
    if (const auto work = weak.lock(); work && work->stoppable) work->cancelled = true;
  });
  p->window = window;
  window->show();
  window->raise();
  window->activateWindow();
}

bool QtUiServices::beginWorkWithoutStop(const std::string& text, double secondsAhead) {
  if (m_progress) return false;
  const auto now = m_clock();
  const auto started = followsAtOnce(now) ? m_lastProgressEnd->start : now;
  const auto ahead = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(std::max(0.0, secondsAhead)));
  // Nothing shows, and no event is handled, for work that ends before the window would show.
  if (now - started + std::max(ahead, kShortestStepAhead) < m_progressDelay) return false;
  beginProgress(text);
  m_progress->start = started;
  showProgressWindow(m_progress, false);
  // Painted now: the work does not look at the events again before it ends.
  PaintBeforeTheWork(m_progress->window);
  return true;
}

void QtUiServices::runBeside(const std::function<void()>& work, const std::function<void()>& between) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) {
    work();
    return;
  }
  std::packaged_task<void()> task(work);
  std::future<void> done = task.get_future();
  {
    // Without work of its own under way, nothing else holds off the timers that start work.
    std::optional<ModalScope> busy;
    if (!m_progress) busy.emplace();
    // Joined before anything here can end: the work uses the caller's objects.
    std::jthread worker(std::move(task));
    while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
      if (between) between();
      // Until a window with Cancel shows, the user's input waits for the work's end.
      QCoreApplication::processEvents(m_progress && m_progress->window ? QEventLoop::AllEvents
                                                                       : QEventLoop::ExcludeUserInputEvents);
    }
  }
  done.get();
}

bool QtUiServices::progress(double done) { return report(done, done >= 1.0); }

bool QtUiServices::progressLastStop(double done) { return report(done, true); }

bool QtUiServices::report(double done, bool lookAtInput) {
  if (m_cancelAll) return false;
  if (!m_progress) return true;
  const std::shared_ptr<Progress> p = m_progress;
  const auto now = m_clock();
  p->longestStep = std::max(p->longestStep, now - p->lastReport);
  p->lastReport = now;
  // The window shows by the delay, not at the first report after it: once the next report, as far
  // apart as the longest so far (and at least the moment a window takes to come up), would come
  // after the delay, it shows now.
  if (!p->window && now - p->start + std::max(p->longestStep, kShortestStepAhead) >= m_progressDelay) {
    // The input the window system held back meanwhile comes now: an Escape pressed before the
    // window painted still stops the work.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (p->cancelled) return false;
    showProgressWindow(p, p->stoppable);
    p->lastEvents = {};
  }
  if (p->window && !p->window->cancelling()) p->window->setValue(static_cast<int>(std::clamp(done, 0.0, 1.0) * 1000));
  constexpr auto kEventInterval = std::chrono::milliseconds(20);
  // The last report of a piece of work always looks at the events: a Cancel clicked since the
  // report before is not lost when the work ends right after it.
  if (lookAtInput || std::chrono::steady_clock::now() - p->lastEvents >= kEventInterval) {
    // Until the window with Cancel shows, the user's input waits for it.
    QCoreApplication::processEvents(p->window ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    p->lastEvents = std::chrono::steady_clock::now();
  }
  return !p->cancelled;
}

void QtUiServices::progressWithoutStop() {
  if (!m_progress) return;
  m_progress->stoppable = false;
  // A Cancel given before this point came too late: the work goes on to its end.
  m_progress->cancelled = false;
  if (m_progress->window) m_progress->window->dropCancel(m_progress->text);
}

void QtUiServices::retitleProgress(const std::string& text) {
  if (!m_progress) return;
  m_progress->text = toQ(text);
  if (m_progress->window && !m_progress->window->cancelling()) m_progress->window->setLabelText(m_progress->text);
}

void QtUiServices::endProgress() {
  if (!m_progress) return;
  m_lastProgressEnd = ProgressEnd{m_progress->start, m_clock()};
  if (m_progress->window) {
    m_progress->window->hide();
    m_progress->window->deleteLater();
  }
  m_progress.reset();
}

QWidget* QtUiServices::dialogParent() const {
  // A box that work shows while its progress window is up sits over that window.
  if (m_progress && m_progress->window && m_progress->window->isVisible()) return m_progress->window;
  // A box asked for by a dialog belongs to that dialog: over the main window instead, it would
  // let the window manager lower the dialog (which has no owner of its own) behind the main
  // window while the box is up.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return modal;
  return m_parent;
}

bool QtUiServices::copyTextToClipboard(const std::string& utf8) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  clipboard->setText(toQ(utf8));
  return true;
}

bool QtUiServices::copyLongTextToClipboard(const std::string& utf8, const std::function<bool(double)>& step) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  // A hundred megabytes decoded in one go keep the window from answering for a second or more.
  constexpr std::size_t kPiece = std::size_t{4} << 20;
  QStringDecoder decoder(QStringDecoder::Utf8);  // a character cut between two pieces stays whole
  QString text;
  text.reserve(static_cast<qsizetype>(utf8.size()));
  for (std::size_t at = 0; at < utf8.size(); at += kPiece) {
    if (!step(static_cast<double>(at) / static_cast<double>(utf8.size()))) return false;
    text += decoder.decode(QByteArrayView(utf8.data() + at, static_cast<qsizetype>(std::min(kPiece, utf8.size() - at))));
  }
  text += decoder.decode(QByteArrayView());
  if (!step(1.0)) return false;
  clipboard->setText(text);
  return true;
}

bool QtUiServices::chooseTradeFileFormat(const std::string& path, TradeFileFormat& format, bool useGivenFormat,
                                         std::uint32_t& lcid, std::uint32_t displayLcid) {
  if (!m_chooseTradeFileFormat) return false;
  return m_chooseTradeFileFormat(dialogParent(), path, format, useGivenFormat, lcid, displayLcid);
}
