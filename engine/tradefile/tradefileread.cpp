// Reading a market system's trade file, the lines another program appended to it, and what a
// save asks of it first (what became of it, whether it still holds the document's trades):
// members of TradeFile (engine/tradefile/tradefile.h).
#include "engine/tradefile/tradefile.h"
#include "engine/tradefile/savelook.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/calc/marketsystem.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefiletokenizer.h"
#include "engine/model/tradefilewriter.h"
#include "platform/atomicfile.h"
#include "platform/forwardingui.h"
#include "platform/uiservices.h"
#include "platform/filesnapshot.h"

namespace fs = std::filesystem;
using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

namespace {


// A trade file's bytes looked at in text units: bytes, or a UTF-16 file's code units (after its
// byte-order mark), so that a line end is found where the reader finds it.
struct TextUnits {
  TextUnits(const std::uint8_t* bytes, std::size_t count)
      : b(bytes), size(count),
        little(count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE),
        big(count >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {}
  std::size_t width() const { return little || big ? 2 : 1; }
  unsigned at(std::size_t i) const {
    if (width() == 1) return b[i];
    if (i + 1 >= size) return 0xFFFF;
    return little ? b[i] | b[i + 1] << 8 : b[i] << 8 | b[i + 1];
  }
  bool lineEndAt(std::size_t i) const { return i < size && (at(i) == '\r' || at(i) == '\n'); }
  // Past the line end of the line that goes on at `from`; `end` when it has none before it.
  std::size_t pastLineEnd(std::size_t from, std::size_t end) const {
    std::size_t i = from;
    while (i < end && !lineEndAt(i)) i += width();
    if (i < end && at(i) == '\r') i += width();
    if (i < end && at(i) == '\n') i += width();
    return std::min(i, end);
  }
  const std::uint8_t* b;
  std::size_t size;
  bool little, big;
};

// The document's trade that the first part of a line (`part`, without its line end) was read as,
// as the document still holds it: its number from 1, searched from the last; 0 where the user
// changed or deleted it since, or the part reads as no one trade.
int TradeOfFirstPart(const TradeFileSource& source, const TradeFileFormat& layout, std::string part) {
  // A line end of its own, so that the part reads as the whole record it was read as.
  part += "\n";
  const TradeRecords first = ReadTradeRecords(part, layout, TradeRecordsOptions(source.lcid));
  if (first.result != 1 || first.trades.m_tradeCount != 1) return 0;
  const std::string record = BuildTradeFileText(first.trades, layout, source.lcid);
  const std::string all = BuildTradeFileText(source.trades, layout, source.lcid);
  // One line a trade, in the document's order.
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = all.find('\n', at);
    const std::size_t next = end == std::string::npos ? all.size() : end + 1;
    lines.push_back(std::string_view(all).substr(at, next - at));
    at = next;
  }
  if (static_cast<int>(lines.size()) != source.trades.m_capacity) return 0;
  for (std::size_t k = lines.size(); k > 0; --k)
    if (lines[k - 1] == record) return static_cast<int>(k);
  return 0;
}

// What became of the file since `seen`, as compareWithDisk tells it, from the save's bytes.
platform::FileChange changeOf(TradeFile::SaveLook& look, const platform::FileFingerprint& seen) {
  const platform::FileSnapshot* now = look.bytes();
  if (!now) return look.cancelled() ? platform::FileChange::Unchanged : platform::compareWithDisk(seen);
  const std::vector<std::uint8_t>& bytes = now->bytes;
  if (bytes.empty()) return platform::FileChange::Emptied;
  if (bytes.size() < seen.size || !look.beginsWith(seen.size, seen.hash)) return platform::FileChange::Replaced;
  if (bytes.size() == seen.size) return platform::FileChange::Unchanged;
  // Text that continues the last line changes the last record rather than adding one.
  return seen.size == 0 || bytes[seen.size - 1] == '\n' ? platform::FileChange::Appended
                                                        : platform::FileChange::Replaced;
}

}  // namespace

