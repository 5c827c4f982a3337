#pragma once
// Random sources. Every draw the engine makes comes from a generator that a caller seeds,
// so that a run can be repeated; the default seed comes from the operating system.
#include <cstdint>
#include <random>

namespace platform {

// A seed from the operating system's entropy source.
std::uint64_t osSeed();

class RandomSource {
 public:
  RandomSource() : RandomSource(osSeed()) {}
  explicit RandomSource(std::uint64_t seed) : m_engine(seed) {}

  void seed(std::uint64_t s) { m_engine.seed(s); }
  std::uint64_t next() { return m_engine(); }
  // Uniform over [low, high], both ends included, without modulo bias; low when high < low.
  std::int64_t uniformInt(std::int64_t low, std::int64_t high);
  // Uniform in [0, 1).
  double uniformReal();

 private:
  std::mt19937_64 m_engine;
};

// Seed for stream `index` derived from a run seed (SplitMix64), so that per-iteration
// generators are independent of how iterations are split among workers.
std::uint64_t deriveSeed(std::uint64_t runSeed, std::uint64_t index);

// The calling thread's generator, seeded from the operating system on first use.
RandomSource& threadRandom();

}  // namespace platform
