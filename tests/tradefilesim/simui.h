// QVX's side: a recorder of every message, answering the questions as the step says.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/uiservices.h"

namespace tradefilesim {

class SimUi final : public platform::UiServices {
 public:
  std::string answers;  // the current step's
  std::size_t asked = 0;
  std::vector<std::string> shown;  // the current step's messages
  std::vector<std::string> questions;  // those of them that asked the user to choose
  int forward = -1;  // a killed save's process sends each message here as it is shown

  platform::MessageResult showMessage(const std::string& text, platform::MessageButtons buttons,
                                      platform::MessageIcon) override {
    shown.push_back(text);
    if (forward >= 0) send('M', text);
    if (buttons == platform::MessageButtons::Ok) return platform::MessageResult::Ok;
    questions.push_back(text);
    const char a = answers.empty() ? 'N' : answers[std::min(asked, answers.size() - 1)];
    ++asked;
    if (a == 'Y') return platform::MessageResult::Yes;
    if (a == 'C' && buttons == platform::MessageButtons::YesNoCancel) return platform::MessageResult::Cancel;
    return platform::MessageResult::No;
  }
  std::optional<std::string> chooseFileToOpen(const platform::FileChoice& c) override {
    shown.push_back("[file chooser: " + c.title + "]");
    return std::nullopt;
  }
  std::optional<std::string> chooseFileToSave(const platform::FileChoice& c) override {
    shown.push_back("[file chooser: " + c.title + "]");
    return std::nullopt;
  }
  void beginWaitCursor() override {}
  void endWaitCursor() override {}
  void yield() override {}
  bool copyTextToClipboard(const std::string&) override { return false; }
  bool chooseTradeFileFormat(const std::string&, TradeFileFormat&, bool, std::uint32_t&, std::uint32_t) override {
    shown.push_back("[trade-file format dialog]");
    return false;
  }

  void send(char tag, const std::string& text) const {
    const std::uint32_t length = static_cast<std::uint32_t>(text.size());
    std::string record(1, tag);
    record.append(reinterpret_cast<const char*>(&length), sizeof length);
    record += text;
    if (::write(forward, record.data(), record.size()) != static_cast<ssize_t>(record.size())) ::_exit(9);
  }
};

}  // namespace tradefilesim
