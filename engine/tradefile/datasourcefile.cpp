// The reading of a market system's trade file and the checks a save makes of it first: members
// of TradeFile (engine/tradefile/tradefile.h).
#include "engine/tradefile/tradefile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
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

// A file of the given bytes in the temporary folder, removed with this object; no path when
// it could not be made.
class TemporaryTradeFile {
 public:
  explicit TemporaryTradeFile(const std::uint8_t* bytes, std::size_t count) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    // ".txt": the reader takes it as delimited text, never as XML.
    std::string name = ((ec ? std::filesystem::path("/tmp") : folder) / "qvx-appended-XXXXXX.txt").string();
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) return;
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < count) {
      const ssize_t n = ::write(fd, bytes + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    m_path = name;
    if (!ok) remove();
  }
  ~TemporaryTradeFile() { remove(); }
  TemporaryTradeFile(const TemporaryTradeFile&) = delete;
  TemporaryTradeFile& operator=(const TemporaryTradeFile&) = delete;
  const std::string& path() const { return m_path; }

 private:
  void remove() {
    if (!m_path.empty()) ::unlink(m_path.c_str());
    m_path.clear();
  }
  std::string m_path;
};

}  // namespace

bool TradeFile::Knows(const MarketSystem& system) const {
  return m_seen.known() && platform::samePath(m_seen.path, system.DataSource().path);
}

int TradeFile::Read(MarketSystem& system, const std::string& path, const TradeFileFormat& format, int replace,
                    int quiet, const ReadProgress& progress) {
  platform::FileFingerprint readAs;
  const int read = ReadTradesFile(system, path, format, replace, quiet, &readAs, progress);
  if (read == 1) {
    m_seen = readAs;
    // The trades now are the file's: nothing was agreed about writing over it.
    m_overwrite = {};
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

bool TradeFile::SaveWrites(const MarketSystem& system) {
  return !system.m_info.isCombined && system.DataSource().tradesInFile == 1 && system.DataSource().dirty != 0 &&
         TradeFileExtension(system.DataSource().path) != "xml";
}

platform::FileChange TradeFile::Change(const MarketSystem& system) const {
  if (!Knows(system)) return platform::FileChange::Unchanged;
  const platform::FileChange change = platform::compareWithDisk(m_seen);
  // A byte-order mark and blank lines hold no trade: writing over them loses nothing, as over an
  // empty file.
  if (change != platform::FileChange::Unchanged && change != platform::FileChange::Emptied &&
      TradeFileHoldsNoText(system.DataSource().path))
    return platform::FileChange::Emptied;
  return change;
}

bool TradeFile::AcceptAsIs(MarketSystem& system) {
  std::optional<platform::FileFingerprint> now = platform::fingerprintFile(system.DataSource().path);
  if (!now) return false;
  m_seen = *now;
  return true;
}

int TradeFile::ReadAppended(MarketSystem& system) {
  if (!Knows(system)) return 0;
  const platform::FileFingerprint seen = m_seen;
  // One look gives both the new lines and the fingerprint they are settled under, so that lines
  // added meanwhile come up at the next save rather than twice or never. A last line another
  // program is still writing is left for then too: only whole lines are taken.
  platform::FileSnapshot snapshot;
  if (platform::takeFileSnapshot(seen.path, kMaxTradeFileBytes, snapshot) != platform::SnapshotResult::Taken) return 0;
  std::vector<std::uint8_t>& bytes = snapshot.bytes;
  if (bytes.size() < seen.size ||
      platform::continueFingerprintHash(platform::kFingerprintHashStart, bytes.data(), seen.size) != seen.hash)
    return 0;
  const std::size_t whole = std::max<std::size_t>(
      seen.size, BytesBeforeLastLine(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
  // Only part of a line added: the other program is still writing it, and writing over the file
  // now would cut it.
  if (whole == seen.size && bytes.size() > seen.size) return 0;
  bytes.resize(whole);
  const platform::FileFingerprint now =
      platform::fingerprintOfBytes(seen.path, bytes.data(), bytes.size(), snapshot.seen.modifiedNs);
  if (bytes.size() > seen.size) {
    TemporaryTradeFile added(bytes.data() + seen.size, bytes.size() - seen.size);
    if (added.path().empty()) return 0;
    // Header lines stand only at the head of the file.
    TradeFileFormat layout = system.DataSource().format;
    layout.m_skipLines = 0;
    layout.m_linesToSkip = 0;
    if (ReadTradesFile(system, added.path(), layout, 0, 1) != 1) return 0;
  }
  m_seen = now;
  m_overwrite = {};
  system.DataSource().dirty = 1;
  return 1;
}

bool TradeFile::HoldsDocumentTrades(const MarketSystem& system) const {
  if (!Knows(system)) return false;
  const platform::FileFingerprint& seen = m_seen;
  platform::FileSnapshot snapshot;
  if (platform::takeFileSnapshot(seen.path, kMaxTradeFileBytes, snapshot) != platform::SnapshotResult::Taken)
    return false;
  std::vector<std::uint8_t>& bytes = snapshot.bytes;
  const bool asSeen = bytes.size() >= seen.size && platform::continueFingerprintHash(platform::kFingerprintHashStart,
                                                                                     bytes.data(), seen.size) == seen.hash;
  // A last line still being written is no record yet.
  bytes.resize(asSeen ? seen.size
                      : BytesBeforeLastLine(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
  TemporaryTradeFile held(bytes.data(), bytes.size());
  if (held.path().empty()) return false;
  MarketSystem file;
  file.m_info.parseLcid = system.m_info.parseLcid;
  const TradeFileFormat& layout = system.DataSource().format;
  {
    std::vector<platform::HeldNotice> notices;
    platform::HeldNotices quiet(notices);
    if (ReadTradesFile(file, held.path(), layout, 1, 1) != 1) return false;
  }
  // Records compare as the file holds them: what the layout cannot carry is no difference.
  return file.m_sequence.m_capacity == system.m_sequence.m_capacity &&
         BuildTradeFileText(file.m_sequence, layout, system.m_info.parseLcid) ==
             BuildTradeFileText(system.m_sequence, layout, system.m_info.parseLcid);
}

