// A document's file saved beside the window's thread, under its progress window: the bar's reports
// come from the window's thread while the bytes are made and written, and a Cancel up to the moment
// the new file takes the name leaves the file on disk as it was, byte for byte, with nothing beside
// it; a Cancel after that moment comes too late and the save is whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/calc/documentsave.h"
#include "engine/calc/marketsystemdocument.h"
#include "engine/calc/portfoliodocument.h"
#include "engine/model/chartformat.h"
#include "platform/archive.h"
#include "platform/atomicfile.h"
#include "support/recordinguiservices.h"
#include "support/tempfolder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Runs the work on a thread of its own and reports from this one meanwhile, as the program's
// window does; the user stops the save once the bar has reached `stopAt`, or once `stopNow` is set.
class ReportsBeside : public RecordingUiServices {
 public:
  bool beside = true;
  double stopAt = 2.0;  // beyond the bar's end: never
  std::atomic<bool> stopNow{false};
  std::atomic<int> reportsOffTheWindowsThread{0};

  void runBeside(const std::function<void()>& work, const std::function<void()>& between) override {
    if (!beside) return RecordingUiServices::runBeside(work, between);
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
      if (between) between();
    worker.join();
    done.get();
  }
  bool progress(double done) override {
    if (std::this_thread::get_id() != m_window) ++reportsOffTheWindowsThread;
    const bool goOn = RecordingUiServices::progress(done);
    return goOn && done < stopAt && !stopNow;
  }

 private:
  std::thread::id m_window = std::this_thread::get_id();
};

// Monte Carlo curves of `points` each on a system without trades of its own: megabytes of
// document, so that its bytes go to the file in several pieces.
void giveCurves(MarketSystem& system, std::size_t points, double base) {
  system.m_info.isCombined = 1;
  system.m_sequence.m_orderLength = static_cast<std::int32_t>(points - 1);
  system.m_analysis.m_mcValid = 1;
  EquityCurve& curve = system.WritableCurve();
  for (auto* c : {&curve.mcHighEquity, &curve.mcLowEquity, &curve.mcMedianEquity}) {
    c->resize(points);
    for (std::size_t i = 0; i < points; ++i) (*c)[i] = base + static_cast<double>(i);
  }
}

// One kind of document, saved once as it was and then as it is after a change.
struct Kind {
  const char* name;
  const char* file;
  // Saves the document, changed (`changed`) or as it first was.
  std::function<DocumentSaveStatus(const std::string& path, bool changed, std::int32_t& version)> save;
};

std::vector<Kind> Kinds() {
  constexpr std::size_t kPoints = 400000;  // about 9.6 MB of curves
  return {
      {"market system", "system.qvx",
       [](const std::string& path, bool changed, std::int32_t& version) {
         MarketSystem system;
         giveCurves(system, kPoints, changed ? 2000.0 : 1000.0);
         QVX2ChartFormat format;
         format.m_strTitle = changed ? "Changed" : "Saved";
         return SaveMarketSystemDocument(path, system, format, version);
       }},
      {"portfolio", "members.qvxport",
       [](const std::string& path, bool changed, std::int32_t& version) {
         Portfolio portfolio;
         giveCurves(portfolio.m_combined, kPoints, changed ? 2000.0 : 1000.0);
         PortChartFormat format;
         format.m_strTitle = changed ? "Changed" : "Saved";
         return SavePortfolioDocument(path, portfolio, format, version);
       }},
  };
}

TEST(DocumentSave, ReportsFromTheWindowsThreadWhileTheBytesAreMadeAndWrittenBeside) {
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    TempFolder dir;
    const std::string path = dir.file(kind.file);
    ReportsBeside ui;
    std::int32_t version = 0;
    ASSERT_EQ(kind.save(path, false, version), DocumentSaveStatus::Saved);
    const Bytes first = platform::readFileBytes(path);
    ui.progressShares.clear();
    ASSERT_EQ(kind.save(path, true, version), DocumentSaveStatus::Saved);
    EXPECT_NE(platform::readFileBytes(path), first);
    EXPECT_EQ(dir.entries(), std::set<std::string>{kind.file});

    EXPECT_EQ(ui.progressTexts, std::vector<std::string>(2, std::string("Saving ") + kind.file + "..."));
    EXPECT_EQ(ui.progressDepth, 0);
    EXPECT_EQ(ui.reportsOffTheWindowsThread, 0);
    // The bar goes from its start to its end and never back.
    ASSERT_GE(ui.progressShares.size(), 2u);
    EXPECT_EQ(ui.progressShares.front(), 0.0);
    EXPECT_EQ(ui.progressShares.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(ui.progressShares.begin(), ui.progressShares.end()));
  }
}

// The user's Cancel at any report up to the last look before the name (the bar then full) keeps
// the file as it was, with no temporary beside it, and the version the document was read in;
// one after the new file took the name comes too late: the file is the new one and the save
// whole. Nothing is shown either way.
TEST(DocumentSave, ACancelBeforeTheNewFileTakesTheNameLeavesTheFileAsItWas) {
  struct Case {
    const char* what;
    bool beside;
    double stopAt;
    bool atNaming;  // stopped once the new file took the name
    DocumentSaveStatus status;
  } cases[] = {
      {"at the first report, before anything is made", true, 0.0, false, DocumentSaveStatus::Cancelled},
      {"once the bytes are made", true, DocumentSaveSteps::kMade, false, DocumentSaveStatus::Cancelled},
      {"halfway through the write", true, 0.5, false, DocumentSaveStatus::Cancelled},
      {"at the last look, the new file whole beside the old", true, 1.0, false, DocumentSaveStatus::Cancelled},
      {"at the last look, made in line without a thread beside", false, 1.0, false, DocumentSaveStatus::Cancelled},
      {"once the new file took the name", true, 2.0, true, DocumentSaveStatus::Saved},
  };
  for (const Kind& kind : Kinds()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + ", " + c.what);
      TempFolder dir;
      const std::string path = dir.file(kind.file);
      ReportsBeside ui;
      ui.beside = c.beside;
      std::int32_t version = 0;
      ASSERT_EQ(kind.save(path, false, version), DocumentSaveStatus::Saved);
      const Bytes first = platform::readFileBytes(path);
      ui.stopAt = c.stopAt;
      if (c.atNaming) platform::setAfterReplaceHook([&](const std::string&) { ui.stopNow = true; });
      version = 10000;
      const DocumentSaveStatus status = kind.save(path, true, version);
      platform::setAfterReplaceHook({});
      EXPECT_EQ(status, c.status);
      EXPECT_EQ(platform::readFileBytes(path) == first, status == DocumentSaveStatus::Cancelled);
      EXPECT_EQ(version == 10000, status == DocumentSaveStatus::Cancelled);
      EXPECT_EQ(dir.entries(), std::set<std::string>{kind.file});
      EXPECT_TRUE(ui.messages.empty());
      EXPECT_EQ(ui.progressDepth, 0);
    }
  }
}

}  // namespace
