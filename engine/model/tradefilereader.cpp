#include "engine/model/tradefilereader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/calc/marketsystem.h"
#include "engine/model/localenumber.h"
#include "engine/model/sequence.h"
#include "engine/model/tradecolumns.h"
#include "engine/model/tradefiletokenizer.h"
#include "engine/model/utilities.h"
#include "engine/model/xmltradescan.h"
#include "engine/tradefile/tradefile.h"
#include "platform/datetext.h"
#include "platform/largebuffer.h"
#include "platform/letters.h"
#include "platform/uiservices.h"
#include "platform/filesnapshot.h"

using platform::MessageButtons;
using platform::MessageIcon;
using platform::OleDate;

namespace {

constexpr double kOneSecond = 1.0 / 86400.0;

enum class FileRead { Ok, CannotOpen, TooLarge };

// The limit in the words a user meets it in: a size in megabytes and what it holds in trades.
static_assert(kMaxTradeFileBytes == 256ull * 1024 * 1024, "the message names the limit");
constexpr const char* kTooLargeMessage =
    "Trades file is too large to read: QVX reads trade files of up to 256 MB (about 2.2 million trades in the "
    "usual layout). Please split it into smaller files.";

// A file that another program writes while it is read is read again, as often as this, before
// the read gives up: what is made of bytes taken from two versions of a file is neither.
constexpr int kReadAttempts = 4;

constexpr const char* kChangedWhileSelectedMessage =
    "The file was changed by another program while QVX read it. Please select it again.";

std::string changedWhileReadText(const std::string& path);

void warnChangedWhileRead(const std::string& path) {
  platform::ui().showMessage(changedWhileReadText(path), MessageButtons::Ok, MessageIcon::Warning);
}

// The whole file's bytes into `bytes`, from one look at the file (see MappedFileBytes),
// refusing sizes that could not be held.
FileRead readWholeFile(const std::string& path, TradeFileBytes& bytes) {
  switch (bytes.mapped.Map(path.c_str(), kMaxTradeFileBytes, 1 + TradeFileBytes::kPadding)) {
    case platform::MappedFileBytes::Result::Mapped:
      bytes.data = bytes.mapped.data();
      bytes.size = bytes.mapped.size();
      return FileRead::Ok;
    case platform::MappedFileBytes::Result::TooLarge: return FileRead::TooLarge;
    case platform::MappedFileBytes::Result::NotOpened: break;
  }
  return FileRead::CannotOpen;
}

// Why the file at `path` could not be opened for reading, as far as a look at it now tells.
TradeFileUnread whyNotOpened(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno == EACCES ? TradeFileUnread::NotPermitted : TradeFileUnread::NotFound;
  if (!S_ISREG(st.st_mode)) return TradeFileUnread::NotAFile;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return TradeFileUnread::Other;
  }
  if (errno == EACCES || errno == EPERM) return TradeFileUnread::NotPermitted;
  // Held under a lease by a program about to write it.
  return errno == EWOULDBLOCK ? TradeFileUnread::BeingWritten : TradeFileUnread::Other;
}

std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Whether `text`, its letters a to z taken as A to Z, holds `word` (upper case).
bool holdsUpperWord(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < word.size() && upperAscii(text[i + k]) == word[k]) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The leading decimal number of the text as the C library reads it in the "C" locale; 0 when none.
double leadingNumber(std::string_view s) {
  const char* p = s.data();
  const char* end = p + s.size();
  while (p != end && isCSpace(*p)) ++p;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  double v = 0;
  auto [ptr, ec] = std::from_chars(p, end, v, std::chars_format::general);
  if (ec != std::errc()) return 0;
  return negative ? -v : v;
}

// The values of one record before they go to the sequence.
struct RecordValues {
  TradeFields fields;
  // The times of day the time columns give, each where the date it completes is held.
  TradeFields times;
  int flow = 0;  // TradeTypeReading::flow
};

// The cleaned symbol: the field itself when it needs no cleaning and stays where it is until the
// record is handed on (`lasting`), else the cleaned text written into `symbol`, whose memory is
// reused from one record to the next.
std::string_view cleanSymbol(std::string_view field, bool lasting, std::string& symbol) {
  static constexpr std::string_view kTrim = " '\t\n\r";
  // Nearly every symbol ("ES") holds none of the bytes the cleaning drops or trims.
  const auto cleaned = [](char c) { return c == '"' || c == ' ' || c == '\'' || c == '\t' || c == '\n' || c == '\r'; };
  if (std::none_of(field.begin(), field.end(), cleaned)) {
    if (lasting) return field;
    symbol.assign(field);
    return symbol;
  }
  symbol.clear();
  if (field.find('"') == std::string_view::npos) {
    const std::size_t first = field.find_first_not_of(kTrim);
    if (first != std::string_view::npos) symbol.assign(field.substr(first, field.find_last_not_of(kTrim) - first + 1));
    return symbol;
  }
  for (char c : field)
    if (c != '"') symbol.push_back(c);
  const std::size_t first = symbol.find_first_not_of(kTrim);
  if (first == std::string::npos) {
    symbol.clear();
    return symbol;
  }
  symbol.erase(symbol.find_last_not_of(kTrim) + 1);
  symbol.erase(0, first);
  return symbol;
}

// The date part of `date` with the time of day of `time`.
OleDate withTimeOfDay(const OleDate& date, const OleDate& time) {
  platform::CivilTime d, t;
  if (!date.toCivil(d) || !time.toCivil(t)) return date;
  OleDate merged = OleDate::fromCivil(d.year, d.month, d.day, t.hour, t.minute, t.second);
  return merged.isValid() ? merged : date;
}

// The record a trade of a sequence was made from, as SetNextTrade takes it (its symbol the
// trade's own).
TradeFields recordOf(const Trade& t, bool withRisk) {
  TradeFields r{.size = t.m_size, .direction = t.m_direction, .symbol = t.m_symbol, .tradeType = t.m_tradeType};
  for (const TradeColumn& c : kTradeColumns) {
    if (c.value) r.*c.value = t.*c.tradeValue;
    if (c.has) r.*c.has = t.*c.tradeHas != 0;
    if (c.date) r.*c.date = t.*c.tradeDate;
  }
  if (!withRisk) r.risk = 0;
  return r;
}

// The system's trades as they were before an attempt at reading, put back when the file changed
// under it: moved aside when the read replaces them, copied when it adds to them.
class TradesBefore {
 public:
  void keep(Sequence& seq, bool adding) {
    m_copied = adding;
    m_kept = adding ? std::make_unique<Sequence>(seq) : std::make_unique<Sequence>(std::move(seq));
  }
  void putBack(Sequence& seq) {
    if (!m_kept) return;
    if (m_copied)
      seq = *m_kept;
    else
      seq = std::move(*m_kept);
    m_kept.reset();
  }

 private:
  std::unique_ptr<Sequence> m_kept;
  bool m_copied = false;
};

// Reserves the sequence's slots for `records` new trades: after the old ones when appending to a
// sequence that holds trades, else in their place; gives back how many slots it then has (the
// work arrays' size). With `before`, the trades as they were are kept there first.
int prepareSequence(Sequence& seq, int records, bool replace, TradesBefore* before) {
  const bool retain = (seq.m_tradeCount > 0 || seq.m_riskCount > 0) && !replace;
  if (before) before->keep(seq, retain);
  const int n = retain ? records + seq.m_capacity : records;
  seq.ReserveForReading(retain ? 1 : 0, retain ? 1 : 0, n);
  return n;
}

