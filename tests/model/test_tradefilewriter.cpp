#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <sys/resource.h>

#include "engine/model/movedfile.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefilewriter.h"
#include "engine/model/utilities.h"
#include "engine/tradefile/savelook.h"
#include "model/tradefilefixture.h"
#include "platform/localetable.h"

using platform::MessageResult;
using platform::OleDate;
using TC = TradeColumnCode;

namespace {

// Limits the size of the files this process writes while it lives (nothing with RLIM_INFINITY);
// a write past the limit then fails with "File too large" instead of stopping the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    if (bytes == RLIM_INFINITY) return;
    m_active = getrlimit(RLIMIT_FSIZE, &m_old) == 0;
    if (!m_active) return;
    m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    if (!m_active) return;
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldSignal);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  bool m_active = false;
  rlimit m_old{};
  void (*m_oldSignal)(int) = SIG_DFL;
};

struct TradeSpec {
  double pl;
  int hasPl;
  double risk, entry, exit, stop;
  int hasEntry, hasExit, hasStop;
  int size, direction;
  const char* symbol;
  double atr, conversion;
  int type;
  OleDate entryDate, exitDate;
};

// Trades in exit-date order that reach the corners of every column: signed and tiny values,
// precision past seven digits, characters outside Latin-1, dates before 1900, costs without prices.
std::vector<TradeSpec> referenceTrades() {
  return {
      {1234.5, 1, 250.25, 4512.25, 4520.0, 4500.125, 1, 1, 1, 3, 1, "ES", 45.678, 1.0, 0,
       OleDate::fromCivil(1850, 1, 2, 10, 0, 0), OleDate::fromCivil(1850, 1, 3, 15, 30, 0)},
      {-0.0000004, 1, 0, 0.0000004, 1e-300, 0, 1, 1, 0, 2, -1, "M\xC3\xBCnchener R\xC3\xBC" "ck \xE2\x82\xAC", 1e300,
       0.9187654321987, 0, OleDate::fromCivil(2024, 3, 7, 9, 30, 5), OleDate::fromCivil(2024, 3, 8, 0, 0, 0)},
      {-125, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, "", 0, 1.0, 1, OleDate::fromCivil(2024, 3, 8, 16, 0, 0),
       OleDate::fromCivil(2024, 3, 8, 16, 0, 0)},
      {123456789.123456, 1, -98765.4321, 17.5, 18.25, 16.75, 1, 1, 1, 2147483647, 1,
       "DAX\xE2\x88\x92Mini\xE2\x80\xAF" "1", 0.5, 1.1, 3, OleDate::fromCivil(2024, 3, 9, 23, 59, 59),
       OleDate::fromCivil(2024, 3, 11, 0, 0, 1)},
      {-7.25, 0, 12.5, 99.99, 98.01, 101.5, 1, 1, 1, 7, -1, "CL", 0, 2.5, 2,
       OleDate::fromCivil(2024, 3, 11, 0, 0, 1), OleDate::fromCivil(2024, 12, 31, 12, 0, 0)},
  };
}

void fill(Sequence& s, const std::vector<TradeSpec>& specs) {
  s.Resize(0, 0, static_cast<int>(specs.size()));
  for (const TradeSpec& t : specs)
    s.SetNextTrade({.profitLoss = t.pl,
                    .hasProfitLoss = t.hasPl != 0,
                    .risk = t.risk,
                    .size = t.size * (t.direction < 0 && t.size > 0 ? -1 : 1),
                    .entryPrice = t.entry,
                    .hasEntryPrice = t.hasEntry != 0,
                    .entryDate = t.entryDate,
                    .exitPrice = t.exit,
                    .hasExitPrice = t.hasExit != 0,
                    .exitDate = t.exitDate,
                    .stopPrice = t.stop,
                    .hasStopPrice = t.hasStop != 0,
                    .direction = t.direction,
                    .symbol = t.symbol,
                    .atr = t.atr,
                    .conversionFactor = t.conversion,
                    .tradeType = t.type});
  s.m_hasDates = 1;
}

