#pragma once
#include <cstdint>

namespace platform {

// Logical processors this process may run on, 1 to 512.
int processorCount();
// Memory the process can still use, in bytes (physical memory available, capped by limits).
std::uint64_t availableMemory();

}  // namespace platform
