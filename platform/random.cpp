#include "platform/random.h"

#include <cstring>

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

void MersenneTwister64::Refill() {
  constexpr int kLanes = 2;
  constexpr int kRest = kStateSize - kShift;  // 156 words twisted from the old upper half
  std::uint64_t* const mt = m_state;
  // Words 0 to 155 read words 1 to 311 before any of those is rewritten; each group of lanes
  // also reads the word one place past its last, still old.
  static_assert(kRest % kLanes == 0 && kShift % kLanes == 0);
  for (int k = 0; k < kRest; k += kLanes)
    Store(mt + k, TwistStep(Load(mt + k), Load(mt + k + 1), Load(mt + k + kShift)));
  // Words 156 to 310 read the new words 0 to 154 (the last one at a time, where a group would
  // reach past the end); word 311 needs the new word 0 as its neighbour and goes last.
  int i = kRest;
  for (; i + kLanes < kStateSize; i += kLanes)
    Store(mt + i, TwistStep(Load(mt + i), Load(mt + i + 1), Load(mt + i - kRest)));
  for (; i < kStateSize - 1; ++i) mt[i] = TwistStep(mt[i], mt[i + 1], mt[i - kRest]);
  mt[kStateSize - 1] = TwistStep(mt[kStateSize - 1], mt[0], mt[kShift - 1]);
  for (int k = 0; k < kStateSize; k += kLanes) Store(m_out + k, Temper(Load(mt + k)));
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
