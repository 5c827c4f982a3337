#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/tradefiletokenizer.h"

namespace {

using Record = std::vector<std::string>;

// Walks the text record by record: fields by FindFieldEnd, texts by GetNextField, and checks
// that the readers' one-scan walks by TakeFieldBefore, TakeFieldView and FieldCutter give the
// same fields.
std::vector<Record> tokenize(const char* separators, const std::string& text, int merge = 0) {
  std::vector<Record> records;
  // The text again, with quotes, marks and NULs past its end that the cutter may read.
  const std::string padded =
      text + std::string(1, '\0') + std::string("\"\0\"%(\r\n", 7) + std::string(11, '"') + std::string(32, '\n');
  const char* const start = text.c_str();
  const int count = CountDataLines(separators, text.c_str(), merge);
  const char* record = PassBlankLines(text.c_str());
  for (int r = 0; r < count; ++r) {
    Record fields;
    const int n = CountRecordFields(separators, record, merge);
    const char* field = record;
    for (int k = 0; k < n; ++k) {
      fields.push_back(GetNextField(separators, field, merge, record));
      field = FindFieldEnd(separators, field, record, merge);
    }
    // The readers' one-scan walk finds the same fields.
    Record walked;
    const char* end = FindNextLine(record, merge);
    EXPECT_EQ(FindNextLine(padded.data() + (record - start), merge, padded.data() + padded.size()) - padded.data(),
              end - start);
    std::string text;
    for (const char* p = record;;) {
      const char* next = TakeFieldBefore(separators, p, end, text);
      walked.push_back(text);
      if (next == end || next == p) break;
      p = next;
    }
    EXPECT_EQ(walked, fields) << record;
    // So does the walk that views the fields in place, quoted runs included.
    std::string scratch;
    // The fields of [from, to) as one of the viewing walks cuts them.
    const auto viewFields = [&](const char* from, const char* to, const auto& take) {
      Record viewed;
      for (const char* p = from;;) {
        std::string_view view;
        const char* next = take(p, to, view);
        viewed.emplace_back(view);
        if (next == to || next == p) break;
        p = next;
      }
      return viewed;
    };
    EXPECT_EQ(viewFields(record, end,
                         [&](const char* p, const char* to, std::string_view& view) {
                           return TakeFieldView(separators, p, to, scratch, view);
                         }),
              fields)
        << record;
    // And the cutter that reads the separators once, with its own quick paths.
    const FieldCutter cutter(separators);
    EXPECT_EQ(viewFields(record, end,
                         [&](const char* p, const char* to, std::string_view& view) {
                           return cutter.TakeFieldView(p, to, scratch, view);
                         }),
              fields)
        << record;
    // And the cutter that may read past the record, up to quotes and NULs after the text's end:
    // what lies past the record never changes a field.
    const FieldCutter reading(separators, padded.data() + padded.size());
    EXPECT_EQ(viewFields(padded.data() + (record - start), padded.data() + (end - start),
                         [&](const char* p, const char* to, std::string_view& view) {
                           return reading.TakeFieldView(p, to, scratch, view);
                         }),
              fields)
        << record;
    records.push_back(fields);
    record = end;
  }
  return records;
}

}  // namespace

