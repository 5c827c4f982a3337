// The "Trades File Format" dialog on screen (offscreen): headings, presets and OK.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

#include "dialogs/datalabels.h"
#include "dialogs/tradesfileformatdlg.h"
#include "framework/applicationlook.h"
#include "framework/appsettings.h"
#include "support/recordinguiservices.h"
#include "support/widgetlookup.h"

namespace {

const std::string kExample = std::string(QVX_SOURCE_DIR) + "/examples/es-futures-default.csv";

// Members are built in this order and destroyed in reverse, so `ui` exists before the dialog is
// constructed and outlives it.
struct Dialog {
  RecordingUiServices ui;
  TradesFileFormatDlg dlg;
  QStringList offered;  // what the last picker listed
  QPoint pickerAt;      // where the last picker was placed
  QString pick;         // the entry the next picker chooses; empty = Cancel

  // The two trailing numbers are Windows locale ids: 0x0407 is German, 0x0409 English (United
  // States). Without a preset the tests see German in the locale box and as parseLcid.
  explicit Dialog(const std::string& path = kExample, const TradeFileFormat& start = {}, bool useGiven = false)
      : dlg({path, start, useGiven, 0x0407, 0x0409}) {
    // Stands in for the picker's modal loop, so a heading click finishes without user input.
    // Returning true accepts the current entry, false counts as Cancel. The lambda holds `this`,
    // so the struct must stay where it was built.
    dlg.setPickerRunner([this](DataLabels& picker) {
      // Cleared when a picker opens, not when a heading is clicked. A list that is still empty
      // after the first click therefore shows that no picker came up.
      offered.clear();
      pickerAt = picker.pos();
      for (int i = 0; i < picker.list()->count(); ++i) offered << picker.list()->item(i)->text();
      // A label that is not listed ends like Cancel, so a wrong `pick` shows up later as an
      // unchanged heading.
      const auto found = picker.list()->findItems(pick, Qt::MatchExactly);
      if (found.isEmpty()) return false;
      picker.list()->setCurrentItem(found.front());
      return true;
    });
    dlg.show();
  }
  // Finds a control by type and object name. A missing one is reported by name, but the null
  // pointer is still returned, because a fatal gtest assertion cannot be used in a function that
  // returns a value.
  template <class T>
  T* child(const char* name) {
    T* w = dlg.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QTableView* preview() { return child<QTableView>("preview"); }
  // A check box takes clicks on its box and caption only, not on the space a layout gives it.
  void click(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }
  QPushButton* ok() { return child<QDialogButtonBox>("buttons")->button(QDialogButtonBox::Ok); }
  QString heading(int column) { return preview()->model()->headerData(column, Qt::Horizontal).toString(); }
  // `pick` has to be set before the click, since the picker runner reads it while the click is
  // still being handled.
  void clickHeading(int column, const QString& label) {
    pick = label;
    QHeaderView* header = preview()->horizontalHeader();
    // The section position already takes the header's scroll offset into account; half the width
    // is added to hit the middle, away from the resize handles at the section edges.
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
  }
};

// Clicks the heading of `column` and runs `act` on the label picker that opens, from inside
// its own modal loop. A picker that takes no input is closed, so that the test fails instead
// of waiting for a user.
void PickWithThePicker(QTableView* preview, int column, std::function<void(DataLabels&)> act) {
  bool ran = false;
  // Queued before the click because the click does not return while the picker's modal loop runs;
  // that loop is what fires the timer. `act` is copied, but `ran` is a reference to a local, so
  // the timer has to fire before this function returns.
  QTimer::singleShot(0, [&ran, act] {
    ran = true;
    auto* picker = qobject_cast<DataLabels*>(QApplication::activeModalWidget());
    if (!picker) {
      ADD_FAILURE() << "no label picker in front";
      return;
    }
    // Rejecting ends the modal loop. Returning without it would leave the mouse click below
    // blocked.
    if (!picker->isEnabled()) {
      ADD_FAILURE() << "the label picker takes no input";
      picker->reject();
      return;
    }
    // `act` has to close the picker itself, by accepting or rejecting it, or the click that opened
    // it does not return.
    act(*picker);
  });
  // Scrolls first, because the x position computed below changes with the scroll offset and a far
  // column such as 10 may lie outside the viewport.
  preview->scrollTo(preview->model()->index(0, column));
  QHeaderView* header = preview->horizontalHeader();
  const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
  // If the click opened no modal loop, the timer is still pending. Running it here reports the
  // missing picker while `ran` is still alive.
  if (!ran) QCoreApplication::processEvents();
  EXPECT_TRUE(ran);
}

}  // namespace

TEST(TradesFileFormatDlg, ThePickerTakesKeysAndClicksWhileTheDialogBehindItTakesNone) {
  RecordingUiServices ui;
  // Built without the Dialog helper, so no picker runner is set and the real modal picker opens.
  TradesFileFormatDlg dlg({std::string(QVX_SOURCE_DIR) + "/examples/dax-shares-semicolon.txt", {}, false, 0x0407,
                           0x0409});
  dlg.show();
  auto* preview = dlg.findChild<QTableView*>("preview");
  auto* merge = dlg.findChild<QCheckBox*>("mergeCheck");
  auto* semicolon = dlg.findChild<QCheckBox*>("semicolonCheck");
  ASSERT_TRUE(preview && merge && semicolon);
  QTest::mouseClick(semicolon, Qt::LeftButton, {}, QPoint(6, semicolon->height() / 2));
  // Column 0 is the Line column, so 11 columns mean ten fields per line.
  ASSERT_EQ(preview->model()->columnCount(), 11);
  const auto heading = [&](int column) { return preview->model()->headerData(column, Qt::Horizontal).toString(); };

  // Keys: down to "Symbol" and Enter. A click on the dialog meanwhile, delivered through its
  // window as the window system would, does not get past the picker.
  PickWithThePicker(preview, 1, [&](DataLabels& picker) {
    EXPECT_TRUE(picker.isModal());
    // The overload for a QWindow sends the click through Qt's window-system path, where modal
    // blocking applies. A click sent to the check box widget itself would reach it despite the
    // picker.
    QTest::mouseClick(dlg.windowHandle(), Qt::LeftButton, {}, merge->mapTo(&dlg, QPoint(6, merge->height() / 2)));
    while (picker.list()->currentItem() && picker.list()->currentItem()->text() != "Symbol")
      QTest::keyClick(picker.list(), Qt::Key_Down);
    QTest::keyClick(picker.list(), Qt::Key_Return);
  });
  EXPECT_EQ(heading(1), "Symbol");
  EXPECT_FALSE(merge->isChecked());

  // Mouse: the entry, then "Apply Label".
  PickWithThePicker(preview, 10, [](DataLabels& picker) {
    QListWidgetItem* item = picker.list()->findItems("Profit/Loss", Qt::MatchExactly).value(0);
    ASSERT_NE(item, nullptr);
    // visualItemRect is in viewport coordinates, hence the click on the viewport and not on the
    // list widget.
    QTest::mouseClick(picker.list()->viewport(), Qt::LeftButton, {}, picker.list()->visualItemRect(item).center());
    QTest::mouseClick(picker.findChild<QPushButton*>("applyLabel"), Qt::LeftButton);
  });
  EXPECT_EQ(heading(10), "Profit/Loss");

  // Escape leaves the column as it was, and the dialog takes input again.
  PickWithThePicker(preview, 10, [](DataLabels& picker) { QTest::keyClick(picker.list(), Qt::Key_Escape); });
  EXPECT_EQ(heading(10), "Profit/Loss");
  QTest::mouseClick(merge, Qt::LeftButton, {}, QPoint(6, merge->height() / 2));
  EXPECT_TRUE(merge->isChecked());
}

TEST(TradesFileFormatDlg, ThePreviewIsReadableInTheDefaultLook) {
  // The default look has light text on dark fields; the preview keeps its white background.
  const QPalette palette = QApplication::palette();
  // The name is kept and not the pointer, because QApplication deletes the style that setStyle
  // replaces.
  const QString style = QApplication::style()->name();
  ApplyApplicationLook(AppSettings::kDefaultApplicationLook);
  // Each starts at the opposite extreme. An empty image would leave 0 - 255 = -255 and fail the
  // contrast check instead of passing it.
  int darkest = 255, lightest = 0;
  {
    // Created after the look is applied and destroyed before the old one is restored, so the
    // dialog lives under one look throughout.
    Dialog d;
    QTableView* view = d.preview();
    // The inset keeps grid lines and cell borders out of the sample; they could supply contrast
    // that the text lacks.
    const QRect cell = view->visualRect(view->model()->index(0, 1)).adjusted(2, 2, -3, -3);
    const QImage image = view->viewport()->grab(cell).toImage();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        darkest = std::min(darkest, qGray(image.pixel(x, y)));
        lightest = std::max(lightest, qGray(image.pixel(x, y)));
      }
  }
  // Style before palette, since a new style can bring its own palette. Both are application-wide
  // and would otherwise carry over into later tests.
  QApplication::setStyle(style);
  QApplication::setPalette(palette);
  // 128 is half of the 0 to 255 gray range.
  EXPECT_GE(lightest - darkest, 128) << "text " << darkest << " on " << lightest;
}