int TradeFile::Read(MarketSystem& system, const std::string& path, const TradeFileFormat& format, TradeReadMode mode,
                    const ReadProgress& progress, TradeFileUnread* unread) {
  platform::FileFingerprint readAs;
  std::optional<std::uint64_t> openLineAt;
  const int read = ReadTradesFile(system, path, format, mode, &readAs, progress, &openLineAt, unread);
  if (read == 1) {
    m_seen = readAs;
    // Looked at again only where its first bytes hold no character: told by the same bytes.
    m_seenWithoutText = {};
    if (readAs.size > 0 && TradeFileHoldsNoText(path))
      if (const std::optional<platform::FileFingerprint> now = platform::fingerprintFile(path);
          now && now->size == readAs.size && now->hash == readAs.hash)
        m_seenWithoutText = readAs;
    m_openLine = {};
    if (openLineAt) m_openLine = {readAs, *openLineAt};
    // The trades now are the file's: nothing was agreed about trades appended to it.
    m_appendsAnswered = false;
    // Edits saved beside the file while another program was writing it are not in it.
    std::string& beside = m_editsBeside;
    if (!beside.empty() && platform::samePath(path, system.DataSource().path)) {
      platform::ui().showMessage("The trades were read again from " + path + ", which does not hold the changes saved "
                                 "beside it while another program was writing it. They are in " + beside + ".",
                                 MessageButtons::Ok, MessageIcon::Information);
      beside.clear();
    }
  }
  return read;
}

platform::FileChange TradeFile::Change(const TradeFileSource& source) const {
  if (!Knows(source)) return platform::FileChange::Unchanged;
  const platform::FileFingerprint& seen = m_seen;
  SaveLook* const look = saveLookAt(seen.path);
  // A save's question looks at the bytes the save goes on with.
  platform::FileChange change = look ? changeOf(*look, seen) : platform::compareWithDisk(seen);
  if (look && look->cancelled()) return platform::FileChange::Unchanged;
  // Bytes that go on with a last line read as a trade without its line end (or that begin with
  // the line end it lacked) come after what was read: they are read as appended lines are, the
  // line made whole (ReadAppended).
  if (change == platform::FileChange::Replaced && OpenLineStart()) {
    if (look) {
      if (const platform::FileSnapshot* now = look->bytes();
          now && now->bytes.size() > seen.size && look->beginsWith(seen.size, seen.hash))
        change = platform::FileChange::Appended;
    } else {
      platform::FileSnapshot snapshot;
      if (platform::takeSettledFileSnapshot(seen.path, kMaxTradeFileBytes, snapshot) ==
              platform::SnapshotResult::Taken &&
          snapshot.bytes.size() > seen.size &&
          platform::continueFingerprintHash(platform::kFingerprintHashStart, snapshot.bytes.data(), seen.size) ==
              seen.hash)
        change = platform::FileChange::Appended;
    }
  }
  // A byte-order mark and blank lines hold no trade: writing over them loses nothing, as over an
  // empty file.
  if (change != platform::FileChange::Unchanged && change != platform::FileChange::Emptied &&
      TradeFileHoldsNoText(source.path))
    return platform::FileChange::Emptied;
  return change;
}

bool TradeFile::AcceptAsIs(const TradeFileSource& source) {
  std::optional<platform::FileFingerprint> now = platform::fingerprintFile(source.path);
  if (!now) return false;
  m_seen = *now;
  return true;
}

