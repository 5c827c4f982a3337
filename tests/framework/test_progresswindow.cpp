// The window of long work on real widgets: where the user's clicks and keys go while the work runs.
#include <QApplication>
#include <QDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>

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