TEST(TradeFileTokenizer, RecordCounts) {
  struct Case {
    const char* separators;
    std::string text;
    int merge;
    int records;
  };
  const Case cases[] = {
      {",", "", 0, 0},
      {",", "1\r\n\r\n\r\n2\r\n\r\n3\r\n\r\n\r\n", 0, 3},  // empty lines vanish into the breaks
      {",", "1,2\r\n,,\r\n3,4\r\n , \r\n", 0, 3},           // the line of commas between data counts
      {",", "a\r\nb\r\nc\r\nd\r\n", 1, 2},
      {",", "a\r\nb\r\nc\r\n", 1, 2},
      {",", "a\nb\n\n\n", 0, 2},                            // LF-only line ends
      {",", "a\r\nb", 0, 2},                                // no break after the last line
      // A line of nothing but blanks is empty whatever separates the fields; a line of
      // separators among data stays a record, and one that holds a blank besides too.
      {",", "\t\r\n", 0, 0},
      {"\t", "\t\r\n", 0, 0},
      {",", "a\r\n \t,\r\nb\r\n\t\r\n", 0, 3},
      {",", "a\r\n\t , \r\n", 0, 1},
      // Empty lines before the first record make none either, in every line ending.
      {",", "\r\n\r\nx\r\n", 0, 1},
      {",", "\n\nx\ny", 0, 2},
      {",", "\r\rx\r\ry\r\r", 0, 2},
      {",", "\n\r\n\ra\nb\nc\nd\n", 1, 2},
      {",", "\r\n\r\n", 0, 0},
      // Lines whose ends are looked for many bytes at a time, among tabs and other control bytes.
      {",", std::string(40, 'a') + "\t" + std::string(40, 'b') + "\r\n" + std::string(31, 'c') + "\n\v\f\x01" +
                std::string(70, 'd') + "\r" + std::string(33, '\t') + "e",
       0, 4},
      {"\t", std::string(63, 'a') + "\n" + std::string(32, '\t') + "\r\n" + std::string(64, 'x'), 0, 2},
      {"\t", std::string(63, 'a') + "\n" + std::string(31, '\t') + ",\r\n" + std::string(64, 'x'), 0, 3},
      {",", std::string(100, 'a') + "\r\n" + std::string(100, 'b') + "\r\n" + std::string(100, 'c'), 1, 2},
      // Line breaks on the edges of the thirty-two-byte steps, blank records after the data.
      {",", std::string(31, 'a') + "\r\n" + std::string(30, 'b') + "\n" + "c", 0, 3},
      {",", std::string(31, 'a') + "\n" + std::string(31, 'b') + "\r" + std::string(32, 'c') + "\r\n", 0, 3},
      {",", std::string("\n").append(31, 'a').append("\r\n , ,\r\n\r\n").append(40, ' '), 0, 1},
      {",", std::string(40, '\n') + std::string(31, 'a') + "\r\n" + std::string(33, '\r') + "b", 0, 2},
      {",", std::string(64, ',') + "\r\n" + std::string(30, ' ') + "\n,", 0, 0},
      {";", "1;2\r\n;;\r\n3;4\r\n" + std::string(29, ';') + "\r\n" + std::string(3, ';'), 0, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountDataLines(c.separators, c.text.c_str(), c.merge), c.records) << c.text;
    // The same when the bytes past the text's NUL may be read, records among them.
    std::string padded = c.text + std::string(1, '\0');
    for (int k = 0; k < 20; ++k) padded += "\nx";
    EXPECT_EQ(CountDataLines(c.separators, padded.c_str(), c.merge, padded.data() + padded.size()), c.records)
        << c.text;
  }
}

