#include "platform/largebuffer.h"

#include <bit>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>

#include "platform/filefingerprint.h"

#ifndef MAP_POPULATE
#define MAP_POPULATE 0
#endif

namespace platform {

namespace {

// The huge page size of x86-64 and of most arm64 kernels; a buffer smaller than one huge page
// is not worth one.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Whether the system gives huge pages to memory that asks for them: the advice is accepted even
// where they are switched off ("never"), and the memory then stays on small pages.
bool HugePagesOn() {
  static const bool on = [] {
    const int fd = open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;  // no word either way: the advice decides
    char text[128] = {};
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    return got <= 0 || std::string_view(text, static_cast<std::size_t>(got)).find("[never]") == std::string_view::npos;
  }();
  return on;
}

}  // namespace

std::size_t SmallPage() {
  static const std::size_t page = [] {
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : std::size_t{4096};
  }();
  return page;
}

std::size_t RoundUp(std::size_t value, std::size_t unit) {
  const std::size_t rest = value % unit;
  if (rest == 0) return value;
  if (value > SIZE_MAX - (unit - rest)) throw std::bad_alloc();
  return value + (unit - rest);
}


std::size_t LargeBuffer::MappedBytes(std::size_t bytes) {
  if (bytes == 0) return 0;
  if (bytes > SIZE_MAX - kHugePage) return SIZE_MAX;
  return bytes >= kHugePage ? RoundUp(bytes, kHugePage) : RoundUp(bytes, SmallPage());
}

namespace {

// A block of `length` bytes (whole small pages, or whole huge pages when `huge`), its start on a
// huge-page boundary when `huge`, with huge pages asked for; `advised` tells whether the system
// accepted that.
char* MapBlock(std::size_t length, bool huge, bool& advised) {
  // For huge pages the start must lie on a huge-page boundary: map one huge page more and give
  // back what lies before and after the aligned part.
  const std::size_t request = huge ? length + kHugePage : length;
  if (request < length) throw std::bad_alloc();
  void* raw = mmap(nullptr, request, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  char* start = static_cast<char*>(raw);
  advised = false;
  if (huge) {
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(raw);
    const std::size_t head = (kHugePage - address % kHugePage) % kHugePage;
    start += head;
    if (head > 0) munmap(raw, head);
    const std::size_t tail = request - head - length;
    if (tail > 0) munmap(start + length, tail);
#ifdef MADV_HUGEPAGE
    // Refused where the kernel has no transparent huge pages: the block then simply stays on
    // small pages.
    advised = madvise(start, length, MADV_HUGEPAGE) == 0 && HugePagesOn();
#endif
  }
  return start;
}

}  // namespace

LargeBuffer::LargeBuffer(std::size_t bytes) : m_size(bytes) {
  if (bytes == 0) return;
  const bool wantHuge = bytes >= kHugePage;
  const std::size_t length = wantHuge ? RoundUp(bytes, kHugePage) : RoundUp(bytes, SmallPage());
  m_data = MapBlock(length, wantHuge, m_huge);
  m_mapped = length;
}

LargeBuffer::~LargeBuffer() { Release(); }

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_mapped(std::exchange(other.m_mapped, 0)),
      m_huge(std::exchange(other.m_huge, false)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_mapped = std::exchange(other.m_mapped, 0);
    m_huge = std::exchange(other.m_huge, false);
  }
  return *this;
}

void LargeBuffer::Release() noexcept {
  if (m_data != nullptr) munmap(m_data, m_mapped);
  m_data = nullptr;
  m_size = m_mapped = 0;
  m_huge = false;
}

namespace {

// Gives `advice` for the whole pages of `page` bytes within [data, data + bytes); nothing when
// the block holds none.
[[maybe_unused]] void AdviseWholePages(void* data, std::size_t bytes, std::size_t page, int advice) {
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data);
  if (data == nullptr || bytes < page || begin > UINTPTR_MAX - bytes) return;
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t last = (begin + bytes) / page * page;
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, advice);
}

}  // namespace

void AdviseHugePages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  AdviseWholePages(data, bytes, kHugePage, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void* AllocateSlotBlock(std::size_t bytes) {
  if (bytes < kSlotBlockHuge) {
    // The heap's blocks are aligned for any fundamental type, as a vector's are.
    return ::operator new(bytes);
  }
  if (bytes > SIZE_MAX - kHugePage) throw std::bad_alloc();
  bool advised = false;
  return MapBlock(RoundUp(bytes, kHugePage), true, advised);
}

void FreeSlotBlock(void* data, std::size_t bytes) noexcept {
  if (data == nullptr) return;
  if (bytes < kSlotBlockHuge)
    ::operator delete(data);
  else
    munmap(data, RoundUp(bytes, kHugePage));
}

void PopulatePages(void* data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  AdviseWholePages(data, bytes, SmallPage(), MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)bytes;
#endif
}

void TouchHugePages(void* data, std::size_t bytes) {
  // An addition of nothing: a write, which maps the page in as written to, that leaves the byte
  // as it was.
  char* const at = static_cast<char*>(data);
  for (std::size_t offset = 0; offset < bytes; offset += kHugePage)
    std::atomic_ref<char>(at[offset]).fetch_add(0, std::memory_order_relaxed);
}

}  // namespace platform
