// Eight lanes of doubles on any vector path: one AVX-512 register, two AVX2 registers, four SSE
// registers or eight scalars, so that every path takes eight iterations (or positions) side by
// side with the same operations in the same order, and gives the same bits. Included by the
// files that Highway compiles once per target (foreach_target.h), inside each target's pass.
//
// The maximum and minimum are those of the x86 instructions on every path (the second value
// where the first is not greater, or not less: a NaN or an equal zero gives the second), since
// the figures of one iteration on its own take them so.

// Per-target include guard, as Highway's own -inl.h headers have it.
#if defined(QVX_ENGINE_CALC_EIGHTLANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef QVX_ENGINE_CALC_EIGHTLANES_INL_H_
#undef QVX_ENGINE_CALC_EIGHTLANES_INL_H_
#else
#define QVX_ENGINE_CALC_EIGHTLANES_INL_H_
#endif

#include <cstddef>
#include <cstdint>

#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace eightlanes::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

inline constexpr std::size_t kLanes = 8;
using D = hn::CappedTag<double, kLanes>;
using V = hn::Vec<D>;
using M = hn::Mask<D>;
using D32 = hn::Rebind<std::int32_t, D>;
// Lanes of one register, and registers of eight lanes.
inline constexpr std::size_t kWidth = hn::MaxLanes(D());
inline constexpr std::size_t kParts = kLanes / kWidth;
static_assert(kParts * kWidth == kLanes);

struct Eight {
  V p[kParts];
};
struct EightMask {
  M p[kParts];
};

template <class F>
HWY_INLINE Eight Each(F f) {
  Eight r;
  for (std::size_t j = 0; j < kParts; ++j) r.p[j] = f(j);
  return r;
}
template <class F>
HWY_INLINE EightMask EachMask(F f) {
  EightMask r;
  for (std::size_t j = 0; j < kParts; ++j) r.p[j] = f(j);
  return r;
}

HWY_INLINE Eight Splat(double x) {
  return Each([x](std::size_t) { return hn::Set(D(), x); });
}
HWY_INLINE Eight Zero() {
  return Each([](std::size_t) { return hn::Zero(D()); });
}
// Aligned to a line (eight doubles).
HWY_INLINE Eight Load(const double* at) {
  return Each([at](std::size_t j) { return hn::Load(D(), at + j * kWidth); });
}
HWY_INLINE Eight LoadU(const double* at) {
  return Each([at](std::size_t j) { return hn::LoadU(D(), at + j * kWidth); });
}
HWY_INLINE void Store(const Eight& v, double* at) {
  for (std::size_t j = 0; j < kParts; ++j) hn::Store(v.p[j], D(), at + j * kWidth);
}
HWY_INLINE void StoreU(const Eight& v, double* at) {
  for (std::size_t j = 0; j < kParts; ++j) hn::StoreU(v.p[j], D(), at + j * kWidth);
}
// Past the caches, aligned to a line.
HWY_INLINE void Stream(const Eight& v, double* at) {
  for (std::size_t j = 0; j < kParts; ++j) hn::Stream(v.p[j], D(), at + j * kWidth);
}
// Whole numbers of 32 bits, held as doubles (every one exactly).
HWY_INLINE Eight LoadInts(const std::int32_t* at) {
  return Each([at](std::size_t j) { return hn::PromoteTo(D(), hn::LoadU(D32(), at + j * kWidth)); });
}
HWY_INLINE void StoreInts(const Eight& v, std::int32_t* at) {
  for (std::size_t j = 0; j < kParts; ++j) hn::StoreU(hn::DemoteTo(D32(), v.p[j]), D32(), at + j * kWidth);
}

HWY_INLINE Eight operator+(const Eight& a, const Eight& b) {
  return Each([&](std::size_t j) { return hn::Add(a.p[j], b.p[j]); });
}
HWY_INLINE Eight operator-(const Eight& a, const Eight& b) {
  return Each([&](std::size_t j) { return hn::Sub(a.p[j], b.p[j]); });
}
HWY_INLINE Eight operator*(const Eight& a, const Eight& b) {
  return Each([&](std::size_t j) { return hn::Mul(a.p[j], b.p[j]); });
}
HWY_INLINE Eight operator/(const Eight& a, const Eight& b) {
  return Each([&](std::size_t j) { return hn::Div(a.p[j], b.p[j]); });
}
HWY_INLINE Eight Abs(const Eight& a) {
  return Each([&](std::size_t j) { return hn::Abs(a.p[j]); });
}
HWY_INLINE Eight Trunc(const Eight& a) {
  return Each([&](std::size_t j) { return hn::Trunc(a.p[j]); });
}

