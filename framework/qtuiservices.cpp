#include "framework/qtuiservices.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>

#include <algorithm>
#include <memory>

#include "framework/dialogrunner.h"
#include "framework/helptopics.h"

namespace {
QString toQ(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

QWidget* QtUiServices::dialogParent() const {
  // A box asked for by a dialog belongs to that dialog: over the main window instead, it would
  // let the window manager lower the dialog (which has no owner of its own) behind the main
  // window while the box is up.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return modal;
  return m_parent;
}

platform::MessageResult QtUiServices::showMessage(const std::string& text, platform::MessageButtons buttons,
                                                  platform::MessageIcon icon) {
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

// Until the progress window shows, the user's input waits (the window system holds it back) or,
// where it reaches the program anyway, is dropped: a click could close what the work writes
// into. Escape, from the first moment on, stops the work, as it would in the window. A message
// the work shows meanwhile is answered as usual.
class InputBeforeTheWindow : public QObject {
 public:
  explicit InputBeforeTheWindow(bool& cancelled) : m_cancelled(cancelled) { qApp->installEventFilter(this); }
  ~InputBeforeTheWindow() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (auto* widget = qobject_cast<QWidget*>(watched)) {
      const QWidget* modal = QApplication::activeModalWidget();
      if (modal && widget->window() == modal) return false;
    }
    switch (event->type()) {
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) m_cancelled = true;
        return true;
      case QEvent::ShortcutOverride:
        // Taken, so that no shortcut runs on the key; the key itself then comes here as well.
        event->accept();
        return true;
      case QEvent::Close:
        return event->spontaneous() && watched->isWidgetType();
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
        return true;
      default:
        return false;
    }
  }

 private:
  bool& m_cancelled;
};

}  // namespace

struct QtUiServices::Progress {
  QString text;
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point lastEvents;
  QPointer<QProgressDialog> window;
  bool cancelled = false;
  std::unique_ptr<InputBeforeTheWindow> waitingInput;
};

void QtUiServices::beginProgress(const std::string& text) {
  endProgress();
  m_progress = std::make_shared<Progress>();
  m_progress->text = toQ(text);
  m_progress->start = m_progress->lastEvents = std::chrono::steady_clock::now();
  m_progress->waitingInput = std::make_unique<InputBeforeTheWindow>(m_progress->cancelled);
}

bool QtUiServices::progress(double done) {
  if (m_cancelAll) return false;
  if (!m_progress) return true;
  const std::shared_ptr<Progress> p = m_progress;
  const auto now = std::chrono::steady_clock::now();
  if (!p->window && now - p->start >= m_progressDelay) {
    // The input the window system held back meanwhile comes now, before the window's modality
    // would send a key given to another window nowhere: an Escape pressed before the window
    // painted still stops the work.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    p->waitingInput.reset();
    if (p->cancelled) return false;
    auto* window = new QProgressDialog(p->text, QStringLiteral("Cancel"), 0, 1000, dialogParent());
    window->setObjectName(QStringLiteral("progressDialog"));
    window->setWindowTitle(QCoreApplication::applicationName());
    window->setWindowModality(Qt::ApplicationModal);
    window->setAutoReset(false);
    window->setAutoClose(false);
    window->setMinimumDuration(0);
    QObject::connect(window, &QProgressDialog::canceled, window, [p] { p->cancelled = true; });
    // Escape or the close box takes the window away as Cancel does, and means the same.
    QObject::connect(window, &QDialog::rejected, window, [p] { p->cancelled = true; });
    p->window = window;
    window->show();
    p->lastEvents = {};
  }
  if (p->window) p->window->setValue(static_cast<int>(std::clamp(done, 0.0, 1.0) * 1000));
  constexpr auto kEventInterval = std::chrono::milliseconds(20);
  // The last report of a piece of work always looks at the events: a Cancel clicked since the
  // report before is not lost when the work ends right after it.
  if (done >= 1.0 || now - p->lastEvents >= kEventInterval) {
    // Until the window with Cancel shows, a click elsewhere waits: it could close what the work
    // writes into.
    QCoreApplication::processEvents(p->window ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    p->lastEvents = std::chrono::steady_clock::now();
  }
  return !p->cancelled;
}

void QtUiServices::endProgress() {
  if (!m_progress) return;
  if (m_progress->window) {
    m_progress->window->hide();
    m_progress->window->deleteLater();
  }
  m_progress.reset();
}

bool QtUiServices::copyTextToClipboard(const std::string& utf8) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  clipboard->setText(toQ(utf8));
  return true;
}

bool QtUiServices::chooseTradeFileFormat(const std::string& path, TradeFileFormat& format, bool useGivenFormat,
                                         std::uint32_t& lcid, std::uint32_t displayLcid) {
  if (!m_chooseTradeFileFormat) return false;
  return m_chooseTradeFileFormat(dialogParent(), path, format, useGivenFormat, lcid, displayLcid);
}
