#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "platform/random.h"
#include "platform/simd.h"

namespace {

// Pearson chi-square statistic of counts against a uniform expectation.
double chiSquare(const std::vector<int>& counts, double expected) {
  double chi = 0;
  for (int c : counts) chi += (c - expected) * (c - expected) / expected;
  return chi;
}

}  // namespace

TEST(RandomSource, UniformIntCoversBothEndsEqually) {
  platform::RandomSource rng(12345);
  const int low = 3, high = 8, draws = 600000;
  std::vector<int> counts(high - low + 1, 0);
  for (int i = 0; i < draws; ++i) {
    auto v = rng.uniformInt(low, high);
    ASSERT_GE(v, low);
    ASSERT_LE(v, high);
    ++counts[v - low];
  }
  // 5 degrees of freedom: the 99.9% point of chi-square is 20.5.
  EXPECT_LT(chiSquare(counts, draws / 6.0), 20.5);
  // The ends carry as much weight as the inner values.
  EXPECT_NEAR(counts.front() / (draws / 6.0), 1.0, 0.02);
  EXPECT_NEAR(counts.back() / (draws / 6.0), 1.0, 0.02);
}

TEST(RandomSource, DegenerateRangesAndDeterminism) {
  platform::RandomSource a(7), b(7);
  EXPECT_EQ(a.uniformInt(5, 5), 5);
  EXPECT_EQ(a.uniformInt(5, 2), 5);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(a.next(), b.next());
  for (int i = 0; i < 1000; ++i) {
    double r = a.uniformReal();
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
  }
}

TEST(RandomSource, DerivedSeedsAreDistinct) {
  std::set<std::uint64_t> seeds;
  for (std::uint64_t i = 0; i < 10000; ++i) seeds.insert(platform::deriveSeed(42, i));
  EXPECT_EQ(seeds.size(), 10000u);
  EXPECT_NE(platform::deriveSeed(42, 0), platform::deriveSeed(43, 0));
}

// Every seeded figure of the program depends on these numbers being those of the standard
// 64-bit Mersenne twister: across several refills of its state, after a seed given again in
// the middle of a block, and for seeds at the ends of the range.
TEST(RandomSource, DrawsTheStandardMersenneTwisterSequence) {
  for (const std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{5489},
                                   platform::deriveSeed(1, 7), ~std::uint64_t{0}}) {
    std::mt19937_64 expected(seed);
    platform::RandomSource rng(seed);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(rng.next(), expected()) << "seed " << seed << ", draw " << i;
    const std::uint64_t again = seed ^ 0x0123456789ABCDEFull;
    expected.seed(again);
    rng.seed(again);
    for (int i = 0; i < 700; ++i) ASSERT_EQ(rng.next(), expected()) << "seed " << again << ", draw " << i;
  }
}

// The refill on each vector path this processor has: started from the state the standard
// generator holds after a seed, forty blocks in a row give its numbers, so that the twisted
// state each block leaves behind is right too.
TEST(RandomSource, EachRefillFormDrawsTheStandardSequence) {
  constexpr int kSize = platform::MersenneTwister64::kStateSize;
  struct Restore {
    platform::SimdPath path = platform::simdPath();
    ~Restore() { platform::holdSimdPath(path); }
  } restore;
  for (const platform::SimdPath path : platform::availableSimdPaths()) {
    ASSERT_EQ(platform::holdSimdPath(path), path);
    for (const std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{5489}, platform::deriveSeed(3, 11),
                                     std::uint64_t{0x8000000000000000ull}, ~std::uint64_t{0}}) {
      std::mt19937_64 expected(seed);
      // The text form of a freshly seeded generator starts with its state words in order.
      std::stringstream text;
      text << expected;
      std::vector<std::uint64_t> state(kSize), out(kSize);
      for (std::uint64_t& word : state) ASSERT_TRUE(text >> word);
      for (int block = 0; block < 40; ++block) {
        platform::TwisterRefill(state.data(), out.data());
        for (int i = 0; i < kSize; ++i)
          ASSERT_EQ(out[i], expected())
              << platform::simdPathName(path) << " path, seed " << seed << ", block " << block << ", word " << i;
      }
    }
  }
}

// Lemire's draws made together, on each vector path this processor has: the high halves of the
// products with the falling bounds, and false wherever one product's low half falls below its
// bound (the rejection test the caller then makes), whichever of the vector's lanes or the
// words past the last whole vector it falls in.
TEST(RandomSource, DrawsBelowDescendingOnEachPath) {
  struct Restore {
    platform::SimdPath path = platform::simdPath();
    ~Restore() { platform::holdSimdPath(path); }
  } restore;
  constexpr std::size_t kMost = 19;
  std::mt19937_64 numbers(99);
  for (const platform::SimdPath path : platform::availableSimdPaths()) {
    ASSERT_EQ(platform::holdSimdPath(path), path);
    for (const std::uint32_t bound : {std::uint32_t{19}, std::uint32_t{10000}, std::uint32_t{0x80000011u},
                                      std::uint32_t{0xFFFFFFFFu}}) {
      for (const std::size_t count : {std::size_t{1}, std::size_t{4}, std::size_t{16}, kMost}) {
        std::uint64_t words[kMost];
        for (std::uint64_t& w : words) w = numbers();
        for (std::size_t rejected = 0; rejected <= count; ++rejected) {
          // A word of zero gives a product of zero, below any bound.
          std::uint64_t given[kMost];
          std::copy(std::begin(words), std::end(words), given);
          if (rejected < count) given[rejected] = 0;
          bool plain = true;
          std::uint64_t expected[kMost];
          for (std::size_t k = 0; k < count; ++k) {
            const std::uint64_t m = (given[k] >> 32) * (bound - static_cast<std::uint32_t>(k));
            plain &= static_cast<std::uint32_t>(m) >= bound - static_cast<std::uint32_t>(k);
            expected[k] = m >> 32;
          }
          std::uint64_t out[kMost];
          const bool got = platform::DrawsBelowDescending(given, bound, count, out);
          ASSERT_EQ(got, plain) << platform::simdPathName(path) << " path, bound " << bound << ", count " << count
                                << ", zero at " << rejected;
          if (!plain) continue;
          for (std::size_t k = 0; k < count; ++k) {
            ASSERT_EQ(out[k], expected[k]) << platform::simdPathName(path) << " path, bound " << bound << ", draw " << k;
          }
        }
      }
    }
  }
}