// The same, the system's work arrays sized at once.
void prepareSystem(MarketSystem& system, int records, bool replace) {
  system.SizeWorkArrays(prepareSequence(system.m_sequence, records, replace, nullptr));
}

void finishSequence(Sequence& seq) { seq.FinishReading(); }

static_assert(kMaxTradesPerFile <= Sequence::kMaxTradeCount);

// Nothing but blanks and line breaks (a byte-order mark is gone once decoded): no trades in it.
bool holdsNoText(std::string_view text) { return std::all_of(text.begin(), text.end(), isCSpace); }

// A date field that holds text the date reader cannot make a date of (2/31/2021, 13/45/2021,
// a year past 9999): the trade is read without that date, and the user is told which lines.
// The line numbers ("3, 7, 12") of the records that start at `records` (in file order) in
// `text`.
std::string LineNumbersOf(std::string_view text, const std::vector<const char*>& records) {
  std::string lines;
  std::size_t listed = 0;
  int line = 1;
  for (const char* p = text.data(); listed < records.size() && p != text.data() + text.size(); ++p) {
    while (listed < records.size() && records[listed] == p) {
      lines += (listed == 0 ? "" : ", ") + std::to_string(line);
      ++listed;
    }
    if (*p == '\n' || (*p == '\r' && (p + 1 == text.data() + text.size() || p[1] != '\n'))) ++line;
  }
  return lines;
}

class UnreadableDates {
 public:
  static bool isEmptyField(std::string_view text) {
    return text.find_first_not_of(" \t\"'") == std::string_view::npos;
  }
  // Notes the record starting at `record`, once however many of its dates fail.
  void note(const char* record) {
    if (m_count > 0 && m_lastRecord == record) return;
    m_lastRecord = record;
    if (m_first.size() < kListed) m_first.push_back(record);
    ++m_count;
  }
  // Told whatever the caller's quiet: unlike the order of appended files, a date that is
  // dropped is news to the user every time.
  void report(std::string_view text, std::vector<TradeReadNotice>& notices) const {
    if (m_count == 0) return;
    const std::string lines = LineNumbersOf(text, m_first);
    std::string message;
    if (m_count == 1)
      message = "A date on line " + lines + " could not be read. The trade is read without it.";
    else
      message = "Dates on " + std::to_string(m_count) + " lines could not be read (lines " + lines +
                (m_count > static_cast<long long>(m_first.size()) ? ", ..." : "") +
                "). Those trades are read without them.";
    notices.push_back({std::move(message), MessageIcon::Warning});
  }

 private:
  static constexpr std::size_t kListed = 5;
  std::vector<const char*> m_first;
  const char* m_lastRecord = nullptr;
  long long m_count = 0;
};

// What the read tells about the Trade Type fields, in one notice. A trader's own word
// ("Payout", "Tax", "Gebühr") is read by its first letter, as files have always been read, but
// may mean something else: each such word is named once, with the first line it stands on and
// what it was read as, so that nobody books or sizes it unawares. And where a deposit's or a
// withdrawal's word and its amount's sign disagree, the word has decided: those lines are named.
class TradeTypeNotes {
 public:
  void noteWord(std::string_view field, int readAs, const char* record) {
    ++m_wordLines;
    const std::string w = wordAsWritten(field);
    for (const Word& known : m_words)
      if (known.word == w) return;
    const bool lettered = platform::startsWithLetter(w);
    if (m_words.size() < kListedWords) {
      m_words.push_back({w, readAs, record, lettered});
    } else if (!m_notListed.insert(w).second) {
      return;
    }
    (lettered ? m_anyLettered : m_anyUnlettered) = true;
  }
  void noteSign(const char* record) {
    if (m_signLines < static_cast<long long>(kListedLines)) m_signRecords.push_back(record);
    ++m_signLines;
  }
  void report(std::string_view text, std::vector<TradeReadNotice>& notices) const {
    if (m_words.empty() && m_signLines == 0) return;
    std::string message;
    if (!m_words.empty()) message = wordsSentence(text) + " ";
    if (m_signLines > 0) message += signSentence(text) + " ";
    message +=
        "A trade type is read by its number or its word: 0, R, Regular or Trade a regular trade; 1, C, F, Cost, "
        "Fee or Commission a cost or fee; 2, A or Amount an amount added (positive) or withdrawn (negative), D, "
        "Deposit or Addition an amount added and W or Withdrawal one withdrawn, whatever its sign; 3, P or "
        "Percent a percent of equity added or withdrawn.";
    notices.push_back({std::move(message), MessageIcon::Warning});
  }

 private:
  struct Word {
    std::string word;
    int readAs;
    const char* firstRecord;
    bool lettered;  // read by its first letter
  };
  static constexpr std::size_t kListedWords = 8;
  static constexpr std::size_t kListedLines = 5;
  // A word is named whole up to this many characters (the longest words of a trader's language
  // among them); a longer field is named by its first ones and the cut marked.
  static constexpr std::size_t kWordCharacters = 64;

  // The word as the user wrote it, letters of any alphabet whole, without the quotes and
  // blanks around it.
  static std::string wordAsWritten(std::string_view field) {
    const auto around = [](char c) { return c == ' ' || c == '\t' || c == '"' || c == '\''; };
    std::size_t from = 0, to = field.size();
    while (from < to && around(field[from])) ++from;
    std::size_t end = from;
    while (end < to && static_cast<unsigned char>(field[end]) >= 0x20) ++end;
    while (end > from && around(field[end - 1])) --end;
    // Characters are counted by their first bytes: a cut never falls inside one.
    std::size_t characters = 0;
    for (std::size_t i = from; i < end; ++i) {
      if ((static_cast<unsigned char>(field[i]) & 0xC0) == 0x80) continue;
      if (++characters > kWordCharacters) return std::string(field.substr(from, i - from)) + "\u2026";
    }
    return std::string(field.substr(from, end - from));
  }
  static const char* readAsText(int type) {
    switch (type) {
      case kTradeCostFee: return "a cost or fee";
      // A word's D or W gives no way the money goes, as Deposit and Withdrawal do: its sign does.
      case kTradeAmountAddWithdraw: return "an amount added or withdrawn by its sign";
      case kTradePercentAddWithdraw: return "a percent of equity added or withdrawn";
      default: return "a regular trade";
    }
  }
  std::string wordsSentence(std::string_view text) const {
    const auto where = [&](const Word& w) { return "first on line " + LineNumbersOf(text, {w.firstRecord}); };
    const std::string lines = std::to_string(m_wordLines) + (m_wordLines == 1 ? " line" : " lines");
    if (m_words.size() == 1)
      return "The trade type '" + m_words[0].word + "' is not a word QVX knows: it was read " +
             (m_words[0].lettered ? "by its first letter, as " : "as ") + readAsText(m_words[0].readAs) + " (" +
             lines + "; " + where(m_words[0]) + ").";
    std::string names;
    for (std::size_t i = 0; i < m_words.size(); ++i) {
      const bool last = i + 1 == m_words.size() && m_notListed.empty();
      names += std::string(i == 0 ? "" : last ? " and " : ", ") + "'" + m_words[i].word + "' as " +
               readAsText(m_words[i].readAs) + " (" + where(m_words[i]) + ")";
    }
    // Counted as words, however many lines each stands on.
    if (!m_notListed.empty())
      names += " and " + std::to_string(m_notListed.size()) +
               (m_notListed.size() == 1 ? " other word" : " other words");
    const char* const how = !m_anyLettered     ? " ("
                            : !m_anyUnlettered ? ": they were read by their first letters ("
                                               : ": they were read by their first letters where they start with one (";
    return "The trade types " + names + " are not words QVX knows" + how + lines + ").";
  }
  std::string signSentence(std::string_view text) const {
    const std::string lines = LineNumbersOf(text, m_signRecords);
    const std::string where =
        m_signLines == 1 ? "On line " + lines
                         : "On " + std::to_string(m_signLines) + " lines (" + lines +
                               (m_signLines > static_cast<long long>(m_signRecords.size()) ? ", ..." : "") + ")";
    return where +
           " the sign of the amount disagrees with its trade type: the word decides, a withdrawal taking the amount "
           "out and a deposit or addition putting it in.";
  }

