// Edits saved beside a trade file: what a copy notes of the part of the file it was made from, and
// the look, as a document opens, for copies whose edits the file it reads lacks (a member of
// TradeFile, engine/tradefile/tradefile.h).
//
// A copy of a million trades is compared by its bytes first: its note's part against the file's
// head, its lines as QVX wrote them against the records of that part. Only lines that differ are
// read as the reader reads them (a copy the user edited by hand may write a record otherwise), so
// that the look at a copy costs less than a read of it, and every copy is looked at.
#include "engine/tradefile/copiesbeside.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/model/tradefilereader.h"
#include "engine/model/tradefiletokenizer.h"
#include "engine/model/tradefilewriter.h"
#include "engine/tradefile/tradefile.h"
#include "platform/atomicfile.h"
#include "platform/filesnapshot.h"
#include "platform/forwardingui.h"
#include "platform/uiservices.h"

namespace fs = std::filesystem;
using platform::MessageButtons;
using platform::MessageIcon;

namespace {

// Records as QVX writes them, each its line without the line feed, as views into the texts they
// were taken from, which they hold.
struct Records {
  std::vector<std::shared_ptr<const void>> held;
  std::vector<std::string_view> lines;
};

void appendLines(std::string_view text, std::vector<std::string_view>& lines) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
}

// How many heading lines QVX wrote at the head of a file of its own: the lines it writes for a
// layout's heading, whatever the heading of the file the copy was saved beside. A copy made as a
// trade file is opened with File > Open is written in QVX's own layout, without the file's heading.
int headingLinesQvxWrote(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  int count = 0;
  constexpr int kMostHeadingLines = 100'000;  // as many as QVX writes
  while (count < kMostHeadingLines && std::getline(in, line)) {
    if (count == 0 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line != "Skip this line.") break;
    ++count;
  }
  return count;
}

// The records a read gave, each as QVX writes it in `format` without its heading; nothing when the
// read gave none or `progress` (told the rest of the way after the read's 0.6) answered false.
std::optional<Records> writtenRecords(const TradeFileSource& source, const TradeRecords& read, TradeFileFormat layout,
                                      const ReadProgress& progress) {
  if (read.result != 1) return std::nullopt;
  layout.m_skipLines = 0;
  try {
    const WriteProgress write = [&progress](double done) { return !progress || progress(0.6 + 0.4 * done); };
    auto text = std::make_shared<const std::string>(
        BuildTradeFileText(read.trades, layout, source.lcid, write));
    Records records;
    appendLines(*text, records.lines);
    records.held.push_back(std::move(text));
    return records;
  } catch (const TradeWriteStopped&) {
    return std::nullopt;
  }
}

// The document's layout, with `headingLines`, where given, the lines at its head that are no
// records in place of the layout's (a copy QVX wrote, or records alone).
TradeFileFormat layoutWith(const TradeFileSource& source, std::optional<int> headingLines) {
  TradeFileFormat format = source.layout;
  if (headingLines) {
    format.m_linesToSkip = *headingLines;
    format.m_skipLines = *headingLines > 0 ? 1 : 0;
  }
  return format;
}

TradeRecordsOptions readOptions(const TradeFileSource& source, const ReadProgress& progress) {
  TradeRecordsOptions options(source.lcid);
  options.progress = [&progress](double done) { return !progress || progress(0.6 * done); };
  return options;
}

// The records of the trade file at `path` as the document reads them, each as QVX writes it;
// nothing when it cannot be read or `progress` answered false.
std::optional<Records> readRecords(const TradeFileSource& source, const std::string& path, const ReadProgress& progress,
                                   std::optional<int> headingLines = std::nullopt) {
  const TradeFileFormat format = layoutWith(source, headingLines);
  return writtenRecords(source, ReadTradeFileRecords(path, format, readOptions(source, progress)), format, progress);
}

// The records of `count` bytes of a trade file, as the document read them. A last line without its
// line end there was read as a trade, so it is read here with its line end added.
std::optional<Records> recordsOfBytes(const TradeFileSource& source, const char* bytes, std::size_t count,
                                      const ReadProgress& progress, std::optional<int> headingLines = std::nullopt) {
  std::string text(bytes, count);
  if (count > 0 && text.back() != '\n') text += '\n';
  const TradeFileFormat format = layoutWith(source, headingLines);
  return writtenRecords(source, ReadTradeRecords(text, format, readOptions(source, progress)), format, progress);
}

// The hash of records `from` to `to`, each with a line feed after it, carried on from `hash`; from
// the start of the fingerprint's hash over the first records, what a copy notes of the records of
// the part of the file it was made from.
std::uint64_t carryRecordsHash(std::uint64_t hash, const std::vector<std::string_view>& records, std::uint64_t from,
                               std::uint64_t to) {
  for (std::uint64_t k = from; k < to; ++k) {
    hash = platform::continueFingerprintHash(hash, records[k].data(), records[k].size());
    hash = platform::continueFingerprintHash(hash, "\n", 1);
  }
  return hash;
}

