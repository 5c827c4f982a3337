#pragma once
// User-interface services that pass every call on to the services in use when they were made:
// a base for services that change one or two calls and leave the rest as they were (hold back
// some messages, act at a moment of long work).
#include <string>
#include <vector>

#include "platform/uiservices.h"

namespace platform {

class ForwardingUi : public UiServices {
 public:
  ForwardingUi() : m_next(ui()) {}

  MessageResult showMessage(const std::string& text, MessageButtons buttons, MessageIcon icon) override {
    return m_next.showMessage(text, buttons, icon);
  }
  std::optional<std::string> chooseFileToOpen(const FileChoice& c) override { return m_next.chooseFileToOpen(c); }
  std::optional<std::string> chooseFileToSave(const FileChoice& c) override { return m_next.chooseFileToSave(c); }
  std::optional<std::vector<std::string>> chooseFilesToOpen(const FileChoice& c) override {
    return m_next.chooseFilesToOpen(c);
  }
  void beginWaitCursor() override { m_next.beginWaitCursor(); }
  void endWaitCursor() override { m_next.endWaitCursor(); }
  void yield() override { m_next.yield(); }
  void beginProgress(const std::string& text) override { m_next.beginProgress(text); }
  bool progress(double done) override { return m_next.progress(done); }
  bool progressLastStop(double done) override { return m_next.progressLastStop(done); }
  void endProgress() override { m_next.endProgress(); }
  void retitleProgress(const std::string& text) override { m_next.retitleProgress(text); }
  void progressWithoutStop() override { m_next.progressWithoutStop(); }
  bool beginWorkWithoutStop(const std::string& text, double secondsAhead) override {
    return m_next.beginWorkWithoutStop(text, secondsAhead);
  }
  void runBeside(const std::function<void()>& work, const std::function<void()>& between) override {
    m_next.runBeside(work, between);
  }
  bool copyTextToClipboard(const std::string& utf8) override { return m_next.copyTextToClipboard(utf8); }
  bool copyLongTextToClipboard(const std::string& utf8, const std::function<bool(double)>& step) override {
    return m_next.copyLongTextToClipboard(utf8, step);
  }
  bool chooseTradeFileFormat(const std::string& path, TradeFileFormat& format, bool useGivenFormat,
                             std::uint32_t& lcid, std::uint32_t displayLcid) override {
    return m_next.chooseTradeFileFormat(path, format, useGivenFormat, lcid, displayLcid);
  }

 private:
  UiServices& m_next;
};

// A plain notice (an OK button alone) held back instead of shown.
struct HeldNotice {
  std::string text;
  MessageIcon icon = MessageIcon::None;
};

// Holds back the plain notices shown while it lives, in `held`; questions and everything else go
// through to the services it replaced, which are in use again once it is gone.
class HeldNotices final : public ForwardingUi {
 public:
  explicit HeldNotices(std::vector<HeldNotice>& held) : m_held(held), m_scope(*this) {}

  MessageResult showMessage(const std::string& text, MessageButtons buttons, MessageIcon icon) override {
    if (buttons != MessageButtons::Ok) return ForwardingUi::showMessage(text, buttons, icon);
    m_held.push_back({text, icon});
    return MessageResult::Ok;
  }

 private:
  std::vector<HeldNotice>& m_held;
  ScopedUi m_scope;
};

}  // namespace platform
