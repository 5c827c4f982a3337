#pragma once
// The one look at a trade file that the steps of one save share (TradeFile::SaveScope): the file's
// bytes, read once under the save's progress window; the hashes of their beginnings, each carried
// on from the one before; and the records of a part of them, parsed once and written as QVX writes
// them, for the compare with the document's trades and for the note of a copy saved beside it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tradefile/tradefile.h"
#include "platform/filesnapshot.h"
#include "platform/uiservices.h"

struct TradeFile::SaveLook {
  // Where the save's bar stands as each step begins: the file's bytes read, its records parsed,
  // written as QVX writes them, and the copy beside it written.
  static constexpr double kBytesRead = 0.3, kParsed = 0.5, kRecordsWritten = 0.6;
  // The share of a document's save that its trades take: a document holds no trades, and its file
  // is a small part of theirs.
  static constexpr double kTradesBeforeDocument = 0.85;

  // `progress`: the caller's report; where there is none, the look opens a progress window named
  // after the file. Where a document's save follows (`documentFollows`), the trades' steps take
  // the share kTradesBeforeDocument of it, the document's the rest (goOn).
  SaveLook(const std::string& path, const WriteProgress& progress, bool documentFollows);
  // Its report speaks to the window it holds.
  SaveLook(const SaveLook&) = delete;
  SaveLook& operator=(const SaveLook&) = delete;

  const std::string path;

  // The share `done` of the trades' save; false once the user cancelled (and at every step after).
  // Where a document's save follows, from the moment a file of the trades took its name the save
  // goes on to its end whatever the user asks (elsewhere the caller drops what was written).
  bool step(double done);
  // The share `done` of the document's save that goes on after the trades', as step.
  bool goOn(double done);
  // Right before a file of the trades takes its name: the user's input is looked at once more,
  // so that no Cancel given before is lost; false after one.
  bool lastStop();
  // A file of the trades (the data source, or a copy beside it) took its name: a Cancel would no
  // longer leave every file as it was.
  void tookName();
  // The look of the save that began this one (its steps report there), where one did.
  SaveLook* outer = nullptr;
  // A step's own progress from 0 to 1 as the shares `from` to `to` of the whole save.
  WriteProgress within(double from, double to) {
    return [this, from, to](double done) { return step(from + (to - from) * done); };
  }
  bool cancelled() const { return m_cancelled; }
  // Whether the look shows the save's own window (else the caller's report tells of it).
  bool ownWindow() const { return m_window.has_value(); }
  double reported() const { return m_reported; }

  // The file's bytes as the look took them, settled (takeSettledFileSnapshot), read at the first
  // call; nothing where they cannot be read or the user cancelled.
  const platform::FileSnapshot* bytes();
  // The file moved on since the bytes were taken (another program appended to it as the save
  // was about to replace it), or no step needs them any more: they go, and a step that needs
  // them after all takes them again.
  void takeAgain();
  // Whether the bytes begin with `count` bytes of the fingerprint hash `hash`.
  bool beginsWith(std::uint64_t count, std::uint64_t hash);
  // The fingerprint hash of the first `count` bytes (at most all of them).
  std::uint64_t headHash(std::uint64_t count);

  // The records of the first `count` bytes, read as the document reads them (a last line without
  // its line end read as a record where `endLastLine`), each written as QVX writes it, one line
  // each, the layout's heading left out.
  struct Part {
    int records = 0;  // the reader's slots (trades and the other records)
    std::string text;
    std::vector<std::string_view> lines;
  };
  // Nothing where they cannot be read or the user cancelled.
  const Part* part(const TradeFileSource& source, std::size_t count, bool endLastLine);

 private:
  bool report(double whole);

  std::optional<platform::ProgressScope> m_window;
  WriteProgress m_progress;
  const bool m_documentFollows;
  const double m_share;
  double m_reported = 0;
  double m_reportedWhole = 0;
  bool m_cancelled = false;
  bool m_tookName = false;

  std::optional<platform::SnapshotResult> m_taken;
  platform::FileSnapshot m_snapshot;
  std::map<std::uint64_t, std::uint64_t> m_heads;

  struct PartKey {
    std::size_t count = 0;
    bool lineEnded = false;
    bool operator==(const PartKey&) const = default;
  };
  std::optional<PartKey> m_partOf;
  std::optional<Part> m_part;
};

// The part of a trade file a save beside it reads (its first bytes, the document's trades as they
// stand there) compared with the document's records by their bytes, as the text of the copy beside
// the file is made: a line of the part that is a record's text as QVX writes it, of a record that
// reads back as it is written, is that record; only the other lines are read, as the reader reads
// them. What the copy's note holds of the part's records, and whether they are the document's, come
// so at the cost of a look at each line; the part is read whole only where its lines cannot tell.
class PartLinesCompare {
 public:
  // Nothing where the lines cannot tell: a layout with header lines or merged lines, a part that
  // does not end with a line end, or one in UTF-16. `headHash`, where given, gives the fingerprint
  // hash of the part's first bytes (a look that hashed them already).
  static std::unique_ptr<PartLinesCompare> Of(const TradeFileSource& source, std::string_view part,
                                              std::function<std::uint64_t(std::size_t)> headHash = {});

  // The copy's text, in order, a piece at a time.
  void Take(std::string_view text);

  struct Outcome {
    std::uint64_t records = 0;
    std::uint64_t recordsHash = 0;  // as a copy's note holds it (PartCopyIsMadeFrom)
    bool holds = false;             // the part's records are the document's (HoldsDocumentTrades)
  };
  // Nothing where the lines could not tell after all (the part is then read whole).
  std::optional<Outcome> Finish();

  PartLinesCompare(const TradeFileSource& source, std::string_view part, std::size_t lines);

 private:
  void takeLine(std::string_view line);
  void trust(const Trade& t);
  void readLater(std::size_t at, std::size_t size);

  const TradeFileSource m_source;
  const std::string_view m_part;
  const std::size_t m_lines;  // the part's lines
  std::size_t m_at = 0;       // where the next line of the part to be matched begins
  std::size_t m_record = 0;   // the document's record the next line of text is
  std::string m_carry;        // a line of text begun in one piece and ended in the next
  bool m_failed = false;
  std::function<std::uint64_t(std::size_t)> m_headHash;
  // Where the first line of the part that is not its record's text as it stands begins.
  std::optional<std::size_t> m_notAsIs;

  // Lines of the part left to be read, in order, with the exit dates of the lines matched around
  // them (so that the read can tell whether the part's records stand in date order).
  struct Unmatched {
    std::size_t at = 0, size = 0;
    std::size_t matchedBefore = 0;
    double before = 0, after = 0;
  };
  std::vector<Unmatched> m_unmatched;
  std::size_t m_pending = 0;  // the first of them no matched line has followed yet
  std::size_t m_matched = 0;
  double m_lastExit;
  bool m_exitsValid = true, m_entriesValid = true, m_inOrder = true;

  // Where the part holds as many lines as the document records, record k faces line k: those
  // that differ, or whose record may not read back as written, are kept with the line they face.
  const bool m_sameCount;
  std::size_t m_facing = 0;
  std::vector<std::pair<std::size_t, std::string>> m_differing;
};