// The hashes of the beginnings of something copies were made from, each carried on from the one
// before rather than taken again: however many copies are looked at, it is hashed about once.
class Heads {
 public:
  template <typename Hash>
  std::uint64_t of(std::uint64_t count, const Hash& carryOn) {
    auto from = m_heads.upper_bound(count);
    --from;  // the head of nothing is always there
    const std::uint64_t head = carryOn(from->second, from->first, count);
    m_heads.emplace(count, head);
    return head;
  }

 private:
  std::map<std::uint64_t, std::uint64_t> m_heads{{0, platform::kFingerprintHashStart}};
};

// A file copies were made from: its bytes, taken once however many copies are looked at (as it
// stood then: lines added meanwhile are left to the next look).
class OriginBytes {
 public:
  explicit OriginBytes(std::string path) : m_path(std::move(path)) {}

  const platform::MappedFileBytes* bytes() {
    if (!m_taken) {
      m_taken = true;
      m_mapped = m_bytes.Map(m_path.c_str(), kMaxTradeFileBytes, 1) == platform::MappedFileBytes::Result::Mapped;
    }
    return m_mapped ? &m_bytes : nullptr;
  }

  // Whether the file begins with `size` bytes of the hash `hash`.
  bool beginsWith(std::uint64_t size, std::uint64_t hash) {
    const platform::MappedFileBytes* all = bytes();
    if (!all || all->size() < size) return false;
    return m_heads.of(size, [all](std::uint64_t head, std::uint64_t from, std::uint64_t to) {
             return platform::continueFingerprintHash(head, all->data() + from, to - from);
           }) == hash;
  }

 private:
  std::string m_path;
  bool m_taken = false, m_mapped = false;
  platform::MappedFileBytes m_bytes;
  Heads m_heads;
};

// The hashes of the beginnings of lists of records (see carryRecordsHash), carried on the same way.
class RecordsHeads {
 public:
  std::uint64_t of(const Records& records, std::uint64_t count) {
    return m_heads[&records].of(count, [&records](std::uint64_t head, std::uint64_t from, std::uint64_t to) {
      return carryRecordsHash(head, records.lines, from, to);
    });
  }

 private:
  std::map<const Records*, Heads> m_heads;
};

// `held`'s records that are not among `from`'s, each as often as it stands beyond `from`'s. Cheap
// for a few held records against many.
std::vector<std::string_view> missingFrom(const std::vector<std::string_view>& held,
                                          const std::vector<std::string_view>& from) {
  if (held.empty()) return {};
  std::unordered_map<std::string_view, int> left;
  for (const std::string_view r : held) ++left[r];
  for (const std::string_view r : from)
    if (const auto at = left.find(r); at != left.end() && at->second > 0) --at->second;
  std::vector<std::string_view> missing;
  for (const std::string_view r : held)
    if (auto& n = left[r]; n > 0) {
      missing.push_back(r);
      --n;
    }
  return missing;
}

std::vector<std::string_view> recordsAt(const std::vector<std::string_view>& records,
                                        const std::vector<std::size_t>& at) {
  std::vector<std::string_view> picked;
  picked.reserve(at.size());
  for (const std::size_t k : at) picked.push_back(records[k]);
  return picked;
}

// Of a deletion's worth of records of a file missing from a copy (`missingAt`, ascending, of
// `count`), those before the end of the part of the file the copy most likely was made from, where
// no note says: the beginning of the file that leaves the fewest edits. The records after it were
// added to the file later; a record the copy holds that the file only holds again further on (two
// trades alike) does not make the platform's lines between them deletions.
std::size_t droppedBeforeLikeliestPart(const std::vector<std::size_t>& missingAt, std::size_t count) {
  std::ptrdiff_t edits = 0, fewest = 0;
  std::size_t missing = 0, dropped = 0;
  for (std::size_t m = 0; m < count; ++m) {
    const bool isMissing = missing < missingAt.size() && missingAt[missing] == m;
    if (isMissing) ++missing;
    edits += isMissing ? 1 : -1;
    // Of beginnings that leave as many edits, the longest: a record the copy holds that the file
    // holds further on is the file's, and those it lacks before it are deleted ones.
    if (edits <= fewest) {
      fewest = edits;
      dropped = missing;
    }
  }
  return dropped;
}

