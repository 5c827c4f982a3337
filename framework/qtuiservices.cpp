#include "framework/qtuiservices.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

namespace {
QString toQ(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

platform::MessageResult QtUiServices::showMessage(const std::string& text, platform::MessageButtons buttons,
                                                  platform::MessageIcon icon) {
  QMessageBox box(m_parent);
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
  switch (box.exec()) {
    case QMessageBox::Ok: return platform::MessageResult::Ok;
    case QMessageBox::Yes: return platform::MessageResult::Yes;
    case QMessageBox::No: return platform::MessageResult::No;
    default: return platform::MessageResult::Cancel;
  }
}

std::optional<std::string> QtUiServices::chooseFileToOpen(const platform::FileChoice& choice) {
  QString path = QFileDialog::getOpenFileName(m_parent, toQ(choice.title), toQ(choice.initialPath), toQ(choice.filter));
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

std::optional<std::string> QtUiServices::chooseFileToSave(const platform::FileChoice& choice) {
  QString path = QFileDialog::getSaveFileName(m_parent, toQ(choice.title), toQ(choice.initialPath), toQ(choice.filter));
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

void QtUiServices::beginWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
void QtUiServices::endWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
void QtUiServices::yield() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

bool QtUiServices::copyTextToClipboard(const std::string& utf8) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  clipboard->setText(toQ(utf8));
  return true;
}
