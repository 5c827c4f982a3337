// File > Open of trade files in the running program, over a copy of the examples: the real
// layout dialog and File Creation Options answered by object name, documents, trades and files.
#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include "app/portfoliodocument.h"
#include "app/program.h"
#include "appfixture.h"
#include "dialogs/datalabels.h"
#include "dialogs/tradesfileformatdlg.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefiletokenizer.h"
#include "platform/commandids.h"
#include "framework/localelist.h"
#include "framework/qtuiservices.h"

using platform::MessageResult;

namespace {

QString example(const QString& name) { return QDir(QStringLiteral(QVX_SOURCE_DIR "/examples")).filePath(name); }

int tradesIn(const QString& file) {
  MarketSystem ms;
  ms.m_info.parseLcid = 0x0409;
  TradeFileFormat layout;
  layout.SetDefault();
  return ReadTradesFile(ms, file.toStdString(), layout, TradeReadMode::Replace | TradeReadMode::Quiet) == 1
             ? ms.m_sequence.m_tradeCount
             : -1;
}

}  // namespace

class FileOpenTest : public AppTest {
 protected:
  void SetUp() override {
    AppSettings::setStartHelp(1);
    ASSERT_TRUE(start());
    closeAllDocuments();
    ui.forwardTradeFileFormats(&m_qtUi);
    // The real layout dialog: English (United States) numbers and dates, then OK.
    dialogAnswers["TradesFileFormatDlg"] = [this](QDialog& d) {
      layoutTitles << d.windowTitle();
      auto* locale = d.findChild<QComboBox*>(QStringLiteral("localeCombo"));
      locale->setCurrentIndex(LocaleListIndex(0x0409));
      Q_EMIT locale->activated(locale->currentIndex());
      if (onLayoutDialog) onLayoutDialog(d);
      d.findChild<QDialogButtonBox*>(QStringLiteral("buttons"))->button(QDialogButtonBox::Ok)->click();
      return d.result();
    };
  }
  QString copyExample(const QString& name, const QString& as = {}) {
    const QString target = path(as.isEmpty() ? name : as);
    EXPECT_TRUE(QFile::copy(example(name), target));
    return target;
  }
  void open(const QStringList& files) {
    std::vector<std::string> chosen;
    for (const QString& f : files) chosen.push_back(f.toStdString());
    ui.scriptFilesChoice(chosen);
    frame()->runCommand(cmd::FileOpen);
  }
  std::vector<MarketSystemDocument*> marketSystems() const {
    std::vector<MarketSystemDocument*> out;
    for (Document* d : app->docManager().documents())
      if (auto* ms = qobject_cast<MarketSystemDocument*>(d)) out.push_back(ms);
    return out;
  }
  // What the back-up data source of a document holds (it is written in the default layout).
  static int backupTrades(const MarketSystemDocument* doc) { return tradesIn(QString::fromStdString(doc->m_system.DataSource().path)); }
  // Answers File Creation Options with the mode's radio and the portfolio check.
  void answerCreationOptions(bool combine, bool portfolio) {
    dialogAnswers["OpenTextFilesDlg"] = [=](QDialog& d) {
      d.findChild<QRadioButton*>(QString::fromLatin1(combine ? "combineRadio" : "separateRadio"))->setChecked(true);
      d.findChild<QCheckBox*>(QStringLiteral("portfolioCheck"))->setChecked(portfolio);
      d.accept();
      return d.result();
    };
  }

  QStringList layoutTitles;
  std::function<void(QDialog&)> onLayoutDialog;

 private:
  QtUiServices m_qtUi = ProgramUiServices();
};