// The look: its progress by the files' bytes, each read whole weighing more than a copy compared by
// its lines, and the user's Cancel, asked often within each file.
class CopiesLook {
 public:
  CopiesLook(const TradeFileSource& source, const std::string& fileName, double planned)
      : m_source(source), m_planned(std::max(planned, 1.0)),
        m_scope(std::in_place, "Looking for changes saved beside " + fileName + "...") {}

  static double weightOf(const std::string& path, bool readWhole) {
    std::error_code ec;
    const double bytes = static_cast<double>(fs::file_size(path, ec));
    return (ec ? 0.0 : bytes) * (readWhole ? 4.0 : 1.0) + 1.0;
  }

  void begin(double weight) {
    m_done += m_current;
    m_current = weight;
  }
  // The share `within` of the file begun; false once the user cancelled.
  bool still(double within) {
    // The bar never goes back: the steps within a file overlap where a part is read first.
    m_reported = std::max(m_reported, std::min((m_done + std::clamp(within, 0.0, 1.0) * m_current) / m_planned, 1.0));
    m_cancelled = m_cancelled || !m_scope->step(m_reported);
    return !m_cancelled;
  }
  bool cancelled() const { return m_cancelled; }
  void end() { m_scope.reset(); }

  ReadProgress within(double from, double to) {
    return [this, from, to](double done) { return still(from + (to - from) * done); };
  }

  std::optional<Records> read(const std::string& path, std::optional<int> headingLines = std::nullopt) {
    if (m_cancelled) return std::nullopt;
    return readRecords(m_source, path, within(0, 1), headingLines);
  }

  // The lines of a copy QVX wrote, after its header lines, as they stand; nothing where its
  // records are not its lines (merged lines, XML) or it cannot be read.
  std::optional<Records> lines(const std::string& copy) {
    const TradeFileFormat& format = m_source.layout;
    if (m_cancelled || format.m_mergeLines == 1 || TradeFileExtension(copy) == "xml") return std::nullopt;
    auto bytes = std::make_shared<TradeFileBytes>();
    if (bytes->mapped.Map(copy.c_str(), kMaxTradeFileBytes, 1 + TradeFileBytes::kPadding) !=
        platform::MappedFileBytes::Result::Mapped)
      return std::nullopt;
    bytes->data = bytes->mapped.data();
    bytes->size = bytes->mapped.size();
    auto converted = std::make_shared<std::string>();
    const std::optional<std::string_view> text = DecodeTradeFileText(*bytes, *converted);
    if (!text || !still(0)) return std::nullopt;
    const char* data = text->data();
    const char* const end = data + text->size();
    const char* const readableEnd = end + 1;
    // The heading lines QVX wrote, whatever the heading of the file it was saved beside.
    if (const int heading = headingLinesQvxWrote(copy); heading > 0) {
      char separators[5];
      format.Separators(separators);
      const int h = std::min(CountDataLines(separators, data, 0, readableEnd), heading);
      if (h > 0) data = SkipLines(data, h, readableEnd);
    }
    data = PassBlankLines(data, readableEnd);
    Records records;
    appendLines(std::string_view(data, static_cast<std::size_t>(end - data)), records.lines);
    std::erase_if(records.lines, [](std::string_view l) { return l.empty() || l == "\r"; });
    records.held.push_back(std::move(bytes));
    records.held.push_back(std::move(converted));
    return records;
  }

  // `lines` read as the reader reads them, as one file; as they stand where no such file can be
  // made.
  Records readLines(const std::vector<std::string_view>& lines, double from, double to) {
    std::string text;
    for (const std::string_view l : lines) {
      text += l;
      text += '\n';
    }
    Records records;
    if (std::optional<Records> read = recordsOfBytes(m_source, text.data(), text.size(), within(from, to), 0))
      return *read;
    records.lines = lines;
    return records;
  }

  const TradeFileSource& source() const { return m_source; }

 private:
  TradeFileSource m_source;
  double m_planned, m_done = 0, m_current = 0, m_reported = 0;
  bool m_cancelled = false;
  std::optional<platform::ProgressScope> m_scope;
};

// Two lists of records compared: where `held` (a copy's) and `from` (the records it is compared
// with) differ, each as often as it stands beyond the other's.
struct Difference {
  std::vector<std::size_t> onlyInHeldAt, onlyInFromAt;  // ascending
};