// a > b ? a : b, and a < b ? a : b.
HWY_INLINE V MaxOf(V a, V b) {
#if HWY_ARCH_X86 && HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128
  return hn::Max(a, b);  // the instruction itself
#else
  return hn::IfThenElse(hn::Gt(a, b), a, b);
#endif
}
HWY_INLINE V MinOf(V a, V b) {
#if HWY_ARCH_X86 && HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128
  return hn::Min(a, b);
#else
  return hn::IfThenElse(hn::Lt(a, b), a, b);
#endif
}
HWY_INLINE Eight MaxOf(const Eight& a, const Eight& b) {
  return Each([&](std::size_t j) { return MaxOf(a.p[j], b.p[j]); });
}
HWY_INLINE Eight MinOf(const Eight& a, const Eight& b) {
  return Each([&](std::size_t j) { return MinOf(a.p[j], b.p[j]); });
}

HWY_INLINE EightMask operator>(const Eight& a, const Eight& b) {
  return EachMask([&](std::size_t j) { return hn::Gt(a.p[j], b.p[j]); });
}
HWY_INLINE EightMask operator<(const Eight& a, const Eight& b) {
  return EachMask([&](std::size_t j) { return hn::Lt(a.p[j], b.p[j]); });
}
HWY_INLINE EightMask operator>=(const Eight& a, const Eight& b) {
  return EachMask([&](std::size_t j) { return hn::Ge(a.p[j], b.p[j]); });
}
HWY_INLINE EightMask operator<=(const Eight& a, const Eight& b) {
  return EachMask([&](std::size_t j) { return hn::Le(a.p[j], b.p[j]); });
}
HWY_INLINE EightMask operator==(const Eight& a, const Eight& b) {
  return EachMask([&](std::size_t j) { return hn::Eq(a.p[j], b.p[j]); });
}
// Not equal, a NaN included, as in C++ (Highway's own Ne leaves a NaN out on some paths).
HWY_INLINE EightMask operator!=(const Eight& a, const Eight& b) {
  return EachMask([&](std::size_t j) { return hn::Not(hn::Eq(a.p[j], b.p[j])); });
}
HWY_INLINE EightMask IsNaN(const Eight& a) {
  return EachMask([&](std::size_t j) { return hn::IsNaN(a.p[j]); });
}
HWY_INLINE EightMask operator&(const EightMask& a, const EightMask& b) {
  return EachMask([&](std::size_t j) { return hn::And(a.p[j], b.p[j]); });
}
HWY_INLINE EightMask operator|(const EightMask& a, const EightMask& b) {
  return EachMask([&](std::size_t j) { return hn::Or(a.p[j], b.p[j]); });
}
// a and not b.
HWY_INLINE EightMask AndNot(const EightMask& a, const EightMask& b) {
  return EachMask([&](std::size_t j) { return hn::AndNot(b.p[j], a.p[j]); });
}
HWY_INLINE EightMask Not(const EightMask& m) {
  return EachMask([&](std::size_t j) { return hn::Not(m.p[j]); });
}
HWY_INLINE EightMask NoLanes() {
  return EachMask([](std::size_t) { return hn::FirstN(D(), 0); });
}

// yes where the mask is set, else no (or zero).
HWY_INLINE Eight Select(const EightMask& m, const Eight& yes, const Eight& no) {
  return Each([&](std::size_t j) { return hn::IfThenElse(m.p[j], yes.p[j], no.p[j]); });
}
HWY_INLINE Eight SelectZero(const EightMask& m, const Eight& yes) {
  return Each([&](std::size_t j) { return hn::IfThenElseZero(m.p[j], yes.p[j]); });
}

HWY_INLINE bool Any(const EightMask& m) {
  bool any = false;
  for (std::size_t j = 0; j < kParts; ++j) any |= !hn::AllFalse(D(), m.p[j]);
  return any;
}
HWY_INLINE bool All(const EightMask& m) {
  bool all = true;
  for (std::size_t j = 0; j < kParts; ++j) all &= hn::AllTrue(D(), m.p[j]);
  return all;
}
// Lane l's bit at 1 << l.
HWY_INLINE unsigned Bits(const EightMask& m) {
  unsigned bits = 0;
  for (std::size_t j = 0; j < kParts; ++j) {
    std::uint8_t part[8] = {};
    hn::StoreMaskBits(D(), m.p[j], part);
    bits |= static_cast<unsigned>(part[0]) << (j * kWidth);
  }
  return bits;
}
HWY_INLINE EightMask FromBits(unsigned bits) {
  return EachMask([bits](std::size_t j) {
    const std::uint8_t part[8] = {static_cast<std::uint8_t>((bits >> (j * kWidth)) & ((1u << kWidth) - 1))};
    return hn::LoadMaskBits(D(), part);
  });
}

}  // namespace eightlanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // per-target include guard