TEST(TradeFileTokenizer, ALineOfBlanksReadsAsAnEmptyLine) {
  // A line of spaces and tabs, wherever it stands, in every line ending and whatever separates
  // the fields, reads as the empty line it is to a trader: the records, their fields, their count
  // and the header lines skipped are those of the text with the line emptied. The lines are long
  // enough for the counts' thirty-two-byte steps to meet them on every side of an edge.
  struct Layout {
    const char* separators;
    std::string records[3];
  };
  const Layout layouts[] = {
      {",", {"ES,100", " NQ,\t-50", std::string(70, 'x') + ",25"}},  // an indented record stays one
      {"\t", {"ES\t100", "NQ\t-50", "\t\tYM\t25"}},
      {" ", {"ES 100", "NQ  -50", " YM 25"}},
  };
  const std::string blanks[] = {" ", "\t", " \t  \t", std::string(33, ' ') + "\t", std::string(62, '\t')};
  const std::string ends[] = {"\n", "\r\n", "\r"};
  // B a line of blanks, E a line end, H a header line, 1 to 3 the records.
  struct Shape {
    const char* what;
    const char* shape;
    int skip;
    int merge;
    int records;
  };
  const Shape shapes[] = {
      {"at the start", "BEBE1E2E3E", 0, 0, 3},
      {"between records", "1EBE2EBEBE3E", 0, 0, 3},
      {"at the end", "1E2E3EBEBE", 0, 0, 3},
      {"last, without its line end", "1E2E3EB", 0, 0, 3},
      {"after a last record without its line end", "1E2EBE3", 0, 0, 3},
      {"before and after the header", "BEHEBE1E2E3EB", 1, 0, 3},
      {"between header lines", "HEBEHE1EB", 2, 0, 1},
      {"around and inside merged records", "BE1EBE2EBE3EBE", 0, 1, 2},
      {"inside a merged record, in place of its second line", "1E2EBE3E", 0, 1, 2},
  };
  const auto build = [](const Shape& shape, const Layout& layout, const std::string& blank, const std::string& end) {
    std::string text;
    for (const char* c = shape.shape; *c != '\0'; ++c) {
      if (*c == 'B') text += blank;
      if (*c == 'E') text += end;
      if (*c == 'H') text += "Symbol";
      if (*c >= '1' && *c <= '3') text += layout.records[*c - '1'];
    }
    return text;
  };
  for (const Layout& layout : layouts) {
    for (const std::string& end : ends) {
      for (const Shape& shape : shapes) {
        const std::string emptied = build(shape, layout, "", end);
        const char* const emptiedData = SkipLines(emptied.c_str(), shape.skip);
        const std::vector<Record> expected = tokenize(layout.separators, emptiedData, shape.merge);
        ASSERT_EQ(static_cast<int>(expected.size()), shape.records) << shape.what;
        for (const std::string& blank : blanks) {
          const std::string text = build(shape, layout, blank, end);
          SCOPED_TRACE(std::string(shape.what) + ", separators '" + layout.separators + "': " + text);
          const char* const data = SkipLines(text.c_str(), shape.skip);
          EXPECT_EQ(tokenize(layout.separators, data, shape.merge), expected);
          // The count of the read, which may look past the text's NUL.
          std::string padded = text + std::string(1, '\0') + std::string(40, ' ') + "x\n";
          const char* const readable = padded.data() + padded.size();
          const char* const paddedData = SkipLines(padded.c_str(), shape.skip, readable);
          EXPECT_EQ(paddedData - padded.c_str(), data - text.c_str());
          EXPECT_EQ(CountDataLines(layout.separators, paddedData, shape.merge, readable), shape.records);
          // A record's fields as they were written, the lines after it left out.
          const char* record = PassBlankLines(data);
          const char* emptiedRecord = PassBlankLines(emptiedData);
          for (int r = 0; r < shape.records; ++r) {
            const char* next = FindNextLine(record, shape.merge);
            const char* emptiedNext = FindNextLine(emptiedRecord, shape.merge);
            EXPECT_EQ(CountWrittenFields(layout.separators, record, next),
                      CountWrittenFields(layout.separators, emptiedRecord, emptiedNext));
            record = next;
            emptiedRecord = emptiedNext;
          }
          EXPECT_EQ(*record, '\0');
        }
      }
    }
  }
}

