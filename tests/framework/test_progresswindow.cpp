// The window of long work on real widgets: where the user's clicks and keys go while the work runs.
#include <QApplication>
#include <QDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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

// Work of about `seconds` that reports `steps` times, then ends.
void LongWork(double seconds, int steps) {
  platform::ProgressScope work("Reading trades from large.csv...");
  for (int k = 1; k <= steps; ++k) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds / steps));
    work.step(static_cast<double>(k) / steps);
  }
}

}  // namespace

// The engine's run after long work has nothing to stop at: its window follows the work's at once,
// offers no Cancel and stays while Escape is pressed. Alone and short, it shows nothing; alone
// and expected to outlast the window's moment, it shows at once.
TEST(WorkWithoutStop, ShowsAfterLongWorkOrWhenLongAndNeverOffersCancel) {
  QtUiServices services;
  platform::ScopedUi scope(services);
  services.setProgressDelay(std::chrono::milliseconds(400));

  struct Case {
    const char* what;
    double workBefore;  // seconds of reported work just before, 0 for none
    double ahead;       // what the run is expected to take
    bool shows;
  } cases[] = {
      {"alone and short", 0, 0.05, false},
      {"after short work", 0.02, 0.05, false},
      {"after long work", 0.45, 0.0, true},
      {"alone and long", 0, 0.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.workBefore > 0) LongWork(c.workBefore, 5);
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
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
}
