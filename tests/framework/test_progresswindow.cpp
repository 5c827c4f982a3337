// The window of long work on real widgets: where the user's clicks and keys go while the work runs.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/qtuiservices.h"

namespace {

QProgressDialog* shownProgressWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<QProgressDialog*>(w); p && p->isVisible() && p->objectName() == QStringLiteral("progressDialog"))
      return p;
  return nullptr;
}

class ProgressWindowTest : public ::testing::Test {
 protected:
  ProgressWindowTest() : m_scope(services) { services.setProgressDelay(std::chrono::milliseconds(0)); }

  QtUiServices services;

 private:
  platform::ScopedUi m_scope;
};

// Work started from a dialog (Save to file in Edit/Add, say): while it runs the dialog takes no
// click, which could change or close what the work reads, and an Escape given to it is the work's
// Cancel, not the dialog's. The progress window then says so at once and stays with the work.
TEST_F(ProgressWindowTest, TheDialogThatStartedTheWorkWaitsAndItsEscapeIsTheWorksCancel) {
  QDialog under;
  auto* button = new QPushButton(QStringLiteral("Delete Trade"), &under);
  (new QVBoxLayout(&under))->addWidget(button);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
  under.setWindowModality(Qt::ApplicationModal);
  under.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&under));

  platform::ProgressScope work("Exporting to trades.txt...");
  ASSERT_TRUE(work.step(0.1));
  QProgressDialog* window = shownProgressWindow();
  ASSERT_TRUE(window);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(work.step(0.2));
  EXPECT_EQ(clicks, 0);

  QTest::keyClick(&under, Qt::Key_Escape);
  EXPECT_FALSE(work.step(0.3));
  EXPECT_TRUE(under.isVisible());
  EXPECT_EQ(window->labelText(), QString::fromUtf8("Cancelling\u2026"));
  EXPECT_TRUE(window->isVisible());
}

}  // namespace

namespace {

using std::chrono::milliseconds;

// The services on a clock the test moves: how long work lasts is what the test says, however busy
// the machine.
class OnATestClock : public ::testing::Test {
 protected:
  OnATestClock() : m_scope(services) {
    services.setClock([this] { return now; });
  }
  ~OnATestClock() override {
    QApplication::processEvents();
    EXPECT_EQ(shownProgressWindow(), nullptr);
  }

  // Work that reports after each of `steps` (of the test's clock), then ends; whether its window
  // was on the screen at each report.
  std::vector<bool> work(const std::vector<milliseconds>& steps) {
    std::vector<bool> shown;
    platform::ProgressScope scope("Reading trades from large.csv...");
    for (std::size_t k = 0; k < steps.size(); ++k) {
      now += steps[k];
      scope.step(static_cast<double>(k + 1) / static_cast<double>(steps.size()));
      shown.push_back(shownProgressWindow() != nullptr);
    }
    return shown;
  }

  QtUiServices services;
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};

 private:
  platform::ScopedUi m_scope;
};

}  // namespace

