#include "engine/model/tradefilewriter.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "engine/calc/marketsystem.h"
#include "engine/tradefile/tradefile.h"
#include "engine/model/localenumber.h"
#include "engine/model/movedfile.h"
#include "engine/model/sequence.h"
#include "engine/model/tradecolumns.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefiletokenizer.h"
#include "engine/model/utilities.h"
#include "platform/archive.h"
#include "platform/atomicfile.h"
#include "platform/datetext.h"
#include "platform/filefingerprint.h"
#include "platform/filewriters.h"
#include "platform/oledate.h"
#include "platform/textcodec.h"
#include "platform/uiservices.h"

namespace fs = std::filesystem;
using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;
using platform::OleDate;

namespace {

constexpr const char* kCantOpenSelected = "Can't open selected file. Please select another file.";

std::string replaceToken(std::string text, const std::string& value) {
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens the file for appending (created when missing, never truncated) and tells its size;
// false when it cannot be opened, or when its mode protects it from being written, and then
// `why` (when given) holds the system's reason.
bool openWithoutTruncating(const std::string& path, std::uintmax_t& size, std::string* why = nullptr) {
  if (const std::optional<std::string> refused = platform::whyNotReplaceable(platform::resolveFileLinks(path))) {
    if (why) *why = *refused;
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (f == nullptr) {
    if (why) *why = std::strerror(errno);
    return false;
  }
  std::fclose(f);
  std::error_code ec;
  size = fs::file_size(path, ec);
  if (ec) size = 0;
  return true;
}

bool recreateEmpty(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

std::string absolutePath(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(path), ec);
  return ec ? path : p.lexically_normal().string();
}

enum class Accept { Yes, FallBack, GiveUp };

// What taking a file for the trades did to it before they are written: made it (nothing stood
// there), or emptied it, its contents put aside under a name of their own (the user agreed to
// replace them). A save that does not write the trades into it undoes that: contents the user
// agreed to replace are gone only once the trades stand in their place.
struct TakenFile {
  std::string path;
  bool made = false;
  std::string aside;

  // The trades stand in the file: what it held goes.
  void written() {
    std::error_code ec;
    if (!aside.empty()) fs::remove(aside, ec);
  }
  // The trades are not in it: it is as it was before it was taken (one made for them stays where
  // the document may read from it after all, `keepMade`).
  void putBack(bool keepMade = false) {
    std::error_code ec;
    if (!aside.empty()) {
      fs::rename(aside, path, ec);
    } else if (made && !keepMade && fs::is_regular_file(path, ec) && fs::file_size(path, ec) == 0 && !ec) {
      fs::remove(path, ec);
    }
  }
};

// Whether anything stands at `path` (a name that cannot be looked at is taken for one that does).
bool standsAt(const std::string& path) {
  std::error_code ec;
  const bool exists = fs::exists(fs::symlink_status(path, ec));
  return exists || (ec && ec != std::errc::no_such_file_or_directory);
}

// Empties the file at `path` for the trades, its contents put aside first (`taken`).
bool emptyKeepingAside(const std::string& path, TakenFile& taken) {
  const std::string aside = MakeBackupFileName(path);
  std::error_code ec;
  fs::rename(path, aside, ec);
  if (ec) return false;
  if (!recreateEmpty(path)) {
    fs::rename(aside, path, ec);
    return false;
  }
  taken.aside = aside;
  return true;
}

// A file the user chose: accepted when it can be written and, holding data, may be replaced.
Accept checkChosenFile(const std::string& candidate, TakenFile& taken) {
  std::uintmax_t size = 0;
  std::string why;
  taken = TakenFile{candidate, !standsAt(candidate), {}};
  // Emptying a file another program is writing would meet that program's own writes.
  if (const TradeFileLook look = TradeFile::Look(candidate); !MayReplace(look)) {
    platform::ui().showMessage(candidate + " " + NotWrittenReasonText(look) + ". Please select another file.");
    return Accept::FallBack;
  }
  if (!openWithoutTruncating(candidate, size, &why)) {
    platform::ui().showMessage(why + ". Can't open file: " + candidate + ".");
    return Accept::FallBack;
  }
  if (TradeFileExtension(candidate) == "xml") return Accept::FallBack;
  if (size == 0) return Accept::Yes;
  if (platform::ui().showMessage(replaceToken("Are you sure you want to replace contents of %s?", fileNameOf(candidate)),
                                 MessageButtons::YesNo, MessageIcon::Question) != MessageResult::Yes)
    return Accept::FallBack;
  if (emptyKeepingAside(candidate, taken)) return Accept::Yes;
  platform::ui().showMessage(kCantOpenSelected);
  return Accept::FallBack;
}

// The back-up copy named after the candidate; the candidate becomes its path.
Accept fallBackToBackup(std::string& candidate, TakenFile& taken) {
  candidate = MakeBackupFileName(candidate);
  std::uintmax_t size = 0;
  std::string why;
  taken = TakenFile{candidate, !standsAt(candidate), {}};
  if (!openWithoutTruncating(candidate, size, &why)) {
    // Saying nothing here would leave the user believing the trades were stored.
    platform::ui().showMessage(why + ". " + replaceToken("Can't create back-up file %s. Trades were not saved.", candidate),
                               MessageButtons::Ok, MessageIcon::Warning);
    return Accept::GiveUp;
  }
  candidate = absolutePath(candidate);
  taken.path = candidate;
  if (size == 0) return Accept::Yes;
  if (platform::ui().showMessage(replaceToken("Are you sure you want to replace contents of %s?", fileNameOf(candidate)),
                                 MessageButtons::YesNo, MessageIcon::Question) != MessageResult::Yes)
    return Accept::GiveUp;
  if (emptyKeepingAside(candidate, taken)) return Accept::Yes;
  platform::ui().showMessage(kCantOpenSelected);
  return Accept::GiveUp;
}

// Text of a date column: the date alone when a time column carries the time of day.
std::string dateText(const OleDate& d, bool dateOnly, std::uint32_t lcid) {
  return platform::formatDateText(d, lcid, dateOnly ? platform::DateTextPart::DateOnly : platform::DateTextPart::DateTime);
}

std::string timeText(const OleDate& d, std::uint32_t lcid) {
  return platform::formatDateText(d, lcid, platform::DateTextPart::TimeOnly);
}

// Numbers with as many digits as reading them back to the same double needs, in the
// conventions the reader uses for the locale: its decimal separator and negative sign, no
// grouping. The plain decimal form is used unless it would be long (tiny or huge values),
// where the exponent form keeps the text within what the reader takes.
class RoundTripNumbers {
 public:
  explicit RoundTripNumbers(std::uint32_t lcid) {
    const NumberParser conventions = NumberParser::forLcid(lcid);
    m_decimal = conventions.decimalSeparator.empty() ? "." : conventions.decimalSeparator;
    m_negative = conventions.negativeSign.empty() ? "-" : conventions.negativeSign;
  }

  std::string Format(double value) const {
    if (!std::isfinite(value)) value = 0;
    const double magnitude = std::fabs(value);
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr - buffer > kLongestPlainForm)
      r = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
    std::string text;
    text.reserve(24);
    if (value < 0) text += m_negative;
    for (const char* p = buffer; p != r.ptr; ++p) {
      if (*p == '.')
        text += m_decimal;
      else
        text.push_back(*p);
    }
    return text;
  }

 private:
  static constexpr int kLongestPlainForm = 30;
  std::string m_decimal;
  std::string m_negative;
};

void appendQuoted(std::string& out, const std::string& text) {
  out.push_back('"');
  out.append(text);
  out.push_back('"');
}

// A symbol may not hold what would end its quotes or its record.
std::string writableSymbol(const std::string& symbol) {
  std::string s;
  s.reserve(symbol.size());
  for (char c : symbol) {
    if (c == '"') continue;
    s.push_back(c == '\r' || c == '\n' || c == '\0' ? ' ' : c);
  }
  return s;
}

}  // namespace

// Room left in a back-up name for an extension longer than ".csv" (BackupNameFor).
constexpr std::size_t kExtensionRoom = 12;

std::string MakeBackupFileName(const std::string& path) {
  platform::CivilTime now;
  OleDate::now().toCivil(now);
  const int r = RandomInt(1, 1000);

  const std::size_t slash = path.find_last_of("/\\");
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Only the file name's own point marks an extension; a point in a folder name does not.
  const std::size_t dot = name.rfind('.');
  std::string base = dot != std::string::npos && dot > 0 ? name.substr(0, dot) : "QVXTrades";
  if (folder.empty()) {
    const std::string documents = UserDocumentsFolder();
    if (!documents.empty()) folder = AppendPath(documents, "");
  }
  // Two imports of one file within a second would otherwise be able to draw the name of a
  // copy that already holds another document's trades; draw again until the name is unused.
  // After many draws in a crowded folder the range widens, so the loop always ends.
  int draw = r;
  for (int attempt = 0;; ++attempt) {
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "_%d%d%d%d%d%d_%d.csv", now.month, now.day, now.year, now.hour, now.minute,
                  now.second, draw);
    // A long name is cut, as a save's temporaries are, so that the copy can be made at all;
    // room is left for a longer extension put in place of ".csv".
    std::string candidate = folder + platform::fitFileName(base, std::strlen(stamp) + kExtensionRoom) + stamp;
    // A folder that cannot be looked into gives its first name; the write reports the failure.
    std::error_code ec;
    if (!fs::exists(candidate, ec) || ec) return candidate;
    draw = attempt < 100 ? RandomInt(1, 1000) : RandomInt(1, 1'000'000'000);
  }
}

std::string CopiedTradeFileOf(const std::string& dataSourcePath, bool evenIfAbsent) {
  const std::size_t slash = dataSourcePath.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : dataSourcePath.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? dataSourcePath : dataSourcePath.substr(slash + 1);
  const auto digitsBefore = [&name](std::size_t end, std::size_t& start) {
    start = end;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
    return start < end;
  };
  // <base>_<stamp>_<number>.csv
  constexpr std::string_view kCsv = ".csv";
  if (name.size() <= kCsv.size() || name.compare(name.size() - kCsv.size(), kCsv.size(), kCsv) != 0) return {};
  std::size_t start = 0;
  if (!digitsBefore(name.size() - kCsv.size(), start) || start == 0 || name[start - 1] != '_') return {};
  if (!digitsBefore(start - 1, start) || start < 2 || name[start - 1] != '_') return {};
  const std::string base = name.substr(0, start - 1);
  for (const char* extension : {".csv", ".txt", ".xml", ".CSV", ".TXT", ".XML"}) {
    const std::string original = folder + base + extension;
    std::error_code ec;
    if (fs::is_regular_file(fs::path(original), ec) && !ec) return original;
  }
  return evenIfAbsent ? folder + base + ".csv" : std::string();
}

std::string BackupNameFor(const std::string& path) {
  // A file named without its folder is the one in the current folder, and its copy goes beside
  // it there, not into the folder where copies of nameless trade lists go. A copy of a file
  // reached through a symbolic link goes beside the file itself, as a save's temporary does:
  // the link's folder may be one this user cannot write.
  std::error_code absoluteError;
  const fs::path p = fs::absolute(fs::path(platform::resolveFileLinks(path)), absoluteError);
  const std::string where = absoluteError ? path : p.string();
  std::string extension = p.extension().string();
  if (extension.size() > kExtensionRoom + 4) extension.clear();
  for (int attempt = 0;; ++attempt) {
    // The trade files' back-up name, with this file's extension in place of theirs.
    fs::path candidate(MakeBackupFileName(where));
    if (!extension.empty()) candidate.replace_extension(extension);
    std::error_code ec;
    if (!fs::exists(candidate, ec) || attempt >= 100) return candidate.string();
  }
}

bool WriterKeepsColumn(std::int32_t code) { return TradeColumnOf(code).kind != TradeColumnKind::Skip; }

std::string ChangedWhileSavedText(const std::string& path, const std::string& copy) {
  return path + " was changed by another program while QVX saved it. The file as the other program left it is "
                "kept in " + copy + ".";
}

std::string EncodeTradeFileText(const std::string& utf8) { return platform::encodeExternalText(utf8); }

namespace {

// The text of a trade file in a layout, made a range of records at a time: the writer of the data
// source then holds a slice of a large file at once, not all of it.
class TradeFileTextMaker {
 public:
  TradeFileTextMaker(const Sequence& seq, const TradeFileFormat& format, std::uint32_t lcid)
      : m_seq(seq), m_format(format), m_lcid(lcid), m_numbers(lcid) {
    m_columns = std::clamp(format.m_columnCount, 0, TradeFileFormat::kMaxColumns);
    m_layoutColumns.resize(static_cast<std::size_t>(m_columns));
    for (int k = 0; k < m_columns; ++k) {
      const TradeColumn& c = TradeColumnOf(format.m_columns[k]);
      m_layoutColumns[static_cast<std::size_t>(k)] = &c;
      if (c.kind == TradeColumnKind::TimeOfDay) m_timedDates.push_back(c.tradeDate);
      m_directionColumn |= c.kind == TradeColumnKind::Direction;
    }
    m_separator = format.m_commaSeparated       ? ','
                  : format.m_semicolonSeparated ? ';'
                  : format.m_tabSeparated       ? '\t'
                  : format.m_spaceSeparated     ? ' '
                                                : ',';
  }

