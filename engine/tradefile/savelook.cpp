// The look at a trade file that the steps of one save share (engine/tradefile/savelook.h).
#include "engine/tradefile/savelook.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "engine/calc/marketsystem.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefilewriter.h"
#include "platform/forwardingui.h"

TradeFile::SaveLook::SaveLook(const std::string& file, const WriteProgress& progress)
    : path(file), m_progress(progress) {
  if (m_progress) return;
  m_window.emplace("Saving trades to " + std::filesystem::path(file).filename().string() + "...");
  m_progress = [this](double done) { return m_window->step(done); };
  // The bar shows from the start: the first step of the save is a read of the whole file.
  step(0);
}

bool TradeFile::SaveLook::step(double done) {
  if (m_cancelled) return false;
  // The bar never goes back: a step that was not needed leaves it where the next one begins.
  m_reported = std::max(m_reported, std::clamp(done, 0.0, 1.0));
  m_cancelled = !m_progress(m_reported);
  return !m_cancelled;
}

const platform::FileSnapshot* TradeFile::SaveLook::bytes() {
  if (!m_taken && !m_cancelled) {
    // Hashed here, a beginning at a time as the steps ask: the file is hashed once.
    m_taken = platform::takeSettledFileSnapshot(path, kMaxTradeFileBytes, m_snapshot, within(0, kBytesRead), false);
    if (*m_taken == platform::SnapshotResult::Taken) m_heads.emplace(0, platform::kFingerprintHashStart);
  }
  return m_taken == platform::SnapshotResult::Taken && !m_cancelled ? &m_snapshot : nullptr;
}

void TradeFile::SaveLook::takeAgain() {
  m_taken.reset();
  m_snapshot = {};
  m_heads.clear();
  m_partOf.reset();
  m_part.reset();
}

std::uint64_t TradeFile::SaveLook::headHash(std::uint64_t count) {
  const platform::FileSnapshot* all = bytes();
  if (!all) return 0;
  count = std::min<std::uint64_t>(count, all->bytes.size());
  // Carried on from the nearest beginning hashed before: the file is hashed about once.
  auto from = m_heads.upper_bound(count);
  --from;
  const std::uint64_t hash = platform::continueFingerprintHash(from->second, all->bytes.data() + from->first,
                                                               static_cast<std::size_t>(count - from->first));
  m_heads.emplace(count, hash);
  return hash;
}

bool TradeFile::SaveLook::beginsWith(std::uint64_t count, std::uint64_t hash) {
  const platform::FileSnapshot* all = bytes();
  return all && all->bytes.size() >= count && headHash(count) == hash;
}

const TradeFile::SaveLook::Part* TradeFile::SaveLook::part(const MarketSystem& system, std::size_t count,
                                                           bool endLastLine) {
  const platform::FileSnapshot* all = bytes();
  if (!all || count > all->bytes.size()) return nullptr;
  // A line end only matters after a last line without one.
  const PartKey key{count, endLastLine && count > 0 && all->bytes[count - 1] != '\n'};
  if (m_partOf == key) return m_part ? &*m_part : nullptr;
  m_partOf = key;
  m_part.reset();
  const TradeFileFormat& format = system.DataSource().format;
  // The bytes are read where they lie, unless a line end must follow them.
  std::string_view head(reinterpret_cast<const char*>(all->bytes.data()), count);
  std::string ended;
  if (key.lineEnded) head = ended.append(head).append(1, '\n');
  TradeRecordsOptions options(system.m_info.parseLcid);
  options.path = path;
  options.progress = within(kBytesRead, kParsed);
  const TradeRecords file = ReadTradeRecords(head, format, options);
  if (file.result != 1) return nullptr;
  TradeFileFormat layout = format;
  layout.m_skipLines = 0;
  Part part;
  part.records = file.trades.m_capacity;
  try {
    part.text = BuildTradeFileText(file.trades, layout, system.m_info.parseLcid, within(kParsed, kRecordsWritten));
  } catch (const TradeWriteStopped&) {
    return nullptr;
  }
  m_part = std::move(part);
  // The lines view the text where it now stays.
  const std::string_view text = m_part->text;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    m_part->lines.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return &*m_part;
}

TradeFile::SaveScope::SaveScope(TradeFile& file, const MarketSystem& system, const WriteProgress& progress)
    : m_file(file) {
  const std::string& path = system.DataSource().path;
  if (m_file.m_saveLook && platform::samePath(m_file.m_saveLook->path, path)) return;
  m_outer = m_file.m_saveLook;
  // A save that went on to another file (one the user chose) reports to the window of the save
  // that began it.
  WriteProgress report = progress;
  if (m_outer) report = [outer = m_outer](double done) { return outer->step(done); };
  m_file.m_saveLook = std::make_shared<SaveLook>(path, report);
  m_holds = true;
}

TradeFile::SaveScope::~SaveScope() {
  if (m_holds) m_file.m_saveLook = std::move(m_outer);
}

bool TradeFile::SaveStopped() const { return m_saveLook && m_saveLook->cancelled(); }

TradeFile::SaveLook* TradeFile::saveLookAt(const std::string& file) const {
  return m_saveLook && platform::samePath(m_saveLook->path, file) ? m_saveLook.get() : nullptr;
}
