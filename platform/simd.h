#pragma once
// The vector paths the engine's wide loops are built for, one source compiled for each
// (Google Highway), and the one they run: the widest this processor has, held lower by the
// environment variable QVX_SIMD (best, avx512, avx2, baseline or scalar), read when the program
// starts. Every path gives the same figures bit for bit; holding the dispatch lower serves tests
// and benchmarks.
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

// Narrowest first, so that a path compares below the ones wider than it.
enum class SimdPath { kScalar, kBaseline, kAvx2, kAvx512 };

// "scalar", "baseline" (SSE4 or SSSE3), "avx2", "avx512".
const char* simdPathName(SimdPath path);
// The path a QVX_SIMD value names ("best": the widest there is); nothing for any other text.
std::optional<SimdPath> parseSimdPath(std::string_view text);

// The widest path this processor has, whatever the dispatch is held to.
SimdPath widestSimdPath();
// Every path this processor has, narrowest first (scalar always).
std::vector<SimdPath> availableSimdPaths();
// The path the wide loops take now.
SimdPath simdPath();
// Holds the dispatch to `path` or the widest below it that the processor has, and gives that
// path. Not while a wide loop runs on another thread.
SimdPath holdSimdPath(SimdPath path);

}  // namespace platform