// For lists that mostly agree in order, as a copy and the part it was made from do: they are
// walked side by side, and where they part (a record added, deleted or changed) they meet again
// within a few records; what is left over is matched whatever its order. Nothing once cancelled.
std::optional<Difference> differenceOf(const std::vector<std::string_view>& held,
                                       const std::vector<std::string_view>& from, CopiesLook& look, double share0,
                                       double share1) {
  constexpr std::size_t kAhead = 32;
  constexpr std::size_t kPerReport = std::size_t{1} << 15;
  std::vector<std::size_t> heldLeft, fromLeft;
  std::size_t i = 0, j = 0, sinceReport = 0;
  const double count = static_cast<double>(std::max<std::size_t>(held.size(), 1));
  while (i < held.size() && j < from.size()) {
    if (++sinceReport == kPerReport) {
      sinceReport = 0;
      if (!look.still(share0 + (share1 - share0) * static_cast<double>(i) / count)) return std::nullopt;
    }
    if (held[i] == from[j]) {
      ++i;
      ++j;
      continue;
    }
    std::size_t skipHeld = 0, skipFrom = 0;
    for (std::size_t k = 1; k <= kAhead && skipHeld == 0 && skipFrom == 0; ++k) {
      if (j + k < from.size() && held[i] == from[j + k]) skipFrom = k;
      else if (i + k < held.size() && held[i + k] == from[j]) skipHeld = k;
    }
    if (skipHeld == 0 && skipFrom == 0) skipHeld = skipFrom = 1;
    for (; skipHeld > 0; --skipHeld) heldLeft.push_back(i++);
    for (; skipFrom > 0; --skipFrom) fromLeft.push_back(j++);
  }
  for (; i < held.size(); ++i) heldLeft.push_back(i);
  for (; j < from.size(); ++j) fromLeft.push_back(j);
  if (!look.still(share1)) return std::nullopt;
  // Of records alike, the later ones of `from` are the ones missing: the platform adds at the end.
  std::unordered_map<std::string_view, int> inFrom;
  for (const std::size_t k : fromLeft) ++inFrom[from[k]];
  Difference d;
  for (const std::size_t k : heldLeft) {
    const auto at = inFrom.find(held[k]);
    if (at != inFrom.end() && at->second > 0)
      --at->second;
    else
      d.onlyInHeldAt.push_back(k);
  }
  for (auto k = fromLeft.rbegin(); k != fromLeft.rend(); ++k)
    if (auto& n = inFrom[from[*k]]; n > 0) {
      d.onlyInFromAt.push_back(*k);
      --n;
    }
  std::reverse(d.onlyInFromAt.begin(), d.onlyInFromAt.end());
  return d;
}

// A copy compared with the records it is taken against: its records (its lines, those not among
// `against`'s read as the reader reads them), those of them not among `against`'s, and where
// `against`'s records missing from it stand. Nothing when it cannot be read or the look was
// cancelled.
bool writtenAsRecords(const std::vector<std::string_view>& lines, const std::vector<std::string_view>& records) {
  constexpr std::size_t kLooked = 64;
  const std::size_t looked = std::min(lines.size(), kLooked);
  if (looked == 0 || records.empty()) return true;
  std::unordered_map<std::string_view, int> first;
  for (std::size_t k = 0; k < std::min(records.size(), 4 * kLooked); ++k) ++first[records[k]];
  std::size_t found = 0;
  for (std::size_t k = 0; k < looked; ++k) found += first.count(lines[k]);
  return 2 * found >= looked;
}

struct ComparedCopy {
  Records records;
  std::vector<std::string_view> onlyInCopy;
  std::vector<std::size_t> missingAt;
};

std::optional<ComparedCopy> compareCopy(CopiesLook& look, const std::string& copy,
                                        const std::vector<std::string_view>& against) {
  std::optional<Records> lines = look.lines(copy);
  // A copy whose lines are not as QVX writes its records (one the user saved from a spreadsheet,
  // say) is read whole: its first lines already tell.
  if (lines && !writtenAsRecords(lines->lines, against)) lines.reset();
  const bool asWritten = lines.has_value();
  if (!lines) lines = look.read(copy, headingLinesQvxWrote(copy));
  if (!lines) return std::nullopt;
  std::optional<Difference> d = differenceOf(lines->lines, against, look, asWritten ? 0.1 : 0.8, 0.9);
  if (!d) return std::nullopt;
  ComparedCopy out;
  out.missingAt = std::move(d->onlyInFromAt);
  if (!asWritten || d->onlyInHeldAt.empty()) {
    out.onlyInCopy = recordsAt(lines->lines, d->onlyInHeldAt);
    out.records = std::move(*lines);
    return out;
  }
  // Lines that differ: a record written otherwise (by hand, say) is still the same record.
  Records read = look.readLines(recordsAt(lines->lines, d->onlyInHeldAt), 0.9, 1.0);
  if (look.cancelled()) return std::nullopt;
  const std::vector<std::string_view> missing = recordsAt(against, out.missingAt);
  std::unordered_map<std::string_view, int> left;
  for (const std::string_view r : missingFrom(missing, read.lines)) ++left[r];
  // Those of `against` the lines read now match are not missing after all.
  std::vector<std::size_t> stillMissing;
  for (const std::size_t k : out.missingAt)
    if (auto& n = left[against[k]]; n > 0) {
      stillMissing.push_back(k);
      --n;
    }
  out.onlyInCopy = missingFrom(read.lines, missing);
  out.missingAt = std::move(stillMissing);
  // The copy's records: its lines that matched as they stand, and the others as read.
  std::vector<bool> differs(lines->lines.size(), false);
  for (const std::size_t k : d->onlyInHeldAt) differs[k] = true;
  out.records.held = std::move(lines->held);
  for (std::size_t k = 0; k < lines->lines.size(); ++k)
    if (!differs[k]) out.records.lines.push_back(lines->lines[k]);
  out.records.lines.insert(out.records.lines.end(), read.lines.begin(), read.lines.end());
  out.records.held.insert(out.records.held.end(), read.held.begin(), read.held.end());
  return out;
}