::testing::AssertionResult sameTrades(const Sequence& a, const Sequence& b) {
  if (a.m_tradeCount != b.m_tradeCount)
    return ::testing::AssertionFailure() << a.m_tradeCount << " trades, read back " << b.m_tradeCount;
  for (int i = 0; i < a.m_tradeCount; ++i) {
    const Trade& x = a.m_trades[i];
    const Trade& y = b.m_trades[i];
    auto fail = [&](const char* what) { return ::testing::AssertionFailure() << "trade " << i << ": " << what; };
    if (x.m_hasProfitLoss != y.m_hasProfitLoss || (x.m_hasProfitLoss && x.m_profitLoss != y.m_profitLoss))
      return fail("profit/loss") << " " << x.m_profitLoss << " vs " << y.m_profitLoss;
    if (x.m_risk != y.m_risk || x.m_hasRisk != y.m_hasRisk) return fail("risk") << " " << x.m_risk << " vs " << y.m_risk;
    if (x.m_hasEntryPrice != y.m_hasEntryPrice || x.m_entryPrice != y.m_entryPrice) return fail("entry price");
    if (x.m_hasExitPrice != y.m_hasExitPrice || x.m_exitPrice != y.m_exitPrice) return fail("exit price");
    if (x.m_hasStopPrice != y.m_hasStopPrice || x.m_stopPrice != y.m_stopPrice) return fail("stop price");
    if (x.m_size != y.m_size || x.m_direction != y.m_direction)
      return fail("size or side") << " " << x.m_size * x.m_direction << " vs " << y.m_size * y.m_direction;
    if (x.m_symbol != y.m_symbol) return fail("symbol") << " " << x.m_symbol << " vs " << y.m_symbol;
    if (x.m_atr != y.m_atr || x.m_hasAtr != y.m_hasAtr) return fail("ATR");
    if (x.m_conversionFactor != y.m_conversionFactor) return fail("conversion");
    if (x.m_tradeType != y.m_tradeType) return fail("type");
    if (x.m_entryDate != y.m_entryDate) return fail("entry date");
    if (x.m_exitDate != y.m_exitDate) return fail("exit date");
  }
  return ::testing::AssertionSuccess();
}

TradeFileFormat withSeparator(TradeFileFormat f, char separator) {
  f.m_commaSeparated = separator == ',';
  f.m_semicolonSeparated = separator == ';';
  f.m_tabSeparated = separator == '\t';
  f.m_spaceSeparated = separator == ' ';
  return f;
}

}  // namespace

class TradeFileWriterTest : public TradeFileTest {
 protected:
  void TearDown() override {
    platform::setLocalClock({});
    TradeFileTest::TearDown();
  }
  // Makes back-up names predictable: a fixed clock, and the random part of the draw-th name
  // from now on drawn ahead from a seeded generator. (Saving without a data source draws one
  // name for the dialog before the back-up's own.)
  int fixBackupName(int year, int month, int day, int hour, int minute, int second, int draw = 1) {
    const double when = OleDate::fromCivil(year, month, day, hour, minute, second).value();
    platform::setLocalClock([when] { return when; });
    platform::threadRandom().seed(2024);
    int r = 0;
    for (int i = 0; i < draw; ++i) r = RandomInt(1, 1000);
    platform::threadRandom().seed(2024);
    return r;
  }
};

TEST_F(TradeFileWriterTest, RoundTripInEveryLocaleAndEveryColumn) {
  TradeFileFormat every = columns({TC::Symbol, TC::EntryDate, TC::EntryTime, TC::EntryPrice, TC::ExitDate,
                                   TC::ExitTime, TC::ExitPrice, TC::StopPrice, TC::LongShort, TC::ProfitLoss,
                                   TC::Risk, TC::Size, TC::Skip, TC::Atr, TC::CurrencyConversion, TC::TradeType});
  every.m_columns[every.m_columnCount++] = 16;  // a code the program does not know
  TradeFileFormat merged = every;
  merged.m_mergeLines = 1;
  merged.m_skipLines = 1;
  merged.m_linesToSkip = 2;
  TradeFileFormat standard;
  standard.SetDefault();
  TradeFileFormat noSide = columns({TC::ExitDate, TC::EntryDate, TC::ProfitLoss, TC::Size, TC::Symbol,
                                    TC::EntryPrice, TC::ExitPrice, TC::StopPrice, TC::Risk, TC::Atr,
                                    TC::CurrencyConversion, TC::TradeType});
  const TradeFileFormat formats[] = {withSeparator(every, ','), withSeparator(merged, ';'),
                                     withSeparator(standard, '\t'), withSeparator(noSide, ' ')};

  MarketSystem original;
  fill(original.m_sequence, referenceTrades());
  int checked = 0;
  for (const platform::LocaleInfo& locale : platform::LocaleTable::entries()) {
    for (const TradeFileFormat& format : formats) {
      const std::string text = BuildTradeFileText(original.m_sequence, format, locale.lcid);
      write("round.txt", EncodeTradeFileText(text));
      MarketSystem back;
      back.m_info.parseLcid = locale.lcid;
      ASSERT_EQ(ReadTradesFile(back, path("round.txt"), format, TradeReadMode::Replace), 1);
      ASSERT_TRUE(sameTrades(original.m_sequence, back.m_sequence))
          << locale.name << ", format " << (&format - formats) << "\n" << text;
      EXPECT_EQ(back.m_sequence.m_hasDates, 1) << locale.name;
      ++checked;
    }
  }
  EXPECT_GT(checked, 400);
}

