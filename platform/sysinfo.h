#pragma once
#include <cstdint>

namespace platform {

// Logical processors this process may run on, 1 to 512.
int processorCount();
// Memory the process can still use, in bytes (physical memory available, capped by limits).
std::uint64_t availableMemory();
// Whether the processor has the 512-bit vector instructions (AVX-512 F, VL, DQ and BW) that the
// widest loops are built for: false elsewhere, and under valgrind, which hides them. Those loops
// give the same bits as the narrower ones they stand in for.
bool hasWideVectors();

}  // namespace platform