  // Room enough for `records` records in most files.
  std::size_t Estimate(int records) const {
    return static_cast<std::size_t>(records) * (16 + 12 * static_cast<std::size_t>(m_columns));
  }

  void AppendHeader(std::string& out) const {
    // A damaged layout may ask for billions of header lines; no real file has this many.
    constexpr int kMaxHeaderLines = 100'000;
    if (m_format.m_skipLines == 1)
      for (int i = 0; i < std::min(m_format.m_linesToSkip, kMaxHeaderLines); ++i) out += "Skip this line.\r\n";
  }

  // Records `first` to `last` - 1.
  void AppendRecords(std::string& out, int first, int last) const {
    const Sequence& seq = m_seq;
    const std::uint32_t lcid = m_lcid;
    const RoundTripNumbers& numbers = m_numbers;
    for (int i = first; i < last; ++i) {
      const Trade& t = seq.m_trades[i];
      // The risk is held in slots of its own count: a trade past it has none.
      const bool inRiskSlots = i < seq.m_riskCount;
      for (int k = 0; k < m_columns; ++k) {
        if (k > 0) out.push_back(m_separator);
        const TradeColumn& c = *m_layoutColumns[static_cast<std::size_t>(k)];
        switch (c.kind) {
          case TradeColumnKind::Date: appendQuoted(out, dateText(t.*c.tradeDate, timed(c.tradeDate), lcid)); break;
          case TradeColumnKind::TimeOfDay: appendQuoted(out, timeText(t.*c.tradeDate, lcid)); break;
          case TradeColumnKind::Flagged:
            if (t.*c.tradeHas) appendQuoted(out, numbers.Format(t.*c.tradeValue));
            break;
          case TradeColumnKind::Amount: {
            const bool held = !c.tradeHas || (t.*c.tradeHas && (c.tradeHas != &Trade::m_hasRisk || inRiskSlots));
            appendQuoted(out, numbers.Format(held ? t.*c.tradeValue : 0.0));
            break;
          }
          case TradeColumnKind::Factor:
            appendQuoted(out, numbers.Format(std::fabs(t.*c.tradeValue) > 0 ? t.*c.tradeValue : 1.0));
            break;
          case TradeColumnKind::Direction: out += std::to_string(t.m_direction); break;
          case TradeColumnKind::Size:
            // Without a Long/Short column the size's sign is what carries the direction.
            out += std::to_string(m_directionColumn || t.m_direction >= 0 ? static_cast<long long>(t.m_size)
                                                                          : -static_cast<long long>(t.m_size));
            break;
          // Left empty: a blank would make extra fields in a space-separated file.
          case TradeColumnKind::Skip: break;
          case TradeColumnKind::Symbol: appendQuoted(out, writableSymbol(t.m_symbol)); break;
          case TradeColumnKind::TradeType: out += std::to_string(t.m_tradeType); break;
        }
      }
      out += "\r\n";
      if (m_format.m_mergeLines == 1) out += "blank line\r\n";
    }
  }