TEST(TradesFileFormatDlg, OpensTheCsvExampleWithCommaAndEveryTrade) {
  Dialog d;
  EXPECT_EQ(d.dlg.windowTitle(), "Trades File Format: es-futures-default.csv");
  EXPECT_TRUE(d.child<QCheckBox>("commaCheck")->isChecked());
  EXPECT_FALSE(d.child<QCheckBox>("tabCheck")->isChecked());
  EXPECT_EQ(d.child<QComboBox>("presetCombo")->currentText(), "General text file");
  EXPECT_FALSE(d.child<QLineEdit>("linesEdit")->isEnabled());
  EXPECT_EQ(d.preview()->model()->rowCount(), 307);
  EXPECT_EQ(d.preview()->model()->columnCount(), 14);
  EXPECT_EQ(d.preview()->model()->index(0, 1).data().toString(), "ES");
  // Just the start of the entry is compared; what follows the language name is left open.
  EXPECT_EQ(d.child<QComboBox>("localeCombo")->currentText().left(6), "German");
}

TEST(TradesFileFormatDlg, ALargeFileShowsItsBeginningAndSaysSo) {
  // The example's lines again and again, to 3 MB: the dialog shows the first megabyte's lines.
  QFile example(QString::fromStdString(kExample));
  ASSERT_TRUE(example.open(QIODevice::ReadOnly));
  const QByteArray lines = example.readAll();
  const QString large = QDir::temp().filePath(QStringLiteral("qvx-format-large-%1.csv").arg(QCoreApplication::applicationPid()));
  int fileLines = 0;
  {
    QFile f(large);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Whole copies are appended, so the file ends at a line end, slightly above 3 MB.
    while (f.size() < 3 * 1024 * 1024) {
      f.write(lines);
      fileLines += static_cast<int>(lines.count('\n'));
    }
  }
  {
    Dialog d(large.toStdString());
    const int rows = d.preview()->model()->rowCount();
    EXPECT_GT(rows, 5000);
    // One megabyte out of three is about a third of the lines; the limit of a half leaves room for
    // uneven line lengths.
    EXPECT_LT(rows, fileLines / 2);
    EXPECT_EQ(d.preview()->model()->columnCount(), 14);
    EXPECT_EQ(d.preview()->model()->index(rows - 1, 1).data().toString(), "ES");  // a whole last line
    auto* note = d.child<QLabel>("previewPartial");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "The preview shows the beginning of the file; all of it is read at OK.");
  }
  QFile::remove(large);
  Dialog whole;
  // Uses findChild directly, because the child() helper would record a failure for the null that
  // is expected here.
  EXPECT_EQ(whole.dlg.findChild<QLabel*>("previewPartial"), nullptr);
}