namespace {

// The bytes of the file as a read of the lines appended to it takes them (`look`'s, else taken into
// `own`): up to its last whole line, where it still begins with the `seen` bytes the document read
// and more than part of a line was added (else nothing: another program is still writing that
// line, and writing over the file now would cut it). `now` is the file as read so.
struct AppendedBytes {
  const std::uint8_t* data = nullptr;
  std::size_t whole = 0;
  platform::FileFingerprint now;
};
std::optional<AppendedBytes> appendedBytes(TradeFile::SaveLook* look, const platform::FileFingerprint& seen,
                                           platform::FileSnapshot& own) {
  // One look gives both the new lines and the fingerprint they are settled under, so that lines
  // added meanwhile come up at the next save rather than twice or never.
  if (!look && platform::takeSettledFileSnapshot(seen.path, kMaxTradeFileBytes, own) != platform::SnapshotResult::Taken)
    return std::nullopt;
  const platform::FileSnapshot* const snapshot = look ? look->bytes() : &own;
  if (!snapshot) return std::nullopt;
  const std::uint8_t* const data = snapshot->bytes.data();
  const std::size_t size = snapshot->bytes.size();
  if (size < seen.size || (look ? !look->beginsWith(seen.size, seen.hash)
                                : platform::continueFingerprintHash(platform::kFingerprintHashStart, data,
                                                                    seen.size) != seen.hash))
    return std::nullopt;
  AppendedBytes added;
  added.data = data;
  added.whole =
      std::max<std::size_t>(seen.size, BytesBeforeLastLine(std::string_view(reinterpret_cast<const char*>(data), size)));
  if (added.whole == seen.size && size > seen.size) return std::nullopt;
  added.now.path = seen.path;
  added.now.size = added.whole;
  added.now.modifiedNs = snapshot->seen.modifiedNs;
  added.now.hash = look ? look->headHash(added.whole)
                        : platform::continueFingerprintHash(seen.hash, data + seen.size, added.whole - seen.size);
  return added;
}

// The layout of lines appended after the head of the file: header lines stand only at its head.
TradeFileFormat appendedLayout(const TradeFileSource& source) {
  TradeFileFormat layout = source.layout;
  layout.m_skipLines = 0;
  layout.m_linesToSkip = 0;
  return layout;
}

}  // namespace

int TradeFile::ReadAppended(MarketSystem& system, Sequence::BeforeAppend* undo) {
  if (!Knows(system)) return 0;
  const platform::FileFingerprint seen = m_seen;
  // A last line another program is still writing is left for the next look: only whole lines are
  // taken. A save's look is the one its other steps share.
  platform::FileSnapshot own;
  const std::optional<AppendedBytes> taken = appendedBytes(saveLookAt(seen.path), seen, own);
  if (!taken) return 0;
  const std::uint8_t* const data = taken->data;
  const std::size_t whole = taken->whole;
  const platform::FileFingerprint& now = taken->now;
  if (whole > seen.size) {
    const TradeFileFormat layout = appendedLayout(system);
    // The last trade read came from a line without its line end, and the new bytes go on with
    // that line: they complete its record (a platform that writes a record in two parts). The
    // line is read again from its start in place of that trade; where the user changed or
    // deleted the trade since, the edit stands for the line, and only the lines after it join.
    std::size_t from = seen.size;
    int completed = 0;
    const TextUnits units(data, whole);
    if (const std::optional<std::size_t> open = OpenLineStart();
        open && !units.lineEndAt(seen.size)) {
      completed = TradeOfFirstPart(system, layout,
                                   std::string(reinterpret_cast<const char*>(data) + *open, seen.size - *open));
      from = completed > 0 ? *open : units.pastLineEnd(seen.size, whole);
    }
    if (whole > from) {
      // Read from the bytes taken, as a file of their own would be read: nothing QVX writes for it
      // can fail and be taken for another program at work.
      try {
        TradeRecordsOptions options(system.m_info.parseLcid);
        options.path = seen.path;
        options.checkDates = false;
        const TradeRecords added = ReadTradeRecords(
            std::string_view(reinterpret_cast<const char*>(data) + from, whole - from), layout, options);
        // What the reader tells of the lines (a date it could not read, a trade type it guessed)
        // is news; the order of the trades, sorted after, is not.
        for (const TradeReadNotice& notice : added.notices)
          platform::ui().showMessage(notice.text, MessageButtons::Ok, notice.icon);
        if (added.result != 1) return 0;
        // A line end alone (the end of a line read without one) adds nothing.
        if (added.trades.m_capacity > 0 || completed > 0) {
          Sequence before;
          if (completed > 0) before = system.m_sequence;
          bool joined = false;
          try {
            // Where the join reaches the trades held, `undo` keeps them first; else it cuts the
            // joined ones off.
            if (undo && completed > 0) undo->Keep(before);
            if (undo && completed == 0 && !AppendLeavesTrades(system.m_sequence, added.trades))
              undo->Keep(system.m_sequence);
            if (completed > 0) system.m_sequence.DeleteTrade(completed);
            joined = AppendTradeRecords(system.m_sequence, added.trades);
          } catch (const std::bad_alloc&) {
            if (completed > 0) system.m_sequence = std::move(before);
            throw;
          }
          if (!joined) {
            if (completed > 0) system.m_sequence = std::move(before);
            platform::ui().showMessage(kTooManyTradesMessage, MessageButtons::Ok, MessageIcon::Warning);
            return 0;
          }
          CheckTradeDates(system.m_sequence, true, [&] {
            if (undo) undo->Keep(system.m_sequence);
          });
          system.SizeWorkArrays(system.m_sequence.m_capacity);
        }
      } catch (const std::bad_alloc&) {
        platform::ui().showMessage("QVX ran out of memory while it read the trades another program added to " +
                                       seen.path + ". They were not added to the document's trades.",
                                   MessageButtons::Ok, MessageIcon::Warning);
        return -1;
      }
    }
  }
  m_seen = now;
  system.DataSource().dirty = 1;
  return 1;
}