// The records of the part of the origin the copy at `copy` was made from, where the copy notes that
// part and a file at hand still begins with it: the origin by its bytes (`origin`, whose records
// `inOrigin` then begin with the part's where the note's count and hash of them say so), or any of
// `holders` by its records as QVX writes them (the origin's, whatever layout it was written in since,
// or those of a copy the document reads, made from the same part before the platform wrote the
// origin anew). What the copy's edits are edits of, however many lines were added since. Nothing
// where it cannot tell (no note, as on a file system that kept none for a copy of an older QVX, or
// no file at hand that begins with the part): the records are then compared as they stand.
std::optional<Records> recordsCopyWasMadeFrom(CopiesLook& look, const std::string& copy, OriginBytes& origin,
                                              RecordsHeads& heads, const std::vector<const Records*>& holders) {
  const std::optional<platform::MadeFrom> note = platform::madeFromNote(copy);
  if (!note) return std::nullopt;
  const auto prefixOf = [&](const Records& records) -> std::optional<Records> {
    if (note->records == 0 || records.lines.size() < note->records ||
        heads.of(records, note->records) != note->recordsHash)
      return std::nullopt;
    Records part;
    part.held = records.held;
    part.lines.assign(records.lines.begin(), records.lines.begin() + static_cast<std::ptrdiff_t>(note->records));
    return part;
  };
  if (origin.beginsWith(note->size, note->hash)) {
    if (!holders.empty() && holders.front())
      if (std::optional<Records> part = prefixOf(*holders.front())) return part;
    return recordsOfBytes(look.source(), origin.bytes()->data(), static_cast<std::size_t>(note->size),
                          look.within(0, 0.8));
  }
  for (const Records* records : holders)
    if (records)
      if (std::optional<Records> part = prefixOf(*records)) return part;
  return std::nullopt;
}

// The copies QVX saved beside `file` (named as QVX names them), newest first. Beside a file that is
// away, only those that carry QVX's note: a name alone could be the user's own.
std::vector<std::string> copiesBeside(const fs::path& file) {
  std::error_code away;
  const bool absent = !fs::exists(file, away) && !away;
  const std::string stem = file.stem().string() + "_";
  std::vector<std::pair<fs::file_time_type, std::string>> copies;
  std::error_code ec;
  for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code kind;
    if (name.compare(0, stem.size(), stem) != 0 || !it->is_regular_file(kind)) continue;
    if (!platform::samePath(CopiedTradeFileOf(it->path().string(), true), file.string())) continue;
    if (absent && !platform::madeFromNote(it->path().string())) continue;
    const fs::file_time_type time = it->last_write_time(kind);
    if (!kind) copies.emplace_back(time, it->path().string());
  }
  std::sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> paths;
  for (auto& c : copies) paths.push_back(std::move(c.second));
  return paths;
}

std::string recordsText(std::size_t count) { return std::to_string(count) + (count == 1 ? " record" : " records"); }

std::string editsText(std::size_t changed, std::size_t dropped) {
  std::string edits;
  if (changed > 0) edits = recordsText(changed) + " added or changed";
  if (dropped > 0) edits += (edits.empty() ? "" : ", ") + recordsText(dropped) + " of the file deleted";
  return edits;
}

}  // namespace

platform::MadeFrom PartCopyIsMadeFrom(const platform::FileFingerprint& seen,
                                      const std::vector<std::string_view>* records) {
  platform::MadeFrom from{seen.size, seen.hash, 0, 0, false};
  if (records) {
    from.records = records->size();
    from.recordsHash = carryRecordsHash(platform::kFingerprintHashStart, *records, 0, records->size());
  }
  return from;
}

platform::MadeFrom PartCopyIsMadeFrom(const TradeFileSource& source, std::string_view bytes,
                                      const platform::FileFingerprint& seen) {
  platform::MadeFrom from{seen.size, seen.hash, 0, 0, false};
  if (const std::optional<Records> records = recordsOfBytes(source, bytes.data(), bytes.size(), {})) {
    from.records = records->lines.size();
    from.recordsHash = carryRecordsHash(platform::kFingerprintHashStart, records->lines, 0, records->lines.size());
  }
  return from;
}

