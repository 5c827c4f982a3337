// Trade files opened and labelled, trades deleted, and the analysis settings sheet, driven as a
// user does: File > Open, the "Trades File Format" dialog with its label picker, the trade
// list editor and "Analysis Setup" by their keys.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <functional>

#include "app/documentwindow.h"
#include "app/mainwindow.h"
#include "scenarios/scenario.h"
#include "support/widgetlookup.h"

namespace scenario {
namespace {

// A money text as the summary pane shows it ("$21,997.50", "-$125.00", "($125.00)").
double moneyValue(QString text) {
  const bool negative = text.contains(QLatin1Char('-')) || text.contains(QLatin1Char('('));
  text.remove(QRegularExpression(QStringLiteral("[^0-9.]")));
  return (negative ? -1 : 1) * text.toDouble();
}

// The fields of one line of a delimited file, without their quotes.
QStringList fields(const QString& line, QChar separator) {
  QStringList out;
  QString field;
  bool quoted = false;
  for (QChar c : line) {
    if (c == QLatin1Char('"')) {
      quoted = !quoted;
    } else if (c == separator && !quoted) {
      out << field;
      field.clear();
    } else {
      field += c;
    }
  }
  out << field;
  return out;
}

QStringList lines(const QString& file, bool windows1252 = false) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = f.readAll();
  // Windows-1252 and Latin-1 agree on every byte the sums read (digits, marks, separators).
  const QString text = windows1252 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
  return text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
}

// The sums of profit/loss the example files state themselves.
double csvSum(const QString& file) {
  double sum = 0;
  for (const QString& line : lines(file)) sum += fields(line, QLatin1Char(',')).value(7).toDouble();
  return sum;
}

double semicolonSum(const QString& file) {
  double sum = 0;
  const QStringList all = lines(file, true);
  for (qsizetype i = 1; i < all.size(); ++i) {  // below the heading line
    QString amount = fields(all[i], QLatin1Char(';')).value(9);
    amount.remove(QRegularExpression(QStringLiteral("[^0-9,\\-]")));
    sum += amount.replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
  }
  return sum;
}

double xmlSum(const QString& file) {
  double sum = 0;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QString text = QString::fromUtf8(f.readAll());
  QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("<Profit>([^<]*)</Profit>")).globalMatch(text);
  while (it.hasNext()) sum += it.next().captured(1).toDouble();
  return sum;
}

// The difference in grey between the darkest and the lightest pixel of a picture: text that
// can be read stands well apart from its background.
int contrast(const QImage& image) {
  int darkest = 255, lightest = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      darkest = std::min(darkest, qGray(image.pixel(x, y)));
      lightest = std::max(lightest, qGray(image.pixel(x, y)));
    }
  return lightest - darkest;
}

// A check box takes clicks on its box and caption only, not on the room a layout gives it.
void tick(QWidget& dialog, const char* name, bool on) {
  auto* box = dialog.findChild<QCheckBox*>(QString::fromLatin1(name));
  ASSERT_TRUE(box && box->isVisible() && box->isEnabled()) << name;
  if (box->isChecked() != on) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  EXPECT_EQ(box->isChecked(), on) << name;
}

// The symbols of the trade list editor's rows.
QStringList editorSymbols(QWidget& editor) {
  QStringList out;
  auto* table = editor.findChild<QTableView*>(QStringLiteral("tradeTable"));
  if (!table) return out;
  for (int row = 0; row < table->model()->rowCount(); ++row) out << table->model()->index(row, 1).data().toString();
  return out;
}

class TradeFiles : public Scenario {
 protected:
  // File > Open on `file`; `layout` answers its "Trades File Format" dialog (XML files have none).
  // The new document's window becomes the active one.
  void openThroughMenu(const QString& file, std::function<void(QWidget&)> layout = {}) {
    modals.expect(QStringLiteral("QFileDialog"), [file](QWidget& d) { AnswerFileDialog(d, {file}); });
    if (layout) modals.expect(QStringLiteral("Trades File Format"), layout);
    chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")});
    const QString name = QFileInfo(file).completeBaseName();
    EXPECT_TRUE(WaitUntil([&] { return activeWindow() && activeWindow()->windowTitle().startsWith(name); }))
        << file.toStdString();
    EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
    Settle(100);
  }

