#include <gtest/gtest.h>

#include "engine/model/trade.h"
#include "support/streambuilder.h"

using platform::DateStatus;
using platform::OleDate;

TEST(Trade, DefaultsAndTypeNames) {
  Trade t;
  EXPECT_TRUE(t.m_entryDate.isNull());
  EXPECT_TRUE(t.m_exitDate.isNull());
  EXPECT_EQ(t.m_conversionFactor, 1.0);
  EXPECT_STREQ(t.GetTypeName(), "Regular");
  const std::pair<int, const char*> names[] = {
      {0, "Regular"}, {1, "Cost/Fee"}, {2, "Amt-Add/With"}, {3, "Per-Add/With"}, {7, "Regular"}, {-1, "Regular"}};
  for (auto [type, name] : names) EXPECT_STREQ(Trade::TypeName(type), name);
}

TEST(Trade, IsEqualTolerances) {
  Trade a;
  a.m_profitLoss = 100;
  a.m_symbol = "ES";
  Trade b = a;
  b.m_profitLoss = 100.009;
  EXPECT_EQ(a.IsEqual(b), 1);
  b.m_profitLoss = 100.01;
  EXPECT_EQ(a.IsEqual(b), 0);

  b = a;
  b.m_isFixed = 1;
  b.m_memberIndex = 3;
  b.m_indexInMember = 9;
  EXPECT_EQ(a.IsEqual(b), 1);
  b.m_symbol = "es";
  EXPECT_EQ(a.IsEqual(b), 0);

  b = a;
  a.m_entryDate = OleDate(0, DateStatus::Invalid);
  b.m_entryDate = OleDate(0, DateStatus::Invalid);
  EXPECT_EQ(a.IsEqual(b), 0);
  a.m_entryDate = b.m_entryDate = OleDate(45000.5);
  EXPECT_EQ(a.IsEqual(b), 1);
  b.m_entryPrice = 1e-15;
  EXPECT_EQ(a.IsEqual(b), 0);
}

TEST(Trade, LegacyForms) {
  {
    Trade t;
    auto ar = StreamBuilder().f64(-250.5).f64(0).loader(10000);
    t.Serialize(ar);
    EXPECT_EQ(t.m_profitLoss, -250.5);
    EXPECT_EQ(t.m_hasProfitLoss, 1);
    EXPECT_EQ(t.m_hasRisk, 0);
    EXPECT_EQ(ar.remaining(), 0u);
  }
  {
    Trade t;
    auto ar = StreamBuilder().f64(10).f64(-5).f64(1).f64(2).f64(0.5).i32(3).i32(-1).i32(1).i32(1).i32(1).i32(1).i32(0)
                  .loader(20000);
    t.Serialize(ar);
    EXPECT_EQ(t.m_stopPrice, 0.5);
    EXPECT_EQ(t.m_size, 3);
    EXPECT_EQ(t.m_direction, -1);
    EXPECT_EQ(t.m_hasStopPrice, 0);
    EXPECT_EQ(ar.remaining(), 0u);
    EXPECT_EQ(ar.version(), 20000);
  }
  {
    Trade t;
    auto ar = StreamBuilder().f64(1).loader(35000);
    t.Serialize(ar);
    EXPECT_EQ(ar.remaining(), 8u);
  }
}
