// The look at a trade file that the steps of one save share (engine/tradefile/savelook.h).
#include "engine/tradefile/savelook.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <utility>

#include "engine/model/sequence.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefilewriter.h"
#include "platform/forwardingui.h"

TradeFile::SaveLook::SaveLook(const std::string& file, const WriteProgress& progress, bool documentFollows)
    : path(file), m_progress(progress), m_documentFollows(documentFollows),
      m_share(documentFollows ? kTradesBeforeDocument : 1.0) {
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
  return report(m_share * m_reported);
}

bool TradeFile::SaveLook::goOn(double done) { return report(m_share + (1 - m_share) * std::clamp(done, 0.0, 1.0)); }

bool TradeFile::SaveLook::report(double whole) {
  if (m_cancelled) return false;
  m_reportedWhole = std::max(m_reportedWhole, whole);
  if (!m_progress(m_reportedWhole) && !(m_tookName && m_documentFollows)) m_cancelled = true;
  return !m_cancelled;
}

bool TradeFile::SaveLook::lastStop() {
  if (m_cancelled) return false;
  if (outer) {
    m_cancelled = !outer->lastStop();
    return !m_cancelled;
  }
  // A caller's report is its own: it is told where the save stands as at any step.
  m_cancelled = !(m_window ? platform::ui().progressLastStop(m_reportedWhole) : m_progress(m_reportedWhole));
  return !m_cancelled;
}

void TradeFile::SaveLook::tookName() {
  if (std::exchange(m_tookName, true)) return;
  if (outer)
    outer->tookName();
  else if (m_documentFollows)
    platform::ui().progressWithoutStop();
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
  // Carried on from the nearest beginning hashed before: the file is hashed about once. The
  // beginnings on the way are kept too, so that any asked for later is a short way from one.
  constexpr std::uint64_t kStride = std::uint64_t{8} << 20;
  auto from = m_heads.upper_bound(count);
  --from;
  std::uint64_t at = from->first, hash = from->second;
  for (std::uint64_t next = (at / kStride + 1) * kStride; next < count; at = next, next += kStride) {
    hash = platform::continueFingerprintHash(hash, all->bytes.data() + at, static_cast<std::size_t>(next - at));
    m_heads.emplace(next, hash);
  }
  hash = platform::continueFingerprintHash(hash, all->bytes.data() + at, static_cast<std::size_t>(count - at));
  m_heads.emplace(count, hash);
  return hash;
}

bool TradeFile::SaveLook::beginsWith(std::uint64_t count, std::uint64_t hash) {
  const platform::FileSnapshot* all = bytes();
  return all && all->bytes.size() >= count && headHash(count) == hash;
}

