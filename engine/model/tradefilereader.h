#pragma once
// Reading a market system's trades from its trade file: delimited text (tab, comma, space or
// semicolon separated, CSV included) laid out by a TradeFileFormat, or an XML list of
// executions. Both check the trades' dates afterwards and sort them by exit date when needed.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/localenumber.h"
#include "engine/model/sequence.h"
#include "engine/model/tradefileformat.h"
#include "platform/filefingerprint.h"
#include "platform/uiservices.h"

class MarketSystem;
class Sequence;

// How a read takes a file's trades: in place of the system's trades (Replace) or after them
// (Append); with Quiet, trades out of date order are sorted without the message that says so.
enum class TradeReadMode : unsigned { Append = 0, Replace = 1, Quiet = 2 };
constexpr TradeReadMode operator|(TradeReadMode a, TradeReadMode b) {
  return static_cast<TradeReadMode>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool Replaces(TradeReadMode mode) {
  return (static_cast<unsigned>(mode) & static_cast<unsigned>(TradeReadMode::Replace)) != 0;
}
constexpr bool IsQuiet(TradeReadMode mode) {
  return (static_cast<unsigned>(mode) & static_cast<unsigned>(TradeReadMode::Quiet)) != 0;
}

// Reads the trade file at `path` into `system`, as `mode` says. Date fields whose text is no date
// leave their trades without that date, and a message names the first of their lines. A file without text
// (nothing, a byte-order mark, blank lines) reads as no trades into a system that holds none and
// is refused ("Trades file is empty.") by one that holds some. A path whose extension is "xml"
// goes to ReadXmlTrades. Returns 1 when the file was read, 0 when not (the trades are then
// untouched). `readAs`, when given, receives the fingerprint of the bytes read (its time looked
// at before the read, so that a change during the read shows as a change later).
// `progress`, when given, is told the share of the records read (0 to 1) now and then: from
// before the file's bytes are looked at, while the records are read, and (as 1) after the last
// one, between the steps that follow it (the sort, the work arrays) and when all is done, so
// that a Cancel given at any moment is seen within one step. It may answer false
// to stop: the read then returns kReadCancelled, without a message, and leaves the system with
// part of the file's trades (or all of them), for the caller to discard.
// `openLineAt`, when given, receives where (in the bytes `readAs` covers) the last line read as a
// trade begins when it has no line end (a file whose last line lacks one, or a line another
// program writes in two parts), and nothing when the bytes read end with a line end.
// A file that another program writes while it is read is read again: a few times where nothing
// can stop the read; with `progress`, for as long as the file keeps changing, the progress
// window saying that another program is writing it, until the read gives one version of it or
// the user stops it (kReadCancelled).
// `unread`, when given, receives why the read gave no trades (None when it did).
using ReadProgress = std::function<bool(double done)>;
inline constexpr int kReadCancelled = -1;
enum class TradeFileUnread {
  None,
  NotFound,      // no file at the path (nor a folder on the way to it)
  NotPermitted,  // QVX's user may not read it
  NotAFile,      // a folder or another thing that is no regular file
  TooLarge,      // above kMaxTradeFileBytes
  BeingWritten,  // it changed each time it was read
  NotTradeText,  // its bytes are no text
  Empty,         // it holds no trades, and the system held some
  Other,         // its records were refused (shown by the reader)
};
int ReadTradesFile(MarketSystem& system, const std::string& path, const TradeFileFormat& format, TradeReadMode mode,
                   platform::FileFingerprint* readAs = nullptr, const ReadProgress& progress = {},
                   std::optional<std::uint64_t>* openLineAt = nullptr, TradeFileUnread* unread = nullptr);

// ---- The records of a trade file's bytes, with no market system, no file and no message ------

// What a read tells the user (a date it could not read, a trade type it guessed, a last line cut
// short, trades it sorted, or why it read nothing), held for the caller to show or not.
struct TradeReadNotice {
  std::string text;
  platform::MessageIcon icon = platform::MessageIcon::Warning;
};

struct TradeRecordsOptions {
  explicit TradeRecordsOptions(std::uint32_t lcid = 0x0409) : lcid(lcid) {}
  // The locale whose numbers and dates the fields are written in.
  std::uint32_t lcid;
  // The file the bytes are of, as the notices name it.
  std::string path;
  // Asked when the last line has no line end: true where another program is still writing it, so
  // that it is no record yet and no news. Without it such a line is a record, or one cut short.
  std::function<bool()> lastLineOpen;
  // As for ReadTradesFile, from before the first record to after the last.
  ReadProgress progress;
  // False: the records as their lines give them, for a caller that joins them to other trades and
  // checks the dates of all (CheckTradeDates) itself.
  bool checkDates = true;
};

// The records a read of a trade file's bytes gives: the same trades, in the same order, and the
// same notices (in the order a read shows them) as ReadTradesFile gives for a file of those bytes
// into a system that holds no trades.
struct TradeRecords {
  int result = 0;  // 1 read; 0 refused (`unread` says why, a notice tells it); kReadCancelled
  TradeFileUnread unread = TradeFileUnread::Other;
  Sequence trades;
  std::vector<TradeReadNotice> notices;
  // Where the records read end in the bytes when their last line was left out (cut short or still
  // being written), so that the line once finished comes up as one added.
  std::optional<std::size_t> keptBytes;
  // Where the last line read as a record begins when it has no line end.
  std::optional<std::uint64_t> openLineAt;
};

TradeRecords ReadTradeRecords(std::string_view bytes, const TradeFileFormat& layout,
                              const TradeRecordsOptions& options = TradeRecordsOptions());
// The same for the file at `path` as it is now (an XML list by its extension): its bytes taken as
// ReadTradesFile takes them, and taken again while another program writes it, a few times; shows
// nothing. A last line without its line end is asked about as ReadTradesFile asks, unless the
// options say.
TradeRecords ReadTradeFileRecords(const std::string& path, const TradeFileFormat& layout,
                                  TradeRecordsOptions options = TradeRecordsOptions());
// Adds `records` after the sequence's trades, as a read of them into it would (the dates of all
// are left to CheckTradeDates); false, adding nothing, when the two hold more trades than a read
// takes (kTooManyTradesMessage).
bool AppendTradeRecords(Sequence& sequence, const Sequence& records);
// Whether AppendTradeRecords leaves every slot `sequence` holds as it is, so that cutting the
// appended trades off again gives it back (Sequence::BeforeAppend): each slot a filled trade, a
// slot's risk kept where counted and none held where not, and no record's risk falling into a
// slot held where the risk count falls short of the trades.
bool AppendLeavesTrades(const Sequence& sequence, const Sequence& records);

// The sentence that says why a file could not be read, for a message that names the file before
// it ("It is not a text file of trades."); empty for None and Other.
std::string TradeFileUnreadText(TradeFileUnread why);

// Reads an XML list of entry/exit executions; the same contract as ReadTradesFile.
int ReadXmlTrades(MarketSystem& system, const std::string& path, TradeReadMode mode,
                  platform::FileFingerprint* readAs = nullptr);

// The whole trade file as the tokenizer's text, read and decoded as the delimited reader does;
// nullopt when the file cannot be opened, is above kMaxTradeFileBytes or is no text, and then
// `refusal` (when given) says why in the reader's words. Shows no message.
std::optional<std::string> LoadTradeFileText(const std::string& path, std::string* refusal = nullptr);

// The beginning of the trade file as the tokenizer's text: the whole text as LoadTradeFileText
// gives it when the file holds at most `maxBytes`, else its first `maxBytes` bytes cut after the
// last whole line in them (`whole` then false), decoded as the head's own bytes ask. Nullopt
// and `refusal` as for LoadTradeFileText.
std::optional<std::string> LoadTradeFileHead(const std::string& path, std::size_t maxBytes, bool& whole,
                                             std::string* refusal = nullptr);

// Whether the file at `path` is empty as the readers see it: no bytes, or nothing but a
// byte-order mark, blanks and line breaks. False when it cannot be read or holds anything else.
bool TradeFileHoldsNoText(const std::string& path);

// The length of the file's bytes up to and including their last line break (the whole lines
// of a file another program may still be writing); 0 when they hold none. A UTF-16 file's
// bytes (after their byte-order mark) are looked at in code units.
std::size_t BytesBeforeLastLine(std::string_view bytes);

// The lower-case (A to Z only) text after the last '.' of the path's file name; empty when none.
std::string TradeFileExtension(const std::string& path);

// The field rules of the delimited reader.
// Direction of a Long/Short field: 1 long, -1 short, 0 not given.
int ParseDirectionField(std::string_view field);
// Trade type of a Trade Type field, by its number, its letter or its word: 0, R, Regular or Trade
// a trade; 1, C, F, Cost, Fee or Commission a cost or fee; 2, A or Amount an amount added or
// withdrawn by its sign, D, Deposit or Addition one added and W or Withdrawal one withdrawn;
// 3, P or Percent a percent of equity (a word also with an s, QVX's own type labels too); blanks
// around the word, inside its quotes too, are no part of it. Any other word takes the type of its
// first letter, but not a direction: one that starts with D or W is an amount added or withdrawn
// by its sign, as files have always been read. Unknown types, and fields that start with no
// letter and no digit 0 to 9 (a sign, a symbol, a digit of another script), read as regular (0).
// Nullopt when a numeric text does not parse.
std::optional<int> ParseTradeTypeField(std::string_view field, const NumberParser& numbers);
// What a Trade Type field says besides the type.
struct TradeTypeReading {
  int type = 0;
  // The way the money goes whatever the amount's sign: 1 in (a deposit), -1 out (a withdrawal),
  // 0 by the sign.
  int flow = 0;
  // A field that is none of the letters and words above nor a number written with the digits 0
  // to 9: a word (a letter of any script first), read by its first letter all the same so that a
  // file reads as it always has, or a symbol, a mark or a digit of another script ("€", "٢"),
  // read as a regular trade. To be named to the user either way.
  bool unlisted = false;
};
// The same with the parser's conventions already looked at (a file's fields).
std::optional<TradeTypeReading> ReadTradeTypeField(std::string_view field, const LocaleNumberReader& numbers);
// A number read into an int field: truncated toward zero and clamped to the int range (NaN is 0).
std::int32_t ClampToInt(double value);

// Checks the trades' exit dates after a read: sets m_hasDates and m_dateProblem, fills missing
// entry dates from the exits, and sorts the trades by exit date when they are out of order
// (showing a message unless `quiet`). Returns true when it sorted. `beforeChange` hears of the
// first change to a trade before it is made.
bool CheckTradeDates(Sequence& sequence, bool quiet, const std::function<void()>& beforeChange = {});

// Files above this size are refused before anything is allocated for them (decoding may
// need up to three times as much again).
inline constexpr std::uint64_t kMaxTradeFileBytes = 256ull * 1024 * 1024;
// More trades than a sequence may hold are refused: every trade slot costs a few hundred bytes.
inline constexpr int kMaxTradesPerFile = 5'000'000;
inline constexpr const char* kTooManyTradesMessage = "Too many trades in file. At most 5,000,000 trades can be read.";