TEST(TradeFileTokenizer, FieldsOfOneRecord) {
  struct Case {
    const char* separators;
    std::string text;
    Record fields;
  };
  const Case cases[] = {
      {",", "a,,b\r\n", {"a", "", "b"}},
      {",", ",a\r\n", {"", "a"}},
      // Each CR or LF met at a field start is one empty field.
      {",", "a,b,\r\n", {"a", "b", "", ""}},
      {",", "a,b,\n", {"a", "b", ""}},
      {",", "a,b\r\n", {"a", "b"}},
      {",", "x,12", {"x", "12"}},  // the last line needs no break
      {",", "\"1,000\",x\r\n", {"1,000", "x"}},
      {",", "  12% ,(3.5)\r\n", {"12", "-3.5"}},
      {",", "\"(1,000)\"\r\n", {"-1,000"}},
      {"", "a,b c;d\r\n", {"a,b c;d"}},  // no separator: the line is one field
      {",", "\ta\tb\t,c\r\n", {"a\tb", "c"}},
      {"\t,; ", "1\t2;3 4,5\r\n", {"1", "2", "3", "4", "5"}},
      {";", "1,5;-2,25;EUR\r\n", {"1,5", "-2,25", "EUR"}},
      {",", "ab\"c,d\"e,f\r\n", {"abc,de", "f"}},  // a quote may open inside a field
      {",", "\xE2\x82\xAC" "12,\xC3\xA4\r\n", {"\xE2\x82\xAC" "12", "\xC3\xA4"}},
      // Long fields are scanned sixteen bytes at a time: a mark or a quote is found wherever
      // it falls, in a whole chunk, on a chunk's edge or in the last, overlapping one.
      {",", "\"1234567890123456789.5\",x\r\n", {"1234567890123456789.5", "x"}},
      {",", "1234567890123456%,a\r\n", {"1234567890123456", "a"}},
      {",", "12345678901234567(8)\r\n", {"12345678901234567-8"}},
      {",", "(23456789012345678901234567890123,b\r\n", {"-23456789012345678901234567890123", "b"}},
      {",", "abcdefghijklmnopqrstuvwxyz0123456789%\r\n", {"abcdefghijklmnopqrstuvwxyz0123456789"}},
      {",", "\"abcdefghijklmnopqrstuvwxyz,0123\"\"9\",z\r\n", {"abcdefghijklmnopqrstuvwxyz,01239", "z"}},
      {",", "\"0123456789abcdef\",\"0123456789abcdef0\"\r\n", {"0123456789abcdef", "0123456789abcdef0"}},
      // A field that is one quoted run: blanks inside the quotes stay, marks still go, and a
      // run that something other than a separator or a line break follows is read whole.
      {",", "\" 12 \",\"\",\"x\"\r\n", {" 12 ", "", "x"}},
      {",", "\"12%\",\"(3)\",\"a\"b,\"c\"\"d\"\r\n", {"12", "-3", "ab", "cd"}},
      {",", "\"a\" ,\"b\"", {"a", "b"}},
      // A mark counts before the closing quote only, wherever the sixteen bytes fall.
      {",", "\"ab\",(3),\"0123456789abcde\"(1%)\r\n", {"ab", "-3", "0123456789abcde-1"}},
      {",", "\"0123456789abcdefghij%\",\"0123456789abcdef\",\"(0123456789abcdef\"\r\n",
       {"0123456789abcdefghij", "0123456789abcdef", "-0123456789abcdef"}},
      // Runs whose closing quote is the thirty-first, thirty-second or thirty-third byte after
      // the opening one, with and without a mark just before it.
      {",", std::string("\"").append(30, 'a').append("\",\"").append(31, 'b').append("\",\"").append(32, 'c').append("\"\r\n"),
       {std::string(30, 'a'), std::string(31, 'b'), std::string(32, 'c')}},
      {",", std::string("\"").append(30, 'a').append("%\",\"").append(29, 'b').append(")\",x\r\n"),
       {std::string(30, 'a'), std::string(29, 'b'), "x"}},
      // Plain fields are viewed as they stand up to their separator, a line break, the NUL or
      // the record's end; a byte the cleaning touches anywhere in them, or a separator that is
      // itself such a byte (a quote too), sends them the long way.
      {",", "1,-1,0\r\n", {"1", "-1", "0"}},
      {",", "ab,c d,e\t,f;g,h%,i)\r\n", {"ab", "c d", "e", "f;g", "h", "i"}},
      {",", "a\"b\",c\"\r\n", {"ab", "c"}},
      {" ", "a b  c\r\n", {"a", "b", "", "c"}},
      {"%(", "1%2(3)\r\n", {"1", "2", "3"}},
      {"\"", "a\"b\"\"c\r\n", {"abc"}},
      {",\"", "\"a\",b\r\n", {"", "a,b"}},
      {"\r,", "a,b\r\n", {"a", "b", ""}},
  };
  for (const Case& c : cases) {
    std::vector<Record> records = tokenize(c.separators, c.text);
    ASSERT_EQ(records.size(), 1u) << c.text;
    EXPECT_EQ(records[0], c.fields) << c.text;
  }
}

TEST(TradeFileTokenizer, MergedLinesAndUnclosedQuotes) {
  EXPECT_EQ(tokenize(",", "a,b\r\nc,d\r\ne,f\r\ng\r\n", 1),
            (std::vector<Record>{{"a", "b", "c", "d"}, {"e", "f", "g"}}));
  EXPECT_EQ(tokenize(",", "a,b\r\nc,d\r\ne,f\r\n", 1), (std::vector<Record>{{"a", "b", "c", "d"}, {"e", "f"}}));
  // A quote left open never takes in the next record.
  EXPECT_EQ(tokenize(",", "\"abc,1\r\nx,2\r\n"), (std::vector<Record>{{"abc,1"}, {"x", "2"}}));
  EXPECT_EQ(tokenize(",", "\"abcdefghijklmnopqrstuvwxyz,1\r\nx,2\r\n"),
            (std::vector<Record>{{"abcdefghijklmnopqrstuvwxyz,1"}, {"x", "2"}}));
  EXPECT_EQ(tokenize(",", "1,a\r\n2,\"b\r\nz,9\r\n", 1), (std::vector<Record>{{"1", "a", "2", "b"}, {"z", "9"}}));
  // Nor a quote of the next record that falls in the same sixteen bytes.
  EXPECT_EQ(tokenize(",", "\"ab\r\n\"x\",2\r\n"), (std::vector<Record>{{"ab"}, {"x", "2"}}));
  EXPECT_EQ(tokenize(",", "\"ab\r\nx\",2\r\n").front(), (Record{"ab"}));
  EXPECT_EQ(tokenize(",", "1,\"ab\n(x\",2\n").front(), (Record{"1", "ab"}));
}