  // The heading of `column` clicked, and the label chosen in the picker that opens: with the
  // arrow keys and Enter, or with a click on the entry and one on "Apply Label".
  void label(QWidget& format, int column, const QString& text, bool byKeys) {
    modals.expect(QStringLiteral("DataLabels"), [text, byKeys](QWidget& picker) {
      auto* list = picker.findChild<QListWidget*>(QStringLiteral("labels"));
      ASSERT_TRUE(list);
      if (!picker.isEnabled()) {
        // Nothing a user does reaches it; closed so that the scenario goes on.
        ADD_FAILURE() << "the label picker takes no input";
        static_cast<QDialog&>(picker).reject();
        return;
      }
      if (byKeys) {
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < list->count() && list->currentItem()->text() != text; ++i)
          QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
      } else {
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << "the picker offers no " << text.toStdString();
        list->scrollToItem(found.front());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.front()).center());
        Click(picker, QStringLiteral("Apply Label"));
      }
    });
    auto* preview = format.findChild<QTableView*>(QStringLiteral("preview"));
    ASSERT_TRUE(preview);
    preview->scrollTo(preview->model()->index(0, column));
    QHeaderView* header = preview->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    Settle();
    EXPECT_EQ(preview->model()->headerData(column, Qt::Horizontal).toString(), text) << "column " << column;
  }

  // The German semicolon layout of dax-shares-semicolon.txt, set up in "Trades File Format":
  // its own separator, a heading line, German numbers and ten labels chosen in the picker, by
  // keys and by mouse in turn; then OK.
  void daxLayout(QWidget& d) {
    Choose(d.findChild<QComboBox*>(QStringLiteral("presetCombo")), QStringLiteral("None/Clear format"));
    tick(d, "commaCheck", false);
    tick(d, "tabCheck", false);
    tick(d, "semicolonCheck", true);
    tick(d, "skipFirstCheck", true);
    TypeInto(d.findChild<QLineEdit*>(QStringLiteral("linesEdit")), QStringLiteral("1"));
    auto* locales = d.findChild<QComboBox*>(QStringLiteral("localeCombo"));
    ASSERT_TRUE(locales);
    const int german = locales->findText(QStringLiteral("German (Germany)"), Qt::MatchStartsWith);
    ASSERT_GE(german, 0);
    Choose(locales, locales->itemText(german));
    EXPECT_EQ(locales->currentIndex(), german);
    const QStringList columns = {"Symbol",    "Long/Short", "Entry Date", "Entry Time", "Entry Price",
                                 "Exit Date", "Exit Time",  "Exit Price", "Size",       "Profit/Loss"};
    for (int c = 0; c < columns.size(); ++c) label(d, c + 1, columns[c], c % 2 == 0);
    Click(d, QStringLiteral("OK"));
  }

  double netProfitShown() {
    const QString text = summaryValue(QStringLiteral("Net Profit:"));
    EXPECT_FALSE(text.isEmpty()) << "the summary shows no net profit";
    return moneyValue(text);
  }

  // Opens the trade list editor by its key and runs `act` in it.
  void inTradeList(std::function<void(QWidget&)> act) {
    modals.expect(QStringLiteral("EditAddDialog"), std::move(act));
    press(QKeySequence(QStringLiteral("Ctrl+Alt+E")));
    EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
    Settle(100);
  }
};

