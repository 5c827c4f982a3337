// The preview of the trade-file format dialog: how a file is cut into rows and cells.
#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include "dialogs/previewmodel.h"

namespace {

TradeFileFormat commaLayout() {
  TradeFileFormat f;
  f.m_commaSeparated = 1;
  return f;
}

struct Preview {
  PreviewModel model;
  QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
  TradeFileFormat layout;

  Preview(std::string text, TradeFileFormat f = commaLayout()) : layout(f) {
    model.setText(std::move(text));
    model.rebuild(layout);
  }
  QString cell(int row, int column) const { return model.data(model.index(row, column)).toString(); }
  QString heading(int column) const { return model.headerData(column, Qt::Horizontal).toString(); }
  std::vector<QStringList> rows() const {
    std::vector<QStringList> out;
    for (int r = 0; r < model.rowCount(); ++r) {
      QStringList row;
      for (int c = 1; c < model.columnCount(); ++c) row << cell(r, c);
      out.push_back(row);
    }
    return out;
  }
};

}  // namespace

TEST(PreviewModel, LineBreaksOfEveryKindGiveTheSameRows) {
  const std::vector<QStringList> expected = {{"a", "1"}, {"b", "2"}};
  // Empty lines are no rows wherever they stand, before the first line too, nor are lines of
  // spaces and tabs.
  for (const char* text : {"a,1\r\nb,2\r\n", "a,1\nb,2", "a,1\n\n\r\n\nb,2\n\n\n", "a,1\rb,2\r",
                           "\r\n\r\na,1\r\nb,2\r\n", "\n\na,1\n\nb,2\n", "\r\ra,1\r\rb,2\r\r",
                           " \r\n\t\r\na,1\r\n   \r\nb,2\r\n \t \r\n", "\t\na,1\n \nb,2\n\t", " \ra,1\r\t\rb,2\r "}) {
    Preview p(text);
    EXPECT_EQ(p.rows(), expected) << text;
    EXPECT_EQ(p.layout.m_columnCount, 2);
    EXPECT_EQ(p.heading(0), "Line");
    EXPECT_EQ(p.cell(1, 0), "2");
  }
}

TEST(PreviewModel, MergedUnevenAndOverlongRecords) {
  Preview merged("a,1\nb,2\nc,3\nd,4\n", [] {
    TradeFileFormat f = commaLayout();
    f.m_mergeLines = 1;
    return f;
  }());
  EXPECT_EQ(merged.rows(), (std::vector<QStringList>{{"a", "1", "b", "2"}, {"c", "3", "d", "4"}}));

  // The widest record sets the columns; shorter ones leave their cells empty.
  Preview uneven("a\nb,2,x\nc,3\n");
  EXPECT_EQ(uneven.rows(), (std::vector<QStringList>{{"a", "", ""}, {"b", "2", "x"}, {"c", "3", ""}}));

  std::string wide;
  for (int i = 0; i < 1005; ++i) wide += std::to_string(i) + ",";
  Preview overlong(wide + "\n");
  EXPECT_EQ(overlong.model.columnCount(), 1001);
  EXPECT_EQ(overlong.layout.m_columnCount, 1000);
  EXPECT_EQ(overlong.cell(0, 1000), "999");
}

TEST(PreviewModel, SkippedLinesAreClampedToTheFile) {
  TradeFileFormat f = commaLayout();
  f.m_skipLines = 1;
  f.m_linesToSkip = 1;
  Preview p("Symbol,P/L\nES,12\nNQ,(12.50)\nCL,15%\n", f);
  EXPECT_EQ(p.rows(), (std::vector<QStringList>{{"ES", "12"}, {"NQ", "-12.50"}, {"CL", "15"}}));
  // The header is the first line written, after any empty ones.
  Preview afterBlanks("\r\n\r\nSymbol,P/L\r\nES,12\r\n", f);
  EXPECT_EQ(afterBlanks.rows(), (std::vector<QStringList>{{"ES", "12"}}));
  Preview afterLinesOfBlanks(" \r\n\t\r\nSymbol,P/L\r\n  \r\nES,12\r\n", f);
  EXPECT_EQ(afterLinesOfBlanks.rows(), (std::vector<QStringList>{{"ES", "12"}}));

  p.layout.m_linesToSkip = 50;
  p.model.rebuild(p.layout);
  EXPECT_EQ(p.layout.m_linesToSkip, 4);
  EXPECT_EQ(p.model.rowCount(), 0);
  p.layout.m_linesToSkip = -3;
  p.model.rebuild(p.layout);
  EXPECT_EQ(p.layout.m_linesToSkip, 0);
  EXPECT_EQ(p.model.rowCount(), 4);
  // Without the flag the value is kept as typed.
  p.layout.m_skipLines = 0;
  p.layout.m_linesToSkip = 2;
  p.model.rebuild(p.layout);
  EXPECT_EQ(p.layout.m_linesToSkip, 2);
  EXPECT_EQ(p.model.rowCount(), 4);
}