  std::vector<Word> m_words;
  std::unordered_set<std::string> m_notListed;
  bool m_anyLettered = false, m_anyUnlettered = false;
  long long m_wordLines = 0;
  std::vector<const char*> m_signRecords;
  long long m_signLines = 0;
};

bool tooManyTrades(const Sequence& seq, long long records, bool replace) {
  const long long kept = replace ? 0 : seq.m_capacity;
  return records + kept > kMaxTradesPerFile;
}

constexpr const char* kEmptyMessage = "Trades file is empty.";
constexpr const char* kOutOfSequenceMessage = "Trades are out of sequence. List of trades will be sorted by exit date.";

int refuseTooManyTrades() {
  platform::ui().showMessage(kTooManyTradesMessage, MessageButtons::Ok, MessageIcon::Warning);
  return 0;
}

}  // namespace

std::optional<std::string> LoadTradeFileText(const std::string& path, std::string* refusal) {
  std::optional<std::string> text;
  const char* why = kChangedWhileSelectedMessage;
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    TradeFileBytes bytes;
    const FileRead read = readWholeFile(path, bytes);
    if (read == FileRead::CannotOpen) {
      why = "Can't open selected file. Please select another file.";
      break;
    }
    if (read == FileRead::TooLarge) {
      why = kTooLargeMessage;
      break;
    }
    text = DecodeTradeFileText(std::string_view(bytes.data, bytes.size));
    if (bytes.mapped.OneVersion()) {
      why = text ? nullptr : kNotTradeTextMessage;
      break;
    }
    text.reset();
  }
  if (refusal) *refusal = why ? why : "";
  return text;
}

std::optional<std::string> LoadTradeFileHead(const std::string& path, std::size_t maxBytes, bool& whole,
                                             std::string* refusal) {
  whole = true;
  std::error_code ec;
  const bool regular = std::filesystem::is_regular_file(path, ec);
  const std::uintmax_t size = regular ? std::filesystem::file_size(path, ec) : 0;
  if (!regular || ec || size <= maxBytes || size > kMaxTradeFileBytes) return LoadTradeFileText(path, refusal);

  // The head is taken as a whole file is: what another program writes meanwhile, in the head or
  // by growing or cutting the file, has it taken again, and a head made of two versions is none.
  std::string head;
  bool still = false;
  for (int attempt = 0; attempt < kReadAttempts && !still; ++attempt) {
    platform::MappedFileBytes bytes;
    // Gone, or no longer than the head meanwhile: read as a whole file.
    if (bytes.MapHead(path.c_str(), maxBytes, 0) != platform::MappedFileBytes::Result::Mapped || bytes.Whole())
      return LoadTradeFileText(path, refusal);
    head.assign(bytes.data(), bytes.size());
    still = bytes.OneVersion();
  }
  if (!still) {
    if (refusal) *refusal = kChangedWhileSelectedMessage;
    return std::nullopt;
  }
  whole = false;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(head[i]); };
  const bool utf16 = (byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF);
  // A line break is one byte in every 8-bit encoding: cut there before decoding, so that the
  // head ends on a whole character. UTF-16 is cut on a whole code unit and then at a line.
  if (utf16) {
    head.resize(head.size() & ~std::size_t{1});
  } else if (const std::size_t last = head.find_last_of("\r\n"); last != std::string::npos) {
    head.resize(last + 1);
  }
  std::optional<std::string> text = DecodeTradeFileText(head);
  if (!text) {
    if (refusal) *refusal = kNotTradeTextMessage;
    return text;
  }
  if (utf16)
    if (const std::size_t last = text->find_last_of("\r\n"); last != std::string::npos) text->resize(last + 1);
  if (refusal) refusal->clear();
  return text;
}

bool TradeFileHoldsNoText(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  {
    // Nearly every file shows a character in its first bytes: those are not read whole. A
    // byte that is no blank, line break or NUL is a character in any of the encodings read.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    unsigned char head[4096];
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const std::size_t n = static_cast<std::size_t>(in.gcount());
    std::size_t i = 0;
    if (n >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF)
      i = 3;
    else if (n >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF)))
      i = 2;
    for (; i < n; ++i)
      if (head[i] != 0 && !isCSpace(static_cast<char>(head[i]))) return false;
  }
  const std::optional<std::string> text = LoadTradeFileText(path);
  return text && holdsNoText(*text);
}

std::size_t BytesBeforeLastLine(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const bool little = bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE;
  const bool big = bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF;
  if (!little && !big) {
    const std::size_t last = bytes.find_last_of("\r\n");
    return last == std::string_view::npos ? 0 : last + 1;
  }
  for (std::size_t end = bytes.size() - bytes.size() % 2; end >= 4; end -= 2) {
    const unsigned unit = little ? byte(end - 2) | byte(end - 1) << 8 : byte(end - 2) << 8 | byte(end - 1);
    if (unit == '\r' || unit == '\n') return end;
  }
  return 0;
}

std::string TradeFileExtension(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return GetFileExtension(slash == std::string::npos ? std::string_view(path)
                                                     : std::string_view(path).substr(slash + 1));
}