TEST_F(TradeFiles, EachExampleOpensWithTheNetProfitItsFileStates) {
  ASSERT_TRUE(start());

  // The comma-separated file is in the layout the dialog starts from. Its preview can be read
  // in the program's own look.
  const QString csv = example(QStringLiteral("es-futures-default.csv"));
  openThroughMenu(csv, [](QWidget& d) {
    auto* preview = d.findChild<QTableView*>(QStringLiteral("preview"));
    ASSERT_TRUE(preview);
    const QRect symbol = preview->visualRect(preview->model()->index(0, 1)).adjusted(2, 2, -3, -3);
    EXPECT_GE(contrast(preview->viewport()->grab(symbol).toImage()), 128) << "the preview's text cannot be read";
    Click(d, QStringLiteral("OK"));
  });
  EXPECT_NEAR(netProfitShown(), csvSum(csv), 0.005) << "es-futures-default.csv";

  // The semicolon file in its German layout.
  const QString semicolon = example(QStringLiteral("dax-shares-semicolon.txt"));
  openThroughMenu(semicolon, [this](QWidget& d) { daxLayout(d); });
  EXPECT_NEAR(netProfitShown(), semicolonSum(semicolon), 0.005) << "dax-shares-semicolon.txt";
  EXPECT_NEAR(semicolonSum(semicolon), 21997.50, 0.005);

  const QString xml = example(QStringLiteral("cl-executions.xml"));
  openThroughMenu(xml);
  EXPECT_NEAR(netProfitShown(), xmlSum(xml), 0.005) << "cl-executions.xml";
}

// A trading platform starts its German trade file anew, with only its heading line for a
// moment, then writes the trades again: the document reads them in the file's locale still.
TEST_F(TradeFiles, TradesWrittenAfterTheFileHeldOnlyItsHeadingReadInTheFilesLocale) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  const QString dax = example(QStringLiteral("dax-shares-semicolon.txt"));
  QFile file(dax);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  file.close();
  const double sum = semicolonSum(dax);

  // Trades > Data Source: the platform's file, in its layout.
  modals.expect(QStringLiteral("SetupTradesDlg"), [&](QWidget& d) {
    modals.expect(QStringLiteral("QFileDialog"), [dax](QWidget& chooser) { AnswerFileDialog(chooser, {dax}); });
    modals.expect(QStringLiteral("Trades File Format"), [this](QWidget& format) { daxLayout(format); });
    Click(d, QStringLiteral("selectButton"));
    modals.expect(QStringLiteral("ReplaceDialog"), [](QWidget& ask) { Click(ask, QStringLiteral("replaceButton")); });
    Click(d, QStringLiteral("OK"));
  });
  chooseMenu({QStringLiteral("Trades"), QStringLiteral("Data Source...")});
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
  Settle(100);
  EXPECT_NEAR(netProfitShown(), sum, 0.005);

  const auto platformWrites = [&](const QByteArray& bytes) {
    QFile out(dax);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
  };
  const auto tradesShown = [this] { return summaryValue(QStringLiteral("Number of Trades:")); };
  switchOnAutomaticReload(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"));
  platformWrites(text.left(text.indexOf('\n') + 1));
  ASSERT_TRUE(WaitUntil([&] { return tradesShown() == QStringLiteral("0"); }, 5000));
  platformWrites(text);
  ASSERT_TRUE(WaitUntil([&] { return tradesShown() == QStringLiteral("120"); }, 5000)) << tradesShown().toStdString();
  EXPECT_NEAR(netProfitShown(), sum, 0.005) << "the trades written after the heading alone";
}

// The preview's columns take the width of their values, which show whole ("1/…", "1420…" showed
// only on hover); a column the user narrowed shows its value whole on hover, and a double click
// on its edge widens it to its values again.
TEST_F(TradeFiles, PreviewValuesShowWholeOnHoverAndAColumnFitsItsValues) {
  ASSERT_TRUE(start());
  QString value, tip, cutAtOpening;
  int narrow = 0, fitted = 0, needed = 0;
  openThroughMenu(example(QStringLiteral("es-futures-default.csv")), [&](QWidget& d) {
    auto* preview = d.findChild<QTableView*>(QStringLiteral("preview"));
    ASSERT_TRUE(preview);
    for (int row = 0; row < 20; ++row) cutAtOpening += QString::fromStdString(widgettest::cutCells(*preview, row));
    constexpr int kEntryDate = 2;
    const QModelIndex cell = preview->model()->index(0, kEntryDate);
    value = cell.data().toString();
    QHeaderView* header = preview->horizontalHeader();
    needed = preview->fontMetrics().horizontalAdvance(value);
    header->resizeSection(kEntryDate, needed / 2);
    narrow = header->sectionSize(kEntryDate);

    const QPoint at = preview->visualRect(cell).center();
    QHelpEvent hover(QEvent::ToolTip, at, preview->viewport()->mapToGlobal(at));
    QApplication::sendEvent(preview->viewport(), &hover);
    tip = QToolTip::text();
    QToolTip::hideText();

    const QPoint edge(header->sectionViewportPosition(kEntryDate) + header->sectionSize(kEntryDate) - 1,
                      header->height() / 2);
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, edge);
    Settle();
    fitted = header->sectionSize(kEntryDate);
    Click(d, QStringLiteral("OK"));
  });
  ASSERT_FALSE(value.isEmpty());
  EXPECT_EQ(cutAtOpening, QString());
  EXPECT_LT(narrow, needed) << "the test wants a value its column cuts";
  EXPECT_EQ(tip, value);
  EXPECT_GE(fitted, needed);
}