TEST_F(FileOpenTest, ACsvTradeFileBecomesANamedDocumentWithItsTradesAndABackUpBesideIt) {
  const QString csv = copyExample(QStringLiteral("es-futures-default.csv"));
  // A heading click runs the label picker through the same runner; Cancel there keeps the label.
  QStringList offered;
  dialogAnswers["DataLabels"] = [&offered](QDialog& picker) {
    auto* list = picker.findChild<QListWidget*>(QStringLiteral("labels"));
    for (int i = 0; i < list->count(); ++i) offered << list->item(i)->text();
    return int(QDialog::Rejected);
  };
  onLayoutDialog = [](QDialog& d) {
    d.show();
    QApplication::processEvents();
    QHeaderView* header = d.findChild<QTableView*>(QStringLiteral("preview"))->horizontalHeader();
    const int x = header->sectionViewportPosition(1) + header->sectionSize(1) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
  };
  open({csv});

  EXPECT_EQ(shownDialogs, (std::vector<std::string>{"TradesFileFormatDlg", "DataLabels"}));
  EXPECT_EQ(layoutTitles, QStringList{QStringLiteral("Trades File Format: es-futures-default.csv")});
  EXPECT_TRUE(offered.contains(QStringLiteral("No Label/Skip")));
  ASSERT_EQ(marketSystems().size(), 1u);
  MarketSystemDocument* doc = marketSystems().front();
  EXPECT_EQ(windowTitles(), QStringList{QStringLiteral("es-futures-default.qvx")});
  EXPECT_EQ(doc->pathName(), path(QStringLiteral("es-futures-default.qvx")));
  EXPECT_FALSE(QFile::exists(doc->pathName()));  // named, not written
  EXPECT_TRUE(doc->isModified());
  EXPECT_EQ(doc->m_system.m_sequence.m_tradeCount, 307);
  EXPECT_EQ(doc->m_system.m_info.parseLcid, 0x0409u);
  // The view recalculated with the new trades.
  EXPECT_GT(doc->m_system.m_analysis.m_statsAll.m_totalTrades, 0);

  const QFileInfo backup(QString::fromStdString(doc->m_system.DataSource().path));
  EXPECT_EQ(backup.absolutePath(), dir.path());
  EXPECT_NE(backup.fileName(), QStringLiteral("es-futures-default.csv"));
  EXPECT_EQ(doc->m_system.DataSource().dirty, 0);
  EXPECT_EQ(backupTrades(doc), 307);
  EXPECT_EQ(tradesIn(csv), 307);  // the trade file itself is left as it was
}

TEST_F(FileOpenTest, ATradeFileTheReaderRefusesSaysWhyAndLeavesNoDocument) {
  // Half a code unit at the end of a UTF-16 file: damage, never a trade made up from it.
  const QString damaged = path(QStringLiteral("damaged.csv"));
  {
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\xFF\xFE" "E\0S\0,\0" "5", 9));
  }
  QString shownWhy;
  onLayoutDialog = [&shownWhy](QDialog& d) {
    if (auto* why = d.findChild<QLabel*>(QStringLiteral("previewRefusal"))) shownWhy = why->text();
  };
  ui.expectMessage(kNotTradeTextMessage);
  open({damaged});
  QApplication::processEvents();

  EXPECT_EQ(shownWhy, QString::fromLatin1(kNotTradeTextMessage));
  EXPECT_TRUE(marketSystems().empty());
  EXPECT_TRUE(windowTitles().isEmpty());
  EXPECT_FALSE(app->docManager().recentFiles().paths().contains(path(QStringLiteral("damaged.qvx"))));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("damaged.csv")});
}

TEST_F(FileOpenTest, AReadTheUserStopsOpensNothingAndEndsTheOpen) {
  const QString es = copyExample(QStringLiteral("es-futures-default.csv"));
  open({es});
  ASSERT_EQ(marketSystems().size(), 1u);
  MarketSystemDocument* first = marketSystems().front();
  const int trades = first->m_system.m_sequence.m_tradeCount;
  const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files);
  const QStringList recentBefore = app->docManager().recentFiles().paths();
  ASSERT_EQ(ui.progressTexts.size(), 2u);
  EXPECT_EQ(ui.progressTexts[0], "Reading trades from es-futures-default.csv...");
  shownDialogs.clear();

  // Two more files, one document each; Cancel while the first of them is read.
  const QString a = copyExample(QStringLiteral("es-futures-default.csv"), QStringLiteral("a.csv"));
  const QString b = copyExample(QStringLiteral("es-futures-default.csv"), QStringLiteral("b.csv"));
  answerCreationOptions(false, false);
  ui.cancelProgressAt(static_cast<int>(ui.progressShares.size()) + 1);
  open({a, b});
  QApplication::processEvents();

  EXPECT_EQ(shownDialogs, (std::vector<std::string>{"OpenTextFilesDlg", "TradesFileFormatDlg"}));
  EXPECT_EQ(ui.progressDepth, 0);
  EXPECT_TRUE(ui.messages.empty());
  ASSERT_EQ(marketSystems(), (std::vector<MarketSystemDocument*>{first}));
  EXPECT_EQ(windowTitles(), QStringList{QStringLiteral("es-futures-default.qvx")});
  EXPECT_EQ(first->m_system.m_sequence.m_tradeCount, trades);
  EXPECT_EQ(app->docManager().recentFiles().paths(), recentBefore);
  // No back-up copy of the stopped file: only the two new trade files came.
  QStringList filesAfter = filesBefore;
  filesAfter << QStringLiteral("a.csv") << QStringLiteral("b.csv");
  filesAfter.sort();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), filesAfter);
}