bool HoldsRecordsOfPart(const TradeFileSource& source, const platform::MadeFrom& part) {
  if (part.records == 0 && part.recordsHash != platform::kFingerprintHashStart) return false;
  // A record a trade: another count needs no text to tell (merged records take two lines).
  if (source.layout.m_mergeLines != 1 &&
      part.records != static_cast<std::uint64_t>(std::max(source.trades.m_capacity, 0)))
    return false;
  TradeFileFormat layout = source.layout;
  layout.m_skipLines = 0;
  const std::string text = BuildTradeFileText(source.trades, layout, source.lcid);
  std::vector<std::string_view> lines;
  appendLines(text, lines);
  return lines.size() == part.records &&
         carryRecordsHash(platform::kFingerprintHashStart, lines, 0, lines.size()) == part.recordsHash;
}

void SettleCopiesOfWrites(const std::string& file) {
  std::error_code ec;
  const fs::path at = fs::absolute(fs::path(platform::resolveFileLinks(file)), ec);
  if (ec) return;
  std::vector<std::pair<std::string, platform::MadeFrom>> unsettled;
  for (const std::string& copy : copiesBeside(at))
    if (const std::optional<platform::MadeFrom> note = platform::madeFromNote(copy); note && note->beforeSwap)
      unsettled.emplace_back(copy, *note);
  if (unsettled.empty() || platform::saveUnderWayBeside(file)) return;
  std::vector<platform::FileFingerprint> leftovers;
  platform::forEachStaleTemporary(file, [&leftovers](const std::string& stale) {
    if (std::optional<platform::FileFingerprint> held = platform::fingerprintFile(stale)) leftovers.push_back(*held);
  });
  for (auto& [copy, note] : unsettled) {
    const std::optional<platform::FileFingerprint> held = platform::fingerprintFile(copy);
    if (!held) continue;
    const bool neverSwapped = std::any_of(leftovers.begin(), leftovers.end(), [&](const platform::FileFingerprint& f) {
      return f.size == held->size && f.hash == held->hash;
    });
    if (!neverSwapped) {
      platform::FileFingerprint replaced;
      replaced.size = note.replacesSize;
      replaced.hash = note.replacesHash;
      if (const auto earlier = CopyOfWriteHolding(file, replaced)) {
        ::unlink(earlier->first.c_str());
        ::unlink(platform::madeFromNoteBeside(earlier->first).c_str());
      }
      note.beforeSwap = false;
      platform::noteMadeFrom(copy, note);
    } else {
      ::unlink(copy.c_str());
      ::unlink(platform::madeFromNoteBeside(copy).c_str());
    }
  }
}

std::optional<std::pair<std::string, platform::MadeFrom>> CopyOfWriteHolding(const std::string& file,
                                                                            const platform::FileFingerprint& bytes) {
  std::error_code ec;
  const fs::path at = fs::absolute(fs::path(platform::resolveFileLinks(file)), ec);
  if (ec) return std::nullopt;
  for (const std::string& copy : copiesBeside(at)) {
    const std::optional<platform::MadeFrom> note = platform::madeFromNote(copy);
    if (!note || !note->writtenInto || note->beforeSwap || fs::file_size(copy, ec) != bytes.size || ec) continue;
    const std::optional<platform::FileFingerprint> held = platform::fingerprintFile(copy);
    if (held && held->size == bytes.size && held->hash == bytes.hash) return std::make_pair(copy, *note);
  }
  return std::nullopt;
}

