// The chart views in the running program: the example documents show their charts, a split
// window shows four panes after one engine run, and printing renders the chart on a page.
#include <QDir>
#include <QImage>
#include <QFileInfo>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include "app/chartview.h"
#include "app/portfolioview.h"
#include "app/marketsystemview.h"
#include "app/recalcdriver.h"
#include "app/viewprinting.h"
#include "appfixture.h"
#include "platform/commandids.h"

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
  auto* ms = qobject_cast<MarketSystemDocument*>(app->OpenDocumentFile(examples(QStringLiteral("es-futures.qvx"))));
  ASSERT_TRUE(ms);
  ASSERT_EQ(chartViews(ms).size(), 1);
  ChartView* msView = chartViews(ms).front();
  EXPECT_EQ(ms->m_recalc->m_engineRuns, 1);
  EXPECT_GT(ms->m_system.Curve().pointCount, 300);
  EXPECT_GT(distinctColours(grab(msView, QStringLiteral("es-futures.png"))), 8);
  EXPECT_EQ(msView->plotRenders(), 1);

  auto* port = qobject_cast<PortfolioDocument*>(app->OpenDocumentFile(examples(QStringLiteral("futures-portfolio.qvxport"))));
  ASSERT_TRUE(port);
  ChartView* portView = chartViews(port).front();
  EXPECT_EQ(port->m_recalc->m_engineRuns, 1);
  EXPECT_GT(distinctColours(grab(portView, QStringLiteral("futures-portfolio.png"))), 8);
  closeAllDocuments();
}

TEST_F(ChartViews, ASplitWindowShowsFourChartsAfterOneEngineRun) {
  auto* ms = qobject_cast<MarketSystemDocument*>(app->OpenDocumentFile(examples(QStringLiteral("es-futures.qvx"))));
  ASSERT_TRUE(ms);
  frame()->runCommand(cmd::WindowSplit);
  const QList<ChartView*> views = chartViews(ms);
  ASSERT_EQ(views.size(), 4);
  ms->Recalculate();
  EXPECT_EQ(ms->m_recalc->m_engineRuns, 2);  // the opening and this update; the split added none
  for (ChartView* v : views) EXPECT_TRUE(v->cacheDirty());
  for (ChartView* v : views) {
    EXPECT_GT(distinctColours(grab(v, QStringLiteral("split.png"))), 8);
    EXPECT_FALSE(v->cacheDirty());
  }
  // A paint from the cache draws no curve.
  const int renders = views[0]->plotRenders();
  views[0]->repaint();
  EXPECT_EQ(views[0]->plotRenders(), renders);
  closeAllDocuments();
}

TEST_F(ChartViews, TheWindowKeepsPaintingWhileMonteCarloRuns) {
  auto* ms = qobject_cast<MarketSystemDocument*>(app->OpenDocumentFile(examples(QStringLiteral("es-futures.qvx"))));
  ASSERT_TRUE(ms);
  ChartView* view = chartViews(ms).front();
  grab(view, QStringLiteral("before-run.png"));
  RecalcDriver& driver = *ms->m_recalc;
  int paintsAtStart = -1, paintsAtEnd = -1;
  bool busyDuringRun = false;
  // A run that ends when a queued call, after a queued repaint, signals its event.
  driver.subject().startMonteCarlo = [&](const MonteCarloOptions&) {
    ms->m_system.Control().mcDone.reset();
    paintsAtStart = view->paints();
    QMetaObject::invokeMethod(
        view,
        [&] {
          view->repaint();
          ms->Recalculate();  // waits for the run's end
          QMetaObject::invokeMethod(
              view,
              [&] {
                paintsAtEnd = view->paints();
                busyDuringRun = ms->isBusy();
                ms->m_system.Control().mcDone.set();
              },
              Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
  };
  ms->m_chartFormat.m_nCurveMode = kCurveMonteCarloBands;
  ms->m_system.m_analysis.m_mcValid = 0;
  ui.expectMessage("Monte Carlo analysis failed.");  // the stand-in run leaves no results
  ms->m_system.Control().cancel = 1;
  ms->m_system.Control().mcError = MonteCarloError::Failed;
  const int runs = driver.m_engineRuns;
  ms->Recalculate();
  EXPECT_EQ(driver.m_engineRuns, runs + 1);
  EXPECT_GT(paintsAtEnd, paintsAtStart);
  EXPECT_TRUE(busyDuringRun);
  EXPECT_FALSE(ms->isBusy());
  EXPECT_EQ(ms->m_chartFormat.m_nCurveMode, kCurveCurrentSequence);
  ms->m_system.Control().cancel = 0;
  // The update that came during the run is replayed once it has ended.
  QApplication::processEvents();
  EXPECT_EQ(driver.m_engineRuns, runs + 2);
  closeAllDocuments();
}

TEST_F(ChartViews, PrintingLaysOutACopyOfTheChartForThePage) {
  EXPECT_EQ(PrintPageRect({0, 0, 11520, 15840}, 1440, 600, 600), (PrintRect{0, 0, 4800, 6600}));
  // Top and bottom go by the vertical resolution.
  EXPECT_EQ(PrintPageRect({144, 288, 11520, 15840}, 1440, 600, 300), (PrintRect{60, 60, 4800, 3300}));

  auto* port = qobject_cast<PortfolioDocument*>(app->OpenDocumentFile(examples(QStringLiteral("futures-portfolio.qvxport"))));
  ASSERT_TRUE(port);
  ChartView* view = chartViews(port).front();
  grab(view, QStringLiteral("portfolio-screen.png"));
  const int plotWidth = view->chart().m_nPlotWidth;

  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path(QStringLiteral("chart.pdf")));
  ASSERT_TRUE(PrintChart(*view, printer));
  EXPECT_GT(QFileInfo(path(QStringLiteral("chart.pdf"))).size(), 2000);
  EXPECT_GT(view->m_rcPrint.width(), 3000);
  EXPECT_EQ(view->chart().m_nPlotWidth, plotWidth);  // the screen's geometry is untouched

  // The preview renders its pages through the same road.
  view->m_rcPrint = {};
  int previewPages = 0;
  dialogAnswers["PrintPreviewDialog"] = [&](QDialog& d) {
    auto* preview = d.findChild<QPrintPreviewWidget*>();
    EXPECT_TRUE(preview);
    if (preview) {
      preview->updatePreview();
      previewPages = preview->pageCount();
    }
    return int(QDialog::Rejected);
  };
  frame()->runCommand(cmd::FilePrintPreview);
  EXPECT_EQ(previewPages, 1);
  EXPECT_GT(view->m_rcPrint.width(), 0);
  closeAllDocuments();
}
