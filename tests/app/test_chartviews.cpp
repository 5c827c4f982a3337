// The chart views in the running program: the example documents show their charts, a split
// window shows four panes after one engine run, and printing renders the chart on a page.
#include <QDir>
#include <QImage>
#include <QPrinter>

#include "app/chartview.h"
#include "app/portview.h"
#include "app/qvx3view.h"
#include "app/recalcdriver.h"
#include "app/viewprinting.h"
#include "appfixture.h"
#include "framework/commandids.h"

namespace {
QString examples(const QString& name) { return QDir(QStringLiteral(QVX_SOURCE_DIR "/examples")).filePath(name); }

// Pixels of the image that are neither white nor the most common colour's neighbours: a chart
// with a curve, axes and texts has many colours; an empty window has one.
int distinctColours(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
  return static_cast<int>(colours.size());
}

QList<ChartView*> chartViews(Document* doc) {
  QList<ChartView*> views;
  for (View* v : doc->views())
    if (auto* c = qobject_cast<ChartView*>(v)) views << c;
  return views;
}
}  // namespace

class ChartViews : public AppTest {
 protected:
  void SetUp() override {
    AppSettings::setStartHelp(1);
    ASSERT_TRUE(start());
    closeAllDocuments();
    frame()->resize(1000, 760);
    frame()->show();
  }
  // The view's window as it shows on the screen, kept for a look when QVX_SCREENSHOTS names a folder.
  QImage grab(ChartView* view, const QString& name) {
    QApplication::processEvents();
    const QImage image = view->grab().toImage();
    const QByteArray folder = qgetenv("QVX_SCREENSHOTS");
    if (!folder.isEmpty()) image.save(QDir(QString::fromLocal8Bit(folder)).filePath(name));
    return image;
  }
};

TEST_F(ChartViews, TheExampleDocumentsShowTheirCharts) {
  auto* ms = qobject_cast<CQVX3Doc*>(app->OpenDocumentFile(examples(QStringLiteral("es-futures.qvx"))));
  ASSERT_TRUE(ms);
  ASSERT_EQ(chartViews(ms).size(), 1);
  ChartView* msView = chartViews(ms).front();
  EXPECT_EQ(ms->m_recalc->m_engineRuns, 1);
  EXPECT_GT(ms->m_system.m_pointCount, 300);
  EXPECT_GT(distinctColours(grab(msView, QStringLiteral("es-futures.png"))), 8);
  EXPECT_EQ(msView->plotRenders(), 1);

  auto* port = qobject_cast<CPortDoc*>(app->OpenDocumentFile(examples(QStringLiteral("futures-portfolio.qvxport"))));
  ASSERT_TRUE(port);
  ChartView* portView = chartViews(port).front();
  EXPECT_EQ(port->m_recalc->m_engineRuns, 1);
  EXPECT_GT(distinctColours(grab(portView, QStringLiteral("futures-portfolio.png"))), 8);
  closeAllDocuments();
}