// The window shows by the time the work has lasted the delay: at the last report before it, judged
// by the longest step between reports so far (at least the moment a window takes to come up). Work
// that ends sooner shows nothing.
TEST_F(OnATestClock, TheWindowShowsAtTheLastReportBeforeTheDelay) {
  services.setProgressDelay(milliseconds(500));
  const struct {
    const char* what;
    std::vector<milliseconds> steps;
    std::vector<bool> shown;
  } cases[] = {
      {"short steps: at 400 ms, the last report before the delay",
       {milliseconds(100), milliseconds(100), milliseconds(100), milliseconds(100), milliseconds(100)},
       {false, false, false, true, true}},
      {"a long step then short ones: one long step ahead is judged by it",
       {milliseconds(50), milliseconds(250), milliseconds(10), milliseconds(10)},
       {false, true, true, true}},
      {"one step longer than the delay: at the first report",
       {milliseconds(700), milliseconds(10)},
       {true, true}},
      {"work over before the delay", {milliseconds(20), milliseconds(20), milliseconds(20)}, {false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(work(c.steps), c.shown);
    QApplication::processEvents();
    // Not chained to the next case.
    now += std::chrono::seconds(1);
  }
}

// The engine's run after long work has nothing to stop at: its window follows the work's at once,
// offers no Cancel and stays while Escape is pressed. Alone and short, it shows nothing; alone
// and expected to outlast the window's moment, it shows at once.
TEST_F(OnATestClock, WorkWithoutStopShowsAfterLongWorkOrWhenLongAndNeverOffersCancel) {
  services.setProgressDelay(milliseconds(400));
  struct Case {
    const char* what;
    int workBefore;  // reported work just before, in five steps of this many ms; 0 for none
    double ahead;    // what the run is expected to take
    bool shows;
  } cases[] = {
      {"alone and short", 0, 0.05, false},
      {"after short work", 4, 0.05, false},
      {"after long work", 90, 0.0, true},
      {"alone and long", 0, 0.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.workBefore > 0) work(std::vector<milliseconds>(5, milliseconds(c.workBefore)));
    {
      platform::WorkWithoutStopScope calculating("Calculating...", c.ahead);
      QProgressDialog* window = shownProgressWindow();
      ASSERT_EQ(window != nullptr, c.shows);
      if (window) {
        EXPECT_EQ(window->labelText(), QStringLiteral("Calculating..."));
        EXPECT_EQ(window->findChild<QPushButton*>(), nullptr);
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->labelText(), QStringLiteral("Calculating..."));
      }
    }
    QApplication::processEvents();
    EXPECT_EQ(shownProgressWindow(), nullptr);
    // Not chained to the next case.
    now += milliseconds(150);
  }
}

// A long text goes to the clipboard by pieces, with a step between them: the window answers while
// a hundred megabytes are taken in. The pieces give the text as one decoding would, also where a
// character's bytes are cut between two pieces, and a stop at any step leaves the clipboard as it
// was.
TEST_F(ProgressWindowTest, ALongCopyTakesTheTextInPiecesAndAStopLeavesTheClipboardAsItWas) {
  // Two-, three- and four-byte characters at every offset against the pieces' edges.
  std::string text;
  const std::string pattern = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x93\x88z\r\n";
  while (text.size() < (std::size_t{9} << 20)) text += pattern;
  const QString whole = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));

  std::vector<double> steps;
  ASSERT_TRUE(services.copyLongTextToClipboard(text, [&](double share) {
    steps.push_back(share);
    return true;
  }));
  EXPECT_TRUE(QGuiApplication::clipboard()->text() == whole);
  ASSERT_GE(steps.size(), 4u);
  EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
  EXPECT_EQ(steps.front(), 0.0);
  EXPECT_EQ(steps.back(), 1.0);

  for (const std::size_t stopAt : {std::size_t{1}, steps.size() - 1}) {
    SCOPED_TRACE(stopAt);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    std::size_t step = 0;
    EXPECT_FALSE(services.copyLongTextToClipboard(text, [&](double) { return step++ < stopAt; }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  }
}

namespace {

// Work run beside the window's thread (a printed page written out, a saved document's bytes): it
// runs on a thread of its own while the window's thread handles its events and makes the caller's
// reports, and what it throws reaches the caller.
TEST_F(ProgressWindowTest, WorkBesideLeavesTheWindowAnsweringAndPassesOnWhatItThrows) {
  bool onTheWindowsThread = true;
  bool answered = false;
  int reportsBeforeTheEnd = 0;
  std::atomic<int> reports{0};
  EXPECT_THROW(services.runBeside(
                   [&] {
                     onTheWindowsThread = QThread::currentThread() == qApp->thread();
                     // There, nothing is handled before the work ends.
                     if (onTheWindowsThread) throw std::runtime_error("No space left on device");
                     auto handled = std::make_shared<std::promise<void>>();
                     std::future<void> done = handled->get_future();
                     QMetaObject::invokeMethod(qApp, [handled] { handled->set_value(); }, Qt::QueuedConnection);
                     // Bounded only so that a window that never answers fails rather than hangs.
                     answered = done.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
                     reportsBeforeTheEnd = reports;
                     throw std::runtime_error("No space left on device");
                   },
                   [&] { ++reports; }),
               std::runtime_error);
  EXPECT_FALSE(onTheWindowsThread);
  EXPECT_TRUE(answered);
  EXPECT_GE(reportsBeforeTheEnd, 1);
}

}  // namespace