TEST_F(TradeFileWriterTest, NumbersKeepTheirPrecisionAndSign) {
  MarketSystem ms;
  fill(ms.m_sequence, {{-0.0000004, 1, 0, 1234567.891, 0, 0, 1, 0, 0, 2, -1, "X", 0, 1, 0,
                        OleDate::fromCivil(2024, 3, 7), OleDate::fromCivil(2024, 3, 7)}});
  const TradeFileFormat f = columns({TC::ProfitLoss, TC::EntryPrice, TC::Size, TC::ExitDate});
  EXPECT_EQ(BuildTradeFileText(ms.m_sequence, f, 0x0409), "\"-0.0000004\",\"1234567.891\",-2,\"3/7/2024\"\r\n");
  EXPECT_EQ(BuildTradeFileText(ms.m_sequence, withSeparator(f, ';'), 0x0407),
            "\"-0,0000004\";\"1234567,891\";-2;\"07.03.2024\"\r\n");
  // With a Long/Short column the side is written there and the size stays unsigned.
  const TradeFileFormat sided = columns({TC::Size, TC::LongShort});
  EXPECT_EQ(BuildTradeFileText(ms.m_sequence, sided, 0x0409), "2,-1\r\n");

  // A damaged layout cannot make the file huge.
  TradeFileFormat damaged = sided;
  damaged.m_skipLines = 1;
  damaged.m_linesToSkip = 2147483647;
  damaged.m_columnCount = 2147483647;
  EXPECT_LT(BuildTradeFileText(ms.m_sequence, damaged, 0x0409).size(), 4'000'000u);
}

TEST_F(TradeFileWriterTest, EncodingFollowsTheCharacters) {
  MarketSystem ms;
  fill(ms.m_sequence, {{1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, "\xE2\x82\xAC-Bund", 0, 1, 0, OleDate::null(), OleDate::null()}});
  const TradeFileFormat f = columns({TC::Symbol});
  EXPECT_EQ(EncodeTradeFileText(BuildTradeFileText(ms.m_sequence, f, 0x0409)), "\"\x80-Bund\"\r\n");
  ms.m_sequence.m_trades.Edit()[0].m_symbol = "\xE2\x88\x92" "1";  // U+2212 has no Windows-1252 byte
  EXPECT_EQ(EncodeTradeFileText(BuildTradeFileText(ms.m_sequence, f, 0x0409)), "\"\xE2\x88\x92" "1\"\r\n");
  // A symbol cannot end its quotes or its record.
  ms.m_sequence.m_trades.Edit()[0].m_symbol = "A\"B\r\nC";
  EXPECT_EQ(BuildTradeFileText(ms.m_sequence, f, 0x0409), "\"AB  C\"\r\n");
}

TEST_F(TradeFileWriterTest, SaveWritesTheDataSourceInPlace) {
  system.DataSource().tradesInFile = 1;
  system.DataSource().path = write("trades.csv", "ES,100\r\n");
  system.DataSource().format = columns({TC::Symbol, TC::ProfitLoss});
  // The document read the file it writes over.
  ASSERT_EQ(system.DataSource().tradeFile.Read(system, system.DataSource().path, system.DataSource().format,
                                               TradeReadMode::Replace | TradeReadMode::Quiet),
            1);
  fill(system.m_sequence, referenceTrades());
  ASSERT_EQ(SaveTradesFile(system), 1);
  EXPECT_EQ(readBytes(path("trades.csv")),
            EncodeTradeFileText(BuildTradeFileText(system.m_sequence, system.DataSource().format, 0x0409)));
  EXPECT_EQ(system.DataSource().path, path("trades.csv"));
  // No temporary file left behind; the edits written are kept in a copy beside the file too.
  std::vector<std::string> others;
  for (const auto& entry : std::filesystem::directory_iterator(m_dir))
    if (entry.is_regular_file() && entry.path() != m_dir / "trades.csv") others.push_back(entry.path().string());
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(CopiedTradeFileOf(others[0]), path("trades.csv"));
  EXPECT_EQ(readBytes(others[0]), readBytes(path("trades.csv")));

  // Through a link the file it points to is written; the link stays.
  std::filesystem::create_symlink("trades.csv", m_dir / "link.csv");
  system.DataSource().path = path("link.csv");
  ASSERT_EQ(system.DataSource().tradeFile.Read(system, system.DataSource().path, system.DataSource().format,
                                               TradeReadMode::Replace | TradeReadMode::Quiet),
            1);
  system.m_sequence.m_trades.Edit()[0].m_profitLoss = 1234;
  ASSERT_EQ(SaveTradesFile(system), 1);
  EXPECT_TRUE(std::filesystem::is_symlink(path("link.csv")));
  EXPECT_EQ(readBytes(path("trades.csv")),
            EncodeTradeFileText(BuildTradeFileText(system.m_sequence, system.DataSource().format, 0x0409)));
}

