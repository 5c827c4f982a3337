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

std::size_t SmallPage() {
  static const std::size_t page = [] {
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : std::size_t{4096};
  }();
  return page;
}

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

std::size_t RoundUp(std::size_t value, std::size_t unit) {
  const std::size_t rest = value % unit;
  if (rest == 0) return value;
  if (value > SIZE_MAX - (unit - rest)) throw std::bad_alloc();
  return value + (unit - rest);
}

}  // namespace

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

namespace {

// The files mapped at this moment. Another program may cut a file shorter while it is mapped;
// reading the lost bytes then raises SIGBUS, which would end the program with every document
// the user has open. The handler instead maps zeros over the faulting page of a file listed here
// and notes the cut, so that the read sees its text end there and tells the user.
struct MappedRange {
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<int> cut{0};
};
constexpr int kMappedRanges = 32;
MappedRange g_mappedRanges[kMappedRanges];
std::mutex g_mappedRangesLock;  // for taking and giving back slots, never in the handler
std::atomic<std::uintptr_t> g_handlerPage{4096};
struct sigaction g_previousBusAction {};

void OnBusError(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (MappedRange& range : g_mappedRanges) {
    const std::uintptr_t begin = range.begin.load(std::memory_order_acquire);
    if (begin == 0 || address < begin || address >= range.end.load(std::memory_order_acquire)) continue;
    const std::uintptr_t page = address & ~(g_handlerPage.load(std::memory_order_relaxed) - 1);
    void* zeros = mmap(reinterpret_cast<void*>(page), g_handlerPage.load(std::memory_order_relaxed), PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) break;
    range.cut.store(1, std::memory_order_release);
    return;  // the read is done again, on the zeros
  }
  // Not a mapped file's bytes: what would have happened without this handler.
  if ((g_previousBusAction.sa_flags & SA_SIGINFO) != 0 && g_previousBusAction.sa_sigaction != nullptr) {
    g_previousBusAction.sa_sigaction(signal, info, context);
  } else if ((g_previousBusAction.sa_flags & SA_SIGINFO) == 0 && g_previousBusAction.sa_handler != SIG_DFL &&
             g_previousBusAction.sa_handler != SIG_IGN) {
    g_previousBusAction.sa_handler(signal);
  } else {
    // The fault comes again on return and ends the process as it would have.
    ::signal(SIGBUS, SIG_DFL);
  }
}

bool InstallBusHandler() {
  static const bool installed = [] {
    g_handlerPage.store(SmallPage(), std::memory_order_relaxed);
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, &g_previousBusAction) == 0;
  }();
  return installed;
}

// A slot for [begin, end), or -1 when all are taken (the file is then read another way).
int ListMappedRange(const void* begin, std::size_t bytes) {
  const std::lock_guard<std::mutex> hold(g_mappedRangesLock);
  for (int i = 0; i < kMappedRanges; ++i) {
    MappedRange& range = g_mappedRanges[i];
    if (range.begin.load(std::memory_order_relaxed) != 0) continue;
    range.cut.store(0, std::memory_order_relaxed);
    range.end.store(reinterpret_cast<std::uintptr_t>(begin) + bytes, std::memory_order_release);
    range.begin.store(reinterpret_cast<std::uintptr_t>(begin), std::memory_order_release);
    return i;
  }
  return -1;
}

void UnlistMappedRange(int slot) {
  const std::lock_guard<std::mutex> hold(g_mappedRangesLock);
  g_mappedRanges[slot].begin.store(0, std::memory_order_release);
  g_mappedRanges[slot].end.store(0, std::memory_order_release);
}

}  // namespace

MappedFileBytes::~MappedFileBytes() { Release(); }

MappedFileBytes::MappedFileBytes(MappedFileBytes&& other) noexcept { *this = std::move(other); }

