/*
 * Asks Linux how many processors and how much memory this process may use, each with a second
 * source where the first gives nothing.
 */
#include "platform/sysinfo.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

int processorCount() {
  int n = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
  // hardware_concurrency may itself answer 0, which the clamp turns into 1.
  if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(n, 1, 512);
}

std::uint64_t availableMemory() {
  std::uint64_t avail = 0;
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t kb;
  std::string unit;
  while (meminfo >> key >> kb) {
    // Drops the unit, so that the next read starts at a key.
    std::getline(meminfo, unit);
    if (key == "MemAvailable:") {
      avail = kb * 1024;
      break;
    }
  }
  // Also reached when the key is missing or the file cannot be opened.
  if (avail == 0) {
    long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && size > 0) avail = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
  }
  struct rlimit lim;
  if (getrlimit(RLIMIT_AS, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
    avail = std::min<std::uint64_t>(avail, lim.rlim_cur);
  return avail;
}

}  // namespace platform
