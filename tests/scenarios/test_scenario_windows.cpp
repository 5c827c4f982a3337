// The document windows, the chart toolbar and the commands around them, driven as a user does.
#include <QAbstractItemView>
#include <QApplication>
#include <QTabBar>
#include <QComboBox>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolButton>

#include "app/charttoolbar.h"
#include "app/childframe.h"
#include "app/mainframe.h"
#include "framework/view.h"
#include "scenarios/scenario.h"

namespace scenario {
namespace {

ChartToolBar* chartToolBar(CMainFrame* frame) { return qobject_cast<ChartToolBar*>(frame->chartToolBar()); }

// How many pixels differ between two pictures of the same size (all when the sizes differ).
qint64 changedPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return qint64(std::max(a.width(), b.width())) * std::max(a.height(), b.height());
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  qint64 n = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) n += p[col] != q[col];
  }
  return n;
}

// How many colours a picture has: a drawn chart has many, an empty window one or two.
int colours(const QImage& image) {
  QSet<QRgb> seen;
  const QImage x = image.convertToFormat(QImage::Format_RGB32);
  for (int row = 0; row < x.height(); row += 2)
    for (int col = 0; col < x.width(); col += 2) seen.insert(x.pixel(col, row));
  return int(seen.size());
}

class Windows : public Scenario {
 protected:
  // Opens a document through File > Open and its file dialog.
  void openThroughMenu(const QString& file) {
    const qsizetype before = documentWindows().size();
    modals.expect(QStringLiteral("QFileDialog"), [file](QWidget& d) { AnswerFileDialog(d, {file}); });
    chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")});
    EXPECT_TRUE(WaitUntil([&] { return documentWindows().size() == before + 1; })) << file.toStdString();
  }
  QString windowList() const {
    QString text;
    for (ChildFrame* f : documentWindows())
      text += QStringLiteral("%1 %2x%3 %4%5; ").arg(f->windowTitle()).arg(f->width()).arg(f->height())
                  .arg(f->isVisible() ? "shown" : "hidden").arg(f == activeWindow() ? " active" : "");
    return text;
  }
  // The active document window fills the tab area and shows a drawn chart.
  void expectActiveWindowShown(const QString& title) {
    ChildFrame* w = activeWindow();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), title);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isMaximized());
    const QSize viewport = area()->viewport()->size();
    EXPECT_GE(w->width(), viewport.width() - 4) << "window " << w->width() << " x " << w->height();
    EXPECT_GE(w->height(), viewport.height() - 4) << "window " << w->width() << " x " << w->height();
    EXPECT_GT(colours(chartPixels()), 4) << "no chart drawn";
  }
};

TEST_F(Windows, AFirstRunShowsGettingStartedThenTheEmptyDocument) {
  bool shown = false;
  modals.expect(QStringLiteral("IntroHelpDlg"), [&](QWidget& d) {
    shown = true;
    static_cast<QDialog&>(d).reject();
  });
  ASSERT_TRUE(start({}, true));
  EXPECT_TRUE(shown);
  ASSERT_EQ(documentWindows().size(), 1);
  EXPECT_TRUE(frame()->isVisible());
  EXPECT_TRUE(activeWindow()->isMaximized());
}

TEST_F(Windows, ClosingOneDocumentLeavesTheOthersFillingTheArea) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  openThroughMenu(path(QStringLiteral("cl-crude.qvx")));
  openThroughMenu(path(QStringLiteral("futures-portfolio.qvxport")));
  ASSERT_EQ(documentWindows().size(), 3);

  // File > Close on the active one. The examples record where they found their files, so a
  // copy elsewhere asks to be saved.
  modals.expect(QStringLiteral("Save changes"), [](QWidget& d) { Click(d, QStringLiteral("No")); });
  chooseMenu({QStringLiteral("File"), QStringLiteral("Close")});
  ASSERT_TRUE(WaitUntil([&] { return documentWindows().size() == 2; }));
  Settle(100);
  expectActiveWindowShown(QStringLiteral("cl-crude.qvx"));

  // The tab's close button on the other.
  auto* bar = area()->findChild<QTabBar*>();
  ASSERT_TRUE(bar);
  auto* closeButton = bar->tabButton(1, QTabBar::RightSide);
  ASSERT_TRUE(closeButton);
  modals.expect(QStringLiteral("Save changes"), [](QWidget& d) { Click(d, QStringLiteral("No")); });
  QTest::mouseClick(closeButton, Qt::LeftButton, {}, closeButton->rect().center());
  ASSERT_TRUE(WaitUntil([&] { return documentWindows().size() == 1; })) << windowList().toStdString();
  Settle(100);
  expectActiveWindowShown(QStringLiteral("es-futures.qvx"));
}

TEST_F(Windows, WindowsDialogClosesTheChosenWindowAndKeepsTheRest) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  openThroughMenu(path(QStringLiteral("cl-crude.qvx")));
  modals.expect(QStringLiteral("WindowsDlg"), [](QWidget& d) {
    auto* list = d.findChild<QAbstractItemView*>(QStringLiteral("windowList"));
    ASSERT_TRUE(list);
    // The active window, the second.
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    Click(d, QStringLiteral("Close Window(s)"));
    Click(d, QStringLiteral("OK"));
  });
  modals.expect(QStringLiteral("Save changes"), [](QWidget& d) { Click(d, QStringLiteral("No")); });
  chooseMenu({QStringLiteral("Window"), QStringLiteral("Windows...")});
  ASSERT_TRUE(WaitUntil([&] { return documentWindows().size() == 1; }));
  Settle(100);
  expectActiveWindowShown(QStringLiteral("es-futures.qvx"));
}

}  // namespace
}  // namespace scenario