MappedFileBytes& MappedFileBytes::operator=(MappedFileBytes&& other) noexcept {
  if (this != &other) {
    Release();
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_mapped = std::exchange(other.m_mapped, 0);
    m_slot = std::exchange(other.m_slot, -1);
    m_fd = std::exchange(other.m_fd, -1);
    m_path = std::move(other.m_path);
    m_seen = std::exchange(other.m_seen, Seen{});
    m_pagesSum = std::exchange(other.m_pagesSum, 0);
    m_filePages = std::exchange(other.m_filePages, 0);
    m_readShort = std::exchange(other.m_readShort, false);
  }
  return *this;
}

bool MappedFileBytes::Cut() const {
  return m_readShort || (m_slot >= 0 && g_mappedRanges[m_slot].cut.load(std::memory_order_acquire) != 0);
}

void MappedFileBytes::Release() noexcept {
  if (m_slot >= 0) UnlistMappedRange(m_slot);
  m_slot = -1;
  if (m_data != nullptr) munmap(m_data, m_mapped);
  if (m_fd >= 0) close(m_fd);
  m_data = nullptr;
  m_size = m_mapped = 0;
  m_fd = -1;
  m_path.clear();
  m_seen = Seen{};
  m_pagesSum = 0;
  m_filePages = 0;
  m_readShort = false;
}

namespace {

std::function<void(FileReadStep, const char*)>& FileReadHook() {
  static std::function<void(FileReadStep, const char*)> hook;
  return hook;
}

void RunFileReadHook(FileReadStep step, const char* path) {
  if (FileReadHook()) FileReadHook()(step, path);
}

}  // namespace

void SetFileReadHook(std::function<void(FileReadStep, const char*)> hook) { FileReadHook() = std::move(hook); }

MappedFileBytes::Result MappedFileBytes::Map(const char* path, std::size_t maxBytes, std::size_t zeros) {
  return Open(path, maxBytes, zeros, false);
}

MappedFileBytes::Result MappedFileBytes::MapHead(const char* path, std::size_t headBytes, std::size_t zeros) {
  return Open(path, headBytes, zeros, true);
}

MappedFileBytes::Result MappedFileBytes::Open(const char* path, std::size_t maxBytes, std::size_t zeros, bool head) {
  Release();
  // Not blocking: a process holding a lease on the file would keep the open waiting until the
  // system takes the lease away, most of a minute later.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Result::NotOpened;
  const Result result = Take(fd, path, maxBytes, zeros, head);
  if (result == Result::Mapped) {
    // Kept open for StillAsTaken: the file the bytes came from, wherever its name goes since.
    m_fd = fd;
    m_path = path;
  } else {
    close(fd);
  }
  return result;
}

namespace {

// A sum of whole pages of bytes that any change of them changes, barring a chance of one in
// 2^64, read at the speed of memory: four lanes of 8-byte words, each word mixed in by a
// multiplication and a rotation, so that changes in two words never cancel out.
std::uint64_t SumOfPages(const char* data, std::size_t bytes) {
  constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15ull;
  std::uint64_t lane[4] = {1, 2, 3, 4};
  for (std::size_t at = 0; at + 32 <= bytes; at += 32) {
    std::uint64_t word[4];
    std::memcpy(word, data + at, sizeof word);
    for (int k = 0; k < 4; ++k) lane[k] = std::rotl((lane[k] ^ word[k]) * kOdd, 29);
  }
  std::uint64_t sum = bytes;
  for (const std::uint64_t l : lane) sum = std::rotl((sum ^ l) * kOdd, 31);
  return sum;
}

}  // namespace

