#pragma once
// A temporary folder for trade files, a market system to read them into, and a recorder of
// the messages the readers and the writer show.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/calc/marketsystem.h"
#include "engine/model/tradefilewriter.h"
#include "platform/filefingerprint.h"
#include "platform/forwardingui.h"
#include "platform/oledate.h"
#include "platform/random.h"
#include "support/recordinguiservices.h"

// Answers every question No (the document goes on reading the platform's file) and keeps every
// message, for the copies they name.
class AnsweringNo final : public platform::ForwardingUi {
 public:
  AnsweringNo() : m_scope(*this) {}
  platform::MessageResult showMessage(const std::string& text, platform::MessageButtons buttons,
                                      platform::MessageIcon) override {
    messages.push_back(text);
    return buttons == platform::MessageButtons::Ok ? platform::MessageResult::Ok : platform::MessageResult::No;
  }
  std::vector<std::string> messages;

 private:
  platform::ScopedUi m_scope;
};

class TradeFileTest : public ::testing::Test {
 public:
  // A format of the given column codes; comma separated unless stated.
  static TradeFileFormat columns(std::initializer_list<TradeColumnCode> codes) {
    TradeFileFormat f;
    for (TradeColumnCode c : codes) f.m_columns[f.m_columnCount++] = static_cast<std::int32_t>(c);
    return f;
  }

 protected:
  void SetUp() override {
    std::random_device rd;
    m_dir = std::filesystem::temp_directory_path() /
            ("qvx-tradefiles-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(m_dir);
    system.m_info.parseLcid = 0x0409;
    // The files a test writes have stood still a long while by the time it reads them: a read
    // pauses and looks again only where a test says they were just written.
    platform::setReadClockForTests(
        [] {
          return std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count() +
                 kSettledNs;
        },
        [] {});
  }
  static constexpr std::int64_t kSettledNs = 3'600'000'000'000;
  void TearDown() override {
    platform::setReadClockForTests({}, {});
    platform::setLocalClock({});
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }

  // The names the next `count` back-up copies of `file` get (a fixed clock, the random parts
  // drawn ahead).
  static std::vector<std::string> nextBackupNames(const std::string& file, int count) {
    platform::setLocalClock([] { return platform::OleDate::fromCivil(2026, 12, 15, 10, 30, 5).value(); });
    platform::threadRandom().seed(47);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(BackupNameFor(file));
    platform::threadRandom().seed(47);
    return names;
  }
  static std::string nextBackupName(const std::string& file) { return nextBackupNames(file, 1).front(); }

  std::string path(const std::string& name) const { return (m_dir / name).string(); }
  std::string folder() const { return m_dir.string(); }

  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }
  static std::string readBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  RecordingUiServices ui;
  MarketSystem system;
  std::filesystem::path m_dir;
};
