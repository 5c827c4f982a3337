#include "engine/calc/marketsystem.h"

#include <algorithm>

#include "platform/largebuffer.h"
#include "platform/localetable.h"

MarketSystem::MarketSystem() = default;

MarketSystem::MarketSystem(const MarketSystem& other) { CopyFrom(other); }

MarketSystem& MarketSystem::operator=(const MarketSystem& other) {
  if (this == &other) return *this;
  ReleaseWorkArrays();
  m_pass.ForgetHeldTrades();  // other trades: whether they are held stays the owner's word
  m_curve.mcHighEquity.clear();
  m_curve.mcLowEquity.clear();
  m_curve.mcMedianEquity.clear();
  CopyFrom(other);
  return *this;
}

MarketSystem::~MarketSystem() = default;

void MarketSystem::CopyFrom(const MarketSystem& other) {
  m_source = other.m_source;

  m_sequence = other.m_sequence;
  m_analysis = other.m_analysis;
  m_curve.pointCount = other.Curve().pointCount;
  m_info = other.m_info;
  m_run = other.m_run;
  m_oneUnit = other.m_oneUnit;

  if (m_sequence.m_capacity > 0) AllocateWorkArrays(m_sequence.m_capacity);

  // The curves travel only as a whole set with one value per point; anything else (an old
  // document, a failed run, a reload that changed the trades) is no result at all.
  // Without positions a run has results but no curves.
  if (m_sequence.m_orderLength <= 0) return;
  const std::size_t points = static_cast<std::size_t>(m_sequence.m_orderLength) + 1;
  const bool curvesFit = other.Curve().mcHighEquity.size() == points && other.Curve().mcLowEquity.size() == points &&
                         other.Curve().mcMedianEquity.size() == points;
  if (curvesFit) {
    m_curve.mcHighEquity = other.Curve().mcHighEquity;
    m_curve.mcLowEquity = other.Curve().mcLowEquity;
    m_curve.mcMedianEquity = other.Curve().mcMedianEquity;
  } else if (m_analysis.m_mcValid) {
    m_analysis.m_mcValid = 0;
  }
}

namespace {

// Where each work array starts in the block, each on a cache line of its own.
struct WorkBlockLayout {
  std::size_t bytes = 0;
  template <class T>
  std::size_t Place(std::size_t count) {
    const std::size_t at = bytes;
    bytes += (count * sizeof(T) + 63) / 64 * 64;
    return at;
  }
};

template <class T>
void LendFrom(platform::LargeBuffer& block, std::size_t at, std::size_t count, WorkArray<T>& array) {
  array.Borrow(reinterpret_cast<T*>(block.as<char>() + at), count);
}

}  // namespace

// The arrays share one block, mapped in at once (on huge pages where the system has them)
// before the first pass writes it: a fresh process otherwise takes a page fault per 4 KiB of a
// dozen separate arrays, which cost more than filling them. The block reads as zero, the value
// each array starts with. The first pass's curve is read only under the equity-curve rule: a
// pass under it sizes it.
void MarketSystem::AllocateWorkArrays(int n) {
  const std::size_t points = static_cast<std::size_t>(n) + 1;
  const std::size_t trades = static_cast<std::size_t>(n);
  WorkBlockLayout layout;
  const std::size_t equity = layout.Place<double>(points);
  const std::size_t equityDates = layout.Place<platform::OleDate>(points);
  const std::size_t drawdown = layout.Place<double>(points);
  const std::size_t drawdownPct = layout.Place<double>(points);
  const std::size_t paramUsed = layout.Place<double>(trades);
  const std::size_t netProfitLoss = layout.Place<double>(trades);
  const std::size_t netRisk = layout.Place<double>(trades);
  const std::size_t positionMargin = layout.Place<double>(trades);
  const std::size_t marginInUse = layout.Place<double>(trades);
  const std::size_t sizes = layout.Place<std::int32_t>(trades);
  const std::size_t streak = layout.Place<std::int32_t>(trades);

  m_workBlock = platform::LargeBuffer(layout.bytes);
  platform::PopulatePages(m_workBlock.data(), layout.bytes);
  LendFrom(m_workBlock, equity, points, m_curve.equity);
  LendFrom(m_workBlock, equityDates, points, m_curve.equityDates);
  LendFrom(m_workBlock, drawdown, points, m_curve.drawdown);
  LendFrom(m_workBlock, drawdownPct, points, m_curve.drawdownPct);
  LendFrom(m_workBlock, paramUsed, trades, m_curve.paramUsed);
  LendFrom(m_workBlock, netProfitLoss, trades, m_curve.netProfitLoss);
  LendFrom(m_workBlock, netRisk, trades, m_curve.netRisk);
  LendFrom(m_workBlock, positionMargin, trades, m_curve.positionMargin);
  LendFrom(m_workBlock, marginInUse, trades, m_curve.marginInUse);
  LendFrom(m_workBlock, sizes, trades, m_curve.sizes);
  LendFrom(m_workBlock, streak, trades, m_curve.streak);
}

void MarketSystem::ReleaseWorkArrays() {
  ForgetPassDatesInCurve();
  std::vector<double>().swap(m_curve.firstPassEquity);
  m_curve.equity.Release();
  m_curve.equityDates.Release();
  m_curve.drawdown.Release();
  m_curve.drawdownPct.Release();
  m_curve.sizes.Release();
  m_curve.paramUsed.Release();
  m_curve.netProfitLoss.Release();
  m_curve.netRisk.Release();
  m_curve.streak.Release();
  m_curve.positionMargin.Release();
  m_curve.marginInUse.Release();
  m_workBlock = platform::LargeBuffer();
}

void MarketSystem::ClearAll(int slots) {
  m_sequence.Resize(0, 0, slots);
  m_analysis.Reset(0);
  SizeWorkArrays(slots);
  if (slots <= 0) m_info = SystemInfo{};
}

void MarketSystem::ClearKeepingSettings() {
  m_sequence.Resize(0, 0, 0);
  m_analysis.Reset(1);
  SizeWorkArrays(0);
}

void MarketSystem::ClearTrades(int slots) {
  m_sequence.Resize(0, 0, slots);
  SizeWorkArrays(slots);
}

void MarketSystem::ResizeKeepingTrades(int slots) {
  m_sequence.Resize(1, 1, slots);
  SizeWorkArrays(slots);
}

void MarketSystem::SizeWorkArrays(int slots) {
  ReleaseWorkArrays();
  m_pass.ForgetHeldTrades();
  if (slots <= 0) {
    m_curve.pointCount = 0;
    // The name and the locales belong to the document, not to its trades: a read that finds no
    // trades (a file holding only its heading line for now) must not read the next trades in
    // another locale.
    m_run.ClearFlags();
    return;
  }
  AllocateWorkArrays(slots);
}

platform::OleDate MarketSystem::GetTradeDate(int pointIndex) const {
  const int points = std::min<int>(m_curve.pointCount, static_cast<int>(m_curve.equityDates.size()));
  if (points <= 0) return platform::OleDate::now();
  return m_curve.equityDates[static_cast<std::size_t>(std::clamp(pointIndex, 0, points - 1))];
}

// Held, the passes keep a compact table of every trade and the event and equity dates instead
// of reading the records again every time. Only the order and the range may change while the
// trades are held; the settings the table depends on are still checked.
void MarketSystem::HoldTrades(bool hold) {
  if (m_pass.m_tradesHeld == hold) return;
  m_pass.m_tradesHeld = hold;
  m_pass.ForgetHeldTrades();
}

