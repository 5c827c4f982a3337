#pragma once
// The one look at a trade file that the steps of one save share (TradeFile::SaveScope): the file's
// bytes, read once under the save's progress window; the hashes of their beginnings, each carried
// on from the one before; and the records of a part of them, parsed once and written as QVX writes
// them, for the compare with the document's trades and for the note of a copy saved beside it.
#include <cstddef>
#include <cstdint>
#include <map>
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

  // `progress`: the caller's report; where there is none, the look opens a progress window named
  // after the file.
  SaveLook(const std::string& path, const WriteProgress& progress);
  // Its report speaks to the window it holds.
  SaveLook(const SaveLook&) = delete;
  SaveLook& operator=(const SaveLook&) = delete;

  const std::string path;

  // The share `done` of the whole save; false once the user cancelled (and at every step after).
  bool step(double done);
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
  const Part* part(const MarketSystem& system, std::size_t count, bool endLastLine);

 private:
  std::optional<platform::ProgressScope> m_window;
  WriteProgress m_progress;
  double m_reported = 0;
  bool m_cancelled = false;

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
