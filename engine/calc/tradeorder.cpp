/*
 * Tells trades from costs and cash flows by position, reading the sequence afresh on each call.
 */
#include "engine/calc/tradeorder.h"

bool TradeOrder::IsCostOrFlow(int position) const {
  if (position < 0 || position >= m_sequence.m_orderLength) return false;
  const Trade* t = TradeAt(position);
  return t != nullptr && t->m_tradeType != kTradeRegular;
}

int TradeOrder::SizingTradeIndex(int position) const {
  const int length = std::min(m_sequence.m_orderLength, static_cast<int>(m_sequence.m_order.size()));
  if (position < length) return TradeIndexAt(position);
  // With trade, trade, cost in the order, position 3 skips the cost and takes position 1's record.
  for (int p = length - 1; p >= 0; --p)
    if (!IsCostOrFlow(p)) return TradeIndexAt(p);
  return -1;
}

std::vector<int> TradeOrder::TradePositions() const { return m_sequence.TradePositionsInOrder(); }