 private:
  const Sequence& m_seq;
  const TradeFileFormat& m_format;
  std::uint32_t m_lcid;
  RoundTripNumbers m_numbers;
  int m_columns = 0;
  std::vector<const TradeColumn*> m_layoutColumns;
  // The dates a time column gives the time of day of: their own columns hold the date alone.
  std::vector<platform::OleDate Trade::*> m_timedDates;
  bool m_directionColumn = false;
  bool timed(platform::OleDate Trade::*date) const {
    return std::find(m_timedDates.begin(), m_timedDates.end(), date) != m_timedDates.end();
  }
  char m_separator = ',';
};

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string BuildTradeFileText(const Sequence& seq, const TradeFileFormat& format, std::uint32_t lcid) {
  return BuildTradeFileText(seq, format, lcid, {});
}

std::string BuildTradeFileText(const Sequence& seq, const TradeFileFormat& format, std::uint32_t lcid,
                               const WriteProgress& progress) {
  const TradeFileTextMaker maker(seq, format, lcid);
  std::string out;
  out.reserve(maker.Estimate(seq.m_capacity));
  maker.AppendHeader(out);
  constexpr int kRecordsPerSlice = 1 << 13;
  for (int first = 0; first < seq.m_capacity; first += kRecordsPerSlice) {
    if (progress && !progress(static_cast<double>(first) / seq.m_capacity)) throw TradeWriteStopped{};
    maker.AppendRecords(out, first, std::min(seq.m_capacity, first + kRecordsPerSlice));
  }
  return out;
}

namespace {

// The trades as the text of their file, handed to a sink a slice of records at a time. Text of
// plain ASCII is the same in either encoding, so slices go out as they are made while they are
// ASCII; from the first slice that is not, the rest is made whole and encoded as the whole text
// would be (all of it in Windows-1252 when every character fits, else UTF-8: the ASCII before
// reads the same).
class TradeFileProducer {
 public:
  TradeFileProducer(const Sequence& records, const TradeFileFormat& layout, std::uint32_t lcid,
                    const WriteProgress& progress)
      : m_seq(records), m_maker(m_seq, layout, lcid), m_progress(progress) {}

