#include "platform/random.h"

namespace platform {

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