// The preview's values show whole ("1/…", "1420…" showed only on hover), in the German layout
// too; a column the user widened keeps its width through a rebuild, and none is narrower than
// fifty pixels.
TEST(TradesFileFormatDlg, ColumnsShowTheirValuesWholeAndKeepAWiderWidth) {
  const QString german = QDir::temp().filePath(QStringLiteral("qvx-format-german-%1.csv").arg(QCoreApplication::applicationPid()));
  {
    QFile f(german);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Semicolons separate the fields, since the comma is the decimal sign: -11.637,25 is a single
    // number.
    f.write("03.01.2021 09:30:00;-11.637,25;1.234.567,50;Long\n04.01.2021 15:55:00;14.205,75;-116,25;Short\n");
  }
  for (const std::string& file : {kExample, german.toStdString()}) {
    SCOPED_TRACE(file);
    Dialog d(file);
    if (file != kExample) {
      // A click toggles the box, so each one is clicked just when it is not yet in the wanted
      // state, whatever the dialog chose on opening.
      if (d.child<QCheckBox>("commaCheck")->isChecked()) d.click(d.child<QCheckBox>("commaCheck"));
      if (!d.child<QCheckBox>("semicolonCheck")->isChecked()) d.click(d.child<QCheckBox>("semicolonCheck"));
      // Four fields plus the Line column. With Comma still ticked the decimals would split into
      // columns of their own.
      ASSERT_EQ(d.preview()->model()->columnCount(), 5);
    }
    QTableView* view = d.preview();
    for (int row = 0; row < std::min(view->model()->rowCount(), 20); ++row)
      EXPECT_EQ(widgettest::cutCells(*view, row), "") << row;
  }
  QFile::remove(german);

  Dialog d;
  QHeaderView* header = d.preview()->horizontalHeader();
  // One width above what the values need and one below the minimum of fifty: the first has to
  // survive the rebuild, the second has to be raised.
  header->resizeSection(1, 300);
  header->resizeSection(2, 20);
  d.click(d.child<QCheckBox>("mergeCheck"));
  // Merging puts two file lines into one row: 2 x 13 fields plus the Line column make 27.
  EXPECT_EQ(d.preview()->model()->columnCount(), 27);
  EXPECT_EQ(header->sectionSize(1), 300);
  for (int row = 0; row < 20; ++row) EXPECT_EQ(widgettest::cutCells(*d.preview(), row), "") << row;
  for (int c = 0; c < 27; ++c) EXPECT_GE(header->sectionSize(c), 50) << c;
}

