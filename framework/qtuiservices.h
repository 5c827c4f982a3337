#pragma once
// The application's user-interface services on Qt.
#include <QWidget>
#include <QPointer>

#include <chrono>

#include "platform/uiservices.h"

class QtUiServices : public platform::UiServices {
 public:
  void setParentWidget(QWidget* parent) { m_parent = parent; }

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
  bool copyTextToClipboard(const std::string& utf8) override;
  bool chooseTradeFileFormat(const std::string& path, TradeFileFormat& format, bool useGivenFormat,
                             std::uint32_t& lcid, std::uint32_t displayLcid) override;

 private:
  QPointer<QWidget> m_parent;
  std::chrono::steady_clock::time_point m_lastYield{};
};
