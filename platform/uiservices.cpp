/*
 * Keeps the process-wide pointer to the installed user-interface services, which ui() reads afresh
 * on each call and setUi swaps, and falls back on a silent object while that pointer is null.
 */
#include "platform/uiservices.h"

#include <atomic>

namespace platform {
namespace {

class SilentUiServices final : public UiServices {
 public:
  MessageResult showMessage(const std::string&, MessageButtons buttons, MessageIcon) override {
    switch (buttons) {
      case MessageButtons::Ok: return MessageResult::Ok;
      // YesNo questions get Cancel as well, so a caller has to expect an answer other than Yes or
      // No.
      default: return MessageResult::Cancel;
    }
  }
  std::optional<std::string> chooseFileToOpen(const FileChoice&) override { return std::nullopt; }
  std::optional<std::string> chooseFileToSave(const FileChoice&) override { return std::nullopt; }
  void beginWaitCursor() override {}
  void endWaitCursor() override {}
  void yield() override {}
  bool copyTextToClipboard(const std::string&) override { return false; }
  bool chooseTradeFileFormat(const std::string&, TradeFileFormat&, bool, std::uint32_t&, std::uint32_t) override { return false; }
};

SilentUiServices g_silent;
std::atomic<UiServices*> g_current{nullptr};

}  // namespace

UiServices& ui() {
  UiServices* s = g_current.load(std::memory_order_acquire);
  return s ? *s : g_silent;
}

// The exchange is one atomic step, so concurrent callers each get back exactly the pointer they
// replaced.
UiServices* setUi(UiServices* services) {
  return g_current.exchange(services, std::memory_order_acq_rel);
}

}  // namespace platform