void TradeFile::TellOfEditsBeside(const TradeFileSource& source) {
  const std::string& path = source.path;
  std::error_code ec;
  const fs::path file = fs::absolute(fs::path(platform::resolveFileLinks(path)), ec);
  // A file away for a moment (a folder not mounted yet) still has its copies beside it named.
  if (ec || path.empty() || (fs::exists(file, ec) && !fs::is_regular_file(file, ec))) return;
  SettleCopiesOfWrites(path);
  // A document that reads a copy QVX saved beside the file it came from (a save beside answered
  // Yes) may have left earlier copies of that file (a save beside answered No), and so on up,
  // where a copy on a file system QVX cannot watch was itself saved beside: their edits are in
  // neither the copy it reads nor the file they were saved beside.
  constexpr std::size_t kChainLooked = 5;
  std::vector<std::string> chain;  // the files the one read was copied from, nearest first
  // A file away for a moment is still the one a copy of QVX's (one with its note) was made from.
  const auto origin = [](const std::string& copy) {
    std::string up = CopiedTradeFileOf(copy);
    return !up.empty() || !platform::madeFromNote(copy) ? up : CopiedTradeFileOf(copy, true);
  };
  for (std::string up = origin(file.string()); !up.empty() && chain.size() < kChainLooked; up = origin(up))
    chain.push_back(up);
  const auto onChain = [&](const std::string& c) {
    return platform::samePath(c, file.string()) ||
           std::any_of(chain.begin(), chain.end(), [&c](const std::string& f) { return platform::samePath(c, f); });
  };
  // A copy of a write a save under way has yet to swap in holds no edit of the file yet.
  std::vector<std::string> ownCopies = copiesBeside(file);
  ownCopies.erase(std::remove_if(ownCopies.begin(), ownCopies.end(),
                                 [](const std::string& c) {
                                   const std::optional<platform::MadeFrom> note = platform::madeFromNote(c);
                                   return note && note->beforeSwap;
                                 }),
                  ownCopies.end());
  std::vector<std::vector<std::string>> chainCopies;
  bool anyChainCopy = false;
  for (const std::string& up : chain) {
    std::vector<std::string> copies;
    for (std::string& c : copiesBeside(fs::path(up)))
      if (!onChain(c)) copies.push_back(std::move(c));
    anyChainCopy = anyChainCopy || !copies.empty();
    chainCopies.push_back(std::move(copies));
  }
  if (ownCopies.empty() && !anyChainCopy) return;
  // Every copy is looked at, however many: the look shows its progress, and a Cancel stops it and
  // names the copies it did not compare, which may hold edits as well.
  double planned = CopiesLook::weightOf(path, true);
  for (const std::string& c : ownCopies) planned += CopiesLook::weightOf(c, false);
  for (std::size_t i = 0; i < chain.size(); ++i)
    if (!chainCopies[i].empty()) {
      planned += CopiesLook::weightOf(chain[i], true);
      for (const std::string& c : chainCopies[i]) planned += CopiesLook::weightOf(c, false);
    }
  CopiesLook look(source, file.filename().string(), planned);
  look.begin(CopiesLook::weightOf(path, true));
  const std::optional<Records> inFile = look.read(path);
  std::vector<std::string> notCompared;
  // Copies of a file that could not be read (away for a moment, being written, no text now) are
  // named as not compared: the edits in them are still the user's, and this opening is one the
  // user is to hear of them at.
  std::vector<std::string> unreadFiles, notRead;
  const auto unreadable = [&](const std::string& from, const std::vector<std::string>& copies) {
    unreadFiles.push_back(from);
    notRead.insert(notRead.end(), copies.begin(), copies.end());
  };
  const bool fileUnread = !inFile && !look.cancelled();
  if (fileUnread) {
    unreadable(path, ownCopies);
    for (const std::vector<std::string>& copies : chainCopies)
      notRead.insert(notRead.end(), copies.begin(), copies.end());
  }
  std::string named;
  std::vector<std::string> besides;  // the files whose copies are named
  // Of the copies named: edits saved beside a file another program may have been writing, and
  // copies of edits written into the file that another program has written over since.
  bool savedBeside = false, writtenOver = false;
  const auto name = [&](const std::string& copy, std::size_t changed, std::size_t dropped, const std::string& beside) {
    if (changed == 0 && dropped == 0) return;
    const std::optional<platform::MadeFrom> note = platform::madeFromNote(copy);
    (note && note->writtenInto ? writtenOver : savedBeside) = true;
    // Records compare whole: a changed trade is a record of the file the copy lacks and one of its
    // own, told once, as changed.
    named += (named.empty() ? "" : "; ") + copy + " (" +
             editsText(changed, dropped > changed ? dropped - changed : 0) + " there)";
    if (std::find(besides.begin(), besides.end(), beside) == besides.end()) besides.push_back(beside);
  };
  OriginBytes fileBytes(file.string());
  RecordsHeads heads;
  for (const std::string& copy : ownCopies) {
    if (fileUnread) break;
    look.begin(CopiesLook::weightOf(copy, false));
    if (look.cancelled()) {
      notCompared.push_back(copy);
      continue;
    }
    // A deletion of the file's last trades looks, against the file alone, like lines the platform
    // added after the copy was made: the part of the file the copy was made from tells them apart.
    const std::optional<Records> part = recordsCopyWasMadeFrom(look, copy, fileBytes, heads, {&*inFile});
    const std::vector<std::string_view>& against = part ? part->lines : inFile->lines;
    const std::optional<ComparedCopy> compared = look.cancelled() ? std::nullopt : compareCopy(look, copy, against);
    if (look.cancelled()) notCompared.push_back(copy);
    if (!compared) continue;
    if (!part) {
      name(copy, compared->onlyInCopy.size(),
           droppedBeforeLikeliestPart(compared->missingAt, inFile->lines.size()), "it");
      continue;
    }
    // Records neither in the part nor added to the file since (the file holds the part's records
    // and the lines added after them): a trade of the copy's own.
    std::size_t changed = compared->onlyInCopy.size();
    if (changed > 0) {
      const bool partBegins = part->lines.size() <= inFile->lines.size() &&
                              std::equal(part->lines.begin(), part->lines.end(), inFile->lines.begin());
      const std::vector<std::string_view> added =
          partBegins ? std::vector<std::string_view>(inFile->lines.begin() + static_cast<std::ptrdiff_t>(part->lines.size()),
                                                     inFile->lines.end())
                     : missingFrom(inFile->lines, part->lines);
      changed = missingFrom(compared->onlyInCopy, added).size();
    }
    name(copy, changed, compared->missingAt.size(), "it");
  }
  for (std::size_t i = 0; i < chain.size() && !fileUnread; ++i) {
    if (chainCopies[i].empty()) continue;
    look.begin(CopiesLook::weightOf(chain[i], true));
    const std::optional<Records> inOrigin = look.read(chain[i]);
    if (!inOrigin && !look.cancelled()) {
      unreadable(chain[i], chainCopies[i]);
      continue;
    }
    // Edits of such a copy's own: records in neither file, and records of either file it deleted.
    // A copy that only holds the file as it once stood (another document's copy of it, say) holds
    // no edit.
    OriginBytes originBytes(chain[i]);
    RecordsHeads originHeads;
    for (const std::string& copy : chainCopies[i]) {
      look.begin(CopiesLook::weightOf(copy, false));
      const std::optional<Records> base =
          look.cancelled() ? std::nullopt
                           : recordsCopyWasMadeFrom(look, copy, originBytes, originHeads,
                                                    {inOrigin ? &*inOrigin : nullptr, &*inFile});
      const std::optional<ComparedCopy> compared =
          look.cancelled() || !inOrigin ? std::nullopt : compareCopy(look, copy, inOrigin->lines);
      const std::optional<Difference> againstFile =
          compared && inFile ? differenceOf(compared->records.lines, inFile->lines, look, 1, 1) : std::nullopt;
      if (look.cancelled()) notCompared.push_back(copy);
      if (!compared || !againstFile) continue;
      const std::vector<std::string_view>& inCopy = compared->records.lines;
      // Deletions are counted against both files: the platform may have written its file anew
      // since the copy was saved. Of the records of the part of the origin the copy was made from,
      // those it deleted that the file read still holds; all of them where the file read holds none
      // of the part's other records: it comes from a version the platform wrote anew since, which
      // may hold the deleted trades in other words.
      std::size_t dropped = std::max(droppedBeforeLikeliestPart(compared->missingAt, inOrigin->lines.size()),
                                     droppedBeforeLikeliestPart(againstFile->onlyInFromAt, inFile->lines.size()));
      if (base) {
        const std::vector<std::string_view> deleted = missingFrom(base->lines, inCopy);
        const std::vector<std::string_view> others = missingFrom(base->lines, deleted);
        const bool fromThePart = missingFrom(others, inFile->lines).size() < others.size();
        const std::size_t notInFile = fromThePart ? missingFrom(deleted, inFile->lines).size() : 0;
        dropped = std::max(dropped, deleted.size() - notInFile);
      }
      name(copy, missingFrom(compared->onlyInCopy, inFile->lines).size(), dropped, chain[i]);
    }
  }
  look.end();
  if (named.empty() && notCompared.empty() && notRead.empty()) return;
  const auto listed = [](const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
      text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
  };
  std::string text = "The trades are read from " + path;
  if (!named.empty())
    text += ", which does not hold the changes saved in " + named + ": copies QVX " +
            (savedBeside ? "saved beside " + listed(besides) + " while another program may have been writing the file"
                         : "") +
            (savedBeside && writtenOver ? ", and copies QVX " : "") +
            (writtenOver ? "kept beside " + listed(besides) +
                               " of changes it wrote into the file, which another program has written over since"
                         : "") +
            ".";
  else
    text += ".";
  if (!notCompared.empty())
    text += " The look for changes saved beside it was cancelled before it compared " + listed(notCompared) +
            " with it: copies QVX saved while another program may have been writing the file, which may hold "
            "changes it lacks.";
  if (!notRead.empty())
    text += " QVX could not read " + listed(unreadFiles) + " now, so it did not compare " + listed(notRead) +
            " with it: copies QVX saved beside it while another program may have been writing it, which may hold "
            "changes the trades read lack.";
  platform::ui().showMessage(text + " To go on from one of them, choose it in Data Source.", MessageButtons::Ok,
                             MessageIcon::Information);
}