const TradeFile::SaveLook::Part* TradeFile::SaveLook::part(const TradeFileSource& source, std::size_t count,
                                                           bool endLastLine) {
  const platform::FileSnapshot* all = bytes();
  if (!all || count > all->bytes.size()) return nullptr;
  // A line end only matters after a last line without one.
  const PartKey key{count, endLastLine && count > 0 && all->bytes[count - 1] != '\n'};
  if (m_partOf == key) return m_part ? &*m_part : nullptr;
  m_partOf = key;
  m_part.reset();
  const TradeFileFormat& format = source.layout;
  // The bytes are read where they lie, unless a line end must follow them.
  std::string_view head(reinterpret_cast<const char*>(all->bytes.data()), count);
  std::string ended;
  if (key.lineEnded) head = ended.append(head).append(1, '\n');
  TradeRecordsOptions options(source.lcid);
  options.path = path;
  options.progress = within(kBytesRead, kParsed);
  const TradeRecords file = ReadTradeRecords(head, format, options);
  if (file.result != 1) return nullptr;
  TradeFileFormat layout = format;
  layout.m_skipLines = 0;
  Part part;
  part.records = file.trades.m_capacity;
  try {
    part.text = BuildTradeFileText(file.trades, layout, source.lcid, within(kParsed, kRecordsWritten));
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

TradeFile::SaveScope::SaveScope(TradeFile& file, const TradeFileSource& source, const WriteProgress& progress,
                                SaveOf what)
    : m_file(file) {
  const std::string& path = source.path;
  if (m_file.m_saveLook && platform::samePath(m_file.m_saveLook->path, path)) return;
  m_outer = m_file.m_saveLook;
  // A save that went on to another file (one the user chose) reports to the window of the save
  // that began it.
  WriteProgress report = progress;
  if (m_outer) report = [outer = m_outer](double done) { return outer->step(done); };
  m_file.m_saveLook = std::make_shared<SaveLook>(path, report, what == SaveOf::TradesThenDocument && !m_outer);
  m_file.m_saveLook->outer = m_outer.get();
  m_holds = true;
}

TradeFile::SaveScope::~SaveScope() {
  if (m_holds) m_file.m_saveLook = std::move(m_outer);
}

bool TradeFile::SaveStopped() const { return m_saveLook && m_saveLook->cancelled(); }

WriteProgress TradeFile::SaveGoesOn() const {
  if (!m_saveLook) return {};
  return [look = m_saveLook](double done) { return look->goOn(done); };
}

TradeFile::SaveLook* TradeFile::saveLookAt(const std::string& file) const {
  return m_saveLook && platform::samePath(m_saveLook->path, file) ? m_saveLook.get() : nullptr;
}

namespace {

// Whether a record QVX writes reads back as the same record, written again the same: its values
// are ones the reader keeps as they are (a read sets an entry after the exit to the exit, drops a
// number that is no number, takes the direction from the size where it is 0, clears the prices of
// a cost written as 0, cleans a symbol's brackets and blanks). Where in doubt, no: its line is
// then read.
bool readsBackAsWritten(const Trade& t) {
  static const double kFirstDay = platform::OleDate::fromCivil(1900, 1, 1).linear();
  static const double kLastDay = platform::OleDate::fromCivil(9999, 12, 31).linear();
  const auto plainDate = [](const platform::OleDate& d) {
    return !d.isValid() || (d.linear() >= kFirstDay && d.linear() <= kLastDay);
  };
  if (!plainDate(t.m_entryDate) || !plainDate(t.m_exitDate)) return false;
  if (t.m_entryDate.isValid() && t.m_exitDate.isValid() && t.m_exitDate.linear() < t.m_entryDate.linear())
    return false;
  for (const double v : {t.m_entryPrice, t.m_exitPrice, t.m_stopPrice, t.m_profitLoss, t.m_risk, t.m_atr,
                         t.m_conversionFactor})
    if (!std::isfinite(v) || (v == 0 && std::signbit(v))) return false;
  if (t.m_tradeType < kTradeRegular || t.m_tradeType > kTradePercentAddWithdraw) return false;
  if (t.m_tradeType != kTradeRegular && (t.m_hasEntryPrice || t.m_hasExitPrice || t.m_hasStopPrice)) return false;
  if ((t.m_direction != 1 && t.m_direction != -1) || t.m_size < 0) return false;
  const std::string_view symbol = t.m_symbol.view();
  return std::all_of(symbol.begin(), symbol.end(), [](char c) {
    return c > ' ' && c < 0x7F && c != '"' && c != '%' && c != '(' && c != ')' && c != ',' && c != ';';
  });
}

// A line's text without its line end: a line feed, after a carriage return or not, ends a record
// alike.
std::string_view lineText(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::string_view lineAt(std::string_view text, std::size_t at) {
  const std::size_t end = text.find('\n', at);
  return text.substr(at, end == std::string_view::npos ? std::string_view::npos : end + 1 - at);
}

TradeFileFormat recordsLayout(const TradeFileSource& source) {
  TradeFileFormat layout = source.layout;
  layout.m_skipLines = 0;
  return layout;
}

}  // namespace

std::unique_ptr<PartLinesCompare> PartLinesCompare::Of(const TradeFileSource& source, std::string_view part,
                                                       std::function<std::uint64_t(std::size_t)> headHash) {
  const TradeFileFormat& format = source.layout;
  if ((format.m_skipLines == 1 && format.m_linesToSkip > 0) || format.m_mergeLines == 1 || part.empty() ||
      part.back() != '\n' || (part.size() >= 2 && (static_cast<unsigned char>(part[0]) == 0xFF ||
                                                   static_cast<unsigned char>(part[0]) == 0xFE)))
    return nullptr;
  const auto lines = static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n'));
  if (lines > static_cast<std::size_t>(kMaxTradesPerFile)) return nullptr;
  auto compare = std::make_unique<PartLinesCompare>(source, part, lines);
  compare->m_headHash = std::move(headHash);
  return compare;
}

PartLinesCompare::PartLinesCompare(const TradeFileSource& source, std::string_view part, std::size_t lines)
    : m_source(source), m_part(part), m_lines(lines), m_lastExit(-std::numeric_limits<double>::infinity()),
      m_sameCount(static_cast<std::size_t>(std::max(source.trades.m_capacity, 0)) == lines) {}

void PartLinesCompare::Take(std::string_view text) {
  if (m_failed) return;
  // The text made whole and encoded from its first character that is not ASCII on is no longer
  // the records' text as the reader gives it.
  if (!std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    m_failed = true;
    return;
  }
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      m_carry.append(text);
      return;
    }
    if (m_carry.empty()) {
      takeLine(text.substr(0, end + 1));
    } else {
      m_carry.append(text.substr(0, end + 1));
      takeLine(m_carry);
      m_carry.clear();
    }
    text.remove_prefix(end + 1);
  }
}

void PartLinesCompare::trust(const Trade& t) {
  ++m_matched;
  if (!t.m_entryDate.isValid()) m_entriesValid = false;
  if (!t.m_exitDate.isValid()) {
    m_exitsValid = false;
    return;
  }
  const double exit = t.m_exitDate.linear();
  if (exit < m_lastExit) m_inOrder = false;
  m_lastExit = exit;
  for (; m_pending < m_unmatched.size(); ++m_pending) m_unmatched[m_pending].after = exit;
}

void PartLinesCompare::readLater(std::size_t at, std::size_t size) {
  if (!m_notAsIs) m_notAsIs = at;
  m_unmatched.push_back({at, size, m_matched, m_lastExit, std::numeric_limits<double>::infinity()});
  // Lines that differ by the thousand are a file written otherwise: it is read whole.
  if (m_unmatched.size() > 1024 + m_lines / 8) m_failed = true;
}

void PartLinesCompare::takeLine(std::string_view line) {
  if (m_failed) return;
  const Sequence& trades = m_source.trades;
  if (m_record >= static_cast<std::size_t>(std::max(trades.m_capacity, 0))) {
    m_failed = true;
    return;
  }
  const Trade& t = trades.m_trades[m_record++];
  const std::string_view text = lineText(line);
  // A line of nothing but separators and blanks may be no record where it stands.
  const bool asWritten = readsBackAsWritten(t) && text.find_first_not_of(",; \t\r") != std::string_view::npos;
  if (m_sameCount) {
    const std::string_view facing = lineAt(m_part, m_facing);
    if (!asWritten || lineText(facing) != text) m_differing.emplace_back(m_facing, line);
    m_facing += facing.size();
    if (m_differing.size() > 1024 + m_lines / 8) m_failed = true;
  }
  // The part's lines up to the one this record's text stands on, a few lines on at most (a record
  // deleted since, or changed, leaves its line behind); none where the record is the document's own.
  constexpr int kAhead = 32;
  std::size_t at = m_at;
  for (int k = 0; k <= kAhead && at < m_part.size(); ++k) {
    const std::string_view candidate = lineAt(m_part, at);
    if (lineText(candidate) == text) {
      for (std::size_t skipped = m_at; skipped < at;) {
        const std::size_t size = lineAt(m_part, skipped).size();
        readLater(skipped, size);
        skipped += size;
      }
      if (!asWritten) {
        readLater(at, candidate.size());
      } else {
        if (!m_notAsIs && !candidate.ends_with("\r\n")) m_notAsIs = at;
        trust(t);
      }
      m_at = at + candidate.size();
      return;
    }
    at += candidate.size();
  }
}

std::optional<PartLinesCompare::Outcome> PartLinesCompare::Finish() {
  if (!m_carry.empty()) m_failed = true;
  for (std::size_t at = m_at; at < m_part.size() && !m_failed;) {
    const std::size_t size = lineAt(m_part, at).size();
    readLater(at, size);
    at += size;
  }
  if (m_failed) return std::nullopt;
  // The lines that differ, read as one file of their own: each of them one record, as in the part.
  std::string text;
  for (const Unmatched& u : m_unmatched) text.append(m_part.substr(u.at, u.size));
  const TradeFileFormat layout = recordsLayout(m_source);
  TradeRecordsOptions options(m_source.lcid);
  options.checkDates = false;
  const TradeRecords read = ReadTradeRecords(text, layout, options);
  if (read.result != 1 || read.trades.m_capacity != static_cast<int>(m_unmatched.size())) return std::nullopt;
  const std::string written = BuildTradeFileText(read.trades, layout, m_source.lcid);
  std::vector<std::string_view> records;
  for (std::size_t at = 0; at < written.size();) {
    records.push_back(lineAt(written, at));
    at += records.back().size();
  }
  if (records.size() != m_unmatched.size()) return std::nullopt;
  // A read of the whole part sorts records out of date order and gives entry dates to those
  // without: such a part is read whole.
  for (std::size_t k = 0; k < m_unmatched.size(); ++k) {
    const Trade& t = read.trades.m_trades[k];
    if (!t.m_entryDate.isValid()) m_entriesValid = false;
    if (!t.m_exitDate.isValid()) {
      m_exitsValid = false;
      continue;
    }
    const Unmatched& u = m_unmatched[k];
    const double exit = t.m_exitDate.linear();
    const bool runGoesOn = k > 0 && m_unmatched[k - 1].matchedBefore == u.matchedBefore;
    if (exit < u.before || exit > u.after ||
        (runGoesOn && read.trades.m_trades[k - 1].m_exitDate.isValid() &&
         exit < read.trades.m_trades[k - 1].m_exitDate.linear()))
      m_inOrder = false;
  }
  if (m_exitsValid && (!m_inOrder || !m_entriesValid)) return std::nullopt;

  Outcome out;
  out.records = m_lines;
  // Each record's line as QVX writes it, the line feed after it hashed as a copy's note hashes it:
  // up to the first line that differs, or ends otherwise, the part's bytes themselves.
  const std::size_t asIs = m_notAsIs.value_or(m_part.size());
  std::uint64_t hash = m_headHash ? m_headHash(asIs)
                                  : platform::continueFingerprintHash(platform::kFingerprintHashStart, m_part.data(), asIs);
  std::size_t next = 0;
  for (std::size_t at = asIs; at < m_part.size();) {
    const std::string_view line = lineAt(m_part, at);
    if (next < m_unmatched.size() && m_unmatched[next].at == at) {
      const std::string_view record = lineText(records[next++]);
      hash = platform::continueFingerprintHash(hash, record.data(), record.size());
      hash = platform::continueFingerprintHash(hash, "\r\n", 2);
    } else {
      const std::string_view record = lineText(line);
      hash = platform::continueFingerprintHash(hash, record.data(), record.size());
      hash = platform::continueFingerprintHash(hash, "\r\n", 2);
    }
    at += line.size();
  }
  out.recordsHash = hash;
  if (m_sameCount && m_record == m_lines) {
    out.holds = true;
    for (const auto& [at, line] : m_differing) {
      const auto u = std::lower_bound(m_unmatched.begin(), m_unmatched.end(), at,
                                      [](const Unmatched& a, std::size_t b) { return a.at < b; });
      const std::string_view record = u != m_unmatched.end() && u->at == at
                                          ? records[static_cast<std::size_t>(u - m_unmatched.begin())]
                                          : lineAt(m_part, at);
      if (lineText(record) != lineText(line)) out.holds = false;
    }
  }
  return out;
}