  void operator()(const platform::ByteSink& sink) const {
    constexpr int kRecordsPerSlice = 1 << 13;
    std::string slice;
    slice.reserve(m_maker.Estimate(std::min(m_seq.m_capacity, kRecordsPerSlice)));
    m_maker.AppendHeader(slice);
    for (int first = 0;; first += kRecordsPerSlice) {
      if (m_progress && !m_progress(m_seq.m_capacity > 0 ? static_cast<double>(first) / m_seq.m_capacity : 0.0))
        throw TradeWriteStopped{};
      const int last = std::min(m_seq.m_capacity, first + kRecordsPerSlice);
      if (first < last) m_maker.AppendRecords(slice, first, last);
      if (!isAscii(slice)) {
        m_maker.AppendRecords(slice, last, m_seq.m_capacity);
        sink(EncodeTradeFileText(slice));
        return;
      }
      sink(slice);
      slice.clear();
      if (last >= m_seq.m_capacity) return;
    }
  }

 private:
  const Sequence& m_seq;
  const TradeFileTextMaker m_maker;
  const WriteProgress& m_progress;
};

}  // namespace

void ProduceTradeFileBytes(const MarketSystem& system, const WriteProgress& progress,
                           const std::function<void(std::string_view piece)>& sink) {
  ProduceTradeFileBytes(system.m_sequence, system.DataSource().format, system.m_info.parseLcid, progress, sink);
}

void ProduceTradeFileBytes(const Sequence& records, const TradeFileFormat& layout, std::uint32_t lcid,
                           const WriteProgress& progress, const std::function<void(std::string_view piece)>& sink) {
  TradeFileProducer(records, layout, lcid, progress)(sink);
}

std::string TradeFileBytesOf(const Sequence& records, const TradeFileFormat& layout, std::uint32_t lcid) {
  return EncodeTradeFileText(BuildTradeFileText(records, layout, lcid));
}

std::optional<std::string> WriteTradesCopy(const MarketSystem& system, const std::string& copy) {
  try {
    platform::writeFileAtomically(
        copy, TradeFileBytesOf(system.m_sequence, system.DataSource().format, system.m_info.parseLcid));
  } catch (const platform::FileWriteError& e) {
    return e.reason();
  } catch (const std::bad_alloc&) {
    return std::string(std::strerror(ENOMEM));
  }
  return std::nullopt;
}

int SaveTradesFile(MarketSystem& system, const WriteProgress& progress) {
  std::string remembered = system.DataSource().path;
  // Only the user's own data source is written over in place; every other target is new or
  // was chosen for replacement.
  const bool inPlace = system.DataSource().tradesInFile == 1 && TradeFileExtension(remembered) != "xml";

  if (system.DataSource().tradesInFile == 1 && TradeFileExtension(system.DataSource().path) == "xml") {
    const MessageResult answer = platform::ui().showMessage(
        "Modified trades cannot be stored in xml file. Select new Data Source file to save trades to? Click 'No' "
        "to keep Data Source and save trades to back-up file.",
        MessageButtons::YesNo, MessageIcon::Question);
    if (answer == MessageResult::Yes) {
      system.DataSource().tradesInFile = 0;
    } else {
      const std::string backup = MakeBackupFileName(system.DataSource().path);
      platform::ui().showMessage(replaceToken("Backing up trades to %s. Data Source will be unchanged.", backup));
      system.DataSource().path = backup;
    }
  }

  // A file taken for the trades, and the link as it was before: a save that does not write the
  // trades leaves both as they were.
  std::optional<TakenFile> taken;
  std::optional<DataSourceLink> linkBefore;
  if (system.DataSource().tradesInFile == 0) {
    linkBefore.emplace(system.DataSource());
    std::string candidate = system.DataSource().path;
    TakenFile file;
    platform::FileChoice choice;
    choice.title = "Select text file for trades";
    choice.filter = "Comma Separated Files (*.csv);;Text Files (*.txt);;All Files (*)";
    choice.initialPath = MakeBackupFileName("");
    choice.defaultSuffix = "csv";
    Accept accept = Accept::FallBack;
    if (std::optional<std::string> chosen = platform::ui().chooseFileToSave(choice)) {
      candidate = *chosen;
      accept = checkChosenFile(candidate, file);
    }
    if (accept == Accept::FallBack) {
      file.putBack();
      accept = fallBackToBackup(candidate, file);
    }
    if (accept == Accept::Yes) {
      taken = file;
      system.DataSource().tradesInFile = 1;
      system.DataSource().path = remembered = candidate;
      system.DataSource().format.SetDefault();
    } else {
      file.putBack();
    }
  }

  int result = 0;
  if (system.DataSource().tradesInFile == 1)
    result = system.DataSource().tradeFile.Save(system, remembered, inPlace, progress);
  if (taken) {
    if (result == 1 && platform::samePath(remembered, taken->path)) {
      taken->written();
    } else {
      // Not written into the file taken (stopped, failed, or beside it): the document goes on
      // reading its trades where it did, or, written beside, from where the user chose.
      taken->putBack(result == 1);
      if (result != 1) {
        system.DataSource() = *linkBefore;
        return result;
      }
    }
  }
  system.DataSource().path = remembered;
  return result;
}

bool SelectTradesFile(std::string& path, TradeFileFormat& format, std::uint32_t& parseLcid, std::uint32_t displayLcid,
                      int useGivenFormat, int openDialog, int& nonEmpty) {
  path.clear();
  platform::FileChoice choice;
  choice.title = "Select File of Trade Data";
  choice.filter = "Comma Separated Files (*.csv);;Text Files (*.txt);;xml Files (*.xml);;All Files (*)";
  choice.initialPath = ".csv";
  choice.defaultSuffix = "csv";
  std::optional<std::string> chosen =
      openDialog ? platform::ui().chooseFileToOpen(choice) : platform::ui().chooseFileToSave(choice);
  if (!chosen) return false;

  std::uintmax_t size = 0;
  if (!openWithoutTruncating(*chosen, size)) {
    platform::ui().showMessage("Can't open selected file. Please try again or select another file.");
    return false;
  }
  path = *chosen;
  const bool xml = TradeFileExtension(path) == "xml";
  if (size == 0 || TradeFileHoldsNoText(path)) {
    nonEmpty = 0;
    format.SetDefault();
    if (xml) {
      platform::ui().showMessage(
          "Sorry. An empty xml file cannot be used as a data source. Please select another file.");
      return false;
    }
    return true;
  }
  nonEmpty = 1;
  if (xml) {
    format.SetDefault();
    return true;
  }
  std::uint32_t lcid = parseLcid;
  if (!platform::ui().chooseTradeFileFormat(path, format, useGivenFormat != 0, lcid, displayLcid)) return false;
  parseLcid = lcid;
  return true;
}

bool SelectTradesFile(MarketSystem& system, std::string& path, TradeFileFormat& format, int useGivenFormat,
                      int openDialog, int& nonEmpty) {
  return SelectTradesFile(path, format, system.m_info.parseLcid, system.m_info.displayLcid, useGivenFormat, openDialog,
                          nonEmpty);
}