TEST(TradesFileFormatDlg, ColumnsSplitAtAnotherSeparatorFitTheirNewValues) {
  // Read with commas, a semicolon file's first column holds the whole line; once Semicolon is
  // ticked it holds the symbol alone, and the columns after it show in the dialog.
  Dialog d(std::string(QVX_SOURCE_DIR) + "/examples/dax-shares-semicolon.txt");
  QTableView* view = d.preview();
  QHeaderView* header = view->horizontalHeader();
  if (d.child<QCheckBox>("semicolonCheck")->isChecked()) d.click(d.child<QCheckBox>("semicolonCheck"));
  if (!d.child<QCheckBox>("commaCheck")->isChecked()) d.click(d.child<QCheckBox>("commaCheck"));
  const int whole = header->sectionSize(1);
  // Semicolon goes on before Comma goes off, so at least one of the two separators is ticked
  // throughout.
  d.click(d.child<QCheckBox>("semicolonCheck"));
  d.click(d.child<QCheckBox>("commaCheck"));
  ASSERT_EQ(view->model()->columnCount(), 11);
  // The wide column was sized by the dialog and not by the user, so its width must not be kept the
  // way a user's is.
  EXPECT_LT(header->sectionSize(1), whole / 3);
  EXPECT_LT(header->sectionViewportPosition(3), view->viewport()->width());
  for (int row = 0; row < 20; ++row) EXPECT_EQ(widgettest::cutCells(*view, row), "") << row;
}