// The lines another program appended are read from the bytes QVX took of the file, so a temporary
// folder QVX cannot write (here /proc, where no user may make a file) changes nothing: the appended
// trade joins the document's, and no message puts QVX's own trouble on another program.
TEST_F(TradeFileWriterTest, AppendedTradesJoinWhereTheTemporaryFolderCannotBeWritten) {
  system.DataSource().tradesInFile = 1;
  system.DataSource().path = write("trades.csv", "ES,100\r\nNQ,200\r\n");
  system.DataSource().format = columns({TC::Symbol, TC::ProfitLoss});
  ASSERT_EQ(system.DataSource().tradeFile.Read(system, system.DataSource().path, system.DataSource().format,
                                               TradeReadMode::Replace | TradeReadMode::Quiet),
            1);
  system.m_sequence.m_trades.Edit()[0].m_profitLoss = 150;
  system.DataSource().dirty = 1;
  std::ofstream(system.DataSource().path, std::ios::binary | std::ios::app) << "YM,300\r\n";

  const char* const tmpdir = std::getenv("TMPDIR");
  const std::optional<std::string> oldTmpdir = tmpdir ? std::optional<std::string>(tmpdir) : std::nullopt;
  ::setenv("TMPDIR", "/proc", 1);
  AnsweringNo answers;
  const int saved = SaveTradesFile(system);
  if (oldTmpdir)
    ::setenv("TMPDIR", oldTmpdir->c_str(), 1);
  else
    ::unsetenv("TMPDIR");

  EXPECT_EQ(saved, 1);
  ASSERT_EQ(system.m_sequence.m_tradeCount, 3);
  EXPECT_EQ(system.m_sequence.m_trades[2].m_symbol, "YM");
  EXPECT_EQ(system.m_sequence.m_trades[0].m_profitLoss, 150);
  // The file stays the other program's, as it wrote it.
  EXPECT_EQ(readBytes(path("trades.csv")), "ES,100\r\nNQ,200\r\nYM,300\r\n");
  for (const std::string& message : answers.messages) {
    EXPECT_EQ(message.find("open in another program"), std::string::npos) << message;
    EXPECT_EQ(message.find("may be writing it"), std::string::npos) << message;
  }
}

TEST_F(TradeFileWriterTest, ALongListIsWrittenPieceByPieceWithTheBytesOfTheWholeText) {
  // Two slices of records and more; the one character that decides the encoding sits in the
  // last trade, after slices of plain ASCII have gone to the file.
  const struct {
    const char* what;
    const char* lastSymbol;
  } cases[] = {{"ASCII", "ES"}, {"fits Windows-1252", "\xE2\x82\xAC-Bund"}, {"needs UTF-8", "\xE2\x88\x92" "1"}};
  constexpr int kTrades = 70'000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TradeSpec> specs(kTrades, referenceTrades()[0]);
    specs.back().symbol = c.lastSymbol;
    fill(system.m_sequence, specs);
    std::filesystem::remove(path("long.csv"));  // a new data source: nothing of it to keep
    system.DataSource().tradesInFile = 1;
    system.DataSource().path = path("long.csv");
    system.DataSource().format = withSeparator(columns({TC::Symbol, TC::ExitDate, TC::ProfitLoss}), ';');
    system.DataSource().format.m_skipLines = 1;
    system.DataSource().format.m_linesToSkip = 2;
    ASSERT_EQ(SaveTradesFile(system), 1);
    const std::string bytes = readBytes(path("long.csv"));
    EXPECT_TRUE(bytes == EncodeTradeFileText(BuildTradeFileText(system.m_sequence, system.DataSource().format, 0x0409)));
    // What the document remembers of the file is what is on disk.
    const std::optional<platform::FileFingerprint> onDisk = platform::fingerprintFile(path("long.csv"));
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(system.DataSource().tradeFile.Seen(), *onDisk);
  }
}