bool MappedFileBytes::StillAsTaken() const {
  if (m_fd < 0) return false;
  RunFileReadHook(FileReadStep::LookingAgain, m_path.c_str());
  if (Cut()) return false;
  struct stat open {}, named {};
  if (fstat(m_fd, &open) != 0 || stat(m_path.c_str(), &named) != 0) return false;
  // The change time moves with every write and cannot be set back, as the modification time
  // can; the kernel gives a change made after a look at the times a time of its own.
  const Seen now{static_cast<std::uint64_t>(open.st_dev), static_cast<std::uint64_t>(open.st_ino),
                 static_cast<std::uint64_t>(open.st_size), platform::modifiedNs(open), platform::changedNs(open)};
  if (now != m_seen || named.st_dev != open.st_dev || named.st_ino != open.st_ino) return false;
  // The times alone do not tell: the system sets them when a write begins, before its bytes
  // land, and a write through a shared mapping of the file may not set them at all. The bytes
  // are compared themselves: the pages mapped by their sum, and the bytes read, which were read
  // before the pages were summed, with the file's bytes now.
  return SumOfPages(data(), m_filePages) == m_pagesSum && ReadBytesStillAsHeld() && !Cut();
}

bool MappedFileBytes::ReadBytesStillAsHeld() const {
  // Less than a page where the file is mapped; the whole file only where it could not be.
  constexpr std::size_t kPiece = std::size_t{16} << 10;
  char now[kPiece];
  for (std::size_t at = m_filePages; at < m_size;) {
    const std::size_t want = std::min(kPiece, m_size - at);
    if (readFileAt(m_fd, now, want, at) != static_cast<long long>(want)) return false;
    if (std::memcmp(now, data() + at, want) != 0) return false;
    at += want;
  }
  return true;
}

MappedFileBytes::Result MappedFileBytes::Take(int fd, const char* path, std::size_t maxBytes, std::size_t zeros,
                                              bool head) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return Result::NotOpened;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  const std::uint64_t taken = head ? std::min<std::uint64_t>(size, maxBytes) : size;
  if (taken > maxBytes || taken > SIZE_MAX - zeros - 2 * SmallPage()) return Result::TooLarge;
  const std::size_t bytes = static_cast<std::size_t>(taken);
  m_seen = Seen{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), size,
                platform::modifiedNs(info), platform::changedNs(info)};
  RunFileReadHook(FileReadStep::LengthTaken, path);

  // Only the file's whole pages are read from its mapping. The rest of its last page would show
  // whatever another program appends after this moment, the zeros that end the text included:
  // those bytes, and the zeros, lie in memory of our own that no other program can change.
  const std::size_t page = SmallPage();
  const std::size_t length = std::max(RoundUp(bytes + zeros, page), page);
  std::size_t mapped = bytes / page * page;
  // The file is mapped where the system places it best; memory of our own is then made over
  // what follows its whole pages. A page of the file that another program cuts away while it is
  // mapped is replaced by zeros (see OnBusError), which needs a slot in the list; without one,
  // or where the system will not map the file, the file is read instead.
  void* base = mapped > 0 && InstallBusHandler()
                   ? mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0)
                   : MAP_FAILED;
  if (base != MAP_FAILED) {
    m_slot = ListMappedRange(base, mapped);
    if (m_slot < 0 || mmap(static_cast<char*>(base) + mapped, length - mapped, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) {
      if (m_slot >= 0) UnlistMappedRange(m_slot);
      m_slot = -1;
      munmap(base, length);
      base = MAP_FAILED;
    }
  }
  if (base == MAP_FAILED) {
    mapped = 0;
    base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return Result::NotOpened;
  }
  char* const start = static_cast<char*>(base);
  const long long read = readFileAt(fd, start + mapped, bytes - mapped, mapped);
  if (read < 0) {
    if (m_slot >= 0) UnlistMappedRange(m_slot);
    m_slot = -1;
    munmap(base, length);
    return Result::NotOpened;
  }
  // Fewer bytes than the length taken: the file was cut shorter meanwhile, and the bytes it
  // lost read as the zeros that were there.
  m_readShort = static_cast<std::size_t>(read) < bytes - mapped;
  mprotect(start + mapped, length - mapped, PROT_READ);
  m_data = base;
  m_size = bytes;
  m_mapped = length;
  // Summed before anything is made of them: StillAsTaken then finds any byte that changed since.
  m_filePages = mapped;
  m_pagesSum = SumOfPages(start, mapped);
  RunFileReadHook(FileReadStep::BytesTaken, path);
  return Result::Mapped;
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