TEST_F(TradeFiles, DeletingALaterTradeKeepsTheSymbolsOfTheTradesBeforeIt) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  QStringList before;
  inTradeList([&](QWidget& d) {
    before = editorSymbols(d);
    auto* table = d.findChild<QTableView*>(QStringLiteral("tradeTable"));
    ASSERT_TRUE(table);
    const QRect row10 = table->visualRect(table->model()->index(9, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row10.center());
    Click(d, QStringLiteral("Delete Trade"));
    Click(d, QStringLiteral("OK"));
  });
  ASSERT_GE(before.size(), 10);
  QStringList after;
  inTradeList([&](QWidget& d) {
    after = editorSymbols(d);
    Click(d, QStringLiteral("Cancel"));
  });
  before.removeAt(9);
  EXPECT_EQ(after, before);
}

TEST_F(TradeFiles, ANewWithdrawalAmountKeepsTheSymbolsOfTheTrades) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  // Withdrawals on, then another amount: the generated withdrawals are made again.
  for (const QString& amount : {QStringLiteral("500"), QStringLiteral("750")}) {
    modals.expect(QStringLiteral("SetupDialog"), [amount](QWidget& d) {
      ShowPage(d, QStringLiteral("Account Settings"));
      TypeInto(d.findChild<QLineEdit*>(QStringLiteral("amountEdit")), amount);
      EXPECT_TRUE(d.findChild<QCheckBox*>(QStringLiteral("withdrawCheck"))->isChecked());
      Click(d, QStringLiteral("OK"));
    });
    press(QKeySequence(Qt::Key_F2));
    EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
    Settle(100);
  }
  QStringList symbols;
  inTradeList([&](QWidget& d) {
    symbols = editorSymbols(d);
    Click(d, QStringLiteral("Cancel"));
  });
  symbols.removeAll(QStringLiteral("Period WD"));
  EXPECT_GT(symbols.size(), 300);
  EXPECT_EQ(symbols.count(QStringLiteral("ES")), symbols.size()) << symbols.join(QLatin1Char(',')).toStdString();
}

TEST_F(TradeFiles, AnalysisSetupKeepsOkAndCancelOnTheScreenOnEveryPage) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  modals.expect(QStringLiteral("SetupDialog"), [](QWidget& d) {
    const QRect screen = d.screen()->availableGeometry();
    for (const QString& page : {QStringLiteral("Options"), QStringLiteral("Account Settings"), QStringLiteral("Input Data")}) {
      ShowPage(d, page);
      Settle(100);
      EXPECT_TRUE(screen.contains(d.frameGeometry())) << page.toStdString();
      for (const QString& name : {QStringLiteral("OK"), QStringLiteral("Cancel")}) {
        QAbstractButton* b = Button(d, name);
        ASSERT_TRUE(b);
        EXPECT_TRUE(screen.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size())))
            << name.toStdString() << " below or beside the screen on " << page.toStdString();
      }
    }
    Click(d, QStringLiteral("Cancel"));
  });
  press(QKeySequence(Qt::Key_F2));
  EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
}

}  // namespace
}  // namespace scenario