TEST(TradesFileFormatDlg, HeadingClicksLabelColumnsAndOkReturnsTheTrimmedLayout) {
  Dialog d;
  d.clickHeading(0, "Symbol");  // the Line column takes no label
  EXPECT_TRUE(d.offered.isEmpty());

  // The picker opens at the column's right edge (the column widens after for its new heading).
  QHeaderView* header = d.preview()->horizontalHeader();
  const QPoint rightEdge = header->viewport()->mapToGlobal(QPoint(header->sectionSize(0) + header->sectionSize(1), 0));
  d.clickHeading(1, "Symbol");
  EXPECT_EQ(d.pickerAt, rightEdge);
  EXPECT_EQ(d.offered.front(), "Entry Date");
  EXPECT_TRUE(d.offered.contains("No Label/Skip"));
  EXPECT_EQ(d.heading(1), "Symbol");
  d.clickHeading(8, "Profit/Loss");
  // A label already given to one column is not offered for another.
  EXPECT_FALSE(d.offered.contains("Symbol"));
  EXPECT_EQ(d.heading(8), "Profit/Loss");

  d.clickHeading(1, "No Label/Skip");
  d.clickHeading(8, "No Label/Skip");
  // With both labels removed there is nothing to accept. Profit/Loss alone is enough to enable OK
  // again, without Symbol.
  EXPECT_FALSE(d.ok()->isEnabled());
  d.clickHeading(8, "Profit/Loss");
  EXPECT_TRUE(d.ok()->isEnabled());

  d.click(d.child<QCheckBox>("percentCheck"));
  QTest::mouseClick(d.ok(), Qt::LeftButton);
  EXPECT_EQ(d.dlg.result(), QDialog::Accepted);
  // The file has 13 fields, but the layout is cut after the last labelled one. Table column 8 is
  // field 8, stored at index 7 because the Line column is not part of the layout.
  EXPECT_EQ(d.dlg.values().format.m_columnCount, 8);
  EXPECT_EQ(d.dlg.values().format.m_columns[7], static_cast<int>(TradeColumnCode::ProfitLoss));
  EXPECT_EQ(d.dlg.values().format.m_valuesInPercent, 1);
  EXPECT_EQ(d.dlg.values().parseLcid, 0x0407u);
}

TEST(TradesFileFormatDlg, ALabelledColumnShowsItsHeadingWhole) {
  // Tab separated with ISO dates: the profit column is as narrow as its short numbers.
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("trades.txt"));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("2024-01-05\t4780.25\t2024-01-08\t4795.50\t-25\n2024-01-09\t4790\t2024-01-10\t4801\t11\n");
  }
  Dialog d(file.toStdString());
  ASSERT_EQ(d.preview()->model()->columnCount(), 6);
  QHeaderView* header = d.preview()->horizontalHeader();
  // What the heading needs, in the bold face the header may draw it in.
  QFont bold = header->font();
  bold.setBold(true);
  // The style leaves this margin on either side of the text, so it is counted twice below.
  const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  for (const auto& [column, label] : {std::pair{5, "Profit/Loss"}, std::pair{1, "Entry Date"}, std::pair{4, "Exit Price"}}) {
    d.clickHeading(column, label);
    ASSERT_EQ(d.heading(column), label);
    EXPECT_GE(header->sectionSize(column), QFontMetrics(bold).horizontalAdvance(label) + 2 * margin) << label;
  }
  for (int row = 0; row < 2; ++row) EXPECT_EQ(widgettest::cutCells(*d.preview(), row), "") << row;
}

TEST(TradesFileFormatDlg, PresetsReloadTheControlsAndThePreview) {
  Dialog d;
  QComboBox* presets = d.child<QComboBox>("presetCombo");
  presets->setCurrentIndex(TradeFileLayoutEditor::kTradeStation);
  // setCurrentIndex does not emit activated, which Qt sends just for a user's choice, so the test
  // emits it by hand.
  Q_EMIT presets->activated(TradeFileLayoutEditor::kTradeStation);
  EXPECT_TRUE(d.child<QCheckBox>("mergeCheck")->isChecked());
  EXPECT_TRUE(d.child<QLineEdit>("linesEdit")->isEnabled());
  EXPECT_EQ(d.child<QLineEdit>("linesEdit")->text(), "4");
  // Skipping 4 of 307 lines leaves 303. In pairs that is 151 rows and one line left over, which
  // gets a row too; the added 1 rounds up to 152.
  EXPECT_EQ(d.preview()->model()->rowCount(), (307 - 4 + 1) / 2);
  EXPECT_EQ(d.heading(2), "Long/Short");

  presets->setCurrentIndex(TradeFileLayoutEditor::kKestrow3);
  Q_EMIT presets->activated(TradeFileLayoutEditor::kKestrow3);
  EXPECT_FALSE(d.child<QCheckBox>("mergeCheck")->isChecked());
  EXPECT_EQ(d.heading(10), "Symbol");
  // The preset replaces the parsing locale as well, from the German 0x0407 the dialog opened with.
  EXPECT_EQ(d.dlg.values().parseLcid, 0x0409u);
  EXPECT_EQ(d.child<QComboBox>("localeCombo")->currentText().left(24), "English (United States),");

  presets->setCurrentIndex(TradeFileLayoutEditor::kGeneralText);
  Q_EMIT presets->activated(TradeFileLayoutEditor::kGeneralText);
  EXPECT_EQ(d.preview()->model()->rowCount(), 307);
  // A blank heading marks a column without a label, so the labels of the previous preset are gone.
  EXPECT_EQ(d.heading(1), " ");
}

