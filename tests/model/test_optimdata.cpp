/*
 * Pins down how OptimData and PortOptData are stored, loaded, copied and compared across archive
 * versions. The OptimData tests mostly take a stream that addOptimStream builds from known values,
 * load it through readOptim and check members, bytes consumed and the bytes written back. The
 * PortOptData tests load what its own Serialize stored, so only the expected sizes and offsets tie
 * down its layout. One Serialize serves both directions: the archive's direction and version
 * decide what a call does. Damaged input must end in ArchiveError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/model/optimdata.h"
#include "model/optimstream.h"

namespace {

OptimStreamValues slidingValues() {
  OptimStreamValues o;
  o.tag = 1000;
  o.objective = 5;
  o.valid = 1;
  o.sliding = 1;
  o.windowParam = {1.5, 2.5, 3.5};
  o.windowObjective = {10, 20, 30};
  o.windowMaxDD = {-1, -2, -3};
  for (int i = 0; i < 10; ++i) {
    o.inSample.push_back(i == 0 ? kNoWindowParam : i * 0.25);
    o.outOfSample.push_back(i < 2 ? kNoWindowParam : i * 0.5);
  }
  return o;
}

// Resets the record before loading, so whatever the version does not store starts from the Reset
// state. Through `consumed` the caller can check that the load stopped exactly at the end of the
// stream.
OptimData readOptim(const StreamBuilder& b, int version, std::size_t* consumed = nullptr) {
  auto ar = b.loader(version);
  OptimData d;
  d.Reset();
  d.Serialize(ar);
  EXPECT_EQ(ar.version(), version);
  if (consumed) *consumed = ar.position();
  return d;
}

// The record is not const because the same Serialize also loads into it.
std::vector<std::uint8_t> writeOptim(OptimData& d, int version = 35000) {
  auto ar = platform::Archive::forStoring(version);
  d.Serialize(ar);
  return ar.bytes();
}

// Calls `check` once for each field ForEachField visits, with a default record and a copy that
// differs in that field alone. The outer visit supplies the name and the inner one counts k up to
// index, so both must visit the fields in the same order. A field missing from ForEachField is not
// tested here.
template <class Record, class F>
void forEachPerturbed(F&& check) {
  Record base;
  int index = 0;
  base.ForEachField([&](const char* name, auto&) {
    Record changed = base;
    int k = 0;
    changed.ForEachField([&](const char*, auto& field) {
      if (k++ == index) field = field + 3;  // every field is a number
    });
    check(name, base, changed);
    ++index;
  });
}

}  // namespace

TEST(OptimData, NewestFormReadsEveryFieldAndWritesTheSameBytes) {
  StreamBuilder b;
  addOptimStream(b, 35000, slidingValues());
  std::size_t consumed = 0;
  OptimData d = readOptim(b, 35000, &consumed);
  EXPECT_EQ(consumed, b.bytes().size());
  // 61 scalars (43 int32, 18 doubles), 3 window triples, 10 trade pairs, p3 and the type.
  EXPECT_EQ(b.bytes().size(), 43u * 4 + 18u * 8 + 9u * 8 + 20u * 8 + 8 + 4);
  EXPECT_DOUBLE_EQ(d.m_startingEquity, 1000);
  EXPECT_EQ(d.m_fixedUntilSize, 7);
  EXPECT_EQ(d.m_objective, 5);
  EXPECT_EQ(d.m_mcSamples, 250);
  EXPECT_DOUBLE_EQ(d.m_optimalParam1, 1002);
  EXPECT_DOUBLE_EQ(d.m_optimalParam2, 1003);
  EXPECT_DOUBLE_EQ(d.m_optimalParam3, 1030);
  EXPECT_EQ(d.m_maType, 3);
  EXPECT_EQ(d.m_windowCount, 3);
  EXPECT_EQ(d.m_tradeCount, 10);
  EXPECT_DOUBLE_EQ(d.m_futuresMargin, 1010);
  EXPECT_DOUBLE_EQ(d.m_stockCommission, 1015);
  EXPECT_EQ(d.m_slippagePerTrade, 100);
  EXPECT_EQ(d.m_eqIncreaseOn, 109);
  EXPECT_EQ(d.m_eqDecreaseAbove, 112);
  EXPECT_EQ(d.m_winRule, 120);
  EXPECT_EQ(d.m_pctWinsDecrease, 130);
  EXPECT_DOUBLE_EQ(d.m_pctLossesPercent, 1023);
  EXPECT_EQ(d.m_addLossesUnits, 151);
  EXPECT_EQ(d.m_windowObjective, (std::vector<double>{10, 20, 30}));
  EXPECT_EQ(d.m_inSampleParam[0], kNoWindowParam);
  EXPECT_DOUBLE_EQ(d.m_outOfSampleParam[9], 4.5);

  // Equal bytes alone would not show two members swapped both in loading and in storing; the
  // member checks above catch that for the members they name.
  EXPECT_EQ(writeOptim(d), b.bytes());
  OptimData copy;
  copy = d;
  EXPECT_TRUE(copy == d);
  copy.m_inSampleParam[4] = 99;
  EXPECT_FALSE(copy == d);
}

TEST(OptimData, OlderFormsLeaveWhatTheyLackAtDefaults) {
  OptimStreamValues o = slidingValues();
  {
    StreamBuilder b;
    // The 31100 form lacks the third parameter and the type, so both are 0 here although the
    // source values are the ones that gave 1030 and 3 at 35000.
    addOptimStream(b, 31100, o);
    std::size_t consumed = 0;
    OptimData d = readOptim(b, 31100, &consumed);
    EXPECT_EQ(consumed, b.bytes().size());
    EXPECT_EQ(d.m_optimalParam3, 0);
    EXPECT_EQ(d.m_maType, 0);
    EXPECT_EQ(d.m_winRule, 120);
  }
  {
    StreamBuilder b;
    addOptimStream(b, 10000, o);
    OptimData target;
    target.Reset();
    target.m_winRule = 9;  // a leftover from before the load
    target.m_stockMarginPct = 55;
    auto ar = b.loader(10000);
    target.Serialize(ar);
    EXPECT_EQ(ar.remaining(), 0u);
    EXPECT_DOUBLE_EQ(target.m_futuresSlippage, 1000.5);
    // Loading the oldest form must overwrite leftovers: 9 and 55 both become 0. Not all defaults
    // are zero, as slippage per trade and unit size become 1.
    EXPECT_EQ(target.m_winRule, 0);
    EXPECT_EQ(target.m_stockMarginPct, 0);
    EXPECT_EQ(target.m_slippagePerTrade, 1);
    EXPECT_EQ(target.m_unitSize, 1);
    EXPECT_EQ(target.m_windowParam.size(), 3u);
    EXPECT_EQ(target.m_optimalParam3, 0);
  }
}

TEST(OptimData, ValidWithoutSlidingKeepsNoArrays) {
  OptimData d;
  d.Reset();
  d.m_valid = 1;
  d.m_windowCount = 4;  // left over from an earlier sliding run
  d.m_tradeCount = 12;
  d.m_windowParam.assign(4, 1.0);
  OptimData copy;
  // With the sliding flag off, assignment does not take over the four window values.
  copy = d;
  EXPECT_TRUE(copy.m_windowParam.empty());
  EXPECT_TRUE(copy == d);  // arrays do not count without the sliding flag

  // The flag governs storing as well: 43 * 4 + 18 * 8 + 8 + 4 = 328 bytes leave no room for array
  // data, yet the window count of 4 is still among the scalars and comes back on loading.
  const auto bytes = writeOptim(d);
  EXPECT_EQ(bytes.size(), 43u * 4 + 18u * 8 + 8 + 4);
  OptimData loaded;
  loaded.Reset();
  loaded.m_inSampleParam = {7.0};  // whatever the owner had stays
  auto ar = platform::Archive::forLoading(bytes, 35000);
  loaded.Serialize(ar);
  EXPECT_EQ(loaded.m_inSampleParam, std::vector<double>{7.0});
  EXPECT_EQ(loaded.m_windowCount, 4);
}

TEST(OptimData, EveryFieldIsCopiedComparedAndStored) {
  forEachPerturbed<OptimData>([](const char* name, const OptimData& base, const OptimData& changed) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(changed == base);
    OptimData copy;
    copy = changed;
    EXPECT_TRUE(copy == changed);
    OptimData source = changed;
    auto ar = platform::Archive::forStoring(35000);
    source.m_slidingWindow = 0;  // keep the arrays out of a perturbed count
    source.Serialize(ar);
    // This record holds only defaults, so a field that Serialize skips would come back without its
    // added 3 and fail the last check. A change to m_slidingWindow itself is not followed through
    // the archive, since it was just set to 0.
    OptimData loaded;
    auto in = platform::Archive::forLoading(ar.bytes(), 35000);
    loaded.Serialize(in);
    EXPECT_TRUE(loaded == source);
  });
}

// NaN is unequal to itself, so a record holding one differs even from an exact copy. Code that
// detects changes with == would see a change each time.
TEST(OptimData, NaNMakesARecordUnequalToItsCopy) {
  OptimData d;
  d.m_bestObjective = std::numeric_limits<double>::quiet_NaN();
  OptimData copy = d;
  EXPECT_FALSE(copy == d);
}

// Numbers outside 0 to 6 fall back to "Rate of Return", tried with -1 and 7 just beyond either
// end. The two records' names differ only for 2, where PortOptData adds "($)".
TEST(OptimData, ObjectiveNames) {
  const struct {
    int objective;
    const char* name;
    const char* portName;
  } cases[] = {
      {0, "Net Profit", "Net Profit"},       {1, "Rate of Return", "Rate of Return"},
      {2, "Ave Trade", "Ave Trade ($)"},     {3, "Ave Trade (%)", "Ave Trade (%)"},
      {4, "Profit Factor", "Profit Factor"}, {5, "Return-DD Ratio", "Return-DD Ratio"},
      {6, "Mod Sharpe Ratio", "Mod Sharpe Ratio"}, {-1, "Rate of Return", "Rate of Return"},
      {7, "Rate of Return", "Rate of Return"},
  };
  for (const auto& c : cases) {
    OptimData d;
    d.m_objective = c.objective;
    PortOptData p;
    p.m_objective = c.objective;
    EXPECT_EQ(d.GetObjectiveName(), c.name) << c.objective;
    EXPECT_EQ(p.GetObjectiveName(), c.portName) << c.objective;
  }
}

TEST(OptimData, DamagedStreamsFailCleanly) {
  StreamBuilder b;
  addOptimStream(b, 35000, slidingValues());
  const auto& bytes = b.bytes();
  // Every shorter prefix, from empty to one byte short, must throw: no part of the newest form is
  // optional, not even the type at its end.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    auto ar = platform::Archive::forLoading({bytes.begin(), bytes.begin() + static_cast<long>(cut)}, 35000);
    OptimData d;
    EXPECT_THROW(d.Serialize(ar), platform::ArchiveError) << cut;
  }

  // A window count far beyond the file, and a negative one, with the arrays stored.
  for (std::int32_t count : {0x40000000, -3}) {
    OptimStreamValues o = slidingValues();
    StreamBuilder hostile;
    addOptimStream(hostile, 35000, o);
    auto raw = hostile.bytes();
    // The bytes before the window count add up to 88. If the fields before it change, this sum has
    // to follow, or the patch lands on another field.
    const std::size_t countOffset = 8 + 3 * 4 + 8 + 2 * 4 + 8 + 4 * 4 + 3 * 8 + 4;
    // Replaces the stored count of 3. At 0x40000000 windows each column of doubles would take 8
    // GiB; only ArchiveError passes, so a std::bad_alloc from sizing the arrays would fail the
    // test.
    std::memcpy(&raw[countOffset], &count, 4);
    auto ar = platform::Archive::forLoading(raw, 35000);
    OptimData d;
    EXPECT_THROW(d.Serialize(ar), platform::ArchiveError) << count;
  }
}

TEST(PortOptData, VersionsAndCopy) {
  PortOptData p;
  p.Reset(3);
  EXPECT_EQ(p.m_memberMethod.size(), 3u);
  p.m_memberMethod = {2, 5, 7};
  p.m_valid = 1;
  p.m_bestObjective = 12.5;
  p.m_bestMaxDDPct = -8;
  p.m_ignoreMemberCrossover = 1;
  p.m_ignoreMemberDependency = 1;
  p.m_maType = 2;
  p.m_mcConfidence = 90;

  PortOptData copy;
  copy = p;
  EXPECT_EQ(copy.m_bestObjective, 12.5);
  EXPECT_EQ(copy.m_bestMaxDDPct, -8);
  EXPECT_EQ(copy.m_memberMethod, p.m_memberMethod);

  auto out = platform::Archive::forStoring(35000);
  p.Serialize(out);
  // 36 int32 and 10 doubles before the member methods, 3 methods, the type.
  EXPECT_EQ(out.bytes().size(), 36u * 4 + 10u * 8 + 3 * 4 + 4);
  PortOptData back;
  auto in = platform::Archive::forLoading(out.bytes(), 35000);
  back.Serialize(in);
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_EQ(back.m_memberMethod, p.m_memberMethod);
  EXPECT_EQ(back.m_maType, 2);
  EXPECT_EQ(back.m_ignoreMemberDependency, 1);
  EXPECT_EQ(back.m_bestObjective, 12.5);

  // Before 30401 the ignore switches are absent and keep their values; before 31101 the type.
  auto old = platform::Archive::forStoring(30400);
  p.Serialize(old);
  PortOptData fromOld;
  // The switch starts at 0 where p has 1, so a value wrongly loaded would show. The type starts at
  // 3, so its clearing to 0 shows as well.
  fromOld.m_ignoreMemberCrossover = 0;
  fromOld.m_maType = 3;
  auto oldIn = platform::Archive::forLoading(old.bytes(), 30400);
  fromOld.Serialize(oldIn);
  EXPECT_EQ(oldIn.remaining(), 0u);
  EXPECT_EQ(fromOld.m_ignoreMemberCrossover, 0);
  EXPECT_EQ(fromOld.m_maType, 0);
  EXPECT_EQ(fromOld.m_memberMethod, p.m_memberMethod);

  PortOptData untouched;
  untouched.m_maType = 3;
  // The bytes hold a full record, but at version 29000 none of them is read. The type is cleared
  // to 0 even so, rather than keeping its 3.
  auto none = platform::Archive::forLoading(out.bytes(), 29000);
  untouched.Serialize(none);
  EXPECT_EQ(none.position(), 0u);
  EXPECT_EQ(untouched.m_maType, 0);
}

TEST(PortOptData, MemberCountsBeyondTheFileFail) {
  PortOptData p;
  p.Reset(2);
  auto out = platform::Archive::forStoring(35000);
  p.Serialize(out);
  for (std::int32_t count : {0x7fffffff, -1}) {
    auto raw = out.bytes();
    // Offset 8 is where the member count, 2 after Reset(2), is stored. `raw` is a fresh copy in
    // each round, so the second count is not laid over an already damaged stream.
    std::memcpy(&raw[8], &count, 4);
    auto in = platform::Archive::forLoading(raw, 35000);
    PortOptData q;
    EXPECT_THROW(q.Serialize(in), platform::ArchiveError) << count;
  }
}