TEST_F(FileOpenTest, StoppingTheDataSourceCopyOpensNothingEither) {
  const QString a = copyExample(QStringLiteral("es-futures-default.csv"), QStringLiteral("a.csv"));
  // The read reports four times before its lines, at its first line, after its last line,
  // three times between the steps after it and twice once its work is done (a small file),
  // then the copy's writing: Cancel there.
  ui.cancelProgressAt(12);
  open({a});
  QApplication::processEvents();

  ASSERT_EQ(ui.progressTexts.size(), 2u);
  EXPECT_EQ(ui.progressTexts[0], "Reading trades from a.csv...");
  EXPECT_EQ(ui.progressTexts[1].rfind("Writing trades to a_", 0), 0u) << ui.progressTexts[1];
  EXPECT_EQ(ui.progressDepth, 0);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(marketSystems().empty());
  EXPECT_TRUE(windowTitles().isEmpty());
  EXPECT_FALSE(app->docManager().recentFiles().paths().contains(path(QStringLiteral("a.qvx"))));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.csv")});
}

// Cancel at every moment the work looks for it: while the lines are read, after the last line
// (every trade read), once the read's work is done, while the copy of the trades is written,
// and once the copy is complete, just before the document would show its trades. Each leaves
// the user where they were: the open document as it was, no new document, no file written.
TEST_F(FileOpenTest, CancelAtEveryPointOfALongReadOpensNothingAndWritesNothing) {
  open({copyExample(QStringLiteral("es-futures-default.csv"))});
  ASSERT_EQ(marketSystems().size(), 1u);
  MarketSystemDocument* first = marketSystems().front();
  const int trades = first->m_system.m_sequence.m_tradeCount;
  // Long enough for several reports of the read (one per 16,384 lines) and of the copy.
  QFile file(path(QStringLiteral("long.csv")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  constexpr int kLines = 40'000;
  for (int i = 0; i < kLines; ++i) {
    const QByteArray day = QDate(1900, 1, 1).addDays(i).toString(QStringLiteral("M/d/yyyy")).toLatin1();
    file.write("ES," + day + ",100.25," + day + ",101.5,,1,250,,1,,,0\r\n");
  }
  file.close();
  const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
  const QStringList recentBefore = app->docManager().recentFiles().paths();

  // Every point at which the work asks, up to the read that runs to its end.
  int points = 0;
  for (int k = 1;; ++k) {
    SCOPED_TRACE(k);
    const std::size_t before = ui.progressShares.size();
    ui.cancelProgressAt(static_cast<int>(before) + k);
    open({file.fileName()});
    QApplication::processEvents();
    const int calls = static_cast<int>(ui.progressShares.size() - before);
    if (calls < k) break;  // this read never asked a k-th time: it ran to its end
    ++points;
    EXPECT_EQ(ui.progressDepth, 0);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
    ASSERT_EQ(marketSystems(), (std::vector<MarketSystemDocument*>{first}));
    EXPECT_EQ(first->m_system.m_sequence.m_tradeCount, trades);
    EXPECT_EQ(app->docManager().recentFiles().paths(), recentBefore);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), filesBefore);
  }
  // The read asked four times before its lines (between the looks at the file's bytes), at its
  // first line, twice more on its way, after its last line, three times between the steps after
  // it and twice once done; the copy at its start, four times on its way, right before it takes
  // its name, and once complete.
  EXPECT_EQ(points, 13 + 7);
  // The read that ran to its end opened the document with every line.
  ASSERT_EQ(marketSystems().size(), 2u);
  EXPECT_EQ(marketSystems().back()->m_system.m_sequence.m_tradeCount, kLines);
}

