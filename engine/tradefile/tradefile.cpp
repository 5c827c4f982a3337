// What a document knows of its trade file in this session: whether the file it now names is the
// one it last read or wrote, and what the few places outside the reads and saves hand on or start
// afresh. The looks are in tradefilelook.cpp, the reads in tradefileread.cpp, the saves in
// tradefilesave.cpp.
#include "engine/tradefile/tradefile.h"

#include <cstddef>
#include <optional>

#include "engine/calc/marketsystem.h"

TradeFileSource::TradeFileSource(const MarketSystem& system)
    : TradeFileSource(system.DataSource().path, system.DataSource().format, system.m_info.parseLcid,
                      system.m_sequence) {}

bool TradeFile::Knows(const TradeFileSource& source) const {
  return m_seen.known() && platform::samePath(m_seen.path, source.path);
}

std::optional<std::size_t> TradeFile::OpenLineStart() const {
  if (!m_openLine.of.known() || !(m_openLine.of == m_seen) || m_openLine.start >= m_seen.size) return std::nullopt;
  return static_cast<std::size_t>(m_openLine.start);
}

bool TradeFile::SeenHeldText() const { return m_seen.size > 0 && !(m_seenWithoutText == m_seen); }

void TradeFile::TakeSeenFrom(const TradeFile& other) {
  m_seen = other.m_seen;
  m_seenWithoutText = other.m_seenWithoutText;
  m_openLine = other.m_openLine;
}

void TradeFile::BeginLoad() {
  m_backedUpPath.clear();
  m_seen = platform::FileFingerprint{};
}

void TradeFile::ForgetCopiesBesideForTests() {
  m_editsBeside.clear();
  m_besideCopy = {};
}