TEST(TradeFileTokenizer, HeaderSkipAndNulEnd) {
  std::string text = "Symbol,P/L\r\nSkip this line.\r\nES,100\r\n";
  const char* data = SkipLines(text.c_str(), 2);
  EXPECT_EQ(tokenize(",", data), (std::vector<Record>{{"ES", "100"}}));
  EXPECT_EQ(*SkipLines(text.c_str(), 9), '\0');
  // Empty lines are no lines to skip: the header is the first line written.
  const std::string blanksFirst = "\r\n\r\n" + text;
  EXPECT_EQ(tokenize(",", SkipLines(blanksFirst.c_str(), 2)), (std::vector<Record>{{"ES", "100"}}));
  EXPECT_EQ(tokenize(",", "\n\nES,1\n\nNQ,2\n\n"), (std::vector<Record>{{"ES", "1"}, {"NQ", "2"}}));

  // Files written by older versions end in a NUL byte; the text ends there.
  std::string bytes("ES,1\r\nNQ,2\r\n\0", 13);
  const std::optional<std::string> decoded = DecodeTradeFileText(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(CountDataLines(",", decoded->c_str(), 0), 2);
}

TEST(TradeFileTokenizer, WholeFileEncoding) {
  // One decision for the whole file: UTF-8 when valid, else Windows-1252.
  EXPECT_EQ(tokenize(";", DecodeTradeFileText("\xEF\xBB\xBF" "\xE2\x82\xAC" "1;x\r\n").value()),
            (std::vector<Record>{{"\xE2\x82\xAC" "1", "x"}}));
  EXPECT_EQ(tokenize(";", DecodeTradeFileText("\x80" "1;M\xFC" "ller\r\n").value()),
            (std::vector<Record>{{"\xE2\x82\xAC" "1", "M\xC3\xBC" "ller"}}));
}

// The file's own buffer is used in place when it is valid UTF-8; every input gives the same text
// (or the same refusal) as decoding a copy.
TEST(TradeFileTokenizer, BufferDecodingMatchesTheCopy) {
  const std::string inputs[] = {
      std::string(""),
      std::string("ES,1\r\nNQ,2\r\n"),
      std::string("ES,1\r\nNQ,2\r\n\0\0", 14),
      std::string("\0\0", 2),
      std::string("ES,1\0NQ,2\r\n", 11),
      std::string("\xEF\xBB\xBF" "\xE2\x82\xAC" "1;x\r\n"),
      std::string("\xEF\xBB\xBF"),
      std::string("\x80" "1;M\xFC" "ller\r\n"),
      std::string("\x80" "1\0", 3),
      std::string("\xFF\xFE" "E\0S\0,\0" "1\0", 10),
      std::string("\xFF\xFE" "E\0S\0,\0" "1", 9),
      std::string("\xFE\xFF" "\0E\0S\0\0", 8),
      std::string("abcdefghijklmnop\xC3\xA9qrstuvwxyz0123456789"),
      std::string("abcdefghijklmnop\xC3qrstuvwxyz0123456789"),
  };
  for (const std::string& in : inputs) {
    TradeFileBytes bytes;
    bytes.owned.reset(new char[in.size() + 1 + TradeFileBytes::kPadding]());
    std::copy(in.begin(), in.end(), bytes.owned.get());
    bytes.data = bytes.owned.get();
    bytes.size = in.size();
    std::string converted;
    const std::optional<std::string_view> text = DecodeTradeFileText(bytes, converted);
    const std::optional<std::string> copy = DecodeTradeFileText(in);
    ASSERT_EQ(text.has_value(), copy.has_value()) << in;
    if (copy) {
      EXPECT_EQ(std::string(*text), *copy) << in;
      // The text's end is followed by its NUL.
      EXPECT_EQ(text->data()[text->size()], '\0') << in;
    }
  }
}

TEST(TradeFileTokenizer, ReplaceParenWithMinus) {
  std::string s = "((1)";
  EXPECT_EQ(ReplaceParenWithMinus(s), 2);
  EXPECT_EQ(s, "--1)");
  std::string none = "12";
  EXPECT_EQ(ReplaceParenWithMinus(none), 0);
  EXPECT_EQ(GetNextField(",", nullptr, 0), "");
}
