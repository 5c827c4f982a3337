#include <gtest/gtest.h>

#include <chrono>


#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "engine/model/tradefilereader.h"
#include "engine/model/tradefiletokenizer.h"
#include "engine/model/tradefilewriter.h"
#include "platform/filefingerprint.h"
#include "platform/largebuffer.h"
#include "platform/textcodec.h"
#include "platform/filesnapshot.h"
#include "model/tradefilefixture.h"
#include "support/appendingprocess.h"
#include "support/sharedwriter.h"

using platform::MessageResult;
using platform::OleDate;
using TC = TradeColumnCode;

namespace {

constexpr std::uint32_t kEnglishUS = 0x0409;
constexpr std::uint32_t kGerman = 0x0407;
const char* const kOutOfSequence = "Trades are out of sequence. List of trades will be sorted by exit date.";

const TradeFileFormat kSymbolExitPl = TradeFileTest::columns({TC::Symbol, TC::ExitDate, TC::ProfitLoss});

std::vector<double> profits(const Sequence& s) {
  std::vector<double> out;
  for (int i = 0; i < s.m_tradeCount; ++i) out.push_back(s.m_trades[i].m_profitLoss);
  return out;
}

}  // namespace

class TradeFileReaderTest : public TradeFileTest {};

TEST_F(TradeFileReaderTest, LineEndsAndBlankLinesDoNotChangeTheTrades) {
  // Empty lines make no record wherever they stand (before the first record, between records,
  // after the last one, before a header line, between the two lines of a merged record), in
  // every line ending.
  const std::string es = "ES,3/7/2024 9:30:00 AM", nq = "NQ,3/8/2024", ym = "YM,3/9/2024 4:00:00 PM";
  const std::string r1 = es + ",100", r2 = nq + ",-50.5", r3 = ym + ",25";
  TradeFileFormat header = kSymbolExitPl;
  header.m_skipLines = 1;
  header.m_linesToSkip = 1;
  TradeFileFormat merged = kSymbolExitPl;
  merged.m_mergeLines = 1;
  struct Case {
    std::string what;
    std::string text;
    TradeFileFormat format;
  };
  std::vector<Case> cases = {
      {"mixed line ends, a line of blanks and separators last",
       "\r\n\r\n" + r1 + "\r\n\r\n\n\n" + r2 + "\r" + r3 + "\r\n\r\n , \r\n", kSymbolExitPl},
  };
  const std::pair<const char*, std::string> ends[] = {{"LF", "\n"}, {"CR LF", "\r\n"}, {"CR", "\r"}};
  for (const auto& [name, e] : ends) {
    const std::string n = name;
    cases.push_back({n + ": none", r1 + e + r2 + e + r3 + e, kSymbolExitPl});
    cases.push_back({n + ": at the start", e + e + r1 + e + r2 + e + r3 + e, kSymbolExitPl});
    cases.push_back({n + ": between records", r1 + e + e + e + r2 + e + e + r3 + e, kSymbolExitPl});
    cases.push_back({n + ": at the end", r1 + e + r2 + e + r3 + e + e + e, kSymbolExitPl});
    cases.push_back({n + ": everywhere, the last line without its end", e + r1 + e + e + r2 + e + e + e + r3,
                     kSymbolExitPl});
    cases.push_back({n + ": before the header line", e + e + "Symbol,Exit,P/L" + e + e + r1 + e + r2 + e + r3 + e,
                     header});
    cases.push_back({n + ": around and inside merged records",
                     e + e + es + e + "100" + e + e + nq + e + e + "-50.5" + e + ym + e + "25" + e + e, merged});
    // A line of spaces and tabs is as empty as a line of nothing.
    for (const std::string b : {"   ", "\t", " \t  "}) {
      cases.push_back({n + ": lines of blanks at the start, between records and at the end",
                       b + e + b + e + r1 + e + b + e + r2 + e + b + e + b + e + r3 + e + b + e, kSymbolExitPl});
      cases.push_back(
          {n + ": a line of blanks last, without its line end", r1 + e + r2 + e + r3 + e + b, kSymbolExitPl});
      cases.push_back({n + ": lines of blanks before and after the header line",
                       b + e + "Symbol,Exit,P/L" + e + b + e + r1 + e + r2 + e + r3 + e, header});
      cases.push_back({n + ": lines of blanks around and inside merged records",
                       b + e + es + e + b + e + "100" + e + nq + e + b + e + "-50.5" + e + b + e + ym + e + "25" +
                           e + b,
                       merged});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MarketSystem ms;
    ms.m_info.parseLcid = kEnglishUS;
    ASSERT_EQ(ReadTradesFile(ms, write("t.csv", c.text), c.format, TradeReadMode::Replace), 1);
    const Sequence& s = ms.m_sequence;
    ASSERT_EQ(s.m_tradeCount, 3);
    EXPECT_EQ(s.m_trades[0].m_symbol, "ES");
    EXPECT_EQ(profits(s), (std::vector<double>{100, -50.5, 25}));
    EXPECT_EQ(s.m_trades[2].m_exitDate, OleDate::fromCivil(2024, 3, 9, 16, 0, 0));
    EXPECT_EQ(s.m_hasDates, 1);
    EXPECT_EQ(s.m_dateProblem, 0);
  }
}

// A line of three spaces between the second and third trades made a trade without a result, at
// which the analysis stopped; a tab alone before the header, with one line to skip, had the
// header read as a trade and skipped the first. Every trade is read, each with its own result.
TEST_F(TradeFileReaderTest, ALineOfBlanksIsNoTradeWithoutAResult) {
  const std::string trades = "ES,1/2/2024,100\r\nNQ,1/3/2024,-50\r\n   \r\nYM,1/4/2024,25\r\n"
                             "CL,1/5/2024,-75\r\nGC,1/8/2024,100\r\n";
  TradeFileFormat header = kSymbolExitPl;
  header.m_skipLines = 1;
  header.m_linesToSkip = 1;
  for (const auto& [text, format] :
       {std::pair{trades, kSymbolExitPl}, std::pair{"\t\r\nSymbol,Date,P/L\r\n" + trades, header}}) {
    MarketSystem ms;
    ms.m_info.parseLcid = kEnglishUS;
    ASSERT_EQ(ReadTradesFile(ms, write("t.csv", text), format, TradeReadMode::Replace), 1);
    const Sequence& s = ms.m_sequence;
    EXPECT_EQ(profits(s), (std::vector<double>{100, -50, 25, -75, 100}));
    for (int i = 0; i < s.m_tradeCount; ++i) EXPECT_TRUE(s.m_trades[i].m_hasProfitLoss) << i;
    EXPECT_EQ(s.m_hasDates, 1);
  }
}

// The file's bytes may end on a page's last byte, where the sixteen-byte scans of the last
// field read into the zeros after them.
// Where a last line read as a trade without its line end begins, in the bytes the read covers:
// a later read of what another program adds to that line starts there.
TEST_F(TradeFileReaderTest, ALastLineReadWithoutItsLineEndIsNamedByWhereItBegins) {
  const TradeFileFormat layout = columns({TradeColumnCode::Symbol, TradeColumnCode::ProfitLoss});
  const struct {
    const char* what;
    std::string bytes;
    std::optional<std::uint64_t> openAt;
  } cases[] = {
      {"ends with a line end", "ES,100\r\nES,12\r\n", std::nullopt},
      {"ends with a carriage return alone", "ES,100\r\nES,12\r", std::nullopt},
      {"ends inside its last line", "ES,100\r\nES,12", 8},
      {"one line without a line end", "ES,12", 0},
      // A line of blanks is no last line.
      {"ends with a line end and a line of blanks", "ES,100\r\nES,12\r\n \t ", std::nullopt},
      {"a line of blanks before a last line without its end", "ES,100\r\n \t\r\nES,12", 12},
      {"after a byte-order mark", "\xEF\xBB\xBF" "ES,100\nES,12", 10},
      // Cut short (fewer fields than the line before): not read, so not named.
      {"a last line cut short", "ES,100\r\nES", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = write("open.csv", c.bytes);
    if (!c.openAt && c.bytes.back() == 'S')
      ui.expectMessage("The last line of " + file + " has no line end and only 1 of 2 fields: it looks cut short, "
                       "perhaps while another program was still writing it, and was not read as a trade.",
                       platform::MessageResult::Ok);
    MarketSystem read;
    read.m_info.parseLcid = 0x0409;
    platform::FileFingerprint readAs;
    std::optional<std::uint64_t> openAt = 12345;
    ASSERT_EQ(ReadTradesFile(read, file, layout, TradeReadMode::Replace | TradeReadMode::Quiet, &readAs, {}, &openAt),
              1);
    EXPECT_EQ(openAt, c.openAt);
    if (c.openAt) { EXPECT_EQ(readAs.size, c.bytes.size()); }
  }
}

// The records of a file's bytes, read with no system, no file and no message, are those a read of
// the file gives, with the notices it shows in the same order and the same ends of what it read.
TEST_F(TradeFileReaderTest, TheRecordsOfBytesAreThoseTheirFileReadsAs) {
  TradeFileFormat header = kSymbolExitPl;
  header.m_skipLines = 1;
  header.m_linesToSkip = 1;
  TradeFileFormat merged = kSymbolExitPl;
  merged.m_mergeLines = 1;
  TradeFileFormat german = columns({TC::Symbol, TC::LongShort, TC::EntryDate, TC::EntryTime, TC::EntryPrice,
                                    TC::ExitDate, TC::ExitTime, TC::ExitPrice, TC::Size, TC::ProfitLoss});
  german.m_commaSeparated = 0;
  german.m_semicolonSeparated = 1;
  german.m_skipLines = 1;
  german.m_linesToSkip = 2;
  const TradeFileFormat typed = columns({TC::Symbol, TC::ExitDate, TC::ProfitLoss, TC::TradeType, TC::Risk, TC::Atr});
  const std::string r1 = "ES,3/7/2024 9:30:00 AM,100", r2 = "NQ,3/8/2024,-50.5", r3 = "YM,3/9/2024 4:00:00 PM,25";
  std::string utf16 = "\xFF\xFE";
  for (char16_t u : platform::utf8ToUtf16("M\xC3\xBC" "ller,3/7/2024,100\r\nNQ \xE2\x82\xAC,3/8/2024,-50.5"))
    utf16 += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
  const auto execution = [](int day, const char* type, const char* values) {
    return std::string("<Trade><Year>2024</Year><Month>3</Month><Day>") + std::to_string(day) +
           "</Day><Hour>10</Hour><Minute>0</Minute><Second>0</Second><Type>" + type + "</Type>" + values + "</Trade>\n";
  };
  const std::string laterPair = execution(3, "Sell", "<Quantity>1</Quantity><Price>72</Price>") +
                                execution(4, "BuyToCover", "<Profit>-500</Profit><Quantity>1</Quantity>");
  const std::string earlierPair = execution(1, "Buy", "<Quantity>2</Quantity><Price>70.5</Price>") +
                                  execution(2, "Sell", "<Profit>2000</Profit><Quantity>2</Quantity>");
  struct Case {
    const char* what;
    std::string bytes;
    TradeFileFormat format;
    std::uint32_t lcid = kEnglishUS;
    const char* name = "records.csv";  // an XML list is read by its file's extension only
  };
  const Case cases[] = {
      {"mixed line ends and blank lines", "\r\n\r\n" + r1 + "\r\n\r\n\n\n" + r2 + "\r" + r3 + "\r\n \t\r\n , \r\n",
       kSymbolExitPl},
      {"a header line after blank lines", "\n\nSymbol,Exit,P/L\n\n" + r1 + "\n" + r2 + "\n" + r3 + "\n", header},
      {"two-line records, blank lines inside them",
       "\r\rES,3/7/2024\r100\r\rNQ,3/8/2024\r\r-50.5\rYM,3/9/2024\r", merged},
      {"decimal commas, two header lines, Windows-1252",
       "Depot M\xFC" "ller\r\nWertpapier;Richtung;...\r\n"
       "BASF;Short;07.03.2024;09:30:05;46,12;08.03.2024;17:29:59;45,02;100;(110,00 \x80)\r\n"
       "M\xFCnchener R\xFC" "ck;Long;08.03.2024;09:00:00;1.330,5;09.03.2024;11:00:00;1.340,25;10;97,50 \x80\r\n",
       german, kGerman},
      {"UTF-16, its last line without its line end", utf16, kSymbolExitPl},
      {"out of order, a date that is none, types by words", "A,3/9/2024,1,Fee,2,0.5\nB,2/31/2024,2,Payout,0,0\n"
       "C,3/5/2024,3,W,0,0\nD,3/1/2024,-4,Deposit,1,1\n", typed},
      {"a last line read without its line end", r1 + "\r\n" + r2, kSymbolExitPl},
      {"a last line cut short", r1 + "\r\n" + r2 + "\r\nYM,3/9", kSymbolExitPl},
      {"nothing but a byte-order mark and blanks", "\xEF\xBB\xBF\r\n  \r\n", kSymbolExitPl},
      {"a NUL inside the text", r1 + std::string("\r\n\0\0x", 5) + r2 + "\r\n", kSymbolExitPl},
      {"an XML list, out of order", "<Report><Symbol>CL</Symbol><Trades>\n" + laterPair + earlierPair + "</Trades>",
       TradeFileFormat(), kEnglishUS, "records.xml"},
      {"an XML file without its list", "<Report><Symbol>CL</Symbol></Report>", TradeFileFormat(), kEnglishUS,
       "records.xml"},
  };
  const TradeFileFormat everyColumn =
      columns({TC::EntryDate, TC::EntryPrice, TC::ExitDate, TC::ExitPrice, TC::StopPrice, TC::LongShort,
               TC::ProfitLoss, TC::Risk, TC::Size, TC::Symbol, TC::Atr, TC::CurrencyConversion, TC::TradeType,
               TC::EntryTime, TC::ExitTime});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = write(c.name, c.bytes);
    MarketSystem read;
    read.m_info.parseLcid = c.lcid;
    platform::FileFingerprint readAs;
    std::optional<std::uint64_t> openAt;
    std::vector<std::string> shown;
    int result = 0;
    {
      AnsweringNo answers;
      result = ReadTradesFile(read, file, c.format, TradeReadMode::Replace, &readAs, {}, &openAt);
      shown = answers.messages;
    }
    TradeRecordsOptions options(c.lcid);
    options.path = file;
    const TradeRecords fromBytes = ReadTradeRecords(c.bytes, c.format, options);
    const TradeRecords fromFile = ReadTradeFileRecords(file, c.format, TradeRecordsOptions(c.lcid));
    const bool xml = TradeFileExtension(file) == "xml";
    for (const TradeRecords* records : {&fromBytes, &fromFile}) {
      if (xml && records == &fromBytes) continue;
      EXPECT_EQ(records->result, result);
      std::vector<std::string> told;
      for (const TradeReadNotice& notice : records->notices) told.push_back(notice.text);
      EXPECT_EQ(told, shown);
      if (result != 1) continue;
      EXPECT_EQ(records->unread, TradeFileUnread::None);
      EXPECT_EQ(records->openLineAt, openAt);
      EXPECT_EQ(records->keptBytes.value_or(c.bytes.size()), readAs.size);
      const Sequence& s = records->trades;
      EXPECT_EQ(s.m_capacity, read.m_sequence.m_capacity);
      EXPECT_EQ(s.m_orderLength, read.m_sequence.m_orderLength);
      EXPECT_EQ(s.m_hasDates, read.m_sequence.m_hasDates);
      EXPECT_EQ(s.m_dateProblem, read.m_sequence.m_dateProblem);
      EXPECT_EQ(BuildTradeFileText(s, everyColumn, kEnglishUS),
                BuildTradeFileText(read.m_sequence, everyColumn, kEnglishUS));
    }
  }
}

TEST_F(TradeFileReaderTest, LastFieldIsReadWhereverTheFileEndsInItsPage) {
  const std::string record = "ES,3/7/2024,\"12.25\"\r\n", last = "NQ,3/8/2024,\"-7.125\"";
  for (std::size_t size : {4080, 4095, 4096, 4097, 8192}) {
    SCOPED_TRACE(size);
    const std::size_t records = (size - last.size()) / record.size();
    std::string text = std::string(size - last.size() - records * record.size(), 'X');
    for (std::size_t i = 0; i < records; ++i) text += record;
    text += last;
    ASSERT_EQ(text.size(), size);
    ASSERT_EQ(
        ReadTradesFile(system, write("t.csv", text), kSymbolExitPl, TradeReadMode::Replace | TradeReadMode::Quiet), 1);
    const Sequence& s = system.m_sequence;
    ASSERT_EQ(s.m_tradeCount, static_cast<int>(records) + 1);
    EXPECT_EQ(s.m_trades[0].m_profitLoss, 12.25);
    EXPECT_EQ(s.m_trades[records].m_symbol, "NQ");
    EXPECT_EQ(s.m_trades[records].m_profitLoss, -7.125);
  }
}

TEST_F(TradeFileReaderTest, FieldCleaningQuotesParenthesesAndPercent) {
  TradeFileFormat f = columns({TC::Symbol, TC::ProfitLoss, TC::EntryPrice, TC::Risk, TC::ExitPrice, TC::Size});
  write("t.csv", "\"E,S\",\"1,234.50\",\"(1,000)\", 12% ,\"$2,500.25\",\"(3)\"\r\n");
  ASSERT_EQ(ReadTradesFile(system, path("t.csv"), f, TradeReadMode::Replace | TradeReadMode::Quiet), 1);
  const Trade& t = system.m_sequence.m_trades[0];
  EXPECT_EQ(t.m_symbol, "E,S");
  EXPECT_EQ(t.m_profitLoss, 1234.5);
  EXPECT_EQ(t.m_entryPrice, -1000);
  EXPECT_EQ(t.m_risk, 12);
  EXPECT_EQ(t.m_exitPrice, 2500.25);
  EXPECT_EQ(t.m_size, 3);
  EXPECT_EQ(t.m_direction, -1);  // from the size's sign
}

// A symbol loses its quotes and the blanks and apostrophes at its ends; one without any of them
// is taken as it stands.
TEST_F(TradeFileReaderTest, SymbolsAreTrimmedOfQuotesAndApostrophes) {
  write("t.csv", "ES,3/7/2024,1\r\n'NQ',3/8/2024,2\r\n 'YM' ,3/9/2024,3\r\na'b,3/10/2024,4\r\n'',3/11/2024,5\r\n"
                 "\"C L\",3/12/2024,6\r\n'6E ',3/13/2024,7\r\n(ES),3/14/2024,(8)\r\n");
  ASSERT_EQ(ReadTradesFile(system, path("t.csv"), kSymbolExitPl, TradeReadMode::Replace | TradeReadMode::Quiet), 1);
  std::vector<std::string> symbols;
  for (const Trade& t : system.m_sequence.m_trades) symbols.push_back(t.m_symbol);
  // The last symbol's cleaned text is kept while the fields after it are cleaned.
  EXPECT_EQ(symbols, (std::vector<std::string>{"ES", "NQ", "YM", "a'b", "", "C L", "6E", "-ES"}));
  EXPECT_EQ(system.m_sequence.m_trades[7].m_profitLoss, -8);
}

TEST_F(TradeFileReaderTest, SemicolonFileWithDecimalCommasAndHeaderLines) {
  TradeFileFormat f = columns({TC::Symbol, TC::LongShort, TC::EntryDate, TC::EntryTime, TC::EntryPrice,
                               TC::ExitDate, TC::ExitTime, TC::ExitPrice, TC::Size, TC::ProfitLoss});
  f.m_commaSeparated = 0;
  f.m_semicolonSeparated = 1;
  f.m_skipLines = 1;
  f.m_linesToSkip = 2;
  // Windows-1252 bytes: the euro sign is 0x80, u-umlaut 0xFC.
  write("t.txt",
        "Depot M\xFC" "ller\r\nWertpapier;Richtung;...\r\n"
        "BASF;Short;07.03.2024;09:30:05;46,12;08.03.2024;17:29:59;45,02;100;(110,00 \x80)\r\n"
        "M\xFCnchener R\xFC" "ck;Long;08.03.2024;09:00:00;1.330,5;09.03.2024;11:00:00;1.340,25;10;97,50 \x80\r\n");
  system.m_info.parseLcid = kGerman;
  ASSERT_EQ(ReadTradesFile(system, path("t.txt"), f, TradeReadMode::Replace), 1);
  const Sequence& s = system.m_sequence;
  ASSERT_EQ(s.m_tradeCount, 2);
  EXPECT_EQ(s.m_trades[0].m_direction, -1);
  EXPECT_EQ(s.m_trades[0].m_entryPrice, 46.12);
  EXPECT_EQ(s.m_trades[0].m_profitLoss, -110.0);
  EXPECT_EQ(s.m_trades[0].m_entryDate, OleDate::fromCivil(2024, 3, 7, 9, 30, 5));
  EXPECT_EQ(s.m_trades[0].m_exitDate, OleDate::fromCivil(2024, 3, 8, 17, 29, 59));
  EXPECT_EQ(s.m_trades[1].m_symbol, "M\xC3\xBCnchener R\xC3\xBC" "ck");
  EXPECT_EQ(s.m_trades[1].m_entryPrice, 1330.5);
  EXPECT_EQ(s.m_trades[1].m_exitPrice, 1340.25);
  EXPECT_EQ(s.m_trades[1].m_profitLoss, 97.5);
  EXPECT_EQ(s.m_hasDates, 1);

  // More header lines asked for than the file has: no trades, and the call still succeeds.
  f.m_linesToSkip = 50;
  ASSERT_EQ(ReadTradesFile(system, path("t.txt"), f, TradeReadMode::Replace), 1);
  EXPECT_EQ(system.m_sequence.m_tradeCount, 0);

  // A platform starts the file anew with only its heading lines, then writes trades to it: the
  // empty read leaves the file's locale, so the trades after it read as they did before.
  f.m_linesToSkip = 2;
  const std::string text = readBytes(path("t.txt"));
  write("t.txt", text.substr(0, text.find("BASF")));
  system.m_info.displayLcid = kGerman;
  system.m_info.description = "DAX";
  ASSERT_EQ(ReadTradesFile(system, path("t.txt"), f, TradeReadMode::Replace), 1);
  EXPECT_EQ(system.m_sequence.m_tradeCount, 0);
  EXPECT_EQ(system.m_info.parseLcid, kGerman);
  EXPECT_EQ(system.m_info.displayLcid, kGerman);
  EXPECT_EQ(system.m_info.description, "DAX");
  write("t.txt", text);
  ASSERT_EQ(ReadTradesFile(system, path("t.txt"), f, TradeReadMode::Replace), 1);
  ASSERT_EQ(system.m_sequence.m_tradeCount, 2);
  EXPECT_EQ(system.m_sequence.m_trades[1].m_entryPrice, 1330.5);
  EXPECT_EQ(system.m_sequence.m_trades[1].m_profitLoss, 97.5);
}

TEST_F(TradeFileReaderTest, MergedLinePairs) {
  TradeFileFormat f = columns({TC::Symbol, TC::ExitDate, TC::ProfitLoss, TC::Size});
  f.m_mergeLines = 1;
  write("t.csv", "ES,3/7/2024\r\n100,2\r\nNQ,3/8/2024\r\n-40,1\r\nYM,3/9/2024\r\n");
  ASSERT_EQ(ReadTradesFile(system, path("t.csv"), f, TradeReadMode::Replace), 1);
  const Sequence& s = system.m_sequence;
  ASSERT_EQ(s.m_tradeCount, 3);
  EXPECT_EQ(profits(s), (std::vector<double>{100, -40, 0}));
  EXPECT_EQ(s.m_trades[1].m_size, 1);
  EXPECT_EQ(s.m_trades[2].m_hasProfitLoss, 0);
}

TEST_F(TradeFileReaderTest, DirectionAndTypeRules) {
  struct DirectionCase {
    const char* text;
    int direction;
  };
  const DirectionCase directions[] = {
      {"Buy", 1},  {"Cover", 1}, {"long", 1},   {"Sell", -1}, {"Short", -1}, {"V", -1},  {"1", 1},
      {"-2", -1},  {"0", 0},     {"", 0},       {"0.5", 0},   {"SellLong", 1}, {"x", 0}, {"-0.7", 0},
      // Signed runs of digits, read quickly, as the number's sign; a number too large for a
      // double reads as none, and one past the int range is clamped.
      {"-1", -1},  {"+3", 1},    {"-0", 0},     {"+0", 0},    {"007", 1},    {"-000", 0}, {"-", 0}, {"+", 0},
      {"1L", 1},   {"-5S", -1},  {"9", 1},  {"12345678901234567890", 1}, {"-99999999999", -1},
      {"1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000", 0},
  };
  for (const DirectionCase& c : directions) EXPECT_EQ(ParseDirectionField(c.text), c.direction) << c.text;

  struct TypeCase {
    const char* text;
    std::optional<int> type;
  };
  const NumberParser numbers = NumberParser::forLcid(kEnglishUS);
  const TypeCase types[] = {
      {"Fee", 1}, {"cost", 1}, {"Addition", 2}, {"Percent", 3}, {"Withdrawal", 2}, {"deposit", 2}, {"W", 2},
      {"Regular", 0}, {"Interest", 0},
      {"'C'", 1}, {"2", 2},    {"3.9", 3},      {"-1", 0},       {"", 0},           {"*", 0},
      // A type the engine does not know reads as regular instead of an unsized trade shown as regular.
      {"7", 0},   {"99999999999", 0},
      // One digit, read without the number reader.
      {"0", 0},   {"1", 1},    {"3", 3},        {"4", 0},        {"9", 0},
  };
  for (const TypeCase& c : types) EXPECT_EQ(ParseTradeTypeField(c.text, numbers), c.type) << c.text;

  // A listed word says its type silently, a deposit's or withdrawal's word also the way the
  // money goes; any other word keeps the type of its first letter and is to be named, and so is
  // any other field that is no number written with the digits 0 to 9.
  struct WordCase {
    const char* text;
    int type;
    int flow;
    bool unlisted;
  };
  const WordCase words[] = {
      {"Trade", 0, 0, false},       {"REGULAR", 0, 0, false},     {"Fees", 1, 0, false},
      {"Commission", 1, 0, false},  {"Cost/Fee", 1, 0, false},    {"Amount", 2, 0, false},
      {"A", 2, 0, false},           {"Amt-Add/With", 2, 0, false}, {"Deposit", 2, 1, false},
      {"additions", 2, 1, false},   {"D", 2, 1, false},           {"Withdrawal", 2, -1, false},
      {" withdrawals ", 2, -1, false}, {"W", 2, -1, false},       {"Percent", 3, 0, false},
      {"Per-Add/With", 3, 0, false}, {"'P'", 3, 0, false},        {"2", 2, 0, false},
      {"-1", 0, 0, false},          {"+2", 0, 0, false},          {"3.0", 3, 0, false},
      {"", 0, 0, false},
      // Unlisted words of every first letter that means a type, and of one that means none.
      {"Charge", 1, 0, true},       {"Fx", 1, 0, true},           {"Adjustment", 2, 0, true},
      {"Dividend", 2, 0, true},     {"Wire", 2, 0, true},         {"Payout", 3, 0, true},
      {"Rollover", 0, 0, true},     {"Tax", 0, 0, true},          {"Interest", 0, 0, true},
      {"Withdrawl", 2, 0, true},    {"Gebühr", 0, 0, true},       {"Überweisung", 0, 0, true},
      // Words of every script are named, and so are symbols, marks and digits of other scripts,
      // which read as trades: a digit of another script is never the number it stands for.
      {"手数料", 0, 0, true},        {"Ἀμοιβή", 0, 0, true},       {"'ค่าธรรมเนียม'", 0, 0, true},
      {"€", 0, 0, true},            {"*", 0, 0, true},            {"→", 0, 0, true},
      {"٢", 0, 0, true},            {"३", 0, 0, true},            {"💰", 0, 0, true},
      {"⚠", 0, 0, true},            {"\xCC\x81" "Fee", 0, 0, true}, {"-", 0, 0, true},
      // A number with text after it is read by its number, and named.
      {"2x", 2, 0, true},           {"1 Fee", 1, 0, true},        {"E5", 0, 0, true},
  };
  const LocaleNumberReader reader(numbers);
  for (const WordCase& c : words) {
    const std::optional<TradeTypeReading> r = ReadTradeTypeField(c.text, reader);
    ASSERT_TRUE(r.has_value()) << c.text;
    EXPECT_EQ(r->type, c.type) << c.text;
    EXPECT_EQ(r->flow, c.flow) << c.text;
    EXPECT_EQ(r->unlisted, c.unlisted) << c.text;
  }

  // Whole numbers read into int fields are clamped, never converted out of range.
  TradeFileFormat f = columns({TC::Size, TC::LongShort, TC::TradeType, TC::ProfitLoss, TC::ExitDate});
  write("t.csv", "1e12,1e12,1e12,5,1/2/2024\r\n-1e12,-9e99,Cost,5,1/3/2024\r\nnan,,Fee,5,1/4/2024\r\n");
  ASSERT_EQ(ReadTradesFile(system, path("t.csv"), f, TradeReadMode::Replace), 1);
  const Sequence& s = system.m_sequence;
  EXPECT_EQ(s.m_trades[0].m_size, INT_MAX);
  EXPECT_EQ(s.m_trades[0].m_direction, 1);
  EXPECT_EQ(s.m_trades[0].m_tradeType, 0);
  EXPECT_EQ(s.m_trades[1].m_size, INT_MAX);
  EXPECT_EQ(s.m_trades[1].m_direction, -1);
  EXPECT_EQ(s.m_trades[1].m_tradeType, 1);
  EXPECT_EQ(s.m_trades[2].m_size, 0);
  EXPECT_EQ(s.m_trades[2].m_direction, 0);  // a fee without size or direction
}


TEST_F(TradeFileReaderTest, TradeTypeWordsOfATradersOwnFile) {
  // A platform's words for money moved in and out read as amounts, the way the word says
  // whatever the amount's sign; a word the reader does not list reads by its first letter, and
  // the read names each such word once, with what it was read as and its first line, and each
  // line whose sign the word overruled.
  const TradeFileFormat f = columns({TC::ProfitLoss, TC::TradeType});
  struct Case {
    const char* what;
    const char* text;
    std::vector<int> types;
    std::vector<double> amounts;
    std::string message;  // empty: none
  };
  const std::string rule =
      " A trade type is read by its number or its word: 0, R, Regular or Trade a regular trade; 1, C, F, Cost, Fee "
      "or Commission a cost or fee; 2, A or Amount an amount added (positive) or withdrawn (negative), D, Deposit "
      "or Addition an amount added and W or Withdrawal one withdrawn, whatever its sign; 3, P or Percent a percent "
      "of equity added or withdrawn.";
  const Case cases[] = {
      {"signed deposit and withdrawal", "500,Trade\n20000,Deposit\n-15000,Withdrawal\n-25,Fee\n-300,Amount\n",
       {0, 2, 2, 1, 2}, {500, 20000, -15000, -25, -300}, ""},
      {"numbers, known words and empty fields", "1,0\n2,Regular\n3,\n4,2\n", {0, 0, 0, 2}, {1, 2, 3, 4}, ""},
      {"a withdrawal without its sign", "500,Trade\n15000,Withdrawal\n",
       {0, 2}, {500, -15000},
       "On line 2 the sign of the amount disagrees with its trade type: the word decides, a withdrawal taking the "
       "amount out and a deposit or addition putting it in." + rule},
      {"signs against their words", "-100,Deposit\n100,W\n-5,Addition\n0,Withdrawal\n7,A\n",
       {2, 2, 2, 2, 2}, {100, -100, 5, 0, 7},
       "On 3 lines (1, 2, 3) the sign of the amount disagrees with its trade type: the word decides, a withdrawal "
       "taking the amount out and a deposit or addition putting it in." + rule},
      {"one unknown word", "1,R\n-2,W\n50,Interest\n", {0, 2, 0}, {1, -2, 50},
       "The trade type 'Interest' is not a word QVX knows: it was read by its first letter, as a regular trade (1 "
       "line; first on line 3)." + rule},
      {"words of every meaning, one of them twice, and a sign overruled",
       "1,Regular\n-2000,Payout\n-400,Tax\n4,'Charge'\n5,Payout\n6,Wire\n-12,Gebühr\n9,Withdrawal\n",
       {0, 3, 0, 1, 3, 2, 0, 2}, {1, -2000, -400, 4, 5, 6, -12, -9},
       "The trade types 'Payout' as a percent of equity added or withdrawn (first on line 2), 'Tax' as a regular "
       "trade (first on line 3), 'Charge' as a cost or fee (first on line 4), 'Wire' as an amount added or "
       "withdrawn by its sign (first on line 6) and 'Gebühr' as a regular trade (first on line 7) are not words QVX "
       "knows: they were read by their first letters (6 lines). On line 8 the sign of the amount disagrees with its "
       "trade type: the word decides, a withdrawal taking the amount out and a deposit or addition putting it in." +
           rule},
      // An unlisted D or W word gives no direction: its sign does, as it always has.
      {"D and W words by their signs", "-100,Dividend\n500,Wire\n", {2, 2}, {-100, 500},
       "The trade types 'Dividend' as an amount added or withdrawn by its sign (first on line 1) and 'Wire' as an "
       "amount added or withdrawn by its sign (first on line 2) are not words QVX knows: they were read by their "
       "first letters (2 lines)." + rule},
      // A field without a letter is named as the words are, each kind of it: digits of other
      // scripts, symbols, a leading combining mark, a number with text after it.
      {"a digit of another script", "500,Trade\n-400,\"٢\"\n", {0, 0}, {500, -400},
       "The trade type '٢' is not a word QVX knows: it was read as a regular trade (1 line; first on line 2)." +
           rule},
      {"fields of every kind without a letter",
       "500,Trade\n-400,١\n-400,१\n-20,💰\n-20,⚠\n-5,\xCC\x81" "Fee\n7,2x\n-20,💰\n",
       {0, 0, 0, 0, 0, 0, 2, 0}, {500, -400, -400, -20, -20, -5, 7, -20},
       "The trade types '١' as a regular trade (first on line 2), '१' as a regular trade (first on line 3), '💰' as "
       "a regular trade (first on line 4), '⚠' as a regular trade (first on line 5), '\xCC\x81" "Fee' as a regular "
       "trade (first on line 6) and '2x' as an amount added or withdrawn by its sign (first on line 7) are not "
       "words QVX knows (7 lines)." + rule},
      {"words and a symbol", "1,Tax\n2,💰\n",
       {0, 0}, {1, 2},
       "The trade types 'Tax' as a regular trade (first on line 1) and '💰' as a regular trade (first on line 2) are "
       "not words QVX knows: they were read by their first letters where they start with one (2 lines)." + rule},
      // Named whole, however many bytes its letters take; past 64 characters the cut is marked.
      {"a long word", "-12,Überweisungsgebührenrückerstattungsbetrag\n", {0}, {-12},
       "The trade type 'Überweisungsgebührenrückerstattungsbetrag' is not a word QVX knows: it was read by its first "
       "letter, as a regular trade (1 line; first on line 1)." + rule},
      // Past the eighth word the notice counts the words left, not their lines.
      {"one word left, on two lines",
       "1,Payout\n2,Tax\n3,Charge\n4,Wire\n5,Gebühr\n6,Rollover\n7,Interest\n8,Bonus\n9,Swap\n10,Swap\n",
       {3, 0, 1, 2, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       "The trade types 'Payout' as a percent of equity added or withdrawn (first on line 1), 'Tax' as a regular "
       "trade (first on line 2), 'Charge' as a cost or fee (first on line 3), 'Wire' as an amount added or "
       "withdrawn by its sign (first on line 4), 'Gebühr' as a regular trade (first on line 5), 'Rollover' as a "
       "regular trade (first on line 6), 'Interest' as a regular trade (first on line 7), 'Bonus' as a regular "
       "trade (first on line 8) and 1 other word are not words QVX knows: they were read by their first letters "
       "(10 lines)." + rule},
      {"four words left, on six lines",
       "1,Payout\n2,Tax\n3,Charge\n4,Wire\n5,Gebühr\n6,Rollover\n7,Interest\n8,Bonus\n9,Swap\n10,Spread\n"
       "11,Swap\n12,Stamp\n13,Levy\n14,Levy\n",
       {3, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
       "The trade types 'Payout' as a percent of equity added or withdrawn (first on line 1), 'Tax' as a regular "
       "trade (first on line 2), 'Charge' as a cost or fee (first on line 3), 'Wire' as an amount added or "
       "withdrawn by its sign (first on line 4), 'Gebühr' as a regular trade (first on line 5), 'Rollover' as a "
       "regular trade (first on line 6), 'Interest' as a regular trade (first on line 7), 'Bonus' as a regular "
       "trade (first on line 8) and 4 other words are not words QVX knows: they were read by their first letters "
       "(14 lines)." + rule},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.message.empty()) ui.expectMessage(c.message);
    MarketSystem ms;
    ms.m_info.parseLcid = kEnglishUS;
    ASSERT_EQ(ReadTradesFile(ms, write("t.csv", c.text), f, TradeReadMode::Replace | TradeReadMode::Quiet), 1);
    std::vector<int> types;
    std::vector<double> amounts;
    for (int i = 0; i < ms.m_sequence.m_tradeCount; ++i) {
      const Trade& t = ms.m_sequence.m_trades[static_cast<std::size_t>(i)];
      types.push_back(t.m_tradeType);
      amounts.push_back(t.m_profitLoss);
    }
    EXPECT_EQ(types, c.types);
    EXPECT_EQ(amounts, c.amounts);
  }

  // A fee written in the trader's own script is named, whatever the script, and is booked as
  // its first letter says (here: a trade), never silently.
  const struct {
    const char* script;
    const char* word;
  } scripts[] = {
      {"Han", "手数料"},
      {"Hebrew", "עמלה"},
      {"Arabic", "رسوم"},
      {"Thai", "ค่าธรรมเนียม"},
      {"Greek with breathing", "Ἀμοιβή"},
      {"Hangul", "수수료"},
      {"Devanagari", "शुल्क"},
      {"Cyrillic", "Комиссия"},
  };
  for (const auto& c : scripts) {
    SCOPED_TRACE(c.script);
    const std::string word = c.word;
    ui.expectMessage("The trade type '" + word +
                     "' is not a word QVX knows: it was read by its first letter, as a regular trade (1 line; first "
                     "on line 2)." + rule);
    MarketSystem ms;
    ms.m_info.parseLcid = kEnglishUS;
    ASSERT_EQ(ReadTradesFile(ms, write("t.csv", "500,Trade\n-400,\"" + word + "\"\n"), f,
                             TradeReadMode::Replace | TradeReadMode::Quiet),
              1);
    ASSERT_EQ(ms.m_sequence.m_tradeCount, 2);
    EXPECT_EQ(ms.m_sequence.m_trades[1].m_tradeType, 0);
    EXPECT_EQ(ms.m_sequence.m_trades[1].m_profitLoss, -400);
  }

  // A field longer than any word is named by its first 64 characters and the cut marked, never
  // inside a character, whatever its letters' lengths.
  for (const std::string letter : {"x", "ü", "料", "\xF0\x90\x90\x80"}) {
    SCOPED_TRACE(letter);
    std::string named, field;
    for (int i = 0; i < 64; ++i) named += letter;
    field = named + letter + "tail";
    ui.expectMessage("The trade type '" + named +
                     "…' is not a word QVX knows: it was read by its first letter, as a regular trade (1 line; first "
                     "on line 1)." + rule);
    MarketSystem ms;
    ms.m_info.parseLcid = kEnglishUS;
    ASSERT_EQ(
        ReadTradesFile(ms, write("t.csv", "-400," + field + "\n"), f, TradeReadMode::Replace | TradeReadMode::Quiet),
        1);
  }
}

TEST_F(TradeFileReaderTest, CostTradesWithoutPricesAndEntryAfterExit) {
  TradeFileFormat f = columns({TC::TradeType, TC::EntryDate, TC::ExitDate, TC::EntryPrice, TC::ExitPrice,
                               TC::StopPrice, TC::ProfitLoss});
  write("t.csv",
        "1,3/1/2024,3/1/2024,0,0,0,-12\r\n"
        "0,3/2/2024,3/3/2024,0,0,0,5\r\n"
        "3,3/5/2024 4:00:00 PM,3/4/2024,0,0,1,2\r\n");
  ASSERT_EQ(ReadTradesFile(system, path("t.csv"), f, TradeReadMode::Replace), 1);
  const Sequence& s = system.m_sequence;
  EXPECT_EQ(s.m_trades[0].m_hasEntryPrice + s.m_trades[0].m_hasExitPrice + s.m_trades[0].m_hasStopPrice, 0);
  EXPECT_EQ(s.m_trades[1].m_hasEntryPrice + s.m_trades[1].m_hasExitPrice + s.m_trades[1].m_hasStopPrice, 3);
  EXPECT_EQ(s.m_trades[2].m_hasStopPrice, 1);
  EXPECT_EQ(s.m_trades[2].m_entryDate, OleDate::fromCivil(2024, 3, 4));  // moved back to the exit
}

TEST_F(TradeFileReaderTest, DateProblems) {
  struct Case {
    const char* what;
    std::string text;
    int hasDates;
    int dateProblem;
    const char* message = nullptr;
  };
  const TradeFileFormat f = columns({TC::EntryDate, TC::ExitDate, TC::ProfitLoss});
  const Case cases[] = {
      {"dates usable", "3/1/2024,3/2/2024,1\r\n3/2/2024,3/4/2024,2\r\n", 1, 0},
      {"all exits at one instant", ",3/1/2024 9:30:00 AM,1\r\n,3/1/2024 9:30:00 AM,2\r\n", 0, 1},
      {"one instant, entries earlier", "2/1/2024,3/1/2024,1\r\n2/2/2024,3/1/2024,2\r\n", 1, 0},
      {"third exit unreadable, out of order", "1/1/2024,3/9/2024,1\r\n1/1/2024,3/1/2024,2\r\n1/1/2024,soon,3\r\n",
       0, 4, "A date on line 3 could not be read. The trade is read without it."},
      {"first exit missing", "1/1/2024,,1\r\n", 0, 2},
      {"no trades", "", 0, 0},
  };
  for (const Case& c : cases) {
    if (c.message) ui.expectMessage(c.message);
    MarketSystem ms;
    ms.m_info.parseLcid = kEnglishUS;
    ASSERT_EQ(ReadTradesFile(ms, write("t.csv", c.text), f, TradeReadMode::Replace), 1) << c.what;
    EXPECT_EQ(ms.m_sequence.m_hasDates, c.hasDates) << c.what;
    EXPECT_EQ(ms.m_sequence.m_dateProblem, c.dateProblem) << c.what;
  }
  // Missing entry dates take the exit dates once the dates are usable.
  ASSERT_EQ(ReadTradesFile(system, write("t.csv", ",3/1/2024,1\r\n,3/2/2024,2\r\n"), f, TradeReadMode::Replace), 1);
  EXPECT_EQ(system.m_sequence.m_trades[1].m_entryDate, OleDate::fromCivil(2024, 3, 2));
}

TEST_F(TradeFileReaderTest, DatesThatCannotBeReadAreNamedByLine) {
  // Line numbers count every line of the file: skipped header lines, blank lines, and a record
  // is named once by its first line, whichever of its dates failed.
  struct Case {
    const char* what;
    std::string text;
    TradeFileFormat format;
    bool quiet;
    const char* message;  // nullptr: none
    int trades;
  };
  TradeFileFormat withHeader = columns({TC::EntryDate, TC::ExitDate, TC::ExitTime, TC::ProfitLoss});
  withHeader.m_skipLines = 1;
  withHeader.m_linesToSkip = 1;
  TradeFileFormat merged = columns({TC::ExitDate, TC::ProfitLoss, TC::Symbol});
  merged.m_mergeLines = 1;
  const TradeFileFormat plain = columns({TC::EntryDate, TC::ExitDate, TC::ExitTime, TC::ProfitLoss});
  std::string many;
  for (int i = 1; i <= 9; ++i) many += i % 3 == 0 ? "1/1/2024,1/2/2024,,1\n" : "1/1/2024,2/30/2024,,1\n";
  const Case cases[] = {
      {"impossible day", "1/1/2021,1/2/2021,,1\r\n1/1/2021,2/31/2021,,2\r\n1/1/2021,1/4/2021,,3\r\n", plain, 0,
       "A date on line 2 could not be read. The trade is read without it.", 3},
      {"month and day out of range, a five-digit year, a time that is none",
       "Entry,Exit,Time,P/L\r\n1/1/2021,13/45/2021,,1\r\n\r\n1/1/99999,1/3/2021,,2\r\n1/1/2021,1/4/2021,25:61,3\r\n"
       "1/1/2021,1/5/2021,,4\r\n",
       withHeader, 0,
       "Dates on 3 lines could not be read (lines 2, 4, 5). Those trades are read without them.", 4},
      {"both dates of one record, quiet", "x,y,,1\nz,1/2/2024,,2\n", plain, 1,
       "Dates on 2 lines could not be read (lines 1, 2). Those trades are read without them.", 2},
      {"merged records by their first line", "1/2/2024,1\nES\nsoon,2\nNQ\n", merged, 0,
       "A date on line 3 could not be read. The trade is read without it.", 2},
      {"the first five of many", many, plain, 0,
       "Dates on 6 lines could not be read (lines 1, 2, 4, 5, 7, ...). Those trades are read without them.", 9},
      {"empty and blank date fields are no dates to read", "1/1/2024,,,1\n, \"\" ,,2\n", plain, 0, nullptr, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.message) ui.expectMessage(c.message);
    MarketSystem ms;
    ms.m_info.parseLcid = kEnglishUS;
    const TradeReadMode mode = c.quiet ? TradeReadMode::Replace | TradeReadMode::Quiet : TradeReadMode::Replace;
    ASSERT_EQ(ReadTradesFile(ms, write("t.csv", c.text), c.format, mode), 1);
    EXPECT_EQ(ms.m_sequence.m_tradeCount, c.trades);
    if (c.message) { EXPECT_EQ(ui.icons.back(), platform::MessageIcon::Warning); }
  }
}

TEST_F(TradeFileReaderTest, OutOfOrderTradesAreSortedOnce) {
  write("t.csv", "A,3/9/2024,1\r\nB,3/1/2024,2\r\nC,3/5/2024,3\r\n");
  ui.expectMessage(kOutOfSequence);
  ASSERT_EQ(ReadTradesFile(system, path("t.csv"), kSymbolExitPl, TradeReadMode::Replace), 1);
  EXPECT_EQ(profits(system.m_sequence), (std::vector<double>{2, 3, 1}));
  // Sorted again on every load, the same each time: nothing to save, the file stays as it is.
  EXPECT_EQ(system.DataSource().load.changedOnLoad, 0);
  EXPECT_EQ(system.DataSource().dirty, 0);
  EXPECT_EQ(system.m_sequence.m_hasDates, 1);

  MarketSystem quiet;
  ASSERT_EQ(ReadTradesFile(quiet, path("t.csv"), kSymbolExitPl, TradeReadMode::Replace | TradeReadMode::Quiet),
            1);  // no message
  EXPECT_EQ(profits(quiet.m_sequence), (std::vector<double>{2, 3, 1}));
}

TEST_F(TradeFileReaderTest, AppendAndReplace) {
  std::string ten, five;
  for (int i = 1; i <= 10; ++i) ten += "A,1/" + std::to_string(i) + "/2024," + std::to_string(i) + "\r\n";
  for (int i = 11; i <= 15; ++i) five += "B,1/" + std::to_string(i) + "/2024," + std::to_string(i) + "\r\n";
  ASSERT_EQ(ReadTradesFile(system, write("ten.csv", ten), kSymbolExitPl, TradeReadMode::Replace), 1);
  ASSERT_EQ(
      ReadTradesFile(system, write("five.csv", five), kSymbolExitPl, TradeReadMode::Append | TradeReadMode::Quiet), 1);
  const Sequence& s = system.m_sequence;
  ASSERT_EQ(s.m_tradeCount, 15);
  EXPECT_EQ(s.m_capacity, 15);
  EXPECT_EQ(s.m_trades[0].m_profitLoss, 1);
  EXPECT_EQ(s.m_trades[14].m_symbol, "B");
  EXPECT_EQ(s.m_orderLength, 15);
  EXPECT_EQ(s.m_hasDates, 1);

  ASSERT_EQ(ReadTradesFile(system, path("five.csv"), kSymbolExitPl, TradeReadMode::Replace), 1);
  EXPECT_EQ(system.m_sequence.m_tradeCount, 5);
  EXPECT_EQ(system.m_sequence.m_trades[0].m_profitLoss, 11);
}

TEST_F(TradeFileReaderTest, EmptyMissingAndGarbageFiles) {
  // Into a system without trades an empty file reads as no records.
  ASSERT_EQ(ReadTradesFile(system, write("empty.csv", ""), kSymbolExitPl, TradeReadMode::Replace), 1);
  EXPECT_EQ(system.m_sequence.m_tradeCount, 0);

  ASSERT_EQ(ReadTradesFile(system, write("one.csv", "ES,3/1/2024,5\r\n"), kSymbolExitPl, TradeReadMode::Replace), 1);
  ui.expectMessage("Trades file is empty.");
  EXPECT_EQ(ReadTradesFile(system, path("empty.csv"), kSymbolExitPl, TradeReadMode::Replace), 0);
  EXPECT_EQ(system.m_sequence.m_tradeCount, 1);

  EXPECT_EQ(ReadTradesFile(system, path("missing.csv"), kSymbolExitPl, TradeReadMode::Replace),
            0);  // the caller reports
  EXPECT_EQ(ReadTradesFile(system, folder(), kSymbolExitPl, TradeReadMode::Replace), 0);
  EXPECT_EQ(system.m_sequence.m_tradeCount, 1);

  std::mt19937 rng(7);
  std::string garbage(1 << 16, '\0');
  for (char& c : garbage) c = static_cast<char>(rng());
  write("garbage.csv", garbage);
  TradeFileFormat all = columns({TC::EntryDate, TC::ExitDate, TC::Symbol, TC::ProfitLoss, TC::Size,
                                 TC::LongShort, TC::TradeType, TC::EntryTime, TC::Risk});
  all.m_semicolonSeparated = all.m_tabSeparated = all.m_spaceSeparated = 1;
  // Random bytes hold NULs: no text file of trades, and nothing is read.
  ui.expectMessage(kNotTradeTextMessage);
  EXPECT_EQ(ReadTradesFile(system, path("garbage.csv"), all, TradeReadMode::Replace | TradeReadMode::Quiet), 0);
  EXPECT_EQ(system.m_sequence.m_tradeCount, 1);
  // Without them the bytes are read as text, whatever they say, and the user hears that the
  // dates in them are none (and that the last line, without its line end, looks cut short).
  for (char& c : garbage)
    if (c == '\0') c = 'x';
  ui.expectMessage("The last line of " + path("garbage.csv") +
                   " has no line end and only 2 of 7 fields: it looks cut short, perhaps while another program was "
                   "still writing it, and was not read as a trade.");
  ui.expectMessage("Dates on 498 lines could not be read (lines 1, 2, 3, 4, 5, ...). Those trades are read without them.");
  // Bytes that begin with a letter in the Trade Type column are words the user hears of.
  ui.expectMessageStartingWith("The trade types '");
  EXPECT_EQ(ReadTradesFile(system, write("garbage.csv", garbage), all, TradeReadMode::Replace | TradeReadMode::Quiet),
            1);
  EXPECT_EQ(system.m_sequence.m_hasDates, 0);
}

TEST_F(TradeFileReaderTest, FilesWithoutTextReadAsEmptyFiles) {
  // However the empty file came about: no bytes, only a byte-order mark, only line breaks.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"no bytes", ""},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF"},
      {"UTF-16 byte-order mark", "\xFF\xFE"},
      {"one line break", "\r\n"},
      {"mark, blanks and line breaks", "\xEF\xBB\xBF \n\t\r\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A system that holds trades refuses it and keeps them.
    MarketSystem held;
    held.m_info.parseLcid = kEnglishUS;
    ASSERT_EQ(ReadTradesFile(held, write("one.csv", "ES,3/1/2024,5\r\n"), kSymbolExitPl, TradeReadMode::Replace), 1);
    ui.expectMessage("Trades file is empty.");
    EXPECT_EQ(ReadTradesFile(held, write("t.csv", c.bytes), kSymbolExitPl, TradeReadMode::Replace), 0);
    EXPECT_EQ(held.m_sequence.m_tradeCount, 1);
    EXPECT_EQ(held.m_sequence.m_trades[0].m_profitLoss, 5);
    // A new system reads it as no trades.
    MarketSystem fresh;
    EXPECT_EQ(ReadTradesFile(fresh, path("t.csv"), kSymbolExitPl, TradeReadMode::Replace), 1);
    EXPECT_EQ(fresh.m_sequence.m_tradeCount, 0);
    // An XML list is refused either way.
    ui.expectMessage("XML file of trades is empty.");
    EXPECT_EQ(ReadTradesFile(fresh, write("t.xml", c.bytes), kSymbolExitPl, TradeReadMode::Replace), 0);
  }
}

TEST_F(TradeFileReaderTest, Utf16FilesReadAsTheirUtf8TwinAndNulBytesRefuseTheFile) {
  const std::string text = "M\xC3\xBC" "ller,3/7/2024,100\r\nNQ \xE2\x82\xAC,3/8/2024,-50.5\r\n";
  ASSERT_EQ(ReadTradesFile(system, write("utf8.csv", text), kSymbolExitPl, TradeReadMode::Replace), 1);
  const Sequence twin = system.m_sequence;
  ASSERT_EQ(twin.m_tradeCount, 2);

  const std::u16string units = platform::utf8ToUtf16(text);
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  for (char16_t u : units) {
    le += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    be += {static_cast<char>(u >> 8), static_cast<char>(u & 0xFF)};
  }
  for (const std::string& bytes : {le, be}) {
    MarketSystem ms;
    ms.m_info.parseLcid = kEnglishUS;
    ASSERT_EQ(ReadTradesFile(ms, write("utf16.csv", bytes), kSymbolExitPl, TradeReadMode::Replace), 1);
    const Sequence& s = ms.m_sequence;
    ASSERT_EQ(s.m_tradeCount, 2);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(s.m_trades[i].m_symbol, twin.m_trades[i].m_symbol);
      EXPECT_EQ(s.m_trades[i].m_exitDate, twin.m_trades[i].m_exitDate);
      EXPECT_EQ(s.m_trades[i].m_profitLoss, twin.m_trades[i].m_profitLoss);
    }
  }

  // Half a code unit at the end is damage: the file is refused rather than a trade made up
  // from the stray byte.
  for (const std::string& bytes : {le + "7", be + "7"}) {
    MarketSystem ms;
    ms.m_info.parseLcid = kEnglishUS;
    ui.expectMessage(kNotTradeTextMessage);
    EXPECT_EQ(ReadTradesFile(ms, write("cut.csv", bytes), kSymbolExitPl, TradeReadMode::Replace), 0);
    EXPECT_EQ(ms.m_sequence.m_tradeCount, 0);
  }

  // A NUL inside the text (here in the fifth of twenty lines) refuses the whole file, also
  // when it is XML; NULs after the last line, as older versions wrote them, do not.
  std::string twenty;
  for (int i = 1; i <= 20; ++i) twenty += "A,1/" + std::to_string(i) + "/2024," + std::to_string(i) + "\r\n";
  std::string withNul = twenty;
  withNul.insert(withNul.find("A,1/5/"), 1, '\0');
  ui.expectMessage(kNotTradeTextMessage);
  EXPECT_EQ(ReadTradesFile(system, write("nul.csv", withNul), kSymbolExitPl, TradeReadMode::Replace), 0);
  ui.expectMessage(kNotTradeTextMessage);
  EXPECT_EQ(ReadTradesFile(system, write("nul.xml", std::string("<Symbol>CL\0</Symbol>", 20)), kSymbolExitPl,
                           TradeReadMode::Replace),
            0);
  EXPECT_EQ(system.m_sequence.m_tradeCount, 2);
  ASSERT_EQ(
      ReadTradesFile(system, write("tail.csv", twenty + std::string(2, '\0')), kSymbolExitPl, TradeReadMode::Replace),
      1);
  EXPECT_EQ(system.m_sequence.m_tradeCount, 20);
}

// A file past the limit is refused before a byte of it is read, by the read and the preview
// alike, with the limit named: the user learns what size would be read. The file is sparse, so
// it costs no disk.
TEST_F(TradeFileReaderTest, AFileAboveTheLimitIsRefusedWithTheLimitNamed) {
  const std::string file = write("huge.csv", "ES,3/1/2024,5\r\n");
  std::filesystem::resize_file(file, kMaxTradeFileBytes + 1);
  const std::string message =
      "Trades file is too large to read: QVX reads trade files of up to 256 MB (about 2.2 million trades in the "
      "usual layout). Please split it into smaller files.";
  ui.expectMessage(message);
  EXPECT_EQ(ReadTradesFile(system, file, kSymbolExitPl, TradeReadMode::Replace), 0);
  EXPECT_EQ(system.m_sequence.m_tradeCount, 0);
  std::string refusal;
  EXPECT_FALSE(LoadTradeFileText(file, &refusal).has_value());
  EXPECT_EQ(refusal, message);
  // One byte less is no longer refused for its size.
  std::filesystem::resize_file(file, kMaxTradeFileBytes);
  EXPECT_NE(platform::MappedFileBytes().Map(file.c_str(), kMaxTradeFileBytes, 1), platform::MappedFileBytes::Result::TooLarge);
}

TEST_F(TradeFileReaderTest, TheTextForThePreviewTellsWhyAFileIsRefused) {
  const struct {
    const char* what;
    std::string file;
    const char* refusal;  // nullptr: the text is there
  } cases[] = {
      {"trades", write("ok.csv", "ES,3/1/2024,5\r\n"), nullptr},
      {"empty file", write("empty.csv", ""), nullptr},
      {"missing file", path("missing.csv"), "Can't open selected file. Please select another file."},
      {"folder", folder(), "Can't open selected file. Please select another file."},
      {"NUL inside", write("nul.csv", std::string("ES,1\0NQ,2\r\n", 11)), kNotTradeTextMessage},
      {"UTF-16 cut short", write("cut.csv", std::string("\xFF\xFE" "E\0S\0,", 7)), kNotTradeTextMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string refusal = "not set";
    const std::optional<std::string> text = LoadTradeFileText(c.file, &refusal);
    EXPECT_EQ(text.has_value(), c.refusal == nullptr);
    EXPECT_EQ(refusal, c.refusal ? c.refusal : "");
  }
}

TEST_F(TradeFileReaderTest, ThePreviewReadsTheBeginningOfALargeFileCutAtAWholeLine) {
  std::string text;
  for (int i = 0; text.size() < 5000; ++i) text += "M\xC3\xBCnchen," + std::to_string(i) + ",3/1/2024\r\n";
  std::string utf16 = "\xFF\xFE";
  for (char16_t u : platform::utf8ToUtf16(text)) utf16 += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
  const struct {
    const char* what;
    std::string file;
    std::size_t budget;
    bool whole;
  } cases[] = {
      {"small file: all of it", write("small.csv", text), text.size(), true},
      {"UTF-8 head", write("large.csv", text), 1000, false},
      {"UTF-16 head", write("utf16.csv", utf16), 1001, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool whole = !c.whole;
    std::string refusal = "not set";
    const std::optional<std::string> head = LoadTradeFileHead(c.file, c.budget, whole, &refusal);
    ASSERT_TRUE(head);
    EXPECT_EQ(whole, c.whole);
    EXPECT_EQ(refusal, "");
    // Whole lines of the file's text, as many as the budget holds, decoded as UTF-8.
    if (c.whole) {
      EXPECT_EQ(*head, text);
    } else {
      EXPECT_LE(head->size(), c.budget);
      EXPECT_GT(head->size(), c.budget / 2 - 40);  // UTF-16 takes about twice the bytes
      EXPECT_EQ(text.compare(0, head->size(), *head), 0);
      EXPECT_EQ(head->back(), '\n');
    }
  }
}

TEST_F(TradeFileReaderTest, AReadReportsItsProgressAndStopsWhenAsked) {
  std::string text;
  for (int i = 0; i < 40'000; ++i) text += "ES,3/1/2024," + std::to_string(i) + "\r\n";
  const std::string file = write("many.csv", text);

  std::vector<double> shares;
  ASSERT_EQ(ReadTradesFile(system, file, kSymbolExitPl, TradeReadMode::Replace | TradeReadMode::Quiet, nullptr,
                           [&shares](double done) {
                             shares.push_back(done);
                             return true;
                           }),
            1);
  EXPECT_EQ(system.m_sequence.m_tradeCount, 40'000);
  ASSERT_GE(shares.size(), 2u);
  EXPECT_EQ(shares.front(), 0.0);
  EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
  // Asked after the last line and again between the steps after it, up to when all is done, so
  // that a Cancel given since the last report counts.
  EXPECT_EQ(shares.back(), 1.0);
  EXPECT_GE(std::count(shares.begin(), shares.end(), 1.0), 3);

  // Stopped at any report, from the one before the file's bytes are looked at to the one after
  // the steps that follow the last line: no message, and the caller hears of it, though at the
  // last ones every trade was read.
  const int asked = static_cast<int>(shares.size());
  for (int stopAt = 1; stopAt <= asked; ++stopAt) {
    MarketSystem stopped;
    stopped.m_info.parseLcid = kEnglishUS;
    int reports = 0;
    EXPECT_EQ(ReadTradesFile(stopped, file, kSymbolExitPl, TradeReadMode::Replace, nullptr,
                             [&reports, stopAt](double) { return ++reports < stopAt; }),
              kReadCancelled);
    EXPECT_EQ(reports, stopAt);
    if (stopAt == 1) { EXPECT_EQ(stopped.m_sequence.m_tradeCount, 0); }
    if (stopAt == asked) { EXPECT_EQ(stopped.m_sequence.m_tradeCount, 40'000); }
  }
  EXPECT_TRUE(ui.messages.empty());
  MarketSystem stopped;
  stopped.m_info.parseLcid = kEnglishUS;
  // Stopped among the records, once some are read.
  EXPECT_EQ(ReadTradesFile(stopped, file, kSymbolExitPl, TradeReadMode::Replace, nullptr,
                           [](double done) { return done == 0.0; }),
            kReadCancelled);

  // Read to the end or stopped, the read leaves the work arrays made for every slot it
  // reserved, though it makes them only once the file's bytes are gone.
  for (const MarketSystem* read : {&system, &stopped}) {
    SCOPED_TRACE(read == &system ? "read to the end" : "stopped");
    EXPECT_EQ(read->Curve().equity.size(), 40'001u);
    EXPECT_EQ(read->Curve().equityDates.size(), 40'001u);
    EXPECT_EQ(read->Curve().sizes.size(), 40'000u);
  }
}

namespace {

// Lets the test act as another program that appends to one file at one step of its first read,
// and stops before the test ends whatever happens in it.
class GrowOnce {
 public:
  GrowOnce(platform::FileReadStep step, std::string file, std::string added) {
    platform::SetFileReadHook([step, file, added, done = false](platform::FileReadStep now, const char* path) mutable {
      if (done || now != step || path != file) return;
      done = true;
      std::ofstream(file, std::ios::binary | std::ios::app) << added;
    });
  }
  ~GrowOnce() { platform::SetFileReadHook({}); }
  GrowOnce(const GrowOnce&) = delete;
  GrowOnce& operator=(const GrowOnce&) = delete;
};

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// What a read gave, trade by trade.
std::vector<std::pair<std::string, double>> symbolsAndProfits(const Sequence& s) {
  std::vector<std::pair<std::string, double>> out;
  for (int i = 0; i < s.m_tradeCount; ++i) out.emplace_back(s.m_trades[i].m_symbol, s.m_trades[i].m_profitLoss);
  return out;
}

// Trade files whose pages end between trades: lines of 32 bytes, or an XML list of pairs of
// executions of 512 bytes after a head of 512, so that a cut at a page edge or inside a page
// leaves whole trades. Each version is 12,800 bytes: 400 lines, or 24 pairs.
struct PagedTrades {
  bool xml = false;
  int count() const { return xml ? 24 : 400; }
  static std::string padded(std::string text, std::size_t size) {
    text.resize(size - 1, ' ');
    return text + "\n";
  }
  std::string head(const std::string& symbol) const {
    return xml ? padded("<Report><Symbol>" + symbol + "</Symbol><Trades>", 512) : "";
  }
  // `count` trades of `symbol` with the profits first, first + 1, ...
  std::string trades(const std::string& symbol, int first, int count) const {
    std::string out;
    for (int profit = first; profit < first + count; ++profit) {
      const std::string digits = std::to_string(profit);
      if (!xml) {
        const std::string line = symbol + ",3/7/2024,";
        out += line + std::string(30 - line.size() - digits.size(), '0') + digits + "\r\n";
        continue;
      }
      const std::string when = "<Year>2024</Year><Month>3</Month><Day>7</Day><Hour>10</Hour><Minute>0</Minute>"
                               "<Second>0</Second>";
      out += padded("<Trade>" + when + "<Type>Buy</Type><Quantity>1</Quantity><Price>70</Price></Trade>\n<Trade>" +
                        when + "<Type>SellToClose</Type><Profit>" + std::string(4 - digits.size(), '0') + digits +
                        "</Profit><Price>71</Price></Trade>",
                    512);
    }
    return out;
  }
  std::string file(const std::string& symbol, int first, int count) const {
    return head(symbol) + trades(symbol, first, count);
  }
  const char* name() const { return xml ? "paged.xml" : "paged.csv"; }
};

}  // namespace

// Another program writes the file while it is read: anew in place (as a platform that writes its
// whole list again does), cut inside a page or at a page edge, replaced by a rename, or grown; as
// the read takes the bytes, or while it reads them (at its first progress report; the XML list
// once it is scanned). The read gives the trades of one version of the file whole, the file as
// it stands afterwards (grown: as it stood, what was appended after the bytes it used being left
// to the next read), and says nothing of it: never trades of two versions, blank trades, or a
// refusal of the bytes as no text.
TEST_F(TradeFileReaderTest, AFileChangedWhileItIsReadGivesOneVersionOfItWhole) {
  // Another program's mapping of the file, through which it writes without moving its times.
  std::unique_ptr<testsupport::SharedWriter> mapping;
  struct Change {
    const char* what;
    std::function<void(const std::string& file, const PagedTrades& paged)> act;
    const char* symbol;  // of the trades read
    int first;           // the first profit read
    int csvTrades, xmlTrades;
    int lastProfit = 0;  // of the last trade, where it is not the one after the trade before
  };
  const Change changes[] = {
      // Only the bytes after the last whole page change, the length and times staying: a
      // rewrite of the same length that lands in the last part page alone.
      {"its last trade's profit written anew through a shared mapping",
       [&mapping](const std::string&, const PagedTrades& paged) {
         const std::string version = paged.file("ES", 1, paged.count());
         const std::string last = std::string(paged.xml ? "00" : "0") + std::to_string(paged.count());
         mapping->write(version.rfind(last), "9999");
       },
       "ES", 1, 400, 24, 9999},
      {"written anew in place",
       [](const std::string& file, const PagedTrades& paged) {
         std::fstream(file, std::ios::in | std::ios::out | std::ios::binary) << paged.file("NQ", 1001, paged.count());
       },
       "NQ", 1001, 400, 24},
      {"cut inside a page", [](const std::string& file, const PagedTrades&) { std::filesystem::resize_file(file, 9216); },
       "ES", 1, 288, 17},
      {"cut at a page edge", [](const std::string& file, const PagedTrades&) { std::filesystem::resize_file(file, 8192); },
       "ES", 1, 256, 15},
      {"replaced by a rename",
       [](const std::string& file, const PagedTrades& paged) {
         std::ofstream(file + ".new", std::ios::binary) << paged.file("NQ", 1001, paged.count() - 8);
         std::filesystem::rename(file + ".new", file);
       },
       "NQ", 1001, 392, 16},
      {"grown",
       [](const std::string& file, const PagedTrades& paged) {
         std::ofstream(file, std::ios::binary | std::ios::app) << paged.trades("ES", paged.count() + 1, 2);
       },
       "ES", 1, 400, 24},
  };
  for (const bool xml : {false, true}) {
    const PagedTrades paged{xml};
    for (const bool whileRead : {false, true}) {
      for (const Change& change : changes) {
        SCOPED_TRACE(std::string(paged.name()) + (whileRead ? ", while read, " : ", as the bytes are taken, ") +
                     change.what);
        const std::string file = write(paged.name(), paged.file("ES", 1, paged.count()));
        mapping = std::make_unique<testsupport::SharedWriter>(file);
        ASSERT_TRUE(mapping->ready());
        bool changed = false;
        const auto changeOnce = [&] {
          if (!changed) change.act(file, paged);
          changed = true;
        };
        const platform::FileReadStep step =
            whileRead ? platform::FileReadStep::LookingAgain : platform::FileReadStep::BytesTaken;
        platform::SetFileReadHook([&](platform::FileReadStep now, const char*) {
          if (now == step && (xml || !whileRead)) changeOnce();
        });
        MarketSystem ms;
        ms.m_info.parseLcid = kEnglishUS;
        platform::FileFingerprint readAs;
        const int read = ReadTradesFile(ms, file, kSymbolExitPl, TradeReadMode::Replace | TradeReadMode::Quiet, &readAs,
                                        [&](double done) {
                                          if (whileRead && done == 0) changeOnce();
                                          return true;
                                        });
        platform::SetFileReadHook({});
        mapping.reset();
        EXPECT_TRUE(changed);
        EXPECT_EQ(read, 1);
        EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
        ui.messages.clear();
        const int trades = xml ? change.xmlTrades : change.csvTrades;
        std::vector<std::pair<std::string, double>> expected;
        for (int i = 0; i < trades; ++i) expected.emplace_back(change.symbol, change.first + i);
        if (change.lastProfit != 0) expected.back().second = change.lastProfit;
        EXPECT_EQ(symbolsAndProfits(ms.m_sequence), expected);
        // What the document keeps of the read is the file as it stands, or the part of it the
        // read used: no later look takes the read's own bytes for another program's change.
        if (std::string(change.what) == "grown")
          EXPECT_EQ(platform::compareWithDisk(readAs), platform::FileChange::Appended);
        else
          EXPECT_EQ(readAs, platform::fingerprintFile(file));
      }
    }
  }
}

// A file written again and again while it is read is read a few times and then refused with a
// word: the trades the system held stay as they were, whether the read was to replace them or
// to add to them.
TEST_F(TradeFileReaderTest, AFileThatKeepsChangingWhileItIsReadIsRefusedAndLeavesTheTradesAlone) {
  for (const bool xml : {false, true}) {
    const PagedTrades paged{xml};
    for (const TradeReadMode mode : {TradeReadMode::Replace, TradeReadMode::Append}) {
      SCOPED_TRACE(std::string(paged.name()) + (Replaces(mode) ? ", replacing" : ", adding"));
      MarketSystem ms;
      ms.m_info.parseLcid = kEnglishUS;
      ASSERT_EQ(ReadTradesFile(ms, write("held.csv", "YM,3/1/2024,5\r\nYM,3/2/2024,-7\r\n"), kSymbolExitPl,
                               TradeReadMode::Replace | TradeReadMode::Quiet),
                1);
      const auto held = symbolsAndProfits(ms.m_sequence);
      const std::size_t workSlots = ms.Curve().sizes.size();

      const std::string file = write(paged.name(), paged.file("ES", 1, paged.count()));
      int reads = 0;
      platform::SetFileReadHook([&](platform::FileReadStep now, const char*) {
        if (now != platform::FileReadStep::BytesTaken) return;
        ++reads;
        std::fstream(file, std::ios::in | std::ios::out | std::ios::binary)
            << paged.file(reads % 2 ? "NQ" : "ES", 1, paged.count());
      });
      ui.expectMessage(file + " was changed by another program while QVX read it. No trades were read from it: "
                              "please read it again.");
      EXPECT_EQ(ReadTradesFile(ms, file, kSymbolExitPl, mode | TradeReadMode::Quiet), 0);
      platform::SetFileReadHook({});
      EXPECT_GT(reads, 1);
      EXPECT_EQ(symbolsAndProfits(ms.m_sequence), held);
      EXPECT_EQ(ms.m_sequence.m_capacity, 2);
      EXPECT_EQ(ms.Curve().sizes.size(), workSlots);
    }
  }
}

// A platform writes its file anew again and again while a document opens it: the read, which the
// user can stop, reads it again for as long as it keeps changing, and says that another program
// is writing it, never that it is bad. Once the platform rests, the read gives one version whole;
// the user's Cancel stops it, the trades held before as they were. A file that the platform cut
// to nothing a moment before, to write it anew, is read again too: no "Trades file is empty.".
TEST_F(TradeFileReaderTest, AFileBeingWrittenIsReadAgainUntilItStandsStillOrTheUserStops) {
  const PagedTrades paged{false};
  std::mt19937 seeded(89);
  const platform::FileReadStep kSteps[] = {platform::FileReadStep::LengthTaken, platform::FileReadStep::BytesTaken,
                                           platform::FileReadStep::LookingAgain};
  for (int round = 0; round < 6; ++round) {
    const bool cancel = round % 3 == 2;
    // More rewrites than the reads a read makes before it waits; the step of each drawn.
    const int rewrites = 5 + static_cast<int>(seeded() % 8);
    SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(rewrites) + " rewrites" +
                 (cancel ? ", cancelled" : ""));
    MarketSystem ms;
    ms.m_info.parseLcid = kEnglishUS;
    ASSERT_EQ(ReadTradesFile(ms, write("held.csv", "YM,3/1/2024,5\r\nYM,3/2/2024,-7\r\n"), kSymbolExitPl,
                             TradeReadMode::Replace | TradeReadMode::Quiet),
              1);
    const auto held = symbolsAndProfits(ms.m_sequence);
    const std::string file = write(paged.name(), paged.file("ES", 1, paged.count()));
    // One rewrite in each of the first reads, at a step drawn for it.
    int reads = 0, written = 0;
    platform::FileReadStep at = kSteps[0];
    platform::SetFileReadHook([&](platform::FileReadStep now, const char*) {
      if (now == platform::FileReadStep::LengthTaken) {
        ++reads;
        at = kSteps[seeded() % 3];
      }
      if (now != at || written == reads || (reads > rewrites && !cancel)) return;
      ++written;
      std::fstream(file, std::ios::in | std::ios::out | std::ios::binary)
          << paged.file(written % 2 ? "NQ" : "ES", 1, paged.count());
    });
    ui.progressRetitles.clear();
    int reports = 0;
    const int read =
        ReadTradesFile(ms, file, kSymbolExitPl, TradeReadMode::Replace | TradeReadMode::Quiet, nullptr, [&](double) {
          ++reports;
          return !(cancel && !ui.progressRetitles.empty());
        });
    platform::SetFileReadHook({});
    EXPECT_EQ(ui.progressRetitles,
              std::vector<std::string>{"paged.csv is being written by another program: QVX reads it once it stands "
                                       "still..."});
    if (cancel) {
      EXPECT_EQ(read, kReadCancelled);
      EXPECT_EQ(symbolsAndProfits(ms.m_sequence), held);
      continue;
    }
    ASSERT_EQ(read, 1);
    const std::string symbol = readBytes(file).substr(0, 2);
    std::vector<std::pair<std::string, double>> expected;
    for (int i = 0; i < paged.count(); ++i) expected.emplace_back(symbol, 1 + i);
    EXPECT_EQ(symbolsAndProfits(ms.m_sequence), expected);
  }

  // Cut to nothing a moment ago and written anew in the pause.
  ASSERT_EQ(ReadTradesFile(system, write("held.csv", "YM,3/1/2024,5\r\n"), kSymbolExitPl,
                           TradeReadMode::Replace | TradeReadMode::Quiet),
            1);
  const std::string file = write(paged.name(), "");
  const auto now = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  platform::setReadClockForTests(now, [&] {
    if (readBytes(file).empty()) write(paged.name(), paged.file("ES", 1, paged.count()));
  });
  ASSERT_EQ(ReadTradesFile(system, file, kSymbolExitPl, TradeReadMode::Replace | TradeReadMode::Quiet, nullptr,
                           [](double) { return true; }),
            1);
  EXPECT_EQ(system.m_sequence.m_tradeCount, paged.count());
}

// A trading platform appends to the file while it is read: right after the read took its
// length, or after it took the bytes and before it looked at them. Whatever is appended (whole
// lines, part of a line, pages of text past the file's last page), the read gives the file as a
// read begun afterwards gives it, its fingerprint too, and never the lines it held before with
// the bytes appended since read into them.
// Lines another program appends while a file is read come after the bytes the read uses: they
// void nothing, and the read gives the file as it stood when its length was taken (a platform
// appending every moment never keeps a large file from opening). They come at the next read.
TEST_F(TradeFileReaderTest, AFileThatGrowsWhileItIsReadGivesTheFileAsItWas) {
  const std::string record = "ES,3/7/2024,\"12.25\"\r\n";  // 21 bytes
  const std::string line = "NQ,3/8/2024,99\r\n";
  const struct {
    const char* what;
    std::string bytes;
    int cutFields;  // of the last line, when it has no line end
  } growths[] = {
      {"a whole line", line, 0},
      {"part of a line", "NQ,3/8/20", 2},
      {"pages of lines", repeated(line, 1000), 0},
      {"pages without a line end", std::string(20000, '7'), 1},
  };
  // The last page left with room for the zeros after the text, with less than that, or none.
  for (int records : {10, 190, 195, 400}) {
    const std::string text = repeated(record, records);
    for (platform::FileReadStep step : {platform::FileReadStep::LengthTaken, platform::FileReadStep::BytesTaken,
                                        platform::FileReadStep::LookingAgain}) {
      for (const auto& growth : growths) {
        SCOPED_TRACE(std::to_string(records) + " records, step " + std::to_string(static_cast<int>(step)) + ", " +
                     growth.what);
        const std::string file = write("growing.csv", text);
        const platform::FileFingerprint before = *platform::fingerprintFile(file);
        platform::FileFingerprint readAs;
        {
          GrowOnce grow(step, file, growth.bytes);
          ASSERT_EQ(ReadTradesFile(system, file, kSymbolExitPl, TradeReadMode::Replace | TradeReadMode::Quiet, &readAs),
                    1);
        }
        EXPECT_EQ(system.m_sequence.m_tradeCount, records);
        EXPECT_EQ(readAs.size, before.size);
        EXPECT_EQ(readAs.hash, before.hash);
        // The next read takes the lines added.
        if (growth.cutFields > 0)
          ui.expectMessage("The last line of " + file + " has no line end and only " +
                           std::to_string(growth.cutFields) +
                           " of 3 fields: it looks cut short, perhaps while another program was still writing it, "
                           "and was not read as a trade.");
        MarketSystem after;
        after.m_info.parseLcid = kEnglishUS;
        ASSERT_EQ(ReadTradesFile(after, file, kSymbolExitPl, TradeReadMode::Replace | TradeReadMode::Quiet), 1);
        EXPECT_EQ(after.m_sequence.m_tradeCount,
                  records + (growth.cutFields > 0 ? 0 : static_cast<int>(growth.bytes.size() / line.size())));
      }
    }
  }
}

// A file changed in the moments before the read began may hold another program's write still
// under way as its bytes are taken, bytes that then stand still: half a new version over an old
// one. Such a read pauses and compares its bytes again; the write that lands in the pause makes
// it read again, and it gives the new version whole. A file that stood still is read at once,
// and a last line without its line end in a file just written is a line being written: no
// record, nothing told.
TEST_F(TradeFileReaderTest, AReadOfAFileJustWrittenIsComparedAgainAfterAPause) {
  const std::string oldText = repeated("ES,3/7/2024,11\r\n", 50);
  const std::string newText = repeated("NQ,3/8/2024,22\r\n", 50);
  const auto now = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const struct {
    const char* what;
    std::int64_t clockAhead;  // how long after its last write the file is read
    int pauses;
    const char* symbol;  // of the trades read
  } cases[] = {
      {"just written: the write landing in the pause is read", 0, 2, "NQ"},
      {"stood still: read at once", kSettledNs, 0, "ES"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = write("t.csv", oldText);
    int pauses = 0;
    platform::setReadClockForTests([&] { return now() + c.clockAhead; },
                                   [&] {
                                     if (pauses++ == 0) std::ofstream(file, std::ios::binary) << newText;
                                   });
    ASSERT_EQ(ReadTradesFile(system, file, kSymbolExitPl, TradeReadMode::Replace | TradeReadMode::Quiet), 1);
    EXPECT_EQ(pauses, c.pauses);
    ASSERT_EQ(system.m_sequence.m_tradeCount, 50);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(system.m_sequence.m_trades[i].m_symbol, c.symbol);
  }
  // A line being written: read without it, silently, and with it once it stood still.
  const std::string file = write("t.csv", oldText + "NQ,3/8/2024,22");
  platform::setReadClockForTests(now, [] {});
  ASSERT_EQ(ReadTradesFile(system, file, kSymbolExitPl, TradeReadMode::Replace), 1);
  EXPECT_EQ(system.m_sequence.m_tradeCount, 50);
  platform::setReadClockForTests([&] { return now() + kSettledNs; }, [] {});
  ASSERT_EQ(ReadTradesFile(system, file, kSymbolExitPl, TradeReadMode::Replace), 1);
  EXPECT_EQ(system.m_sequence.m_tradeCount, 51);
}

// Another program rewrites the file with bytes of the same length while it is read, at a moment
// the file's times cannot tell: a write through a shared mapping of pages already written sets
// none (and the system sets a plain write's times when it begins, before its bytes land). The
// read that began with the old version and saw the new one from the middle on reads again, and
// gives one version whole.
TEST_F(TradeFileReaderTest, ARewriteTheTimesDoNotShowNeverGivesTwoVersions) {
  constexpr int kRecords = 40000;  // the progress is told every 16384 records
  std::string oldText, newText;
  for (int i = 0; i < kRecords; ++i) {
    oldText += "ES,3/7/2024,1" + std::to_string(10000 + i % 10000) + "\r\n";
    newText += "NQ,3/7/2024,2" + std::to_string(10000 + i % 10000) + "\r\n";
  }
  ASSERT_EQ(oldText.size(), newText.size());
  const std::string file = write("rewritten.csv", oldText);
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  char* shared = static_cast<char*>(::mmap(nullptr, oldText.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  ASSERT_NE(shared, MAP_FAILED);
  // Every page written once before the read: later writes through the mapping set no time.
  for (std::size_t at = 0; at < oldText.size(); at += 4096) shared[at] = oldText[at];
  int reports = 0;
  const ReadProgress rewriteMidway = [&](double) {
    if (++reports == 2) std::memcpy(shared, newText.data(), newText.size());
    return true;
  };
  platform::FileFingerprint readAs;
  const int read = ReadTradesFile(system, file, kSymbolExitPl, TradeReadMode::Replace | TradeReadMode::Quiet, &readAs,
                                  rewriteMidway);
  ::munmap(shared, oldText.size());
  ::close(fd);
  ASSERT_EQ(read, 1);
  ASSERT_GE(reports, 2);
  const Sequence& seq = system.m_sequence;
  ASSERT_EQ(seq.m_tradeCount, kRecords);
  // The new version whole, which the file holds when the read ends.
  EXPECT_EQ(seq.m_trades[0].m_symbol, "NQ");
  EXPECT_EQ(seq.m_trades[0].m_profitLoss, 210000);
  EXPECT_EQ(seq.m_trades[kRecords - 1].m_symbol, "NQ");
  EXPECT_EQ(seq.m_trades[kRecords - 1].m_profitLoss, 219999);
  EXPECT_EQ(readAs.hash, platform::fingerprintFile(file)->hash);
}

// A platform holds its trade file open and writes it anew in place, the same length, in one write
// that stalls halfway: the read takes the bytes while the write is under way, its first half
// landed, long after the file's times last moved, and nothing changes them while the read makes
// its trades. The pause before the read's second look at the bytes lets the rest land, and the
// read gives the new version whole, never the halves of two. A file nobody holds open for writing
// can have no write under way: it is read as it stands, without a pause.
TEST_F(TradeFileReaderTest, AWriteUnderWayAsTheBytesAreTakenLandsInThePauseAndIsReadWhole) {
  const auto version = [](const char* symbol, int records) {
    std::string text;
    for (int i = 0; i < records; ++i) text += std::string(symbol) + ",3/7/2024," + std::to_string(100000 + i) + "\r\n";
    return text;
  };
  const struct {
    const char* what;
    int records;  // 20 bytes each: within one part page, or over many whole pages
    bool heldForWriting;
    const char* symbol;  // of every trade read; none: the file as it stands
    int pauses;
  } cases[] = {
      // A pause at each of the two reads: the first finds the rest landed, the second the new version.
      {"less than a page, held open for writing", 100, true, "NQ", 2},
      {"many pages, held open for writing", 2000, true, "NQ", 2},
      {"many pages, nobody holds it open for writing", 2000, false, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string oldText = version("ES", c.records), newText = version("NQ", c.records);
    const std::string file = write("stalled.csv", oldText);
    // The platform's handle, kept open through the read or opened for each write.
    const int platformFd = c.heldForWriting ? ::open(file.c_str(), O_WRONLY | O_CLOEXEC) : -1;
    ASSERT_EQ(platformFd >= 0, c.heldForWriting);
    const std::size_t half = newText.size() / 2;
    const auto land = [&](std::size_t from, std::size_t to) {
      const int fd = c.heldForWriting ? platformFd : ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
      EXPECT_EQ(::pwrite(fd, newText.data() + from, to - from, static_cast<off_t>(from)),
                static_cast<ssize_t>(to - from));
      if (!c.heldForWriting) ::close(fd);
    };
    bool begun = false;
    platform::SetFileReadHook([&](platform::FileReadStep step, const char*) {
      if (step != platform::FileReadStep::LengthTaken || begun) return;
      begun = true;
      land(0, half);
    });
    int pauses = 0;
    platform::setReadClockForTests(
        [] {
          return std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count() +
                 kSettledNs;
        },
        [&] {
          if (pauses++ == 0) land(half, newText.size());
        });
    const int read = ReadTradesFile(system, file, kSymbolExitPl, TradeReadMode::Replace | TradeReadMode::Quiet);
    platform::SetFileReadHook({});
    if (c.heldForWriting) ::close(platformFd);
    ASSERT_EQ(read, 1);
    EXPECT_EQ(pauses, c.pauses);
    const std::string nowText = readBytes(file);
    ASSERT_EQ(system.m_sequence.m_tradeCount, c.records);
    for (int i = 0; i < c.records; ++i) {
      const std::string expected = c.symbol ? c.symbol : nowText.substr(static_cast<std::size_t>(i) * 20, 2);
      ASSERT_EQ(system.m_sequence.m_trades[i].m_symbol, expected) << "trade " << i;
      ASSERT_EQ(system.m_sequence.m_trades[i].m_profitLoss, 100000 + i);
    }
  }
}

// A file cut in the middle of its last record (a copy broken off, or a line another program is
// still writing) would give a trade of wrong values: an exit price of 4414.2 for 4414.25.
TEST_F(TradeFileReaderTest, ALastLineCutShortWithoutItsLineEndIsToldOfAndLeftOut) {
  const TradeFileFormat layout = columns({TC::Symbol, TC::ExitDate, TC::ExitPrice, TC::ProfitLoss});
  const std::string whole = "ES,3/7/2024,4414.25,100\r\nES,3/8/2024,4420.5,-50\r\n";
  const struct {
    const char* what;
    std::string text;
    int trades;
    int fields;  // of the cut line; 0 when nothing is cut
    int expected;
  } cases[] = {
      {"cut in its third field", whole + "ES,3/9/2024,4414.2", 2, 3, 4},
      {"cut after a separator", whole + "ES,3/9/2024,", 2, 3, 4},
      {"cut in a quoted field", whole + "ES,\"3/9/2024", 2, 2, 4},
      {"the only line, cut", "ES,3/9/2024,44", 0, 3, 4},
      {"cut, with its line end", whole + "ES,3/9/2024,4414.2\r\n", 3, 0, 0},
      {"whole, without a line end", whole + "ES,3/9/2024,4414.25,30", 3, 0, 0},
      {"an empty last field, without a line end", whole + "ES,3/9/2024,4414.25,", 3, 0, 0},
      {"every line shorter than the layout", "ES,3/7/2024,4414.25\r\nES,3/8/2024,4420.5", 2, 0, 0},
      // The line before it is as written, the line of blanks after it left out.
      {"cut, after a line of blanks", whole + " \t\r\nES,3/9/2024,4414.2", 2, 3, 4},
      {"every line shorter than the layout, a line of blanks between",
       "ES,3/7/2024,4414.25\r\n \t\r\nES,3/8/2024,4420.5", 2, 0, 0},
      {"whole, a line of blanks last", whole + "ES,3/9/2024,4414.25,30\r\n  ", 3, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MarketSystem ms;
    ms.m_info.parseLcid = kEnglishUS;
    const std::string file = write("cut.csv", c.text);
    if (c.fields > 0)
      ui.expectMessage("The last line of " + file + " has no line end and only " + std::to_string(c.fields) + " of " +
                       std::to_string(c.expected) +
                       " fields: it looks cut short, perhaps while another program was still writing it, and was "
                       "not read as a trade.");
    platform::FileFingerprint readAs;
    ASSERT_EQ(ReadTradesFile(ms, file, layout, TradeReadMode::Replace, &readAs), 1);
    ASSERT_EQ(ms.m_sequence.m_tradeCount, c.trades);
    if (c.trades >= 2) {
      EXPECT_EQ(ms.m_sequence.m_trades[1].m_exitPrice, 4420.5);
    }
    // Once the line is written out in full, the save finds it as a line added to the file.
    if (c.fields > 0 && c.trades > 0) {
      EXPECT_EQ(readAs.size, c.text.find_last_of("\r\n") + 1);
      std::ofstream(file, std::ios::binary | std::ios::app) << "5,30\r\n";
      EXPECT_EQ(platform::compareWithDisk(readAs), platform::FileChange::Appended);
    }
  }
}

// A platform writes a line in parts and holds its file open in between: a read in that moment
// finds a last line without its line end, which holds every field with a value cut short (4 of
// 425) or only some of the fields; in a layout of two lines a record, a record whose first line
// is written whole and whose second is not begun. It is no record yet, nor a line cut short to
// tell of: it is left out without a word, and comes whole, once written, as a line added to the
// file.
TEST_F(TradeFileReaderTest, ALastLineAPlatformIsStillWritingIsNoRecordYetAndNoNews) {
  TradeFileFormat twoLines = columns({TC::Symbol, TC::ExitDate, TC::ProfitLoss, TC::Size});
  twoLines.m_mergeLines = 1;
  const struct {
    const char* what;
    TradeFileFormat layout;
    std::string whole, written, rest;
  } cases[] = {
      {"every field, the last cut short", kSymbolExitPl, "ES,3/7/2024,100\r\nNQ,3/8/2024,-50\r\n", "YM,3/9/2024,4",
       "25\r\n"},
      {"some of the fields", kSymbolExitPl, "ES,3/7/2024,100\r\nNQ,3/8/2024,-50\r\n", "YM,3/9", "/2024,425\r\n"},
      {"a record's first line of two", twoLines, "ES,3/7/2024\r\n100,1\r\nNQ,3/8/2024\r\n-50,1\r\n",
       "YM,3/9/2024\r\n", "425,1\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = write("writing.csv", c.whole + c.written);
    testsupport::AppendingProcess platformProcess(file, O_WRONLY | O_APPEND);
    ASSERT_TRUE(platformProcess.isOpen());
    platform::FileFingerprint readAs;
    ASSERT_EQ(ReadTradesFile(system, file, c.layout, TradeReadMode::Replace, &readAs), 1);
    EXPECT_EQ(profits(system.m_sequence), (std::vector<double>{100, -50}));
    EXPECT_EQ(readAs.size, c.whole.size());
    ASSERT_TRUE(platformProcess.append(c.rest));
    EXPECT_EQ(platform::compareWithDisk(readAs), platform::FileChange::Appended);
    ASSERT_EQ(ReadTradesFile(system, file, c.layout, TradeReadMode::Replace), 1);
    EXPECT_EQ(profits(system.m_sequence), (std::vector<double>{100, -50, 425}));
  }
}

TEST_F(TradeFileReaderTest, XmlTradeLists) {
  auto exec = [](int day, const char* type, const char* extra) {
    return std::string("<Trade><Year>2024</Year><Month>3</Month><Day>") + std::to_string(day) +
           "</Day><Hour>10</Hour><Minute>0</Minute><Second>0</Second><Type>" + type + "</Type>" + extra +
           "</Trade>\n";
  };
  const std::string head = "<Report><Symbol>CL</Symbol><Trades>\n";
  const std::string pair1 = exec(1, "Buy", "<Quantity>2</Quantity><Price>70.5</Price>") +
                            exec(2, "Sell", "<Profit>2000</Profit><Quantity>2</Quantity><Price>71.5</Price>");
  const std::string pair2 = exec(3, "Sell", "<Quantity>1</Quantity><Price>72</Price>") +
                            exec(4, "BuyToCover", "<Profit>-500</Profit><Quantity>1</Quantity><Price>72.5</Price>");

  // An open entry at the end is set aside; the extension is compared without regard to case.
  write("open.XML", head + pair1 + pair2 + exec(5, "Buy", "<Quantity>1</Quantity><Price>73</Price>") + "</Trades>");
  ASSERT_EQ(ReadTradesFile(system, path("open.XML"), TradeFileFormat(), TradeReadMode::Replace), 1);
  const Sequence& s = system.m_sequence;
  ASSERT_EQ(s.m_tradeCount, 2);
  EXPECT_EQ(s.m_trades[0].m_symbol, "CL");
  EXPECT_EQ(s.m_trades[0].m_size, 2);
  EXPECT_EQ(s.m_trades[1].m_direction, -1);
  EXPECT_EQ(s.m_trades[1].m_profitLoss, -500);
  EXPECT_EQ(s.m_trades[1].m_exitDate, OleDate::fromCivil(2024, 3, 4, 10, 0, 0));
  EXPECT_EQ(s.m_hasDates, 1);
  EXPECT_EQ(ui.waitCursorDepth, 0);
  EXPECT_EQ(ui.waitCursorCalls, 1);

  // A tag missing from an exit on: the pair keeps what was found and the reading ends cleanly.
  write("cut.xml", head + pair1 + exec(3, "Sell", "<Quantity>1</Quantity><Price>72</Price>") +
                       "<Trade><Year>2024</Year><Month>3</Month><Day>4</Day><Hour>1</Hour></Trade><Signal>x</Signal>");
  ASSERT_EQ(ReadTradesFile(system, path("cut.xml"), TradeFileFormat(), TradeReadMode::Replace | TradeReadMode::Quiet),
            1);
  ASSERT_EQ(s.m_tradeCount, 2);
  EXPECT_EQ(s.m_trades[1].m_hasExitPrice, 0);
  EXPECT_EQ(s.m_trades[1].m_profitLoss, 0);
  EXPECT_EQ(s.m_trades[1].m_exitDate, OleDate::fromCivil(2024, 3, 4, 1, 0, 0));

  struct Bad {
    std::string text;
    const char* message;
  };
  const Bad bad[] = {
      {"", "XML file of trades is empty."},
      {"<Trades></Trades>", "Invalid xml file. Please select a different file."},
      {"<Symbol>CL</Symbol>", "Trades not found in xml file. Please select a different file."},
      {head + pair1 + exec(5, "Exit", ""),
       "Number of entries does not match number of exits. Please correct or select another xml file."},
  };
  for (const Bad& b : bad) {
    ui.expectMessage(b.message);
    EXPECT_EQ(ReadXmlTrades(system, write("bad.xml", b.text), TradeReadMode::Replace), 0) << b.message;
  }
  ui.expectMessage("Problem reading xml file.");
  EXPECT_EQ(ReadXmlTrades(system, path("none.xml"), TradeReadMode::Replace), 0);
  EXPECT_EQ(s.m_tradeCount, 2);  // every failure leaves the trades alone
}

TEST_F(TradeFileReaderTest, SampleFiles) {
  const std::string examples = QVX_SOURCE_DIR "/examples/";
  TradeFileFormat csv;
  csv.SetDefault();
  ASSERT_EQ(ReadTradesFile(system, examples + "es-futures-default.csv", csv, TradeReadMode::Replace), 1);
  const Sequence& s = system.m_sequence;
  EXPECT_EQ(s.m_tradeCount, 307);
  EXPECT_EQ(s.m_hasDates, 1);
  int shorts = 0, fees = 0;
  for (const Trade& t : s.m_trades) {
    shorts += t.m_direction == -1;
    fees += t.m_tradeType == kTradeCostFee;
  }
  EXPECT_GT(shorts, 50);
  EXPECT_EQ(fees, 5);

  TradeFileFormat dax = columns({TC::Symbol, TC::LongShort, TC::EntryDate, TC::EntryTime, TC::EntryPrice,
                                 TC::ExitDate, TC::ExitTime, TC::ExitPrice, TC::Size, TC::ProfitLoss});
  dax.m_commaSeparated = 0;
  dax.m_semicolonSeparated = 1;
  dax.m_skipLines = 1;
  dax.m_linesToSkip = 1;
  system.m_info.parseLcid = kGerman;
  ASSERT_EQ(ReadTradesFile(system, examples + "dax-shares-semicolon.txt", dax, TradeReadMode::Replace), 1);
  EXPECT_EQ(s.m_tradeCount, 120);
  EXPECT_EQ(s.m_hasDates, 1);
  for (const Trade& t : s.m_trades) {
    ASSERT_EQ(t.m_hasProfitLoss, 1);
    // Profit/loss as the prices and the side give it, to the cent.
    EXPECT_NEAR(t.m_profitLoss, (t.m_exitPrice - t.m_entryPrice) * t.m_size * t.m_direction, 0.006);
  }

  ASSERT_EQ(ReadTradesFile(system, examples + "cl-executions.xml", csv, TradeReadMode::Replace), 1);
  EXPECT_EQ(s.m_tradeCount, 40);
  EXPECT_EQ(s.m_hasDates, 1);
}