// The copy of the trades is written as soon as the trade file is read. A new document closed
// without ever being saved takes its copy away with it; one that was saved keeps it.
TEST_F(FileOpenTest, ANewDocumentClosedWithoutEverBeingSavedLeavesNoCopyBehind) {
  for (const MessageResult answer : {MessageResult::No, MessageResult::Yes}) {
    SCOPED_TRACE(answer == MessageResult::Yes ? "saved" : "never saved");
    const QString a = copyExample(QStringLiteral("es-futures-default.csv"), QStringLiteral("a.csv"));
    open({a});
    ASSERT_EQ(marketSystems().size(), 1u);
    const MarketSystemDocument* doc = marketSystems().front();
    const QString copy = QString::fromStdString(doc->m_system.DataSource().path);
    const QString document = doc->pathName();
    EXPECT_TRUE(QFile::exists(copy));
    ui.expectMessage("Save changes to " + document.toStdString() + "?", answer);
    frame()->runCommand(cmd::FileClose);
    QApplication::processEvents();
    EXPECT_TRUE(marketSystems().empty());
    EXPECT_EQ(QFile::exists(copy), answer == MessageResult::Yes);
    EXPECT_EQ(QFile::exists(document), answer == MessageResult::Yes);
    EXPECT_TRUE(QFile::exists(a));
    for (const QString& f : QDir(dir.path()).entryList(QDir::Files)) QFile::remove(path(f));
  }
}

// Save As with the trades to a new file, with a Cancel at every report in turn. Until the trades'
// file takes its name, a Cancel writes no file, and the document reads its trades where it read
// them before, in their layout; from that moment on the window has no Cancel, and the document
// is saved under its new name, reading its trades from their new file.
TEST_F(FileOpenTest, ASaveAsStoppedBeforeItsTradesAreWrittenLeavesTheDocumentLinkedAsBefore) {
  open({copyExample(QStringLiteral("es-futures-default.csv"), QStringLiteral("a.csv"))});
  ASSERT_EQ(marketSystems().size(), 1u);
  MarketSystemDocument* doc = marketSystems().front();
  const DataSourceLink before = doc->m_system.DataSource();
  const QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
  const QString saved = path(QStringLiteral("saved.qvx")), trades = path(QStringLiteral("new trades.csv"));
  for (int k = 1;; ++k) {
    SCOPED_TRACE("cancelled at report " + std::to_string(k));
    ui.expectMessage("Keep current file of trades? Click 'No' to save trades to a new file.", MessageResult::No);
    ui.scriptFileChoice(saved.toStdString());
    ui.scriptFileChoice(trades.toStdString());
    const std::size_t reports = ui.progressShares.size(), noStop = ui.withoutStopAfter.size();
    ui.cancelProgressAt(static_cast<int>(reports) + k);
    frame()->runCommand(cmd::FileSaveAs);
    const DataSourceLink& after = doc->m_system.DataSource();
    if (doc->pathName() != saved) {
      EXPECT_EQ(ui.withoutStopAfter.size(), noStop);
      EXPECT_EQ(after.path, before.path);
      EXPECT_EQ(after.tradesInFile, before.tradesInFile);
      EXPECT_EQ(after.dirty, before.dirty);
      EXPECT_EQ(after.format.m_columnCount, before.format.m_columnCount);
      EXPECT_TRUE(
          std::equal(after.format.m_columns.begin(), after.format.m_columns.end(), before.format.m_columns.begin()));
      ASSERT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), files);
      continue;
    }
    // Saved: the Cancel came once the trades had taken their name, and the document's part showed
    // no Cancel.
    EXPECT_EQ(ui.withoutStopAfter.size(), noStop + 1);
    EXPECT_GT(k, 1);
    EXPECT_EQ(after.path, trades.toStdString());
    EXPECT_EQ(after.dirty, 0);
    EXPECT_TRUE(QFile::exists(trades));
    EXPECT_FALSE(doc->isModified());
    break;
  }
  ui.cancelProgressAt(0);
}