TEST_F(TradeFileWriterTest, ADataSourceThatCannotBeWrittenIsReportedWithTheReason) {
  fill(system.m_sequence, referenceTrades());
  system.DataSource().tradesInFile = 1;
  system.DataSource().format = columns({TC::Symbol, TC::ProfitLoss});
  // The user's protection holds also for the administrator (as the tests may run): the mode
  // bits decide. A header line in the file would otherwise get a back-up copy first.
  const std::string locked = write("locked.csv", "Symbol,P/L\r\nES,100\r\n");
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read);
  system.DataSource().format.m_skipLines = 1;
  system.DataSource().format.m_linesToSkip = 1;
  // A write that fails on the way, as on a full disk: a limit on the size of the files this
  // process writes makes the system refuse the bytes past it.
  const std::string full = write("full.csv", "ES,100\r\n");
  const struct {
    const char* what;
    std::string path;
    int headerLines;
    rlim_t sizeLimit;
    std::string message;
  } cases[] = {
      {"read-only file", locked, 1, RLIM_INFINITY, "The file is read-only. Can't open trades file for writing: " + locked + "."},
      {"folder that does not exist", path("gone/trades.csv"), 1, RLIM_INFINITY,
       "No such file or directory. The trades were not written to " + path("gone/trades.csv") +
           "; the file is as it was."},
      {"write cut short", full, 0, 8,
       "File too large. The trades were not written to " + full + "; the file is as it was."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    system.DataSource().path = c.path;
    system.DataSource().format.m_skipLines = c.headerLines > 0 ? 1 : 0;
    system.DataSource().format.m_linesToSkip = c.headerLines;
    // The document read the file it would write over (where there is one).
    system.DataSource().tradeFile.Read(system, c.path, system.DataSource().format,
                                       TradeReadMode::Replace | TradeReadMode::Quiet);
    fill(system.m_sequence, referenceTrades());
    ui.expectMessage(c.message);
    {
      const FileSizeLimit limit(c.sizeLimit);
      EXPECT_EQ(SaveTradesFile(system), 0);
    }
    EXPECT_EQ(system.DataSource().path, c.path);
  }
  EXPECT_EQ(readBytes(locked), "Symbol,P/L\r\nES,100\r\n");
  EXPECT_EQ(readBytes(full), "ES,100\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), std::filesystem::directory_iterator()), 2);
  system.DataSource().format.m_skipLines = 1;
  system.DataSource().format.m_linesToSkip = 1;

  // A read-only file the user picks for the trades is not emptied: the trades go to a back-up.
  system.DataSource().tradesInFile = 0;
  system.DataSource().path = path("imported.txt");
  const int r = fixBackupName(2024, 3, 7, 9, 5, 3, 2);
  ui.scriptFileChoice(locked);
  ui.expectMessage("The file is read-only. Can't open file: " + locked + ".");
  ASSERT_EQ(SaveTradesFile(system), 1);
  EXPECT_EQ(system.DataSource().path, path("locked_372024953_" + std::to_string(r) + ".csv"));
  EXPECT_EQ(readBytes(locked), "Symbol,P/L\r\nES,100\r\n");
}

TEST_F(TradeFileWriterTest, XmlSourceKeptWithABackUpCopy) {
  fill(system.m_sequence, referenceTrades());
  system.DataSource().tradesInFile = 1;
  system.DataSource().path = write("cl.xml", "<Symbol>CL</Symbol>");
  system.DataSource().format.SetDefault();
  const TradeFileFormat xmlFormat = system.DataSource().format;
  const int r = fixBackupName(2024, 3, 7, 9, 5, 3);
  const std::string backup = path("cl_372024953_" + std::to_string(r) + ".csv");
  ui.expectMessage(
      "Modified trades cannot be stored in xml file. Select new Data Source file to save trades to? Click 'No' to "
      "keep Data Source and save trades to back-up file.",
      MessageResult::No);
  ui.expectMessage("Backing up trades to " + backup + ". Data Source will be unchanged.");
  ASSERT_EQ(SaveTradesFile(system), 1);
  EXPECT_EQ(system.DataSource().path, path("cl.xml"));
  EXPECT_EQ(system.DataSource().format, xmlFormat);
  EXPECT_EQ(readBytes(path("cl.xml")), "<Symbol>CL</Symbol>");
  MarketSystem back;
  ASSERT_EQ(ReadTradesFile(back, backup, system.DataSource().format, TradeReadMode::Replace), 1);
  EXPECT_TRUE(sameTrades(system.m_sequence, back.m_sequence));
}

TEST_F(TradeFileWriterTest, XmlSourceReplacedByAChosenFile) {
  fill(system.m_sequence, referenceTrades());
  system.DataSource().tradesInFile = 1;
  system.DataSource().path = write("cl.xml", "<Symbol>CL</Symbol>");
  system.DataSource().format.m_columnCount = 0;
  ui.expectMessage(
      "Modified trades cannot be stored in xml file. Select new Data Source file to save trades to? Click 'No' to "
      "keep Data Source and save trades to back-up file.",
      MessageResult::Yes);
  ui.scriptFileChoice(path("new.csv"));
  ASSERT_EQ(SaveTradesFile(system), 1);
  EXPECT_EQ(ui.fileChoices.at(0).title, "Select text file for trades");
  EXPECT_EQ(ui.fileChoices.at(0).defaultSuffix, "csv");
  EXPECT_EQ(system.DataSource().tradesInFile, 1);
  EXPECT_EQ(system.DataSource().path, path("new.csv"));
  EXPECT_EQ(system.DataSource().format.m_columnCount, 13);  // the default layout
  MarketSystem back;
  ASSERT_EQ(ReadTradesFile(back, path("new.csv"), system.DataSource().format, TradeReadMode::Replace), 1);
  EXPECT_TRUE(sameTrades(system.m_sequence, back.m_sequence));
}

TEST_F(TradeFileWriterTest, NoDataSourceFallsBackToABackUpCopy) {
  fill(system.m_sequence, referenceTrades());
  system.DataSource().path = path("imported.txt");
  const std::string full = write("full.csv", "someone's data\r\n");

  // The chosen file holds data and the user keeps it: the trades go to a back-up copy.
  const int r = fixBackupName(2024, 12, 31, 23, 59, 58, 2);
  const std::string backup = path("full_12312024235958_" + std::to_string(r) + ".csv");
  ui.scriptFileChoice(full);
  ui.expectMessage("Are you sure you want to replace contents of full.csv?", MessageResult::No);
  ASSERT_EQ(SaveTradesFile(system), 1);
  EXPECT_EQ(readBytes(full), "someone's data\r\n");
  EXPECT_EQ(system.DataSource().path, backup);
  EXPECT_EQ(system.DataSource().tradesInFile, 1);

  // Cancelled: the back-up is named after the current path.
  system.DataSource().tradesInFile = 0;
  system.DataSource().path = path("imported.txt");
  const int r2 = fixBackupName(2024, 1, 2, 3, 4, 5, 2);
  ui.scriptFileChoice(std::nullopt);
  ASSERT_EQ(SaveTradesFile(system), 1);
  EXPECT_EQ(system.DataSource().path, path("imported_122024345_" + std::to_string(r2) + ".csv"));

  // Replacing the chosen file's contents after asking.
  system.DataSource().tradesInFile = 0;
  ui.scriptFileChoice(full);
  ui.expectMessage("Are you sure you want to replace contents of full.csv?", MessageResult::Yes);
  ASSERT_EQ(SaveTradesFile(system), 1);
  EXPECT_EQ(system.DataSource().path, full);
  EXPECT_NE(readBytes(full), "someone's data\r\n");
}

// The trades to a file the user chose, and the save stopped before they stood in it: a file whose
// contents the user agreed to replace holds them again, a file made for the trades is gone, nothing
// else stands beside them, and the data source is as it was.
TEST_F(TradeFileWriterTest, ASaveStoppedBeforeTheTradesStandInTheChosenFileLeavesItAsItWas) {
  fill(system.m_sequence, referenceTrades());
  system.DataSource().path = path("imported.txt");
  const std::string full = write("full.csv", "someone's data\r\n");
  const auto names = [this] {
    std::vector<std::string> all;
    for (const auto& e : std::filesystem::directory_iterator(path(""))) all.push_back(e.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
  };
  const std::vector<std::string> before = names();
  for (const bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "replacing full.csv" : "to a new file");
    ui.scriptFileChoice(replace ? full : path("new.csv"));
    if (replace) ui.expectMessage("Are you sure you want to replace contents of full.csv?", MessageResult::Yes);
    ui.cancelProgressAt(static_cast<int>(ui.progressShares.size()) + 1);
    EXPECT_EQ(SaveTradesFile(system), kWriteCancelled);
    ui.cancelProgressAt(0);
    EXPECT_EQ(readBytes(full), "someone's data\r\n");
    EXPECT_EQ(names(), before);
    EXPECT_EQ(system.DataSource().tradesInFile, 0);
    EXPECT_EQ(system.DataSource().path, path("imported.txt"));
  }
}

TEST_F(TradeFileWriterTest, BackUpThatCannotBeCreatedIsReported) {
  fill(system.m_sequence, referenceTrades());
  system.DataSource().path = path("gone/imported.txt");
  const int r = fixBackupName(2024, 3, 7, 9, 5, 3, 2);
  ui.scriptFileChoice(std::nullopt);
  ui.expectMessage("No such file or directory. Can't create back-up file " + path("gone/imported_372024953_" + std::to_string(r) + ".csv") +
                   ". Trades were not saved.");
  EXPECT_EQ(SaveTradesFile(system), 0);
  EXPECT_EQ(system.DataSource().tradesInFile, 0);
  EXPECT_EQ(system.DataSource().path, path("gone/imported.txt"));
}

TEST_F(TradeFileWriterTest, BackUpNames) {
  const int r = fixBackupName(2024, 3, 7, 9, 5, 3);
  EXPECT_EQ(MakeBackupFileName("/data/trades.txt"), "/data/trades_372024953_" + std::to_string(r) + ".csv");
  fixBackupName(2024, 3, 7, 9, 5, 3);
  // Without an extension the copy still goes beside the source; a point in a folder name is no extension.
  EXPECT_EQ(MakeBackupFileName("/data.v2/trades"), "/data.v2/QVXTrades_372024953_" + std::to_string(r) + ".csv");
  fixBackupName(2024, 3, 7, 9, 5, 3);
  // The empty path and the placeholder have no folder: the user's documents folder takes them.
  EXPECT_EQ(MakeBackupFileName("Undef"), AppendPath(UserDocumentsFolder(), "QVXTrades_372024953_" + std::to_string(r) + ".csv"));
  EXPECT_EQ(MakeBackupFileName("").find(UserDocumentsFolder()), 0u);
}

TEST_F(TradeFileWriterTest, BackUpNameIsDrawnAgainWhileTaken) {
  // Two imports of one file in the same second: the second copy must not take the first's name.
  fixBackupName(2024, 3, 7, 9, 5, 3);
  const std::string first = MakeBackupFileName(path("trades.csv"));
  write(first.substr(first.find_last_of('/') + 1), "another document's trades\r\n");
  fixBackupName(2024, 3, 7, 9, 5, 3);
  const std::string second = MakeBackupFileName(path("trades.csv"));
  EXPECT_NE(second, first);
  EXPECT_FALSE(std::filesystem::exists(second));
  EXPECT_EQ(second.rfind(path("trades_372024953_"), 0), 0u);
}

TEST_F(TradeFileWriterTest, SelectTradesFile) {
  std::string chosen;
  TradeFileFormat format = columns({TC::ProfitLoss});
  int nonEmpty = -1;

  ui.scriptFileChoice(std::nullopt);
  EXPECT_FALSE(SelectTradesFile(system, chosen, format, 1, 1, nonEmpty));
  EXPECT_EQ(ui.fileChoices.back().title, "Select File of Trade Data");

  // A new name typed in a save dialog makes an empty file with the default layout.
  ui.scriptFileChoice(path("new.csv"));
  EXPECT_TRUE(SelectTradesFile(system, chosen, format, 1, 0, nonEmpty));
  EXPECT_EQ(chosen, path("new.csv"));
  EXPECT_EQ(nonEmpty, 0);
  EXPECT_EQ(format.m_columnCount, 13);
  EXPECT_TRUE(std::filesystem::exists(path("new.csv")));

  // A file with only a byte-order mark and line breaks is as empty as one without bytes.
  format.m_columnCount = 2;
  ui.scriptFileChoice(write("marked.csv", "\xEF\xBB\xBF\r\n"));
  EXPECT_TRUE(SelectTradesFile(system, chosen, format, 1, 1, nonEmpty));
  EXPECT_EQ(nonEmpty, 0);
  EXPECT_EQ(format.m_columnCount, 13);

  for (const char* bytes : {"", "\xEF\xBB\xBF\n"}) {
    ui.scriptFileChoice(write("empty.xml", bytes));
    ui.expectMessage("Sorry. An empty xml file cannot be used as a data source. Please select another file.");
    EXPECT_FALSE(SelectTradesFile(system, chosen, format, 1, 1, nonEmpty));
  }

  ui.scriptFileChoice(write("list.xml", "<Symbol>CL</Symbol>"));
  format.m_columnCount = 2;
  EXPECT_TRUE(SelectTradesFile(system, chosen, format, 1, 1, nonEmpty));
  EXPECT_EQ(nonEmpty, 1);
  EXPECT_EQ(format.m_columnCount, 13);

  // Any other file with contents goes through the format dialog.
  write("t.txt", "ES\t100\r\n");
  TradeFileFormat chosenLayout = withSeparator(columns({TC::Symbol, TC::ProfitLoss}), '\t');
  ui.scriptFileChoice(path("t.txt"));
  ui.scriptTradeFileFormat(chosenLayout, 0x0407);
  EXPECT_TRUE(SelectTradesFile(system, chosen, format, 0, 1, nonEmpty));
  EXPECT_EQ(format, chosenLayout);
  EXPECT_EQ(system.m_info.parseLcid, 0x0407u);
  EXPECT_EQ(ui.formatRequests.back().path, path("t.txt"));
  EXPECT_FALSE(ui.formatRequests.back().useGivenFormat);
  EXPECT_EQ(ui.formatRequests.back().lcid, 0x0409u);

  ui.scriptFileChoice(path("t.txt"));
  ui.scriptTradeFileFormat(std::nullopt);
  format.SetDefault();
  EXPECT_FALSE(SelectTradesFile(system, chosen, format, 1, 1, nonEmpty));
  EXPECT_EQ(format.m_columnCount, 13);
  EXPECT_EQ(system.m_info.parseLcid, 0x0407u);

  // Given its locales, the selection changes the parse locale it was handed, on OK only.
  std::uint32_t lcid = 0x0409;
  ui.scriptFileChoice(path("t.txt"));
  ui.scriptTradeFileFormat(std::nullopt);
  EXPECT_FALSE(SelectTradesFile(chosen, format, lcid, 0x040C, 1, 1, nonEmpty));
  EXPECT_EQ(lcid, 0x0409u);
  ui.scriptFileChoice(path("t.txt"));
  ui.scriptTradeFileFormat(chosenLayout, 0x0809);
  EXPECT_TRUE(SelectTradesFile(chosen, format, lcid, 0x040C, 1, 1, nonEmpty));
  EXPECT_EQ(lcid, 0x0809u);
  EXPECT_EQ(ui.formatRequests.back().displayLcid, 0x040Cu);
  EXPECT_EQ(system.m_info.parseLcid, 0x0407u);
}

// A save beside a platform's file takes the records of the part of the file the document read from
// its lines where they are the document's records as QVX writes them, and reads only the others:
// what it tells (the records' count and hash for the copy's note, whether they are the document's)
// is what a read of the whole part tells, a line written otherwise judged as its record.
TEST_F(TradeFileWriterTest, ThePartsLinesTellWhatAReadOfTheWholePartTells) {
  TradeFileFormat layout;
  layout.SetDefault();
  Sequence made;
  made.Resize(0, 0, 40);
  for (int i = 0; i < 40; ++i) {
    const double day = platform::OleDate::fromCivil(2024, 3, 1).value() + i;
    made.SetNextTrade({.profitLoss = 12.5 * i - 100, .hasProfitLoss = true, .size = 1 + i % 3,
                       .entryPrice = 1400.0 + i, .hasEntryPrice = true, .entryDate = platform::OleDate(day + 0.4),
                       .exitPrice = 1401.25 + i, .hasExitPrice = true, .exitDate = platform::OleDate(day + 0.6),
                       .direction = i % 2 ? 1 : -1, .symbol = "ES"});
  }
  const std::string written = BuildTradeFileText(made, layout, 0x0409);
  const Sequence trades = ReadTradeRecords(written, layout).trades;
  const auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      out.push_back(text.substr(at, end + 1 - at));
      at = end + 1;
    }
    return out;
  };
  const auto joined = [](const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& p : parts) text += p;
    return text;
  };
  const std::vector<std::string> asWritten = lines(written);
  struct Case {
    const char* what;
    std::function<void(std::vector<std::string>& file, Sequence& document)> make;
    bool byLines;  // told by the lines, the part not read whole
  };
  const Case cases[] = {
      {"the document's lines", [](auto&, auto&) {}, true},
      {"line feeds without carriage returns",
       [](auto& file, auto&) {
         for (std::string& l : file) l.erase(l.size() - 2, 1);
       },
       true},
      {"a trade deleted and lines appended",
       [&](auto& file, auto& document) {
         document.DeleteTrade(11);
         file.push_back(asWritten.back());
       },
       true},
      {"a number and the blanks written otherwise",
       [](auto& file, auto&) {
         const std::size_t price = file[7].find("\"1407\"");
         ASSERT_NE(price, std::string::npos);
         file[7].replace(price, 6, "  1407.000 ");
       },
       true},
      {"a trade changed", [](auto&, auto& document) { document.m_trades.Edit()[20].m_profitLoss += 1; }, true},
      {"a trade whose entry the document holds after its exit",
       [&](auto& file, auto& document) {
         Trade& t = document.m_trades.Edit()[5];
         t.m_entryDate = platform::OleDate(t.m_exitDate.value() + 0.1);
         file[5] = lines(BuildTradeFileText(document, layout, 0x0409))[5];
       },
       true},
      {"two lines out of date order", [](auto& file, auto&) { std::swap(file[3], file[4]); }, false},
      {"a blank line between records", [](auto& file, auto&) { file.insert(file.begin() + 9, "\r\n"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> fileLines = asWritten;
    MarketSystem document;
    document.m_info.parseLcid = 0x0409;
    document.DataSource().format = layout;
    document.m_sequence = trades;
    c.make(fileLines, document.m_sequence);
    if (HasFatalFailure()) return;
    const std::string file = joined(fileLines);

    const TradeRecords read = ReadTradeRecords(file, layout);
    ASSERT_EQ(read.result, 1);
    const std::string records = BuildTradeFileText(read.trades, layout, 0x0409);
    const bool holds = read.trades.m_capacity == document.m_sequence.m_capacity &&
                       records == BuildTradeFileText(document.m_sequence, layout, 0x0409);

    // The part's first bytes hashed as the save's look hashed them.
    const std::unique_ptr<PartLinesCompare> compare = PartLinesCompare::Of(document, file, [&file](std::size_t count) {
      return platform::continueFingerprintHash(platform::kFingerprintHashStart, file.data(), count);
    });
    ASSERT_TRUE(compare);
    ProduceTradeFileBytes(document, {}, [&](std::string_view piece) { compare->Take(piece); });
    const std::optional<PartLinesCompare::Outcome> told = compare->Finish();
    EXPECT_EQ(told.has_value(), c.byLines);
    if (!told) continue;
    EXPECT_EQ(told->records, static_cast<std::uint64_t>(read.trades.m_capacity));
    EXPECT_EQ(told->recordsHash, platform::continueFingerprintHash(platform::kFingerprintHashStart, records.data(),
                                                                   records.size()));
    EXPECT_EQ(told->holds, holds);
  }
}
