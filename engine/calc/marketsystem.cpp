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

// `n` values of `zero` in an empty vector. The memory is mapped in before it is filled: new
// pages then come in one call per array instead of one fault per page, which in a fresh
// process (a file just opened) cost more than the filling itself. Long arrays ask for huge pages.
template <class T>
void ZeroFilled(std::vector<T>& v, std::size_t n, const T& zero) {
  v.reserve(n);
  platform::AdviseHugePages(v.data(), n * sizeof(T));
  platform::PopulatePages(v.data(), n * sizeof(T));
  v.assign(n, zero);
}

}  // namespace

// The first pass's curve is read only under the equity-curve rule: a pass under it sizes it.
void MarketSystem::AllocateWorkArrays(int n) {
  const std::size_t points = static_cast<std::size_t>(n) + 1;
  const std::size_t trades = static_cast<std::size_t>(n);
  ZeroFilled(m_curve.equity, points, 0.0);
  ZeroFilled(m_curve.equityDates, points, platform::OleDate());
  ZeroFilled(m_curve.drawdown, points, 0.0);
  ZeroFilled(m_curve.drawdownPct, points, 0.0);
  ZeroFilled(m_curve.sizes, trades, std::int32_t{0});
  ZeroFilled(m_curve.paramUsed, trades, 0.0);
  ZeroFilled(m_curve.netProfitLoss, trades, 0.0);
  ZeroFilled(m_curve.netRisk, trades, 0.0);
  ZeroFilled(m_curve.streak, trades, std::int32_t{0});
  ZeroFilled(m_curve.positionMargin, trades, 0.0);
  ZeroFilled(m_curve.marginInUse, trades, 0.0);
}

void MarketSystem::ReleaseWorkArrays() {
  ForgetPassDatesInCurve();
  // Swapping with empty vectors gives the memory back, as the owned arrays did.
  std::vector<double>().swap(m_curve.equity);
  std::vector<double>().swap(m_curve.firstPassEquity);
  std::vector<platform::OleDate>().swap(m_curve.equityDates);
  std::vector<double>().swap(m_curve.drawdown);
  std::vector<double>().swap(m_curve.drawdownPct);
  std::vector<std::int32_t>().swap(m_curve.sizes);
  std::vector<double>().swap(m_curve.paramUsed);
  std::vector<double>().swap(m_curve.netProfitLoss);
  std::vector<double>().swap(m_curve.netRisk);
  std::vector<std::int32_t>().swap(m_curve.streak);
  std::vector<double>().swap(m_curve.positionMargin);
  std::vector<double>().swap(m_curve.marginInUse);
}

void MarketSystem::ClearAll(int slots) {
  m_sequence.Resize(0, 0, slots);
  m_analysis.Reset(0);
  SizeWorkArrays(slots);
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
    m_info = SystemInfo{};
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

int MarketSystem::TradeIndexAt(int position) const {
  const int length = m_sequence.m_orderLength;
  if (length <= 0 || m_sequence.m_order.empty()) return 0;
  const int p = std::clamp(position, 0, std::min(length, static_cast<int>(m_sequence.m_order.size())) - 1);
  return m_sequence.m_order[static_cast<std::size_t>(p)];
}

const Trade* MarketSystem::TradeAtIndex(int tradeIndex) const {
  if (tradeIndex < 0 || tradeIndex >= m_sequence.m_capacity ||
      tradeIndex >= static_cast<int>(m_sequence.m_trades.size()))
    return nullptr;
  return &m_sequence.m_trades[static_cast<std::size_t>(tradeIndex)];
}

bool MarketSystem::IsNonRegularInRecords(int position) const {
  if (position < 0 || position >= m_sequence.m_orderLength) return false;
  const Trade* t = TradeAtIndex(TradeIndexAt(position));
  return t != nullptr && t->m_tradeType != kTradeRegular;
}

// Held, the passes keep a compact table of every trade and the event and equity dates instead
// of reading the records again every time. Only the order and the range may change while the
// trades are held; the settings the table depends on are still checked.
void MarketSystem::HoldTrades(bool hold) {
  if (m_pass.m_tradesHeld == hold) return;
  m_pass.m_tradesHeld = hold;
  m_pass.ForgetHeldTrades();
}

