/*
 * Checks how an Analysis record is loaded, stored, reset, copied and compared. The item tables
 * spell out the stored order by name and kind; itemsForVersion joins them into the layout of one
 * version, goldenStream turns that layout into bytes, and expectGoldenValues walks the same list
 * again to check the loaded fields by position. The later tests reach fields through ForEachField
 * and use the visiting order as an index, so they cover a field without naming it. freshRecord
 * supplies the known starting state, which a test then disturbs to show what an operation
 * overwrites and what it leaves alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/model/analysis.h"
#include "model/optimstream.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Golden streams: the stored order, segment by segment. Kinds: I int32, D double, X an int32
// that the form ignores, L the 16 level groups.
struct Item {
  // Must match the name ForEachField reports, since field() looks it up by text. It is empty for
  // kind X, which has no field to compare with.
  const char* name;
  char kind;
};
using Items = std::vector<Item>;

// These six items take 8 + 4 * 4 + 8 = 32 bytes. FixedFractionOfVersion20000IsAFraction counts on
// that size when it computes its offset.
const Items kStart = {{"m_startingEquity", 'D'}, {"m_mcSamples", 'I'}, {"m_minSizeOn", 'I'},
                      {"m_fixedUntilOn", 'I'},    {"m_fixedUntilSize", 'I'}, {"m_fixedUntilEquity", 'D'}};
// Six int32, 24 bytes, with m_sizingMethod last. The offset of the fixed fraction depends on this
// count too.
const Items kSources = {{"m_useOptimalParams", 'I'},    {"m_useSlidingWindow", 'I'},
                        {"m_dependencyWindowsOn", 'I'}, {"m_dependencyWindowLength", 'I'},
                        {"m_dependencyDone", 'I'},      {"m_sizingMethod", 'I'}};
// m_fixedFraction has to stay first: the version 20000 test writes to the byte right after
// kSources and expects to hit it.
const Items kSizingToRules = {
    {"m_fixedFraction", 'D'},        {"m_fixedRatioDelta", 'D'},      {"m_genRatioDelta", 'D'},
    {"m_genRatioExponent", 'D'},     {"m_amountPerUnit", 'D'},        {"m_fixedUnits", 'I'},
    {"m_mcConfidence", 'D'},         {"m_initialSize", 'I'},          {"m_profitRiskInitialPct", 'D'},
    {"m_profitRiskProfitPct", 'D'},  {"m_marginTargetPct", 'D'},      {"m_leverageTarget", 'D'},
    {"m_equityPct", 'D'},            {"m_maxDrawdownPct", 'D'},       {"m_kellyF", 'D'},
    {"m_optimalF", 'D'},             {"m_optObjective", 'I'},         {"m_optDDLimitOn", 'I'},
    {"m_optMaxDDPct", 'D'},          {"m_optSliding", 'I'},           {"m_optWindow", 'I'},
    {"m_optUseMC", 'I'},             {"m_winRule", 'I'},              {"m_lossRule", 'I'},
    {"m_skipWinsCount", 'I'},        {"m_skipWinsTrades", 'I'},       {"m_skipLossesCount", 'I'},
    {"m_skipLossesTrades", 'I'},     {"m_unitsWinsCount", 'I'},       {"m_unitsWinsDecrease", 'I'},
    {"m_unitsWinsUnits", 'I'},       {"m_pctWinsCount", 'I'},         {"m_pctWinsDecrease", 'I'},
    {"m_pctWinsPercent", 'D'},       {"m_unitsLossesCount", 'I'},     {"m_unitsLossesDecrease", 'I'},
    {"m_unitsLossesUnits", 'I'},     {"m_pctLossesCount", 'I'},       {"m_pctLossesDecrease", 'I'},
    {"m_pctLossesPercent", 'D'},     {"m_addLossesCount", 'I'},       {"m_addLossesUnits", 'I'}};
// Used by the forms of version 20000 and of 30000 on. The short form stores only a few of these,
// at other places, so it lists them itself.
const Items kCosts = {{"m_futuresMargin", 'D'},    {"m_futuresSlippage", 'D'},  {"m_futuresCommission", 'D'},
                      {"m_stockMarginPct", 'D'},   {"m_stockSlippage", 'D'},    {"m_slippagePerTrade", 'I'},
                      {"m_stockCommission", 'D'},  {"m_commissionPerTrade", 'I'}, {"m_plIncludesCosts", 'I'},
                      {"m_minSize", 'I'},          {"m_tradeInUnits", 'I'},     {"m_unitSize", 'I'},
                      {"m_inSample", 'I'},         {"m_optExhaustive", 'I'}};
// Stored from version 30000 on only. For older streams the load has to choose the values or leave
// them as they were.
const Items kInputData = {{"m_pricesIncludeSlippage", 'I'}, {"m_pointValue", 'D'},
                          {"m_profitLossSource", 'I'},      {"m_defaultSize", 'I'},
                          {"m_plRiskInPercent", 'I'}};
const Items kMcResults = {
    {"m_mcNetProfit", 'D'},     {"m_mcFinalEquity", 'D'},     {"m_mcReturnPct", 'D'},
    {"m_mcProfitFactor", 'D'},  {"m_mcLargestWin", 'D'},      {"m_mcLargestWinPct", 'D'},
    {"m_mcAverageWin", 'D'},    {"m_mcAverageWinPct", 'D'},   {"m_mcLargestLoss", 'D'},
    {"m_mcLargestLossPct", 'D'}, {"m_mcAverageLoss", 'D'},    {"m_mcAverageLossPct", 'D'},
    {"m_mcWinLossRatio", 'D'},  {"m_mcWinLossRatioPct", 'D'}, {"m_mcAverageTrade", 'D'},
    {"m_mcAverageTradePct", 'D'}, {"m_mcTradeStdDev", 'D'},   {"m_mcTradeStdDevPct", 'D'}};
// The closing L entry is one position in the list but 16 * 36 = 576 bytes in the stream, so
// positions and byte offsets drift apart after it.
const Items kDrawdownToCrossover = {
    {"m_mcMaxDrawdown", 'D'},      {"m_mcMaxDrawdownPct", 'D'},  {"m_mcAverageDrawdown", 'D'},
    {"m_mcAverageDrawdownPct", 'D'}, {"m_mcReturnDrawdownRatio", 'D'}, {"m_mcModifiedSharpe", 'D'},
    {"m_mcValid", 'I'},            {"m_tTestDone", 'I'},         {"m_mcFallTestOn", 'I'},
    {"m_mcRiseTestOn", 'I'},       {"m_mcFallPercent", 'D'},     {"m_mcRisePercent", 'D'},
    {"m_mcFallTrades", 'I'},       {"m_mcRiseTrades", 'I'},      {"m_mcFallProbability", 'D'},
    {"m_mcRiseProbability", 'D'},  {"m_tTestRules", 'I'},        {"m_tTestLevel", 'I'},
    {"m_maLength", 'I'},           {"m_eqStopOn", 'I'},          {"m_eqStopBelow", 'I'},
    {"m_eqIncreaseOn", 'I'},       {"m_eqIncreasePct", 'D'},     {"m_eqIncreaseBelow", 'I'},
    {"m_eqDecreaseOn", 'I'},       {"m_eqDecreasePct", 'D'},     {"m_eqDecreaseAbove", 'I'},
    {"levels", 'L'}};
// These follow the level groups, so an older stream is simply shorter here and the fields get
// their values from the defaults of the load.
const Items kSince31101 = {{"m_maType", 'I'},        {"m_positionValue", 'D'},   {"m_volatilityPct", 'D'},
                           {"m_genRatioDeltaFraction", 'D'}, {"m_withdrawalsOn", 'I'},
                           {"m_withdrawalAmount", 'D'}, {"m_withdrawalFixed", 'I'}, {"m_withdrawalPeriod", 'I'}};
const Items kSince33101 = {{"m_mcMode", 'I'}, {"m_mcPredictTrades", 'I'}};

// Takes the left list by value, so the shared tables stay unchanged and only the copy grows.
// Operand order is stream order.
Items operator+(Items a, const Items& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Three layouts exist: 30000 and later, exactly 20000, and the short form for every other version.
// Version 25000 therefore uses the short form although it is newer than 20000.
Items itemsForVersion(int v) {
  if (v >= 30000) {
    Items items = kStart + kSources + kSizingToRules +
                  Items{{"m_maxSize", 'I'}, {"m_riskFreeRate", 'D'}, {"m_vehicle", 'I'}} + kCosts +
                  kInputData + kMcResults +
                  Items{{"m_mcMaxSize", 'I'}, {"m_mcMinSize", 'I'}, {"m_mcMaxConsecutiveWins", 'I'},
                        {"m_mcMaxConsecutiveLosses", 'I'}, {"m_mcAverageSize", 'I'}} +
                  kDrawdownToCrossover;
    // The bounds are exclusive: 31100 still has the plain layout and 31101 is the first with the
    // extra items. Likewise 33100 and 33101 below.
    if (v > 31100) items = items + kSince31101;
    if (v > 33100) items = items + kSince33101;
    return items;
  }
  // Both older layouts keep three sizes and lack the two consecutive-run counts that the newer
  // form places before the average size.
  const Items mcSizes = {{"m_mcMaxSize", 'I'}, {"m_mcMinSize", 'I'}, {"m_mcAverageSize", 'I'}};
  if (v == 20000)
    return kStart + Items{{"", 'X'}, {"", 'X'}} + kSources + kSizingToRules +
           Items{{"m_maxSize", 'I'}, {"m_vehicle", 'I'}} + kCosts + kMcResults + mcSizes +
           kDrawdownToCrossover;
  // The short form differs in order as well as in length: m_futuresSlippage comes second and the
  // skip rules stand before the sizing method, so it cannot be joined from the tables above.
  return Items{{"m_startingEquity", 'D'}, {"m_futuresSlippage", 'D'}, {"m_mcSamples", 'I'},
               {"m_minSizeOn", 'I'},      {"m_fixedUntilOn", 'I'},    {"m_fixedUntilSize", 'I'},
               {"m_fixedUntilEquity", 'D'}, {"", 'X'}, {"", 'X'}, {"", 'X'},
               {"m_useOptimalParams", 'I'}, {"m_useSlidingWindow", 'I'}, {"m_winRule", 'I'},
               {"m_skipWinsCount", 'I'},  {"m_skipWinsTrades", 'I'},  {"m_skipLossesCount", 'I'},
               {"m_skipLossesTrades", 'I'}, {"m_dependencyWindowsOn", 'I'},
               {"m_dependencyWindowLength", 'I'}, {"m_dependencyDone", 'I'}, {"m_sizingMethod", 'I'},
               {"m_fixedFraction", 'D'},  {"m_fixedRatioDelta", 'D'}, {"m_genRatioDelta", 'D'},
               {"m_genRatioExponent", 'D'}, {"m_amountPerUnit", 'D'}, {"m_fixedUnits", 'I'},
               {"m_mcConfidence", 'D'},   {"m_optObjective", 'I'},    {"m_optDDLimitOn", 'I'},
               {"m_optMaxDDPct", 'D'},    {"m_optSliding", 'I'},      {"m_optWindow", 'I'},
               {"m_optUseMC", 'I'},       {"m_maxSize", 'I'},         {"m_inSample", 'I'},
               {"m_optExhaustive", 'I'}} +
         kMcResults + mcSizes + kDrawdownToCrossover;
}

// The value the golden stream holds for the entry at position p.
std::int32_t intValue(const Item& item, std::size_t p) {
  // These two fields are indexes that the load checks against a range, so 1000 + p would make it
  // throw. The fixed values 3 and 2 are accepted.
  const std::string name = item.name;
  if (name == "m_sizingMethod") return 3;
  if (name == "m_tTestLevel") return 2;
  // An extreme value for an ignored item stands out from the 1000 + p pattern, so a loader that
  // put it into a checked field would fail the comparison.
  if (item.kind == 'X') return 0x7fffffff;
  return 1000 + static_cast<std::int32_t>(p);
}
// Each position gives a different value, so two swapped doubles are noticed. The quarter is exact
// in binary and needs no rounding allowance.
double doubleValue(std::size_t p) { return static_cast<double>(p) + 0.25; }

// Number of record pairs stored. Pair i holds records i and 17 + i, so 17 pairs fill all 34
// records, while 5 pairs fill 0 to 4 and 17 to 21.
int pairCount(int v) { return v > 31100 ? 17 : v >= 30000 ? 15 : v == 20000 ? 14 : 5; }

OptimStreamValues pairValues(int record) {
  OptimStreamValues o;
  // Record 0 gets 100 and record 33 gets 3400. The tag is never 0, which is what
  // expectGoldenValues demands of records absent from the stream.
  o.tag = 100.0 * (record + 1);
  o.objective = record % 7;
  // Record 19 is the second half of pair 2, and even the shortest form stores 5 pairs, so each
  // version gets to read the arrays.
  if (record == 19) {  // one sliding-window record with its arrays
    o.valid = o.sliding = 1;
    o.windowParam = {1, 2};
    o.windowObjective = {3, 4};
    o.windowMaxDD = {5, 6};
    o.inSample = {7, 8, 9};
    o.outOfSample = {10, 11, 12};
  }
  return o;
}

// Writes the plain items first and the optimisation records after them. The version is not part of
// the bytes; the caller passes it again when it loads them.
StreamBuilder goldenStream(int v) {
  StreamBuilder b;
  const Items items = itemsForVersion(v);
  for (std::size_t p = 0; p < items.size(); ++p) {
    switch (items[p].kind) {
      case 'D': b.f64(doubleValue(p)); break;
      case 'L':
        // One group is an int32 and four doubles, 36 bytes. The different fractions reveal a
        // loader that swaps two of the doubles.
        for (int k = 0; k < 16; ++k) b.i32(10 + k).f64(k + 0.5).f64(k + 0.75).f64(k + 0.125).f64(k + 0.375);
        break;
      default: b.i32(intValue(items[p], p)); break;
    }
  }
  // The halves of a pair are interleaved: records 0, 17, 1, 18 and so on, not 0 to 16 followed by
  // 17 to 33.
  for (int i = 0; i < pairCount(v); ++i) {
    addOptimStream(b, v, pairValues(i));
    addOptimStream(b, v, pairValues(17 + i));
  }
  return b;
}

// Finds a field by name and exact type. The type test is made at compile time because the visitor
// is also instantiated for array fields, whose address could not be assigned to a T pointer. A
// field with the right name but another type counts as not found.
template <class T>
T* field(Analysis& a, const std::string& name) {
  T* found = nullptr;
  a.ForEachField([&](const Analysis::FieldInfo& info, auto& f) {
    if constexpr (std::is_same_v<std::decay_t<decltype(f)>, T>)
      if (name == info.name) found = &f;
  });
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// Recomputes each expected value from its position, as goldenStream did. Items of kind X are
// passed over, and of the optimisation records only the starting equity is compared.
void expectGoldenValues(Analysis& a, int v) {
  const Items items = itemsForVersion(v);
  for (std::size_t p = 0; p < items.size(); ++p) {
    const Item& item = items[p];
    SCOPED_TRACE(item.name);
    if (item.kind == 'I') {
      EXPECT_EQ(*field<std::int32_t>(a, item.name), intValue(item, p));
    } else if (item.kind == 'D') {
      double expected = doubleValue(p);
      // Forms before 30000 store a fraction, while the field holds a percentage. In the 20000 form
      // the item is at position 14, so the stored 14.25 must load as 1425.
      if (v < 30000 && std::string(item.name) == "m_fixedFraction") expected *= 100;
      EXPECT_DOUBLE_EQ(*field<double>(a, item.name), expected);
    } else if (item.kind == 'L') {
      for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(a.m_mcLevels[k], 10 + k);
        EXPECT_EQ(a.m_mcLevelReturnPct[k], k + 0.5);
        EXPECT_EQ(a.m_mcLevelMaxDDPct[k], k + 0.75);
        EXPECT_EQ(a.m_mcLevelReturnDD[k], k + 0.125);
        EXPECT_EQ(a.m_mcLevelModSharpe[k], k + 0.375);
      }
    }
  }
  const int pairs = pairCount(v);
  // Runs over all 17 pairs, not just the stored ones, so records missing from a short stream are
  // checked to be zero.
  for (int m = 0; m < 17; ++m) {
    for (int record : {m, 17 + m}) {
      SCOPED_TRACE(record);
      const OptimData& d = a.m_optimData[static_cast<std::size_t>(record)];
      EXPECT_EQ(d.m_startingEquity, m < pairs ? 100.0 * (record + 1) : 0.0);
    }
  }
}

// Reset(0) is the full reset that sets the settings to their defaults. FullResetValues pins those
// values down.
Analysis freshRecord() {
  Analysis a;
  a.Reset(0);
  return a;
}

// Works on its own copy of the record, so a caller can pass one with planted values and keep it.
// Nothing may remain unread: a loader that skips a trailing item would otherwise go unnoticed.
Analysis load(const StreamBuilder& b, int v, Analysis a = freshRecord()) {
  auto ar = b.loader(v);
  a.Serialize(ar);
  EXPECT_EQ(ar.remaining(), 0u);
  EXPECT_EQ(ar.version(), v);
  return a;
}

std::vector<std::uint8_t> store(Analysis& a) {
  auto ar = platform::Archive::forStoring(35000);
  a.Serialize(ar);
  return ar.bytes();
}

// Adds delta to the field at a position of the field list (element 15 of an array).
void bumpField(Analysis& a, std::size_t index, int delta) {
  // The index counts in ForEachField order, the same order in which the tests collect their
  // FieldInfo list. The two must be used together.
  std::size_t k = 0;
  a.ForEachField([&](const Analysis::FieldInfo&, auto& f) {
    if (k++ != index) return;
    if constexpr (std::is_arithmetic_v<std::decay_t<decltype(f)>>)
      f = f + delta;
    else
      f[15] = f[15] + delta;
  });
}

// Compares one field of two records by its place in the visiting order. Scalars become one-element
// lists so that both kinds share one comparison, and arrays are compared in full, size included.
// An index past the last field finds nothing in either record and gives true.
bool sameField(Analysis& a, Analysis& b, std::size_t index) {
  std::vector<std::vector<double>> values[2];
  int which = 0;
  for (Analysis* r : {&a, &b}) {
    std::size_t k = 0;
    r->ForEachField([&](const Analysis::FieldInfo&, auto& f) {
      if (k++ != index) return;
      if constexpr (std::is_arithmetic_v<std::decay_t<decltype(f)>>)
        values[which].push_back({static_cast<double>(f)});
      else
        values[which].push_back(std::vector<double>(f.begin(), f.end()));
    });
    ++which;
  }
  return values[0] == values[1];
}

}  // namespace

TEST(AnalysisSavedForm, NewestFormReadsEveryItemAndWritesTheSameBytes) {
  const StreamBuilder b = goldenStream(35000);
  Analysis a = freshRecord();
  a.m_statsAll.m_netProfit = 5;  // statistics are not stored: a load resets them
  // The stream holds 0 for m_valid of record 30. expectGoldenValues does not look at that field,
  // so the byte comparison at the end has to show a leftover 1.
  a.m_optimData[30].m_valid = 1;
  a = load(b, 35000, a);
  expectGoldenValues(a, 35000);
  EXPECT_EQ(a.m_statsAll.m_netProfit, 0);
  EXPECT_EQ(a.m_optimData[19].m_inSampleParam, (std::vector<double>{7, 8, 9}));
  // Storing the loaded record again covers what the field checks leave out, such as the inner
  // values of the optimisation records.
  EXPECT_EQ(store(a), b.bytes());
}

TEST(AnalysisSavedForm, EveryVersionBranch) {
  // The versions sit on both sides of each layout bound. 20000 stands alone, and 25000 and 10000
  // both take the short form.
  for (int v : {33101, 33100, 31101, 31100, 30000, 20000, 25000, 10000}) {
    SCOPED_TRACE(v);
    Analysis before = freshRecord();
    // The planted values differ from the expected ones, so the checks below pass only if the load
    // itself writes these fields.
    before.m_positionValue = 777;  // set by the defaults of every load
    before.m_mcPredictTrades = 12;
    before.m_optStartPoint = 1;
    before.m_pointValue = 3;  // absent from the 20000 form: kept there
    Analysis a = load(goldenStream(v), v, before);
    expectGoldenValues(a, v);
    EXPECT_EQ(a.m_optStartPoint, 0);
    // The defaults of a load are not those of Reset(0): the position value becomes 0 instead of
    // 1000 and the volatility 0 instead of 1.
    if (v <= 31100) {
      EXPECT_EQ(a.m_maType, 0);
      EXPECT_EQ(a.m_positionValue, 0);
      EXPECT_EQ(a.m_volatilityPct, 0);
      EXPECT_EQ(a.m_genRatioDeltaFraction, 1);
      EXPECT_EQ(a.m_withdrawalsOn, 0);
      EXPECT_EQ(a.m_withdrawalAmount, 0);
      EXPECT_EQ(a.m_withdrawalFixed, 1);
      EXPECT_EQ(a.m_withdrawalPeriod, kWithdrawalYear);
    }
    if (v <= 33100) {
      EXPECT_EQ(a.m_mcMode, 0);
      EXPECT_EQ(a.m_mcPredictTrades, 30);
    }
    // None of these are in the two older layouts, so the zeros come from the load and not from the
    // stream.
    if (v < 30000) {
      EXPECT_EQ(a.m_pricesIncludeSlippage, 0);
      EXPECT_EQ(a.m_riskFreeRate, 0);
      EXPECT_EQ(a.m_mcMaxConsecutiveWins, 0);
      EXPECT_EQ(a.m_mcMaxConsecutiveLosses, 0);
    }
    if (v == 20000) {
      EXPECT_EQ(a.m_pointValue, 3);
    }
  }
}

// Covers fields that the short form does not store. Some take load defaults that differ from the
// full reset, so the two sets of defaults must not be merged.
TEST(AnalysisSavedForm, OldestFormDefaults) {
  Analysis a = load(goldenStream(10000), 10000);
  EXPECT_EQ(a.m_marginTargetPct, 10);  // not the reset value 50
  EXPECT_EQ(a.m_stockMarginPct, 0);    // not the reset value 100
  EXPECT_EQ(a.m_profitRiskProfitPct, 5);
  EXPECT_EQ(a.m_maxDrawdownPct, 150);
  EXPECT_EQ(a.m_lossRule, 0);
  EXPECT_EQ(a.m_addLossesUnits, 0);
  EXPECT_EQ(a.m_pointValue, 1);
  // Five pairs are stored, so record 4 is the last of the first half, with 100 * (4 + 1) = 500,
  // and record 5 is absent.
  EXPECT_EQ(a.m_optimData[4].m_startingEquity, 500);
  EXPECT_EQ(a.m_optimData[5].m_startingEquity, 0);
}

TEST(AnalysisSavedForm, FixedFractionOfVersion20000IsAFraction) {
  StreamBuilder b = goldenStream(20000);
  // A copy of the bytes is patched at offset 32 + 8 + 24 = 64, where the stored 0.02 has to come
  // out as 2 percent.
  auto bytes = b.bytes();
  // The fixed fraction follows 6 start items, 2 ignored values and 6 source items.
  const std::size_t offset = 8 + 4 * 4 + 8 + 2 * 4 + 6 * 4;
  const double fraction = 0.02;
  std::memcpy(&bytes[offset], &fraction, 8);
  auto ar = platform::Archive::forLoading(bytes, 20000);
  Analysis a = freshRecord();
  a.Serialize(ar);
  EXPECT_DOUBLE_EQ(a.m_fixedFraction, 2);
}

// Each field is tried alone with three different values: the reset value, that value plus 1 in the
// stored record and plus 2 in the target. A stored field must end at plus 1 and one that is not
// stored must stay at plus 2, so a missed read and an unwanted reset both show.
TEST(AnalysisSavedForm, EveryStoredFieldRoundTripsAndNoOtherFieldIsTouched) {
  Analysis probe;
  std::vector<Analysis::FieldInfo> infos;
  probe.ForEachField([&](const Analysis::FieldInfo& info, auto&) { infos.push_back(info); });
  // The number of entries in the field list, arrays counted once. It has to be updated when a
  // field is added or removed.
  ASSERT_EQ(infos.size(), 156u);

  for (std::size_t index = 0; index < infos.size(); ++index) {
    SCOPED_TRACE(infos[index].name);
    Analysis changed = freshRecord();
    bumpField(changed, index, 1);
    Analysis loaded = freshRecord();
    bumpField(loaded, index, 2);  // what the record held before the load
    Analysis before = freshRecord();
    bumpField(before, index, 2);
    auto out = platform::Archive::forStoring(35000);
    changed.Serialize(out);
    auto in = platform::Archive::forLoading(out.bytes(), 35000);
    loaded.Serialize(in);
    // The saved flag of the field list decides which outcome is expected, so a wrong flag fails
    // here as well as a wrong Serialize.
    if (infos[index].saved) {
      EXPECT_TRUE(sameField(loaded, changed, index));
    } else if (std::string(infos[index].name) != "m_optStartPoint") {  // a load sets it to 0
      EXPECT_TRUE(sameField(loaded, before, index)) << "a field that is not stored changed on load";
    }
  }
}

TEST(AnalysisSavedForm, WrittenSizeAndNaNBitForBit) {
  Analysis a = freshRecord();
  a.m_kellyF = std::numeric_limits<double>::quiet_NaN();
  // Each record takes 43 * 4 + 18 * 8 = 328 - 12 = 316 bytes, plus 12 for the double and int32
  // added from 31101 on. The whole comes to 300 + 488 + 576 + 34 * 328 = 12516 bytes.
  const auto bytes = store(a);
  // 75 int32 and 61 doubles, 16 level groups of 36 bytes, 34 records without arrays.
  EXPECT_EQ(bytes.size(), 75u * 4 + 61u * 8 + 16u * 36 + 34u * (43u * 4 + 18u * 8 + 12));
  Analysis back = freshRecord();
  auto in = platform::Archive::forLoading(bytes, 35000);
  back.Serialize(in);
  EXPECT_TRUE(std::isnan(back.m_kellyF));
  // NaN compares unequal to itself, so only the bytes can show that its exact bit pattern
  // survived.
  EXPECT_EQ(store(back), bytes);
  // The search limits are not stored. A load has to leave them at the values the reset gave them.
  EXPECT_EQ(back.m_optTolerance, 0.001);
  EXPECT_EQ(back.m_optMaxIterations, 200);
}

TEST(AnalysisSavedForm, DamagedStreamsFailCleanly) {
  const StreamBuilder golden = goldenStream(35000);
  const auto& bytes = golden.bytes();
  // A step of 13 shares no factor with the 4 and 8 byte values, so the cuts fall inside values as
  // well as between them. Cut 0 tries the empty stream, and the complete stream is not among the
  // cuts.
  for (std::size_t cut = 0; cut < bytes.size(); cut += 13) {
    Analysis a = freshRecord();
    auto ar = platform::Archive::forLoading({bytes.begin(), bytes.begin() + static_cast<long>(cut)}, 35000);
    EXPECT_THROW(a.Serialize(ar), platform::ArchiveError) << cut;
  }

  // Ending inside the level groups: the statistics and records are already reset.
  {
    Analysis a = freshRecord();
    a.m_statsLong.m_winCount = 4;
    a.m_optimData[3].m_valid = 1;
    // The end lies at 788 - 32 + 100 = byte 856. The level groups start at byte 732, as 56 of the
    // 788 bytes of plain items come after them, so the stream stops 124 bytes in, within the
    // fourth group.
    auto ar = platform::Archive::forLoading({bytes.begin(), bytes.begin() + 75 * 4 + 61 * 8 - 8 * 4 + 100}, 35000);
    EXPECT_THROW(a.Serialize(ar), platform::ArchiveError);
    // A load that throws does not restore the old record: what it reset before the failing read
    // stays reset.
    EXPECT_EQ(a.m_statsLong.m_winCount, 0);
    EXPECT_EQ(a.m_optimData[3].m_valid, 0);
  }

  // Indexes outside their tables.
  const Items items = itemsForVersion(35000);
  // Adds up the widths of the items before the named one. For m_sizingMethod that is 32 + 5 * 4 =
  // 52.
  auto offsetOf = [&](const std::string& name) {
    std::size_t offset = 0;
    for (const Item& item : items) {
      if (name == item.name) return offset;
      offset += item.kind == 'D' ? 8 : item.kind == 'L' ? 16 * 36 : 4;
    }
    return offset;
  };
  const struct {
    const char* name;
    std::int32_t value;
  } bad[] = {{"m_sizingMethod", 17}, {"m_sizingMethod", -1}, {"m_tTestLevel", 9}, {"m_tTestLevel", -1}};
  // The golden stream loads without error, so with a single index replaced the exception can only
  // come from that index. Each case patches its own copy.
  for (const auto& c : bad) {
    auto raw = bytes;
    std::memcpy(&raw[offsetOf(c.name)], &c.value, 4);
    auto ar = platform::Archive::forLoading(raw, 35000);
    Analysis a = freshRecord();
    EXPECT_THROW(a.Serialize(ar), platform::ArchiveError) << c.name << " " << c.value;
  }
}

// ---------------------------------------------------------------------------------------------
// Reset, copy, comparison

TEST(Analysis, FullResetValues) {
  Analysis a;
  // Moved away from the defaults first, so that a reset which skipped these fields would be
  // noticed.
  a.m_sizingMethod = 2;
  a.m_mcSamples = 7;
  a.Reset(0);
  const struct {
    const char* name;
    double value;
  } expected[] = {
      {"m_sizingMethod", 5},     {"m_mcSamples", 500},        {"m_mcConfidence", 95},
      {"m_maxSize", 5000},       {"m_withdrawalPeriod", 3},   {"m_withdrawalFixed", 1},
      {"m_stockMarginPct", 100}, {"m_slippagePerTrade", 1},   {"m_commissionPerTrade", 1},
      {"m_pointValue", 1},       {"m_defaultSize", 1},        {"m_minSize", 1},
      {"m_fixedUntilSize", 1},   {"m_inSample", 1},           {"m_optMaxDDPct", 100},
      {"m_mcPredictTrades", 30}, {"m_tTestLevel", 4},         {"m_optTolerance", 0.001},
      {"m_optMaxIterations", 200}, {"m_unitSize", 1},         {"m_fixedUnits", 1},
      {"m_amountPerUnit", 1000}, {"m_fixedFraction", 2},      {"m_fixedRatioDelta", 1000},
      {"m_initialSize", 1},      {"m_genRatioDelta", 1000},   {"m_genRatioExponent", 0.5},
      {"m_profitRiskInitialPct", 2}, {"m_profitRiskProfitPct", 5}, {"m_marginTargetPct", 50},
      {"m_leverageTarget", 2},   {"m_equityPct", 25},         {"m_maxDrawdownPct", 150},
      {"m_positionValue", 1000}, {"m_volatilityPct", 1},      {"m_genRatioDeltaFraction", 1},
  };
  for (const auto& e : expected) {
    // No expected value is -1, so a name that matches no scalar field fails instead of passing
    // unnoticed.
    double actual = -1;
    a.ForEachField([&](const Analysis::FieldInfo& info, auto& f) {
      if constexpr (std::is_arithmetic_v<std::decay_t<decltype(f)>>)
        if (std::string(info.name) == e.name) actual = static_cast<double>(f);
    });
    EXPECT_EQ(actual, e.value) << e.name;
  }
  EXPECT_EQ(a.m_vehicle, 0);
  EXPECT_EQ(a.m_startingEquity, 0);
  EXPECT_EQ(a.m_dependencyWindowCount, 0);
  EXPECT_TRUE(a.m_windowDependency.empty());
}

// Reset(1) does not follow the split into settings and results. Some computed values stay while
// the flags that declare them valid are cleared, and two fields that look like settings go back to
// their defaults.
TEST(Analysis, ResetKeepingSettingsClearsOnlyTheResults) {
  Analysis a = freshRecord();
  a.m_sizingMethod = 2;
  a.m_vehicle = 1;
  a.m_dependencyWindowsOn = 1;
  a.m_tTestLevel = 7;
  a.m_kellyF = 12;
  a.m_mcFallProbability = 40;
  a.m_dependencySign = -1;
  a.m_tTestHalfWidth = 3;
  a.m_mcValid = a.m_dependencyDone = a.m_tTestDone = 1;
  a.m_mcNetProfit = 100;
  a.m_mcLevels[3] = 80;
  a.m_dependencyWindowCount = 2;
  a.m_windowDependency = {1, -1};
  a.m_windowConfidence = {90, 80};
  a.m_optWindowCount = 5;
  a.m_optimData[3].m_valid = 1;
  a.m_statsAll.m_netProfit = 10;
  a.Reset(1);
  EXPECT_EQ(a.m_sizingMethod, 2);
  EXPECT_EQ(a.m_vehicle, 1);
  // These four outlive their done flags, so code must test the flag before it uses the value.
  EXPECT_EQ(a.m_kellyF, 12);
  EXPECT_EQ(a.m_mcFallProbability, 40);
  EXPECT_EQ(a.m_dependencySign, -1);
  EXPECT_EQ(a.m_tTestHalfWidth, 3);
  // Unlike the sizing method, these two return to their defaults, 0 and 4, even when the settings
  // are kept.
  EXPECT_EQ(a.m_dependencyWindowsOn, 0);
  EXPECT_EQ(a.m_tTestLevel, 4);
  EXPECT_EQ(a.m_mcValid + a.m_dependencyDone + a.m_tTestDone, 0);
  EXPECT_EQ(a.m_mcNetProfit, 0);
  EXPECT_EQ(a.m_mcLevels[3], 0);
  EXPECT_EQ(a.m_dependencyWindowCount, 0);
  EXPECT_TRUE(a.m_windowDependency.empty() && a.m_windowConfidence.empty());
  EXPECT_EQ(a.m_optWindowCount, 0);
  EXPECT_EQ(a.m_optimData[3].m_valid, 0);
  EXPECT_EQ(a.m_statsAll.m_netProfit, 0);
}

TEST(Analysis, CopyCarriesWindowsAndResultsButNotTheSearchLimits) {
  Analysis a = freshRecord();
  // Copies a record whose window lists are empty, before the lists are filled below.
  Analysis emptyCopy = a;
  EXPECT_TRUE(emptyCopy.m_windowDependency.empty());
  EXPECT_TRUE(emptyCopy == a);

  a.m_dependencyWindowCount = 3;
  a.m_windowDependency = {1, -1, 1};
  a.m_windowConfidence = {90, 95, 99};
  a.m_dependencyDone = 1;
  a.m_dependencySign = 1;
  a.m_dependencyConfidence = 97.5;
  a.m_totalRuns = 12;
  a.m_avgLossRunLength = 1.5;
  a.m_tTestDone = 1;
  a.m_tTestAvailable = 1;
  a.m_tTestHalfWidth = 34.34;
  a.m_tTestConfidence = 98.9;
  a.m_tTestDF = 22;
  a.m_optimData[20].m_valid = 1;
  a.m_optTolerance = 0.5;  // nothing else sets them; a copy must not take them
  a.m_optMaxIterations = 7;

  Analysis b = a;
  EXPECT_TRUE(b == a);
  // The new record starts with its own default limits. The comparison above still holds because
  // the limits do not take part in it.
  EXPECT_EQ(b.m_optTolerance, 0.001);
  EXPECT_EQ(b.m_optMaxIterations, 200);
  // The results travel with their done flags.
  EXPECT_EQ(b.m_dependencySign, 1);
  EXPECT_EQ(b.m_dependencyConfidence, 97.5);
  EXPECT_EQ(b.m_totalRuns, 12);
  EXPECT_EQ(b.m_avgLossRunLength, 1.5);
  EXPECT_EQ(b.m_tTestHalfWidth, 34.34);
  EXPECT_EQ(b.m_tTestConfidence, 98.9);
  EXPECT_EQ(b.m_tTestDF, 22);
  EXPECT_EQ(b.m_tTestAvailable, 1);
  EXPECT_EQ(b.m_optimData[20].m_valid, 1);

  // Each record owns its window lists, so a change in the copy must not reach the source.
  b.m_windowConfidence[1] = 50;
  EXPECT_EQ(a.m_windowConfidence[1], 95);
  EXPECT_FALSE(b == a);

  // Assigning a record to itself must not empty its lists before they are read.
  Analysis& self = a;
  a = self;
  EXPECT_EQ(a.m_windowDependency.size(), 3u);

  // Fresh records start with zero results.
  Analysis fresh;
  EXPECT_EQ(fresh.m_dependencySign, 0);
  EXPECT_EQ(fresh.m_tTestConfidence, 0);
}

// The outer visit picks a field and the inner one changes just that field in a new record. index
// grows only after the inner visit, so both point at the same field.
TEST(Analysis, ComparisonSeesEveryCopiedFieldAndNaN) {
  const Analysis base = freshRecord();
  std::size_t index = 0;
  Analysis probe = base;
  probe.ForEachField([&](const Analysis::FieldInfo& info, auto&) {
    Analysis changed = base;
    std::size_t k = 0;
    changed.ForEachField([&](const Analysis::FieldInfo&, auto& f) {
      if (k++ != index) return;
      if constexpr (std::is_arithmetic_v<std::decay_t<decltype(f)>>)
        f = f + 1;
      else
        f[0] = f[0] + 1;
    });
    ++index;
    SCOPED_TRACE(info.name);
    // Only fields marked CC take part in the comparison, so a change to another field must leave
    // the records equal.
    EXPECT_EQ(changed == base, info.share != Analysis::Share::CC ? 1 : 0);
    Analysis copy = base;
    // Holds even for a field that assignment leaves out, because such a field is not compared
    // either.
    copy = changed;
    EXPECT_TRUE(copy == changed);
  });

  Analysis withNaN = base;
  withNaN.m_kellyF = std::numeric_limits<double>::quiet_NaN();
  const Analysis copy = withNaN;
  // A copy holding NaN differs from its own source, so equality cannot be used to verify a copy
  // when a field may be NaN.
  EXPECT_FALSE(copy == withNaN);
  Analysis flag2 = base;
  flag2.m_mcFallTestOn = 2;
  Analysis flag1 = base;
  flag1.m_mcFallTestOn = 1;
  // Flags are compared as numbers: 1 and 2 both mean on in a condition but still make the records
  // differ.
  EXPECT_FALSE(flag1 == flag2);
}

// The two parts are told apart by field address: each listed field must be inside the part its
// entry names and not inside the other.
TEST(Analysis, EveryFieldLivesInTheRecordOfItsPartAndTravelsOnlyWithIt) {
  Analysis probe = freshRecord();
  std::set<const void*> inSettings, inResults;
  probe.AnalysisSettings::ForEachField([&](const Analysis::FieldInfo&, auto& f) { inSettings.insert(&f); });
  probe.AnalysisResults::ForEachField([&](const Analysis::FieldInfo&, auto& f) { inResults.insert(&f); });
  std::vector<Analysis::FieldInfo> infos;
  probe.ForEachField([&](const Analysis::FieldInfo& info, auto& f) {
    infos.push_back(info);
    const bool setting = info.part == Analysis::Part::SET;
    EXPECT_EQ(inSettings.count(&f), setting ? 1u : 0u) << info.name;
    EXPECT_EQ(inResults.count(&f), setting ? 0u : 1u) << info.name;
  });
  // Each listed field was found in exactly one part, so equal totals mean that neither part holds
  // a field missing from the full list.
  EXPECT_EQ(infos.size(), inSettings.size() + inResults.size());

  const Analysis base = freshRecord();
  for (std::size_t index = 0; index < infos.size(); ++index) {
    const Analysis::FieldInfo& info = infos[index];
    SCOPED_TRACE(info.name);
    const bool setting = info.part == Analysis::Part::SET;
    const bool compared = info.share == Analysis::Share::CC;
    Analysis changed = base;
    bumpField(changed, index, 1);
    // A change may show only in the part that owns the field, and only if the field is compared at
    // all.
    EXPECT_EQ(changed.settings() == base.settings(), setting && compared ? 0 : 1);
    EXPECT_EQ(changed.results() == base.results(), !setting && compared ? 0 : 1);
    // Settings applied onto another analysis keep its results, and the other way round.
    Analysis settingsTaken = base;
    // Assigns just the settings part. The changed value must arrive if the field is a setting that
    // copies carry; otherwise the target keeps the base value, which differs by 1.
    settingsTaken.settings() = changed.settings();
    EXPECT_EQ(sameField(settingsTaken, changed, index), setting && info.share != Analysis::Share::NO);
    Analysis resultsTaken = base;
    resultsTaken.results() = changed.results();
    EXPECT_EQ(sameField(resultsTaken, changed, index), !setting && info.share != Analysis::Share::NO);
  }
}
