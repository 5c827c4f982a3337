#pragma once
// A UiServices double for tests: answers come from a script, every call is recorded, and a
// message that the test did not expect fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/tradefileformat.h"
#include "platform/uiservices.h"

class RecordingUiServices : public platform::UiServices {
 public:
  struct ExpectedMessage {
    std::string text;  // the whole message text
    platform::MessageResult answer;
    bool start = false;  // text is only the message's beginning
  };

  RecordingUiServices() : m_scope(*this) {}
  ~RecordingUiServices() override {
    EXPECT_TRUE(m_expected.empty()) << "expected message never shown: " << m_expected.front().text;
    EXPECT_TRUE(m_formats.empty()) << "scripted trade-file format dialog never shown";
  }

  // The next message must have exactly this text; it is answered with `answer`.
  void expectMessage(std::string text, platform::MessageResult answer = platform::MessageResult::Ok) {
    m_expected.push_back({std::move(text), answer});
  }
  // The next message must begin with this text (the rest made of the test's random input).
  void expectMessageStartingWith(std::string start) {
    m_expected.push_back({std::move(start), platform::MessageResult::Ok, true});
  }
  // Answers of the next file choices (nullopt = the user cancels).
  void scriptFileChoice(std::optional<std::string> path) { m_files.push_back(std::move(path)); }
  // Answer of the next trade-file format dialog: the chosen layout and locale, or nullopt
  // for Cancel.
  void scriptTradeFileFormat(std::optional<TradeFileFormat> format, std::uint32_t lcid = 0x0409) {
    m_formats.push_back({std::move(format), lcid});
  }
  // Trade-file format dialogs that no script answers go to these services (a test of the real
  // dialog hands its Qt services here); without them such a dialog fails the test.
  void forwardTradeFileFormats(platform::UiServices* services) { m_formatServices = services; }
  // Runs inside the n-th (1-based) call of yield(), e.g. to press Cancel mid-run.
  void onYield(std::function<void(int)> action) { m_onYield = std::move(action); }

  platform::MessageResult showMessage(const std::string& text, platform::MessageButtons buttonSet,
                                      platform::MessageIcon icon) override {
    messages.push_back(text);
    icons.push_back(icon);
    buttons.push_back(buttonSet);
    if (m_expected.empty()) {
      ADD_FAILURE() << "unexpected message: " << text;
      return platform::MessageResult::Cancel;
    }
    ExpectedMessage e = m_expected.front();
    m_expected.pop_front();
    if (e.start)
      EXPECT_EQ(text.substr(0, e.text.size()), e.text);
    else
      EXPECT_EQ(text, e.text);
    return e.answer;
  }
  std::optional<std::string> chooseFileToOpen(const platform::FileChoice& choice) override {
    return nextFile(choice);
  }
  std::optional<std::string> chooseFileToSave(const platform::FileChoice& choice) override {
    return nextFile(choice);
  }
  // Answer of the next choice of several files (nullopt = the user cancels).
  void scriptFilesChoice(std::optional<std::vector<std::string>> paths) { m_fileLists.push_back(std::move(paths)); }
  std::optional<std::vector<std::string>> chooseFilesToOpen(const platform::FileChoice& choice) override {
    fileChoices.push_back(choice);
    if (m_fileLists.empty()) {
      ADD_FAILURE() << "unexpected choice of files: " << choice.title;
      return std::nullopt;
    }
    auto f = m_fileLists.front();
    m_fileLists.pop_front();
    return f;
  }
  void beginWaitCursor() override { ++waitCursorDepth; ++waitCursorCalls; }
  void endWaitCursor() override { --waitCursorDepth; }
  void yield() override {
    ++yieldCount;
    if (m_onYield) m_onYield(yieldCount);
  }
  // From the n-th (1-based) call of progress() on, the user has pressed Cancel (0: never).
  void cancelProgressAt(int call) { m_cancelProgressAt = call; }
  void beginProgress(const std::string& text) override {
    progressTexts.push_back(text);
    ++progressDepth;
  }
  bool progress(double done) override {
    progressShares.push_back(done);
    return m_cancelProgressAt <= 0 || static_cast<int>(progressShares.size()) < m_cancelProgressAt;
  }
  void endProgress() override { --progressDepth; }
  void retitleProgress(const std::string& text) override { progressRetitles.push_back(text); }
  void progressWithoutStop() override { withoutStopAfter.push_back(progressShares.size()); }
  bool copyTextToClipboard(const std::string& utf8) override {
    clipboard = utf8;
    return true;
  }
  // Taken in ten pieces, as the program's clipboard takes a long text: each asks the step first,
  // and a stop leaves the clipboard as it was.
  bool copyLongTextToClipboard(const std::string& utf8, const std::function<bool(double)>& step) override {
    for (int piece = 0; piece <= 10; ++piece)
      if (!step(piece / 10.0)) return false;
    return copyTextToClipboard(utf8);
  }
  bool chooseTradeFileFormat(const std::string& path, TradeFileFormat& format, bool useGivenFormat,
                             std::uint32_t& lcid, std::uint32_t displayLcid) override {
    formatRequests.push_back({path, format, useGivenFormat, lcid, displayLcid});
    if (m_formats.empty() && m_formatServices)
      return m_formatServices->chooseTradeFileFormat(path, format, useGivenFormat, lcid, displayLcid);
    if (m_formats.empty()) {
      ADD_FAILURE() << "unexpected trade-file format dialog for " << path;
      return false;
    }
    FormatAnswer a = std::move(m_formats.front());
    m_formats.pop_front();
    if (!a.format) return false;
    format = *a.format;
    lcid = a.lcid;
    return true;
  }