TEST(TradesFileFormatDlg, LinesThatAreNoIntegerKeepTheDialogOpenAtOk) {
  Dialog d;
  d.click(d.child<QCheckBox>("skipFirstCheck"));
  QLineEdit* lines = d.child<QLineEdit>("linesEdit");
  ASSERT_TRUE(lines->isEnabled());
  lines->selectAll();
  QTest::keyClicks(lines, "2");
  EXPECT_EQ(d.preview()->model()->rowCount(), 305);
  lines->selectAll();
  QTest::keyClicks(lines, "x");
  // Text that is not a number leaves the preview at the last valid count, 307 - 2 = 305. The
  // complaint waits until OK.
  EXPECT_EQ(d.preview()->model()->rowCount(), 305);

  // Has to be announced before the click, since the message is raised while the click is being
  // handled.
  d.ui.expectMessage("Enter an integer.");
  QTest::mouseClick(d.ok(), Qt::LeftButton);
  EXPECT_TRUE(d.dlg.isVisible());

  lines->selectAll();
  // Typed digit by digit: 1, 10 and 100 are within the file's 307 lines, and the last zero takes
  // the value above them.
  QTest::keyClicks(lines, "1000");  // above the file's lines: reduced to them
  EXPECT_EQ(lines->text(), "307");
  QTest::mouseClick(d.ok(), Qt::LeftButton);
  EXPECT_FALSE(d.dlg.isVisible());
  EXPECT_EQ(d.dlg.values().format.m_linesToSkip, 307);
}

TEST(TradesFileFormatDlg, AFileThatCannotBeReadSaysWhyAndReturnsTheStartingLayout) {
  TradeFileFormat start;
  start.m_columns[0] = static_cast<int>(TradeColumnCode::ProfitLoss);
  // Three columns with just the first labelled, so trimming at OK is visible as a count of 1.
  start.m_columnCount = 3;
  const QString noText = QDir::temp().filePath(QStringLiteral("qvx-format-dlg-%1.csv").arg(QCoreApplication::applicationPid()));
  {
    QFile f(noText);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The length is given because the text contains a zero byte; without it QByteArray would stop
    // there, after 13 of the 16 bytes, and the file would pass as text.
    f.write(QByteArray("ES,1/2/2024,5\0\r\n", 16));
  }
  const struct {
    std::string path;
    QString why;
  } cases[] = {
      {"/nonexistent/trades.csv", "Can't open selected file. Please select another file."},
      {noText.toStdString(), "The file is not a text file of trades. Please select a different file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Dialog d(c.path, start, true);
    // Without a readable file even the Line column is absent.
    EXPECT_EQ(d.preview()->model()->columnCount(), 0);
    auto* refusal = d.child<QLabel>("previewRefusal");
    ASSERT_NE(refusal, nullptr);
    EXPECT_TRUE(refusal->isVisible());
    EXPECT_EQ(refusal->text(), c.why);
    QTest::mouseClick(d.ok(), Qt::LeftButton);
    // OK still closes with a usable layout: the starting one, trimmed from 3 columns to the single
    // labelled one.
    EXPECT_EQ(d.dlg.values().format.m_columnCount, 1);
  }
  QFile::remove(noText);
  // A file that reads has its preview and no such text.
  Dialog readable;
  EXPECT_EQ(readable.dlg.findChild<QLabel*>("previewRefusal"), nullptr);
}
