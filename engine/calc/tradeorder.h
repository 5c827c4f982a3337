#pragma once
// Where a market system's records stand in the order a pass takes them: the record at a
// position, the one whose values size a position, and the positions that hold a trade rather
// than a cost, an addition or a withdrawal. A view of the sequence that keeps nothing of its own
// (MarketSystem::Order()).
#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/model/sequence.h"

class TradeOrder {
 public:
  explicit TradeOrder(const Sequence& sequence) : m_sequence(sequence) {}

  // The trade standing at a position, clamped into the order (trade 0 when it is empty).
  int TradeIndexAt(int position) const {
    const int length = std::min(m_sequence.m_orderLength, static_cast<int>(m_sequence.m_order.size()));
    if (length <= 0) return 0;
    return m_sequence.m_order[static_cast<std::size_t>(std::clamp(position, 0, length - 1))];
  }
  // The trade at a trade index, or nullptr outside the slots.
  const Trade* TradeAtIndex(int tradeIndex) const {
    if (tradeIndex < 0 || tradeIndex >= m_sequence.m_capacity ||
        tradeIndex >= static_cast<int>(m_sequence.m_trades.size()))
      return nullptr;
    return &m_sequence.m_trades[static_cast<std::size_t>(tradeIndex)];
  }
  // The trade standing at a position (TradeIndexAt), or nullptr outside the slots.
  const Trade* TradeAt(int position) const { return TradeAtIndex(TradeIndexAt(position)); }
  // True when the position lies within the order and holds a cost, an addition or a withdrawal.
  bool IsCostOrFlow(int position) const;
  // The record whose values size a trade at `position`: its own within the order; beyond the
  // order, where the next trade stands, the last trade's, since a cost, addition or withdrawal
  // standing last has no size or window parameter to pass on. -1 when the order holds no trade.
  int SizingTradeIndex(int position) const;
  // The positions of the order that hold a trade, in order: what an analysis counting in trades
  // counts, passing over costs, additions and withdrawals.
  std::vector<int> TradePositions() const;

 private:
  const Sequence& m_sequence;
};