int TradeFile::AppendedTradesCount(const TradeFileSource& source) const {
  if (!Knows(source)) return 0;
  platform::FileSnapshot own;
  const std::optional<AppendedBytes> taken = appendedBytes(saveLookAt(m_seen.path), m_seen, own);
  if (!taken) return 0;
  // The bytes that go on with a last line read without its line end complete a trade the
  // document holds: they add none.
  std::size_t from = m_seen.size;
  if (const TextUnits units(taken->data, taken->whole); OpenLineStart() && !units.lineEndAt(from))
    from = units.pastLineEnd(from, taken->whole);
  if (taken->whole <= from) return 0;
  try {
    TradeRecordsOptions options(source.lcid);
    options.checkDates = false;
    const TradeRecords added = ReadTradeRecords(
        std::string_view(reinterpret_cast<const char*>(taken->data) + from, taken->whole - from),
        appendedLayout(source), options);
    return added.result == 1 ? added.trades.m_tradeCount : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

bool TradeFile::HoldsDocumentTrades(const TradeFileSource& source) const {
  if (!Knows(source)) return false;
  const platform::FileFingerprint& seen = m_seen;
  // The save's look, or one of its own.
  const std::shared_ptr<SaveLook> own =
      saveLookAt(seen.path) ? nullptr : std::make_shared<SaveLook>(seen.path, [](double) { return true; }, false);
  SaveLook& look = own ? *own : *saveLookAt(seen.path);
  const platform::FileSnapshot* snapshot = look.bytes();
  if (!snapshot) return false;
  const std::vector<std::uint8_t>& bytes = snapshot->bytes;
  const bool asSeen = look.beginsWith(seen.size, seen.hash);
  // A last line still being written is no record yet.
  const std::size_t count =
      asSeen ? seen.size : BytesBeforeLastLine(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // A last line the document read as a trade without its line end is read so here too, not
  // taken for a line being written because its copy was written a moment ago.
  const bool endLastLine = asSeen && OpenLineStart() && TextUnits(bytes.data(), count).width() == 1;
  const SaveLook::Part* part = look.part(source, count, endLastLine);
  // Records compare as the file holds them: what the layout cannot carry is no difference.
  if (!part || part->records != source.trades.m_capacity) return false;
  TradeFileFormat layout = source.layout;
  layout.m_skipLines = 0;
  return BuildTradeFileText(source.trades, layout, source.lcid) == part->text;
}