  std::vector<std::string> messages;
  std::vector<platform::MessageIcon> icons;  // one per message
  std::vector<platform::MessageButtons> buttons;  // one per message
  std::vector<platform::FileChoice> fileChoices;
  struct FormatRequest {
    std::string path;
    TradeFileFormat startFormat;
    bool useGivenFormat;
    std::uint32_t lcid;
    std::uint32_t displayLcid;
  };
  std::vector<FormatRequest> formatRequests;
  std::string clipboard;
  int waitCursorDepth = 0;
  int waitCursorCalls = 0;
  int yieldCount = 0;
  std::vector<std::string> progressTexts;  // one per beginProgress
  std::vector<double> progressShares;      // one per progress()
  std::vector<std::string> progressRetitles;  // one per retitleProgress
  int progressDepth = 0;
  std::vector<std::size_t> withoutStopAfter;  // one per progressWithoutStop: the reports before it

  // A piece of work that ran to its end reported its progress forward only, at least `least`
  // times, and the whole once, last (a Cancel given at any moment up to its end is seen).
  void expectProgressForwardToTheEnd(std::size_t least) const {
    ASSERT_GE(progressShares.size(), least);
    EXPECT_TRUE(std::is_sorted(progressShares.begin(), progressShares.end()));
    EXPECT_EQ(progressShares.back(), 1.0);
    EXPECT_LT(progressShares[progressShares.size() - 2], 1.0);
  }

 private:
  std::optional<std::string> nextFile(const platform::FileChoice& choice) {
    fileChoices.push_back(choice);
    if (m_files.empty()) {
      ADD_FAILURE() << "unexpected file choice: " << choice.title;
      return std::nullopt;
    }
    auto f = m_files.front();
    m_files.pop_front();
    return f;
  }

  struct FormatAnswer {
    std::optional<TradeFileFormat> format;
    std::uint32_t lcid;
  };
  std::deque<ExpectedMessage> m_expected;
  std::deque<FormatAnswer> m_formats;
  std::deque<std::optional<std::string>> m_files;
  std::deque<std::optional<std::vector<std::string>>> m_fileLists;
  std::function<void(int)> m_onYield;
  int m_cancelProgressAt = 0;
  platform::UiServices* m_formatServices = nullptr;
  platform::ScopedUi m_scope;
};