TEST_F(FileOpenTest, CombineMakesOneCombinedDocumentWithEveryTradeOfThreeFiles) {
  const QString es = copyExample(QStringLiteral("es-futures-default.csv"));
  QFile part(path(QStringLiteral("es-part.csv")));
  ASSERT_TRUE(part.open(QIODevice::WriteOnly));
  QFile whole(es);
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  for (int i = 0; i < 10; ++i) part.write(whole.readLine());
  part.close();
  const QString xml = copyExample(QStringLiteral("cl-executions.xml"));
  const int xmlTrades = [&] {
    MarketSystem ms;
    TradeFileFormat layout;
    layout.SetDefault();
    return ReadTradesFile(ms, xml.toStdString(), layout, TradeReadMode::Replace | TradeReadMode::Quiet) == 1
               ? ms.m_sequence.m_tradeCount
               : -1;
  }();
  ASSERT_GT(xmlTrades, 0);

  answerCreationOptions(true, false);
  open({es, part.fileName(), xml});

  // The XML file asks no layout; the second CSV's dialog starts from the first one's layout.
  EXPECT_EQ(shownDialogs, (std::vector<std::string>{"OpenTextFilesDlg", "TradesFileFormatDlg", "TradesFileFormatDlg"}));
  ASSERT_EQ(marketSystems().size(), 1u);
  MarketSystemDocument* doc = marketSystems().front();
  EXPECT_EQ(windowTitles(), QStringList{QStringLiteral("es-futures-default_Combined.qvx")});
  EXPECT_EQ(doc->m_system.m_sequence.m_tradeCount, 307 + 10 + xmlTrades);
  EXPECT_EQ(backupTrades(doc), 307 + 10 + xmlTrades);
  EXPECT_FALSE(QFile::exists(doc->pathName()));
}

TEST_F(FileOpenTest, ThePortfolioOptionSavesEachNewDocumentAndGathersThemInAPortfolio) {
  const QString es = copyExample(QStringLiteral("es-futures-default.csv"));
  const QString copy = copyExample(QStringLiteral("es-futures-default.csv"), QStringLiteral("es copy.csv"));
  // The name of the first new document is taken on disk already: it must be left alone.
  const QByteArray taken = readBytes(writeMarketSystem(QStringLiteral("es-futures-default.qvx")));
  answerCreationOptions(false, true);
  open({es, copy});

  EXPECT_EQ(shownDialogs, (std::vector<std::string>{"OpenTextFilesDlg", "TradesFileFormatDlg", "TradesFileFormatDlg"}));
  EXPECT_EQ(readBytes(path(QStringLiteral("es-futures-default.qvx"))), taken);
  const QStringList members{path(QStringLiteral("es-futures-default_2.qvx")), path(QStringLiteral("es copy.qvx"))};
  for (const QString& member : members) EXPECT_TRUE(QFile::exists(member)) << member.toStdString();
  for (MarketSystemDocument* doc : marketSystems()) EXPECT_FALSE(doc->isModified());

  auto* port = qobject_cast<PortfolioDocument*>(activeDoc());
  ASSERT_TRUE(port);
  EXPECT_TRUE(port->pathName().isEmpty());
  EXPECT_TRUE(port->isModified());
  ASSERT_EQ(port->m_portfolio.m_members.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(QFileInfo(QString::fromStdString(port->m_portfolio.m_memberPaths[i])).absoluteFilePath(), members[int(i)]);
    EXPECT_EQ(port->m_portfolio.m_members[i].m_sequence.m_tradeCount, 307);
  }
}

TEST_F(FileOpenTest, ClosingFileCreationOptionsMakesOneDocumentPerFile) {
  const QString es = copyExample(QStringLiteral("es-futures-default.csv"));
  const QString xml = copyExample(QStringLiteral("cl-executions.xml"));
  open({es, xml});
  EXPECT_EQ(shownDialogs, (std::vector<std::string>{"OpenTextFilesDlg", "TradesFileFormatDlg"}));
  EXPECT_EQ(windowTitles(), (QStringList{QStringLiteral("es-futures-default.qvx"), QStringLiteral("cl-executions.qvx")}));
  EXPECT_EQ(app->docManager().documents().size(), 2);
}
