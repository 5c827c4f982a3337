#include "platform/random.h"

#include <cstring>

#include "platform/sysinfo.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace platform {

namespace {

constexpr int kShift = 156;  // the twist's middle word
constexpr std::uint64_t kMatrix = 0xB5026F5AA96619E9ull;
constexpr std::uint64_t kUpper = 0xFFFFFFFF80000000ull;
constexpr std::uint64_t kLower = 0x7FFFFFFFull;

using Lanes = std::uint64_t __attribute__((vector_size(16)));

Lanes Load(const std::uint64_t* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void Store(std::uint64_t* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

// Word i's new value from word i, word i + 1 and the word `kShift` places on.
template <class Word>
Word TwistStep(Word current, Word next, Word far) {
  const Word x = (current & kUpper) | (next & kLower);
  const Word odd = x & 1;
  return far ^ (x >> 1) ^ ((Word{} - odd) & kMatrix);
}

template <class Word>
Word Temper(Word y) {
  y ^= (y >> 29) & 0x5555555555555555ull;
  y ^= (y << 17) & 0x71D67FFFEDA60000ull;
  y ^= (y << 37) & 0xFFF7EEE000000000ull;
  y ^= y >> 43;
  return y;
}

}  // namespace

void MersenneTwister64::seed(std::uint64_t s) {
  m_state[0] = s;
  for (int i = 1; i < kStateSize; ++i) {
    const std::uint64_t x = m_state[i - 1];
    m_state[i] = 6364136223846793005ull * (x ^ (x >> 62)) + static_cast<std::uint64_t>(i);
  }
  m_next = kStateSize;
}

// Word i is twisted from words i and i + 1 and the word `kShift` places on, all taken modulo
// the state: words 0 to 155 read words 1 to 311 before any of those is rewritten, words 156 to
// 310 read the new words 0 to 154, and word 311 reads the new words 0 and 155. Taken in order,
// a group of words loads everything it reads before it stores, so that a group only has to
// avoid straddling word 156 (where the far word jumps from 311 back to 0) and the end (where the
// next word does).
void TwisterRefillNarrow(std::uint64_t* mt, std::uint64_t* out) {
  constexpr int kLanes = 2;
  constexpr int kRest = MersenneTwister64::kStateSize - kShift;  // 156 words from the old upper half
  static_assert(kRest % kLanes == 0 && kShift % kLanes == 0);
  // Each new word is tempered while it is at hand.
  auto step = [&](int i, Lanes next, Lanes far) {
    const Lanes y = TwistStep(Load(mt + i), next, far);
    Store(mt + i, y);
    Store(out + i, Temper(y));
  };
  for (int k = 0; k < kRest; k += kLanes) step(k, Load(mt + k + 1), Load(mt + k + kShift));
  int i = kRest;
  for (; i + kLanes < MersenneTwister64::kStateSize; i += kLanes) step(i, Load(mt + i + 1), Load(mt + i - kRest));
  step(i, Lanes{mt[i + 1], mt[0]}, Load(mt + i - kRest));
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

#define QVX_WIDE_TARGET gnu::target("avx512f")

// Shifts written as vector operations, and the alignment with all lanes taken through a mask:
// the plain intrinsics start from a vector left undefined on purpose, which the compiler's flow
// analysis takes for a value read before it is set.
template <int kBits>
[[QVX_WIDE_TARGET]] inline __m512i ShiftRight(__m512i v) {
  return reinterpret_cast<__m512i>(reinterpret_cast<__v8du>(v) >> kBits);
}
template <int kBits>
[[QVX_WIDE_TARGET]] inline __m512i ShiftLeft(__m512i v) {
  return reinterpret_cast<__m512i>(reinterpret_cast<__v8du>(v) << kBits);
}

// Words `kWords` to 7 of `low` followed by words 0 to `kWords` - 1 of `high`.
template <int kWords>
[[QVX_WIDE_TARGET]] inline __m512i Align(__m512i high, __m512i low) {
  return _mm512_maskz_alignr_epi64(0xFF, high, low, kWords);
}

[[QVX_WIDE_TARGET]] inline __m512i WideTwist(__m512i current, __m512i next, __m512i far) {
  // Bit select: the upper bits of the word, the lower of its neighbour.
  const __m512i x = _mm512_ternarylogic_epi64(_mm512_set1_epi64(static_cast<long long>(kUpper)), current, next, 0xCA);
  const __m512i y = _mm512_xor_si512(far, ShiftRight<1>(x));
  const __mmask8 odd = _mm512_test_epi64_mask(x, _mm512_set1_epi64(1));
  return _mm512_mask_xor_epi64(y, odd, y, _mm512_set1_epi64(static_cast<long long>(kMatrix)));
}

[[QVX_WIDE_TARGET]] inline __m512i WideTemper(__m512i y) {
  // 0x78: a ^ (b & c).
  y = _mm512_ternarylogic_epi64(y, ShiftRight<29>(y), _mm512_set1_epi64(0x5555555555555555ll), 0x78);
  y = _mm512_ternarylogic_epi64(y, ShiftLeft<17>(y), _mm512_set1_epi64(0x71D67FFFEDA60000ll), 0x78);
  y = _mm512_ternarylogic_epi64(y, ShiftLeft<37>(y),
                                _mm512_set1_epi64(static_cast<long long>(0xFFF7EEE000000000ull)), 0x78);
  return _mm512_xor_si512(y, ShiftRight<43>(y));
}

[[QVX_WIDE_TARGET]] inline __m512i WideLoad(const std::uint64_t* p) { return _mm512_loadu_si512(p); }

// Twists words i to i + 7 and tempers them while they are at hand.
[[QVX_WIDE_TARGET]] inline void WideStep(std::uint64_t* mt, std::uint64_t* out, int i, __m512i next, __m512i far) {
  const __m512i y = WideTwist(WideLoad(mt + i), next, far);
  _mm512_storeu_si512(mt + i, y);
  _mm512_storeu_si512(out + i, WideTemper(y));
}

}  // namespace

bool HasWideTwisterRefill() { return hasWideVectors(); }

// As the narrow form, eight words at a time. The two groups that straddle word 156 and the end
// join their far or next words from two loads: words 152 to 159 read the old words 308 to 311
// and the new words 0 to 3; words 304 to 311 read the old words 305 to 311 and the new word 0.
// (Joining two aligned loads for every group, rather than loading across cache lines, was
// slower.)
[[QVX_WIDE_TARGET]] void TwisterRefillWide(std::uint64_t* mt, std::uint64_t* out) {
  constexpr int kLanes = 8;
  constexpr int kSize = MersenneTwister64::kStateSize;
  constexpr int kRest = kSize - kShift;
  static_assert(kSize % kLanes == 0 && kShift % kLanes == 4);
  constexpr int kStraddle = kRest - kLanes / 2;  // 152
  for (int k = 0; k < kStraddle; k += kLanes) WideStep(mt, out, k, WideLoad(mt + k + 1), WideLoad(mt + k + kShift));
  WideStep(mt, out, kStraddle, WideLoad(mt + kStraddle + 1),
           Align<kLanes / 2>(WideLoad(mt), WideLoad(mt + kSize - kLanes)));
  int i = kStraddle + kLanes;
  for (; i < kSize - kLanes; i += kLanes) WideStep(mt, out, i, WideLoad(mt + i + 1), WideLoad(mt + i - kRest));
  WideStep(mt, out, i, Align<1>(WideLoad(mt), WideLoad(mt + i)), WideLoad(mt + i - kRest));
}
#endif

void MersenneTwister64::Refill() {
#if defined(__x86_64__) && defined(__GNUC__)
  if (HasWideTwisterRefill())
    TwisterRefillWide(m_state, m_out);
  else
#endif
    TwisterRefillNarrow(m_state, m_out);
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
