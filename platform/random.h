#pragma once
// Random sources. Every draw the engine makes comes from a generator that a caller seeds,
// so that a run can be repeated; the default seed comes from the operating system.
#include <cstddef>
#include <cstdint>
#include <random>

namespace platform {

// A seed from the operating system's entropy source.
std::uint64_t osSeed();

// The 64-bit Mersenne twister: the same numbers as std::mt19937_64 from the same seed. Each
// refill twists the whole state and tempers it into a block of outputs with vector operations
// (no step of either depends on its neighbours), so that a draw is a load.
class MersenneTwister64 {
 public:
  using result_type = std::uint64_t;
  static constexpr int kStateSize = 312;

  explicit MersenneTwister64(std::uint64_t seed) { this->seed(seed); }
  void seed(std::uint64_t s);
  std::uint64_t operator()() {
    if (m_next == kStateSize) Refill();
    return m_out[m_next++];
  }
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return ~std::uint64_t{0}; }
  // The next `count` numbers, in the order they would be drawn, where all of them are in the
  // block of outputs at hand (null where a refill comes first); Skip(count) then draws them.
  const std::uint64_t* Ahead(int count) const { return m_next + count <= kStateSize ? m_out + m_next : nullptr; }
  void Skip(int count) { m_next += count; }

 private:
  void Refill();

  // Aligned to a cache line so that the eight-word steps of a refill store within one.
  alignas(64) std::uint64_t m_state[kStateSize];
  alignas(64) std::uint64_t m_out[kStateSize];
  int m_next = kStateSize;
};

// The generator's refill: twists the `MersenneTwister64::kStateSize` words of `state` in place
// and writes them tempered to `out`, a vector's width of words at a time on the vector path the
// dispatch takes (platform/simd.h), the same words on every path.
void TwisterRefill(std::uint64_t* state, std::uint64_t* out);

// Lemire's draws below bound, bound - 1, ..., bound - count + 1 (bound - count + 1 > 0, bound <
// 2^32) from `words`, the next `count` numbers of a generator in order: out[k] is the high half
// of (words[k] >> 32) * (bound - k), on the vector path the dispatch takes. False, with `out`
// unspecified, where a product's low half falls below its bound, which takes the rejection test:
// the caller then draws them one at a time.
bool DrawsBelowDescending(const std::uint64_t* words, std::uint32_t bound, std::size_t count, std::uint64_t* out);

class RandomSource {
 public:
  RandomSource() : RandomSource(osSeed()) {}
  explicit RandomSource(std::uint64_t seed) : m_engine(seed) {}

  void seed(std::uint64_t s) { m_engine.seed(s); }
  std::uint64_t next() { return m_engine(); }
  // MersenneTwister64::Ahead and Skip.
  const std::uint64_t* ahead(int count) const { return m_engine.Ahead(count); }
  void skip(int count) { m_engine.Skip(count); }
  // Uniform over [low, high], both ends included, without modulo bias; low when high < low.
  std::int64_t uniformInt(std::int64_t low, std::int64_t high);
  // Uniform in [0, 1).
  double uniformReal();

 private:
  MersenneTwister64 m_engine;
};

// Seed for stream `index` derived from a run seed (SplitMix64), so that per-iteration
// generators are independent of how iterations are split among workers.
std::uint64_t deriveSeed(std::uint64_t runSeed, std::uint64_t index);

// The calling thread's generator, seeded from the operating system on first use.
RandomSource& threadRandom();

}  // namespace platform