std::int32_t ClampToInt(double value) {
  if (std::isnan(value)) return 0;
  const double t = std::trunc(value);
  if (t >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (t <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(t);
}

int ParseDirectionField(std::string_view field) {
  if (field.size() == 1 && field[0] >= '0' && field[0] <= '9') return field[0] == '0' ? 0 : 1;
  // Nearly every such field is a signed run of digits (1, -1, 0): no word can be found in it, and
  // its number, well inside a double's range, is given by its sign alone.
  const std::size_t sign = !field.empty() && (field[0] == '-' || field[0] == '+') ? 1 : 0;
  if (field.size() > sign && field.size() - sign <= 18 &&
      std::all_of(field.begin() + sign, field.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    if (std::all_of(field.begin() + sign, field.end(), [](char c) { return c == '0'; })) return 0;
    return field[0] == '-' ? -1 : 1;
  }
  const int v = ClampToInt(leadingNumber(field));
  const char first = field.empty() ? '\0' : upperAscii(field[0]);
  if (holdsUpperWord(field, "LONG")) return 1;
  if (first == 'L' || first == 'B' || first == 'C') return 1;
  if (v > 0) return 1;
  if (holdsUpperWord(field, "SHORT")) return -1;
  if (first == 'S' || first == 'V') return -1;
  if (v < 0) return -1;
  return 0;
}

std::optional<int> ParseTradeTypeField(std::string_view field, const NumberParser& numbers) {
  const std::optional<TradeTypeReading> reading = ReadTradeTypeField(field, LocaleNumberReader(numbers));
  if (!reading) return std::nullopt;
  return reading->type;
}

namespace {

struct TradeTypeWord {
  std::string_view word;  // upper case
  int type;
  int flow;
};

// The words a trade file may name a type by, as the help lists them; QVX's own type labels
// ("Cost/Fee", "Amt-Add/With") among them, so that a list copied out of QVX reads back.
constexpr TradeTypeWord kTradeTypeWords[] = {
    {"R", kTradeRegular, 0},
    {"T", kTradeRegular, 0},
    {"REGULAR", kTradeRegular, 0},
    {"TRADE", kTradeRegular, 0},
    {"C", kTradeCostFee, 0},
    {"F", kTradeCostFee, 0},
    {"COST", kTradeCostFee, 0},
    {"FEE", kTradeCostFee, 0},
    {"COST/FEE", kTradeCostFee, 0},
    {"COMMISSION", kTradeCostFee, 0},
    {"A", kTradeAmountAddWithdraw, 0},
    {"AMOUNT", kTradeAmountAddWithdraw, 0},
    {"AMT-ADD/WITH", kTradeAmountAddWithdraw, 0},
    {"D", kTradeAmountAddWithdraw, 1},
    {"DEPOSIT", kTradeAmountAddWithdraw, 1},
    {"ADDITION", kTradeAmountAddWithdraw, 1},
    {"W", kTradeAmountAddWithdraw, -1},
    {"WITHDRAWAL", kTradeAmountAddWithdraw, -1},
    {"P", kTradePercentAddWithdraw, 0},
    {"PERCENT", kTradePercentAddWithdraw, 0},
    {"PER-ADD/WITH", kTradePercentAddWithdraw, 0},
};

// Whether the text is a number written with the digits 0 to 9: signs, digits, the points and
// commas of decimals and groups, and an exponent after a digit ("1e12"), with at least one digit.
bool isWrittenNumber(std::string_view text) {
  bool digit = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c != '+' && c != '-' && c != '.' && c != ',' && !((c == 'E' || c == 'e') && digit))
      return false;
  }
  return digit;
}

const TradeTypeWord* FindTradeTypeWord(std::string_view upper) {
  for (const TradeTypeWord& w : kTradeTypeWords) {
    if (upper == w.word) return &w;
    // "Fees", "Withdrawals": a word also stands for many.
    if (w.word.size() > 1 && upper.size() == w.word.size() + 1 && upper.back() == 'S' &&
        upper.substr(0, w.word.size()) == w.word)
      return &w;
  }
  return nullptr;
}

}  // namespace

std::optional<TradeTypeReading> ReadTradeTypeField(std::string_view field, const LocaleNumberReader& numbers) {
  TradeTypeReading reading;
  // Nearly always one digit, which is the type's number.
  if (field.size() == 1 && field[0] >= '0' && field[0] <= '9') {
    const int type = field[0] - '0';
    reading.type = type <= kTradePercentAddWithdraw ? type : kTradeRegular;
    return reading;
  }
  // The quotes go and the letters are read in upper case; a field that needs neither (a number,
  // nearly always) is read as it stands.
  std::string cleaned;
  std::string_view text = field;
  const auto needsCleaning = [](char c) { return c == '\'' || (c >= 'a' && c <= 'z'); };
  if (std::any_of(field.begin(), field.end(), needsCleaning)) {
    for (char c : field)
      if (c != '\'') cleaned.push_back(upperAscii(c));
    text = cleaned;
  }
  // Blanks inside quotes around the word are no part of it.
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return reading;
  const char first = text[0];
  if (first >= '0' && first <= '9') {
    double value = 0;
    if (!numbers.Read(text, value)) return std::nullopt;
    const int type = ClampToInt(value);
    // A type the engine does not know would be shown as regular yet never sized.
    reading.type = type >= kTradeRegular && type <= kTradePercentAddWithdraw ? type : kTradeRegular;
    // Text after the number ("2x") is read past, as it always has been, but not unawares.
    reading.unlisted = !isWrittenNumber(text);
    return reading;
  }
  if (const TradeTypeWord* known = FindTradeTypeWord(text)) {
    reading.type = known->type;
    reading.flow = known->flow;
    return reading;
  }
  // Another word keeps the type its first letter has always given it (its direction is the sign's).
  const TradeTypeWord* letter = FindTradeTypeWord(text.substr(0, 1));
  reading.type = letter ? letter->type : kTradeRegular;
  // A word of whatever script ("Tax", "Gebühr", "手数料", "رسوم"), a symbol ("€", "💰"), a digit of
  // another script ("٢": never the number it stands for) or a leading combining mark is named;
  // only a signed number ("-1", "+2") reads as a trade unnamed, as it always has.
  reading.unlisted = !isWrittenNumber(text);
  return reading;
}

bool CheckTradeDates(Sequence& seq, bool quiet, const std::function<void()>& beforeChange) {
  const int n = seq.m_capacity;
  bool allExitsValid = n > 0;
  bool allEntriesValid = n > 0;
  bool inOrder = true;
  const double lateStart = OleDate::fromCivil(9999, 1, 31).linear();
  double firstEntry = lateStart, firstExit = lateStart;
  double lastExit = OleDate::fromCivil(100, 1, 1).linear();
  for (int i = 0; i < n && allExitsValid; ++i) {
    const Trade& t = seq.m_trades[i];
    if (!t.m_exitDate.isValid()) {
      seq.m_dateProblem = i + 2;
      allExitsValid = false;
    } else {
      const double exit = t.m_exitDate.linear();
      firstExit = std::min(firstExit, exit);
      lastExit = std::max(lastExit, exit);
      if (inOrder && i > 0 && exit < seq.m_trades[i - 1].m_exitDate.linear()) inOrder = false;
    }
    if (!t.m_entryDate.isValid()) allEntriesValid = false;
    if (allEntriesValid) firstEntry = std::min(firstEntry, t.m_entryDate.linear());
  }
  if (!allExitsValid) {
    seq.m_hasDates = 0;
    return false;
  }
  bool sorted = false;
  const bool usable = lastExit - firstExit >= kOneSecond || (allEntriesValid && lastExit - firstEntry >= kOneSecond);
  const bool fillsEntries = usable && !allEntriesValid;
  if (beforeChange && (!inOrder || fillsEntries)) beforeChange();
  if (!inOrder) {
    if (!quiet) platform::ui().showMessage(kOutOfSequenceMessage, MessageButtons::Ok, MessageIcon::Information);
    seq.SortByExitDate();
    sorted = true;
  }
  if (usable) {
    if (fillsEntries)
      for (Trade& t : seq.m_trades.Edit())
        if (!t.m_entryDate.isValid()) t.m_entryDate = t.m_exitDate;
    seq.m_hasDates = 1;
  } else {
    seq.m_dateProblem = 1;
    seq.m_hasDates = 0;
  }
  return sorted;
}

namespace {

// The last record of a file, left out because it was cut short.
struct CutLastRecord {
  int fields = 0;    // the fields it holds
  int expected = 0;  // the fields a whole record holds
  TradeReadNotice notice(const std::string& path) const {
    return {"The last line of " + path + " has no line end and only " + std::to_string(fields) + " of " +
                std::to_string(expected) +
                " fields: it looks cut short, perhaps while another program was still writing it, and was not read "
                "as a trade.",
            MessageIcon::Warning};
  }
};

// Whether the last record [record, recordEnd) was cut short: it has no line end, and holds fewer
// fields than the layout's columns and than the record before it (when there is one), so that
// a file whose lines all hold fewer fields than the layout keeps its last line.
bool lacksLineEnd(const char* record, const char* recordEnd, const char* textEnd) {
  if (recordEnd != textEnd || recordEnd == record) return false;
  // A line of blanks after the record (passed with it) is no part of its last line.
  const char* last = recordEnd;
  while (last != record && (last[-1] == ' ' || last[-1] == '\t')) --last;
  return last == record || (last[-1] != '\r' && last[-1] != '\n');
}

std::optional<CutLastRecord> cutLastRecord(const char* separators, const char* recordBefore, const char* record,
                                           const char* recordEnd, const char* textEnd, int columns) {
  if (!lacksLineEnd(record, recordEnd, textEnd)) return std::nullopt;
  CutLastRecord cut;
  cut.expected = columns;
  if (recordBefore != nullptr)
    cut.expected = std::min(cut.expected, CountWrittenFields(separators, recordBefore, record));
  cut.fields = CountWrittenFields(separators, record, recordEnd);
  if (cut.fields >= cut.expected) return std::nullopt;
  return cut;
}

// What the parse of a file's bytes leaves for the read around it.
struct ParsedRecords {
  enum class Refusal { None, NotTradeText, Empty, TooMany };
  Refusal refusal = Refusal::None;
  // The cut last line's first, then the dates', then the trade types'.
  std::vector<TradeReadNotice> notices;
  std::optional<std::size_t> keptBytes;
  std::optional<std::uint64_t> openLineAt;
};

// The records of `bytes` (a file's bytes and its padding) in `format` into `seq`: after the trades
// it holds, or in their place with `replace`; with `before`, the trades as they were are kept
// there first. `workSlots` gets the slots the work arrays are to be sized for once the sequence is
// prepared. 1 when read (the dates not checked yet), kReadCancelled when `progress` answered false,
// 0 when refused (`parsed.refusal` says why; the sequence is untouched). Touches no file and shows
// nothing: `path` only names the file in the notices, and `lastLineOpen` (when given) is asked
// whether a last line without its line end is one another program is still writing.
int parseRecords(const TradeFileBytes& bytes, const TradeFileFormat& format, std::uint32_t lcid, Sequence& seq,
                 bool replace, TradesBefore* before, const ReadProgress& progress,
                 const std::function<bool()>& lastLineOpen, const std::string& path, int& workSlots,
                 ParsedRecords& parsed) {
  const auto stopped = [&progress](double done) { return progress && !progress(done); };
  std::string converted;
  const std::optional<std::string_view> decoded = DecodeTradeFileText(bytes, converted);
  if (!decoded) {
    parsed.refusal = ParsedRecords::Refusal::NotTradeText;
    return 0;
  }
  const char* data = decoded->data();
  const char* textEnd = data + decoded->size();
  const bool inBytes = data >= bytes.data && data <= bytes.data + bytes.size;
  const char* const readableEnd = inBytes ? bytes.data + bytes.size + 1 + TradeFileBytes::kPadding
                                          : converted.c_str() + converted.size() + 1;
  // A file that holds only a byte-order mark or blank lines is as empty as one without bytes: a
  // document read without its trades still names them, and an empty file is no substitute.
  if (holdsNoText(*decoded)) {
    if (seq.m_capacity > 0 || seq.m_tradeCount > 0) {
      parsed.refusal = ParsedRecords::Refusal::Empty;
      return 0;
    }
    data = textEnd;
  }
  const std::string_view wholeText(data, static_cast<std::size_t>(textEnd - data));

  char separators[5];
  format.Separators(separators);
  if (format.m_skipLines == 1) {
    const int h = std::min(CountDataLines(separators, data, 0, readableEnd), std::max(0, format.m_linesToSkip));
    if (h > 0) data = SkipLines(data, h, readableEnd);
  }
  data = PassBlankLines(data, readableEnd);
  const int merge = format.m_mergeLines == 1 ? 1 : 0;
  if (stopped(0)) return kReadCancelled;
  const int records = CountDataLines(separators, data, merge, readableEnd);
  if (tooManyTrades(seq, records, replace)) {
    parsed.refusal = ParsedRecords::Refusal::TooMany;
    return 0;
  }
  if (stopped(0)) return kReadCancelled;

  workSlots = prepareSequence(seq, records, replace, before);
  seq.m_order.reserve(static_cast<std::size_t>(seq.m_orderLength) + static_cast<std::size_t>(records));
  const NumberParser numbers = NumberParser::forLcid(lcid);
  const LocaleNumberReader numberReader(numbers);
  const int columns = std::clamp(format.m_columnCount, 0, TradeFileFormat::kMaxColumns);
  std::vector<const TradeColumn*> layoutColumns(static_cast<std::size_t>(columns));
  for (int k = 0; k < columns; ++k) layoutColumns[static_cast<std::size_t>(k)] = &TradeColumnOf(format.m_columns[k]);

  const platform::DateTextReader dateReader(lcid);
  const FieldCutter cutter(separators, readableEnd);
  const char* record = data;
  const char* recordBefore = nullptr;
  std::string scratch, symbol;
  std::string_view text;
  UnreadableDates unreadable;
  TradeTypeNotes typeNotes;
  std::optional<CutLastRecord> cut;
  bool beingWritten = false;
  for (int r = 0; r < records; ++r) {
    constexpr int kRecordsPerReport = 1 << 14;
    if (progress && r % kRecordsPerReport == 0 && !progress(static_cast<double>(r) / records)) {
      finishSequence(seq);
      return kReadCancelled;
    }
    RecordValues v;
    const char* recordEnd = FindNextLine(record, merge, readableEnd);
    // A last line without its line end in a file another program may be writing (written in the
    // moments before the read, or held open: the one look the save and the reload ask too, here
    // through the file the bytes came from) is a line that
    // program is still writing: it is no record yet, nor a line cut short to tell the user of,
    // and comes whole at the next read. Asked before the file is looked at again, so that a line
    // finished in between shows there.
    // A record of two lines whose second one is not begun yet is such a line too.
    if (r == records - 1 &&
        (lacksLineEnd(record, recordEnd, textEnd) ||
         (merge == 1 && recordEnd == textEnd && FindNextLine(record, 0, readableEnd) == recordEnd)) &&
        lastLineOpen && lastLineOpen()) {
      beingWritten = true;
      --workSlots;
      break;
    }
    if (r == records - 1 && (cut = cutLastRecord(separators, recordBefore, record, recordEnd, textEnd, columns))) {
      --workSlots;
      break;
    }
    // The fields are walked once: a record's last field is the one after which the scan stays
    // put or reaches the record's end.
    const char* field = record;
    for (int k = 0; k < columns; ++k) {
      const char* next = cutter.TakeFieldView(field, recordEnd, scratch, text);
      // A text that is no number, or a value that is not finite, replaces nothing.
      auto number = [&](double& out) {
        double value = 0;
        if (!numberReader.Read(text, value) || !std::isfinite(value)) return false;
        out = value;
        return true;
      };
      auto date = [&](OleDate& out, platform::DateTextPart part) {
        OleDate d;
        if (dateReader.read(text, d, part) && d.isValid())
          out = d;
        else if (!UnreadableDates::isEmptyField(text))
          unreadable.note(record);
      };
      double x = 0;
      TradeFields& f = v.fields;
      const TradeColumn& c = *layoutColumns[static_cast<std::size_t>(k)];
      switch (c.kind) {
        case TradeColumnKind::Date: date(f.*c.date, platform::DateTextPart::DateTime); break;
        case TradeColumnKind::TimeOfDay: date(v.times.*c.date, platform::DateTextPart::TimeOnly); break;
        case TradeColumnKind::Flagged:
          if (number(f.*c.value)) f.*c.has = true;
          break;
        case TradeColumnKind::Amount:
        case TradeColumnKind::Factor: number(f.*c.value); break;
        case TradeColumnKind::Size:
          if (number(x)) f.size = ClampToInt(x);
          break;
        case TradeColumnKind::Direction: f.direction = ParseDirectionField(text); break;
        case TradeColumnKind::Symbol:
          // A field cleaned into the scratch is overwritten by the fields after it.
          f.symbol = cleanSymbol(text, text.data() != scratch.data(), symbol);
          break;
        case TradeColumnKind::TradeType:
          if (const std::optional<TradeTypeReading> type = ReadTradeTypeField(text, numberReader)) {
            f.tradeType = type->type;
            v.flow = type->flow;
            if (type->unlisted) typeNotes.noteWord(text, type->type, record);
          }
          break;
        case TradeColumnKind::Skip: break;
      }
      if (next == recordEnd || next == field) break;
      field = next;
    }

    TradeFields& f = v.fields;
    const TradeFields& times = v.times;
    if (f.entryDate.isValid() && times.entryDate.isValid()) f.entryDate = withTimeOfDay(f.entryDate, times.entryDate);
    if (f.exitDate.isValid() && times.exitDate.isValid()) f.exitDate = withTimeOfDay(f.exitDate, times.exitDate);
    if (f.entryDate.isValid() && f.exitDate.isValid() && f.exitDate.linear() <= f.entryDate.linear())
      f.entryDate = f.exitDate;
    // A deposit's or a withdrawal's word says which way the amount goes, whatever its sign.
    if (v.flow != 0 && f.hasProfitLoss && f.profitLoss != 0 && (f.profitLoss > 0) != (v.flow > 0)) {
      f.profitLoss = -f.profitLoss;
      typeNotes.noteSign(record);
    }
    if (f.tradeType >= kTradeCostFee && f.tradeType <= kTradePercentAddWithdraw) {
      constexpr double eps = std::numeric_limits<double>::epsilon();
      if (std::fabs(f.entryPrice) <= eps && std::fabs(f.exitPrice) <= eps) {
        f.hasEntryPrice = f.hasExitPrice = false;
        if (std::fabs(f.stopPrice) <= eps) f.hasStopPrice = false;
      }
    }
    seq.SetNextTrade(f);
    recordBefore = record;
    record = recordEnd;
  }
  // Asked once more after the last record: a Cancel given since the last report still stops
  // the read, which has then read every line and opened nothing yet.
  if (stopped(1.0)) {
    finishSequence(seq);
    return kReadCancelled;
  }

  finishSequence(seq);
  if (stopped(1.0)) return kReadCancelled;
  if (cut) parsed.notices.push_back(cut->notice(path));
  if (cut || beingWritten) {
    // The trades read end before the line left out, so that once written out in full it comes up
    // as a line added to the file rather than as a change to it.
    parsed.keptBytes = inBytes ? static_cast<std::size_t>(record - bytes.data)
                               : merge == 0 ? BytesBeforeLastLine(std::string_view(bytes.data, bytes.size))
                                            : bytes.size;
  } else if (recordBefore != nullptr && merge == 0 && lacksLineEnd(recordBefore, record, textEnd)) {
    // The last line was read as a trade without its line end: where it begins, for a later read
    // of what another program adds to it.
    parsed.openLineAt = inBytes ? static_cast<std::uint64_t>(recordBefore - bytes.data)
                                : BytesBeforeLastLine(std::string_view(bytes.data, bytes.size));
  }
  unreadable.report(wholeText, parsed.notices);
  typeNotes.report(wholeText, parsed.notices);
  return 1;
}

// The records of padded bytes, as ReadTradeRecords gives them.
TradeRecords recordsOfBytes(const TradeFileBytes& bytes, const TradeFileFormat& layout,
                            const TradeRecordsOptions& options) {
  TradeRecords out;
  ParsedRecords parsed;
  int workSlots = -1;
  out.result = parseRecords(bytes, layout, options.lcid, out.trades, true, nullptr, options.progress,
                            options.lastLineOpen, options.path, workSlots, parsed);
  switch (parsed.refusal) {
    case ParsedRecords::Refusal::NotTradeText:
      out.unread = TradeFileUnread::NotTradeText;
      out.notices.push_back({kNotTradeTextMessage, MessageIcon::Warning});
      return out;
    case ParsedRecords::Refusal::Empty:  // never so for a sequence of its own
      out.unread = TradeFileUnread::Empty;
      out.notices.push_back({kEmptyMessage, MessageIcon::Warning});
      return out;
    case ParsedRecords::Refusal::TooMany:
      out.notices.push_back({kTooManyTradesMessage, MessageIcon::Warning});
      return out;
    case ParsedRecords::Refusal::None: break;
  }
  if (out.result != 1) return out;
  out.unread = TradeFileUnread::None;
  out.notices = std::move(parsed.notices);
  out.keptBytes = parsed.keptBytes;
  out.openLineAt = parsed.openLineAt;
  if (options.checkDates && CheckTradeDates(out.trades, true))
    out.notices.push_back({kOutOfSequenceMessage, MessageIcon::Information});
  return out;
}

void showNotices(const std::vector<TradeReadNotice>& notices) {
  for (const TradeReadNotice& notice : notices) platform::ui().showMessage(notice.text, MessageButtons::Ok, notice.icon);
}

// One attempt at ReadTradesFile for a text file; workSlots gets the slots the work arrays are to
// be sized for once the file's bytes are gone, when the system was prepared for the read. When
// the file changed while it was read, `moved` is set and nothing is shown: the trades kept in
// `before` are to be put back and the file read again.
int attemptTextTrades(MarketSystem& system, const std::string& path, const TradeFileFormat& format, TradeReadMode mode,
                      platform::FileFingerprint* readAs, const ReadProgress& progress, int& workSlots,
                      TradesBefore& before, bool& moved, std::optional<std::uint64_t>* openLineAt,
                      TradeFileUnread& unread) {
  if (openLineAt) openLineAt->reset();
  // Whatever the bytes say, a file that changed while they were looked at has its say first.
  const auto changed = [&moved](const TradeFileBytes& bytes) { return moved = !bytes.mapped.StillAsTaken(); };
  // One look at the file gives its length, its bytes and their fingerprint; every scan below
  // ends at that length, whatever another program appends meanwhile.
  // The steps before the first record take a moment on a long file: the user's Cancel, and the
  // window's painting, are looked at between them too. Nothing has changed yet when they stop.
  const auto stopped = [&progress](double done) { return progress && !progress(done); };
  TradeFileBytes bytes;
  switch (readWholeFile(path, bytes)) {
    case FileRead::CannotOpen: unread = whyNotOpened(path); return 0;
    case FileRead::TooLarge:
      unread = TradeFileUnread::TooLarge;
      platform::ui().showMessage(kTooLargeMessage, MessageButtons::Ok, MessageIcon::Warning);
      return 0;
    case FileRead::Ok: break;
  }
  const bool recentlyChanged = bytes.mapped.ChangedJustBefore();
  // Bytes that are no text, or no trades, in a file written in the moments before: a platform
  // starting its file anew (cut to nothing, then written), or a line of it cut inside a
  // character. The file may be being written: it is looked at again after a pause, and read
  // again where it moved; one that stood still through the pause is refused.
  // Lines added to it count here too: they are no appends to a file of trades.
  const auto refused = [&](TradeFileUnread why, const char* message) {
    if (changed(bytes)) return 0;
    if (recentlyChanged) {
      platform::pauseBeforeLookingAgain();
      struct stat now {};
      if (changed(bytes) || ::stat(path.c_str(), &now) != 0 || static_cast<std::size_t>(now.st_size) != bytes.size) {
        moved = true;
        return 0;
      }
    }
    unread = why;
    platform::ui().showMessage(message, MessageButtons::Ok, MessageIcon::Warning);
    return 0;
  };
  if (stopped(0)) return kReadCancelled;
  if (readAs) {
    // The hash of a long file takes a moment of its own: the user is looked at between its pieces.
    constexpr std::size_t kHashPiece = std::size_t{8} << 20;
    std::uint64_t hash = platform::kFingerprintHashStart;
    for (std::size_t at = 0; at < bytes.size; at += kHashPiece) {
      hash = platform::continueFingerprintHash(hash, bytes.data + at, std::min(kHashPiece, bytes.size - at));
      if (stopped(0)) return kReadCancelled;
    }
    *readAs = platform::FileFingerprint{path, bytes.size, bytes.mapped.modifiedNs(), hash};
  }
  if (stopped(0)) return kReadCancelled;
  const auto lastLineOpen = [&] {
    return recentlyChanged || MayBeBeingWritten(TradeFile::LookFor(bytes.mapped.AskWriteLease()));
  };
  ParsedRecords parsed;
  const int result = parseRecords(bytes, format, system.m_info.parseLcid, system.m_sequence, Replaces(mode), &before,
                                  progress, lastLineOpen, path, workSlots, parsed);
  switch (parsed.refusal) {
    case ParsedRecords::Refusal::NotTradeText: return refused(TradeFileUnread::NotTradeText, kNotTradeTextMessage);
    case ParsedRecords::Refusal::Empty: return refused(TradeFileUnread::Empty, kEmptyMessage);
    case ParsedRecords::Refusal::TooMany: return changed(bytes) ? 0 : refuseTooManyTrades();
    case ParsedRecords::Refusal::None: break;
  }
  if (result != 1) return result;
  // Another program's write may have been under way while the bytes were taken (one version's
  // start and another's end, all of which stood still since): where one may be, the bytes are
  // compared once a pause has passed, in which such a write lands.
  if (!bytes.mapped.OneVersion()) {
    moved = true;
    return 0;
  }
  if (stopped(1.0)) return kReadCancelled;
  if (readAs && parsed.keptBytes)
    *readAs = platform::fingerprintOfBytes(path, bytes.data, *parsed.keptBytes, bytes.mapped.modifiedNs());
  if (openLineAt && parsed.openLineAt) *openLineAt = *parsed.openLineAt;
  showNotices(parsed.notices);
  if (stopped(1.0)) return kReadCancelled;
  // The sort is done again on every load, the same each time: it alone changes nothing to
  // save, and is no reason to rewrite the user's file.
  CheckTradeDates(system.m_sequence, IsQuiet(mode));
  return 1;
}

int readTextTrades(MarketSystem& system, const std::string& path, const TradeFileFormat& format, TradeReadMode mode,
                   platform::FileFingerprint* readAs, const ReadProgress& progress, int& workSlots,
                   std::optional<std::uint64_t>* openLineAt, TradeFileUnread& unread) {
  for (int attempt = 1;; ++attempt) {
    TradesBefore before;
    bool moved = false;
    workSlots = -1;
    unread = TradeFileUnread::Other;
    const int result =
        attemptTextTrades(system, path, format, mode, readAs, progress, workSlots, before, moved, openLineAt, unread);
    if (!moved) {
      if (result != 0) unread = TradeFileUnread::None;
      return result;
    }
    // The work arrays are left as they were, for the trades put back.
    before.putBack(system.m_sequence);
    if (attempt < kReadAttempts) continue;
    // Another program is writing the file. Where the user can stop the read, it waits for a
    // moment the file stands still, as long as it takes, and says why it waits.
    if (!progress) break;
    if (attempt == kReadAttempts)
      platform::ui().retitleProgress(fileNameOf(path) + " is being written by another program: QVX reads it once it "
                                     "stands still...");
    platform::pauseBeforeLookingAgain();
    if (!progress(0)) {
      workSlots = -1;
      return kReadCancelled;
    }
  }
  workSlots = -1;
  unread = TradeFileUnread::BeingWritten;
  warnChangedWhileRead(path);
  return 0;
}

}  // namespace

std::string TradeFileUnreadText(TradeFileUnread why) {
  switch (why) {
    case TradeFileUnread::NotFound: return "QVX finds no file there.";
    case TradeFileUnread::NotPermitted: return "QVX is not permitted to read it.";
    case TradeFileUnread::NotAFile: return "It is a folder or another thing that is not a file.";
    case TradeFileUnread::TooLarge: return "It is larger than the 256 MB QVX reads.";
    case TradeFileUnread::BeingWritten: return "Another program is writing it: it changed each time QVX read it.";
    case TradeFileUnread::NotTradeText: return "It is not a text file of trades.";
    case TradeFileUnread::Empty: return "It is empty.";
    case TradeFileUnread::None:
    case TradeFileUnread::Other: break;
  }
  return {};
}

int ReadTradesFile(MarketSystem& system, const std::string& path, const TradeFileFormat& format, TradeReadMode mode,
                   platform::FileFingerprint* readAs, const ReadProgress& progress,
                   std::optional<std::uint64_t>* openLineAt, TradeFileUnread* unread) {
  if (openLineAt) openLineAt->reset();
  TradeFileUnread why = TradeFileUnread::Other;
  if (TradeFileExtension(path) == "xml") {
    const int result = ReadXmlTrades(system, path, mode, readAs);
    if (unread) *unread = result == 1 ? TradeFileUnread::None : whyNotOpened(path);
    return result;
  }
  // The work arrays (about 90 bytes a slot) are made after the read, when the file's bytes are
  // gone: the two are never held at once.
  int workSlots = -1;
  const int result = readTextTrades(system, path, format, mode, readAs, progress, workSlots, openLineAt, why);
  if (unread) *unread = why;
  if (workSlots >= 0) system.SizeWorkArrays(workSlots);
  // The last report comes when all is done: a Cancel given during the steps after the last
  // record still counts.
  if (result == 1 && progress && !progress(1.0)) return kReadCancelled;
  return result;
}

namespace {

enum class XmlListEnd { Read, NotOpened, TooLarge, Moved, Refused };

// The list of the XML file's executions, made from one version of its bytes before anything of a
// system changes (a file that changed meanwhile is taken again, a few times); `refusal` says why
// the bytes give no list.
XmlListEnd takeXmlList(const std::string& path, platform::FileFingerprint* readAs, XmlTradeList& list,
                       const char*& refusal) {
  refusal = nullptr;
  bool still = false;
  for (int attempt = 0; attempt < kReadAttempts && !still; ++attempt) {
    TradeFileBytes bytes;
    switch (readWholeFile(path, bytes)) {
      case FileRead::CannotOpen: return XmlListEnd::NotOpened;
      case FileRead::TooLarge: return XmlListEnd::TooLarge;
      case FileRead::Ok: break;
    }
    if (readAs) *readAs = platform::fingerprintOfBytes(path, bytes.data, bytes.size, bytes.mapped.modifiedNs());
    std::string converted;
    const std::optional<std::string_view> text = DecodeTradeFileText(bytes, converted);
    refusal = !text ? kNotTradeTextMessage : holdsNoText(*text) ? "XML file of trades is empty." : nullptr;
    // The searches end at the length taken: the text is no NUL-terminated string to them.
    list = refusal ? XmlTradeList{} : ScanXmlTrades(*text);
    still = bytes.mapped.OneVersion();
  }
  if (!still) return XmlListEnd::Moved;
  if (refusal) return XmlListEnd::Refused;
  switch (list.status) {
    case XmlTradeScanStatus::NoSymbol: refusal = "Invalid xml file. Please select a different file."; break;
    case XmlTradeScanStatus::NoTradeList: refusal = "Trades not found in xml file. Please select a different file."; break;
    case XmlTradeScanStatus::EntryExitMismatch:
      refusal = "Number of entries does not match number of exits. Please correct or select another xml file.";
      break;
    case XmlTradeScanStatus::Ok: break;
  }
  return refusal ? XmlListEnd::Refused : XmlListEnd::Read;
}

int xmlPairs(const XmlTradeList& list) {
  return static_cast<int>(std::min<std::size_t>(list.trades.size(), kMaxTradesPerFile + 1ull));
}

// The list's trades into the sequence, which was prepared for them.
void fillXmlRecords(Sequence& seq, const XmlTradeList& list) {
  for (const XmlTradeValues& x : list.trades)
    seq.SetNextTrade({.profitLoss = x.profitLoss,
                      .hasProfitLoss = x.hasProfitLoss != 0,
                      .size = x.size,
                      .entryPrice = x.entryPrice,
                      .hasEntryPrice = x.hasEntryPrice != 0,
                      .entryDate = x.entryDate,
                      .exitPrice = x.exitPrice,
                      .hasExitPrice = x.hasExitPrice != 0,
                      .exitDate = x.exitDate,
                      .direction = x.direction,
                      .symbol = list.symbol});
  finishSequence(seq);
}

std::string changedWhileReadText(const std::string& path) {
  return path + " was changed by another program while QVX read it. No trades were read from it: please read it again.";
}

}  // namespace

int ReadXmlTrades(MarketSystem& system, const std::string& path, TradeReadMode mode,
                  platform::FileFingerprint* readAs) {
  platform::WaitCursor wait;
  auto warn = [](const char* text) {
    platform::ui().showMessage(text, MessageButtons::Ok, MessageIcon::Warning);
    return 0;
  };
  XmlTradeList list;
  const char* refusal = nullptr;
  switch (takeXmlList(path, readAs, list, refusal)) {
    case XmlListEnd::NotOpened: return warn("Problem reading xml file.");
    case XmlListEnd::TooLarge: return warn(kTooLargeMessage);
    case XmlListEnd::Moved: warnChangedWhileRead(path); return 0;
    case XmlListEnd::Refused: return warn(refusal);
    case XmlListEnd::Read: break;
  }
  const int pairs = xmlPairs(list);
  if (tooManyTrades(system.m_sequence, pairs, Replaces(mode))) return refuseTooManyTrades();
  prepareSystem(system, pairs, Replaces(mode));
  fillXmlRecords(system.m_sequence, list);
  CheckTradeDates(system.m_sequence, IsQuiet(mode));
  return 1;
}

TradeRecords ReadTradeRecords(std::string_view bytes, const TradeFileFormat& layout,
                              const TradeRecordsOptions& options) {
  // The cutting reads up to sixteen bytes at a time: the bytes get the NUL and the padding after
  // them that a file's bytes have.
  TradeFileBytes padded;
  padded.owned = std::make_unique<char[]>(bytes.size() + 1 + TradeFileBytes::kPadding);
  if (!bytes.empty()) std::memcpy(padded.owned.get(), bytes.data(), bytes.size());
  padded.data = padded.owned.get();
  padded.size = bytes.size();
  return recordsOfBytes(padded, layout, options);
}

TradeRecords ReadTradeFileRecords(const std::string& path, const TradeFileFormat& layout,
                                  TradeRecordsOptions options) {
  TradeRecords out;
  if (options.path.empty()) options.path = path;
  const auto refuse = [&out](TradeFileUnread why, std::string text) {
    out.unread = why;
    if (!text.empty()) out.notices.push_back({std::move(text), MessageIcon::Warning});
    return std::move(out);
  };
  if (TradeFileExtension(path) == "xml") {
    XmlTradeList list;
    const char* refusal = nullptr;
    switch (takeXmlList(path, nullptr, list, refusal)) {
      case XmlListEnd::NotOpened: return refuse(whyNotOpened(path), "Problem reading xml file.");
      case XmlListEnd::TooLarge: return refuse(TradeFileUnread::TooLarge, kTooLargeMessage);
      case XmlListEnd::Moved: return refuse(TradeFileUnread::BeingWritten, changedWhileReadText(path));
      case XmlListEnd::Refused: return refuse(TradeFileUnread::Other, refusal);
      case XmlListEnd::Read: break;
    }
    const int pairs = xmlPairs(list);
    if (tooManyTrades(out.trades, pairs, true)) return refuse(TradeFileUnread::Other, kTooManyTradesMessage);
    prepareSequence(out.trades, pairs, true, nullptr);
    fillXmlRecords(out.trades, list);
    out.result = 1;
    out.unread = TradeFileUnread::None;
    if (options.checkDates && CheckTradeDates(out.trades, true))
      out.notices.push_back({kOutOfSequenceMessage, MessageIcon::Information});
    return out;
  }
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    TradeFileBytes bytes;
    switch (readWholeFile(path, bytes)) {
      // Why is the caller's to tell, as for ReadTradesFile.
      case FileRead::CannotOpen: return refuse(whyNotOpened(path), {});
      case FileRead::TooLarge: return refuse(TradeFileUnread::TooLarge, kTooLargeMessage);
      case FileRead::Ok: break;
    }
    TradeRecordsOptions asked = options;
    if (!asked.lastLineOpen) {
      const bool recentlyChanged = bytes.mapped.ChangedJustBefore();
      asked.lastLineOpen = [&bytes, recentlyChanged] {
        return recentlyChanged || MayBeBeingWritten(TradeFile::LookFor(bytes.mapped.AskWriteLease()));
      };
    }
    TradeRecords records = recordsOfBytes(bytes, layout, asked);
    if (records.result == kReadCancelled || bytes.mapped.OneVersion()) return records;
  }
  return refuse(TradeFileUnread::BeingWritten, changedWhileReadText(path));
}

bool AppendLeavesTrades(const Sequence& sequence, const Sequence& records) {
  const int held = sequence.m_capacity;
  const int risks = sequence.m_riskCount;
  // A sequence with slots it does not fill, or none, is laid out anew.
  if (held <= 0 || sequence.m_tradeCount != held || risks < 0 || risks > held) return false;
  for (int i = 0; i < held; ++i) {
    const Trade& t = sequence.m_trades[i];
    if (i < risks ? !t.m_hasRisk && !IsPlusZero(t.m_risk) : t.m_hasRisk || !IsPlusZero(t.m_risk)) return false;
  }
  for (int j = 0; j < records.m_capacity && risks + j < held; ++j)
    if (j < records.m_riskCount && !IsPlusZero(records.m_trades[j].m_risk)) return false;
  return true;
}

bool AppendTradeRecords(Sequence& sequence, const Sequence& records) {
  if (tooManyTrades(sequence, records.m_capacity, false)) return false;
  prepareSequence(sequence, records.m_capacity, false, nullptr);
  for (int i = 0; i < records.m_capacity; ++i)
    sequence.SetNextTrade(recordOf(records.m_trades[i], i < records.m_riskCount));
  finishSequence(sequence);
  return true;
}
