// The generator's refill is vector code, compiled for each vector path (Highway's targets)
// from this one source: this file is read again once for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/random.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#include <cstddef>
#include <cstdint>

#include "platform/random.h"

HWY_BEFORE_NAMESPACE();
namespace platform::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

constexpr std::size_t kShift = 156;  // the twist's middle word
constexpr std::size_t kSize = MersenneTwister64::kStateSize;
constexpr std::size_t kRest = kSize - kShift;  // 156 words from the old upper half
constexpr std::uint64_t kMatrix = 0xB5026F5AA96619E9ull;
constexpr std::uint64_t kUpper = 0xFFFFFFFF80000000ull;
constexpr std::uint64_t kLower = 0x7FFFFFFFull;

// Word i's new value from word i, word i + 1 and the word `kShift` places on: the vector form
// for a group of words, the plain one for the few words left beside the groups.
template <class D, class V = hn::Vec<D>>
HWY_INLINE V Twist(D d, V current, V next, V far) {
  const V x = hn::Or(hn::And(current, hn::Set(d, kUpper)), hn::And(next, hn::Set(d, kLower)));
  const V odd = hn::And(x, hn::Set(d, 1));
  return hn::Xor(hn::Xor(far, hn::ShiftRight<1>(x)), hn::And(hn::Sub(hn::Zero(d), odd), hn::Set(d, kMatrix)));
}
inline std::uint64_t Twist(std::uint64_t current, std::uint64_t next, std::uint64_t far) {
  const std::uint64_t x = (current & kUpper) | (next & kLower);
  return far ^ (x >> 1) ^ ((0 - (x & 1)) & kMatrix);
}

template <class D, class V = hn::Vec<D>>
HWY_INLINE V Temper(D d, V y) {
  y = hn::Xor(y, hn::And(hn::ShiftRight<29>(y), hn::Set(d, 0x5555555555555555ull)));
  y = hn::Xor(y, hn::And(hn::ShiftLeft<17>(y), hn::Set(d, 0x71D67FFFEDA60000ull)));
  y = hn::Xor(y, hn::And(hn::ShiftLeft<37>(y), hn::Set(d, 0xFFF7EEE000000000ull)));
  return hn::Xor(y, hn::ShiftRight<43>(y));
}
inline std::uint64_t Temper(std::uint64_t y) {
  y ^= (y >> 29) & 0x5555555555555555ull;
  y ^= (y << 17) & 0x71D67FFFEDA60000ull;
  y ^= (y << 37) & 0xFFF7EEE000000000ull;
  return y ^ (y >> 43);
}

}  // namespace

// Word i is twisted from words i and i + 1 and the word `kShift` places on, all taken modulo
// the state: words 0 to 155 read words 1 to 311 before any of those is rewritten, words 156 to
// 310 read the new words 0 to 154, and word 311 reads the new words 0 and 155. Taken in order,
// a group of words loads everything it reads before it stores, so that a group only has to
// avoid straddling word 156 (where the far word jumps from 311 back to 0) and the end (where the
// next word does): the words a group of the vector's width would straddle there go one by one.
// Each new word is tempered while it is at hand.
void TwisterRefill(std::uint64_t* mt, std::uint64_t* out) {
  const hn::ScalableTag<std::uint64_t> d;
  const std::size_t lanes = hn::Lanes(d);
  const auto group = [&](std::size_t i, hn::Vec<decltype(d)> next, hn::Vec<decltype(d)> far) {
    const auto y = Twist(d, hn::LoadU(d, mt + i), next, far);
    hn::StoreU(y, d, mt + i);
    hn::StoreU(Temper(d, y), d, out + i);
  };
  const auto word = [&](std::size_t i, std::uint64_t next, std::uint64_t far) {
    mt[i] = Twist(mt[i], next, far);
    out[i] = Temper(mt[i]);
  };
  std::size_t i = 0;
  for (; i + lanes <= kRest; i += lanes) group(i, hn::LoadU(d, mt + i + 1), hn::LoadU(d, mt + i + kShift));
  for (; i < kRest; ++i) word(i, mt[i + 1], mt[i + kShift]);
  for (; i + lanes < kSize; i += lanes) group(i, hn::LoadU(d, mt + i + 1), hn::LoadU(d, mt + i - kRest));
  for (; i < kSize; ++i) word(i, mt[(i + 1) % kSize], mt[i - kRest]);
}