TEST(PreviewModel, TheBeginningOfALargeFileDoesNotCutBackTheLinesToSkip) {
  // Of a file read in part, the lines shown say nothing of the file's count: the reader
  // clamps the value against the whole file.
  TradeFileFormat f = commaLayout();
  f.m_skipLines = 1;
  f.m_linesToSkip = 50;
  PreviewModel model;
  model.setText(std::string("ES,12\nNQ,13\n"), false);
  model.rebuild(f);
  EXPECT_FALSE(model.wholeFile());
  EXPECT_EQ(f.m_linesToSkip, 50);
  EXPECT_EQ(model.rowCount(), 0);
  f.m_linesToSkip = -3;
  model.rebuild(f);
  EXPECT_EQ(f.m_linesToSkip, 0);
  EXPECT_EQ(model.rowCount(), 2);
}

TEST(PreviewModel, HeadingsFollowTheLayoutAndTheColumnCountFollowsTheFile) {
  TradeFileFormat f = commaLayout();
  f.m_columns[0] = static_cast<int>(TradeColumnCode::Symbol);
  f.m_columns[2] = static_cast<int>(TradeColumnCode::ProfitLoss);
  f.m_columnCount = 13;
  Preview p("ES,x,12\n,,\n ,\n", f);
  EXPECT_EQ(p.layout.m_columnCount, 3);
  EXPECT_EQ(p.model.rowCount(), 1);  // trailing records of separators and blanks are no rows
  EXPECT_EQ(p.heading(1), "Symbol");
  EXPECT_EQ(p.heading(2), " ");
  EXPECT_EQ(p.heading(3), "Profit/Loss");
  p.model.setColumnCode(2, static_cast<int>(TradeColumnCode::Risk));
  EXPECT_EQ(p.heading(2), "Risk");
}

// A field too wide for its column shows whole on hover; the row number needs no tip.
TEST(PreviewModel, FieldsShowWholeOnHover) {
  Preview p("01/02/2024,-729.50\nES,\n");
  const auto tip = [&p](int row, int column) { return p.model.data(p.model.index(row, column), Qt::ToolTipRole); };
  EXPECT_EQ(tip(0, 1).toString(), "01/02/2024");
  EXPECT_EQ(tip(0, 2).toString(), "-729.50");
  EXPECT_EQ(tip(1, 1).toString(), "ES");
  EXPECT_EQ(tip(1, 2).toString(), "");
  EXPECT_FALSE(tip(0, 0).isValid());
}

TEST(PreviewModel, EmptyAndUnreadableFiles) {
  Preview empty("");
  EXPECT_EQ(empty.model.columnCount(), 1);
  EXPECT_EQ(empty.model.rowCount(), 0);
  EXPECT_EQ(empty.layout.m_columnCount, 0);

  PreviewModel missing;
  missing.setText(std::nullopt);
  TradeFileFormat f = commaLayout();
  f.m_columnCount = 5;
  missing.rebuild(f);
  EXPECT_EQ(missing.columnCount(), 0);
  EXPECT_EQ(missing.rowCount(), 0);
  EXPECT_EQ(f.m_columnCount, 5);
}

TEST(PreviewModel, RowNumbersInTheDisplayLocale) {
  std::string text;
  for (int i = 0; i < 1200; ++i) text += "x,1\n";
  Preview p(text);
  EXPECT_EQ(p.cell(1199, 0), "1,200");
  p.model.setDisplayLcid(0x0407);  // German (Germany)
  EXPECT_EQ(p.cell(1199, 0), "1.200");
}
