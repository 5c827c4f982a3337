#include "platform/simd.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "hwy/targets.h"

// Every file of vector code is compiled for Highway's default targets; on x86-64 those must hold
// each path the switch names (Highway 1.0.3 with GCC 12.2 builds HWY_SCALAR as its scalar
// target, and EMU128 with later compilers).
#if HWY_ARCH_X86_64
static_assert((HWY_TARGETS & HWY_AVX3) != 0 && (HWY_TARGETS & HWY_AVX2) != 0 && (HWY_TARGETS & HWY_SSE4) != 0 &&
                  (HWY_TARGETS & (HWY_SCALAR | HWY_EMU128)) != 0,
              "a vector path is not compiled");
#endif

namespace platform {

namespace {

// The targets of each path, as Highway names them. The baseline is the x86-64 baseline's vector
// instructions as Highway builds them (SSE4, else SSSE3); the scalar path one lane a vector.
std::int64_t TargetsOf(SimdPath path) {
  switch (path) {
    case SimdPath::kScalar:
      return HWY_SCALAR | HWY_EMU128;
    case SimdPath::kBaseline:
      return HWY_SSE4 | HWY_SSSE3;
    case SimdPath::kAvx2:
      return HWY_AVX2;
    case SimdPath::kAvx512:
      return HWY_AVX3 | HWY_AVX3_DL;
  }
  return 0;
}

constexpr SimdPath kAll[] = {SimdPath::kScalar, SimdPath::kBaseline, SimdPath::kAvx2, SimdPath::kAvx512};

// The processor's targets, before any hold.
std::int64_t ProcessorTargets() {
  static const std::int64_t targets = [] {
    hwy::SetSupportedTargetsForTest(0);
    return hwy::SupportedTargets() & HWY_TARGETS;
  }();
  return targets;
}

SimdPath Hold(SimdPath path) {
  const std::int64_t have = ProcessorTargets();
  std::int64_t allowed = 0;
  SimdPath held = SimdPath::kScalar;
  for (const SimdPath p : kAll) {
    if (p > path) break;
    if ((have & TargetsOf(p)) == 0) continue;
    allowed |= have & TargetsOf(p);
    held = p;
  }
  // Highway's way to take targets away and give them back (its DisableTargets only takes away);
  // the scalar target is always there, and taken when nothing else is allowed.
  hwy::SetSupportedTargetsForTest(allowed != 0 ? allowed : HWY_SCALAR);
  hwy::GetChosenTarget().Update(hwy::SupportedTargets());
  return held;
}

// QVX_SIMD, taken when the program starts (before main), so that every wide loop of the run
// takes the same path.
SimdPath& CurrentPath() {
  static SimdPath current = [] {
    SimdPath wanted = SimdPath::kAvx512;
    if (const char* text = std::getenv("QVX_SIMD"); text != nullptr && *text != '\0') {
      if (const std::optional<SimdPath> named = parseSimdPath(text))
        wanted = *named;
      else
        std::fprintf(stderr, "QVX_SIMD=%s: not one of best, avx512, avx2, baseline, scalar; taking best\n", text);
    }
    return Hold(wanted);
  }();
  return current;
}

[[maybe_unused]] const SimdPath kAtStart = CurrentPath();

}  // namespace

const char* simdPathName(SimdPath path) {
  switch (path) {
    case SimdPath::kScalar:
      return "scalar";
    case SimdPath::kBaseline:
      return "baseline";
    case SimdPath::kAvx2:
      return "avx2";
    case SimdPath::kAvx512:
      return "avx512";
  }
  return "?";
}

std::optional<SimdPath> parseSimdPath(std::string_view text) {
  if (text == "best") return SimdPath::kAvx512;
  for (const SimdPath p : kAll)
    if (text == simdPathName(p)) return p;
  return std::nullopt;
}

SimdPath widestSimdPath() {
  SimdPath widest = SimdPath::kScalar;
  for (const SimdPath p : kAll)
    if ((ProcessorTargets() & TargetsOf(p)) != 0) widest = p;
  return widest;
}

std::vector<SimdPath> availableSimdPaths() {
  std::vector<SimdPath> paths{SimdPath::kScalar};
  for (const SimdPath p : kAll)
    if (p != SimdPath::kScalar && (ProcessorTargets() & TargetsOf(p)) != 0) paths.push_back(p);
  return paths;
}

SimdPath simdPath() { return CurrentPath(); }

SimdPath holdSimdPath(SimdPath path) { return CurrentPath() = Hold(path); }

}  // namespace platform