bool DrawsBelowDescending(const std::uint64_t* words, std::uint32_t bound, std::size_t count, std::uint64_t* out) {
  std::size_t k = 0;
  bool plain = true;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<std::uint64_t> d;
  const hn::Repartition<std::uint32_t, decltype(d)> d32;
  const hn::RebindToSigned<decltype(d)> di;
  const std::size_t lanes = hn::Lanes(d);
  const auto low = hn::Set(d, 0xFFFFFFFFull);
  auto bounds = hn::Sub(hn::Set(d, bound), hn::Iota(d, 0));
  const auto step = hn::Set(d, lanes);
  auto rejected = hn::FirstN(di, 0);
  for (; k + lanes <= count; k += lanes) {
    const auto high = hn::ShiftRight<32>(hn::LoadU(d, words + k));
    const auto m = hn::MulEven(hn::BitCast(d32, high), hn::BitCast(d32, bounds));
    // Both below 2^32: compared as signed numbers.
    rejected = hn::Or(rejected, hn::Lt(hn::BitCast(di, hn::And(m, low)), hn::BitCast(di, bounds)));
    hn::StoreU(hn::ShiftRight<32>(m), d, out + k);
    bounds = hn::Sub(bounds, step);
  }
  plain = hn::AllFalse(di, rejected);
#endif
  for (; k < count; ++k) {
    const std::uint32_t b = bound - static_cast<std::uint32_t>(k);
    const std::uint64_t m = (words[k] >> 32) * b;
    plain &= static_cast<std::uint32_t>(m) >= b;
    out[k] = m >> 32;
  }
  return plain;
}

}  // namespace platform::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include <cstring>

#include "platform/simd.h"

namespace platform {

HWY_EXPORT(TwisterRefill);
HWY_EXPORT(DrawsBelowDescending);

namespace {

// The dispatch is held where QVX_SIMD says before the first refill.
[[maybe_unused]] const SimdPath kPathAtStart = simdPath();

}  // namespace

void MersenneTwister64::seed(std::uint64_t s) {
  m_state[0] = s;
  for (int i = 1; i < kStateSize; ++i) {
    const std::uint64_t x = m_state[i - 1];
    m_state[i] = 6364136223846793005ull * (x ^ (x >> 62)) + static_cast<std::uint64_t>(i);
  }
  m_next = kStateSize;
}

void TwisterRefill(std::uint64_t* state, std::uint64_t* out) { HWY_DYNAMIC_DISPATCH(TwisterRefill)(state, out); }

bool DrawsBelowDescending(const std::uint64_t* words, std::uint32_t bound, std::size_t count, std::uint64_t* out) {
  return HWY_DYNAMIC_DISPATCH(DrawsBelowDescending)(words, bound, count, out);
}

void MersenneTwister64::Refill() {
  TwisterRefill(m_state, m_out);
  m_next = 0;
}

std::uint64_t osSeed() {
  std::random_device rd;
  return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
}

std::int64_t RandomSource::uniformInt(std::int64_t low, std::int64_t high) {
  if (high <= low) return low;
  const std::uint64_t range = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
  if (range == UINT64_MAX) return static_cast<std::int64_t>(m_engine());
  const std::uint64_t span = range + 1;
  // Reject the top partial block so every value has the same number of preimages.
  const std::uint64_t limit = UINT64_MAX - (UINT64_MAX % span + 1) % span;
  std::uint64_t x;
  do {
    x = m_engine();
  } while (x > limit);
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + x % span);
}

double RandomSource::uniformReal() {
  return static_cast<double>(m_engine() >> 11) * (1.0 / 9007199254740992.0);
}

std::uint64_t deriveSeed(std::uint64_t runSeed, std::uint64_t index) {
  std::uint64_t z = runSeed + 0x9E3779B97F4A7C15ull * (index + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

RandomSource& threadRandom() {
  thread_local RandomSource source;
  return source;
}

}  // namespace platform

#endif  // HWY_ONCE
