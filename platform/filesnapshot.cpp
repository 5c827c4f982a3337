#include "platform/filesnapshot.h"

#include <bit>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/largebuffer.h"

#ifndef MAP_POPULATE
#define MAP_POPULATE 0
#endif

namespace platform {

namespace {

std::int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// takeFileSnapshot, giving also the file's change time when its length was taken and, where
// `writable` is given, whether a write into the file may be under way once its bytes are read.
// `progress` hears the bytes read, a slice at a time; its false stops the read (Stopped).
SnapshotResult takeSnapshot(const std::string& path, std::uint64_t maxBytes, FileSnapshot& snapshot,
                            std::int64_t& changed, bool* writable = nullptr,
                            const std::function<bool(std::size_t)>& progress = {}) {
  snapshot = FileSnapshot{};
  if (path.empty() || path.find('\0') != std::string::npos) return SnapshotResult::NotOpened;
  // Not blocking: a process holding a lease on the file would keep the open waiting for most of
  // a minute.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const auto closed = [fd](SnapshotResult result) {
    if (fd >= 0) ::close(fd);
    return result;
  };
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
    return closed(SnapshotResult::NotOpened);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > maxBytes || size > snapshot.bytes.max_size()) return closed(SnapshotResult::TooLarge);
  // Mapped in by one call rather than a fault a page, which on a virtual machine costs more than
  // the bytes' copy.
  const auto bytes = static_cast<std::size_t>(size);
  snapshot.bytes.reserve(bytes);
  PopulatePages(snapshot.bytes.data(), bytes);
  // Read a piece at a time into memory the cache holds and appended from there: the bytes' own
  // memory is written once, where making room for the read would first fill it with zeros.
  constexpr std::size_t kSlice = std::size_t{8} << 20, kPiece = std::size_t{256} << 10;
  std::vector<std::uint8_t> piece(std::clamp<std::size_t>(bytes, 1, kPiece));
  bool failed = false, shorter = false;
  for (std::size_t at = 0; at < bytes && !failed && !shorter;) {
    if (progress && !progress(at)) {
      snapshot = FileSnapshot{};
      return closed(SnapshotResult::Stopped);
    }
    for (const std::size_t sliceEnd = std::min(bytes, at + kSlice); at < sliceEnd;) {
      const std::size_t want = std::min(piece.size(), sliceEnd - at);
      const long long got = readFileAt(fd, piece.data(), want, at);
      failed = got < 0;
      if (failed) break;
      snapshot.bytes.insert(snapshot.bytes.end(), piece.data(), piece.data() + got);
      at += static_cast<std::size_t>(got);
      shorter = static_cast<std::size_t>(got) < want;  // cut shorter meanwhile
      if (shorter) break;
    }
  }
  if (failed) {
    snapshot = FileSnapshot{};
    return closed(SnapshotResult::NotOpened);
  }
  // Hashed by the caller, once it keeps the bytes.
  snapshot.seen.path = path;
  snapshot.seen.size = snapshot.bytes.size();
  snapshot.seen.modifiedNs = modifiedNs(st);
  changed = changedNs(st);
  if (writable) *writable = mayBeWrittenNow(fd);
  return closed(SnapshotResult::Taken);
}

// Whether the file at `path` still begins with the bytes `held`, read again a slice at a time into
// memory used again rather than into a second copy of them all; `changed` and `writable` as
// takeSnapshot gives them. False where it cannot be read or its bytes differ: it is then taken
// whole again, to be looked at in turn. `progress` and Stopped as for takeSnapshot.
SnapshotResult stillBeginsWith(const std::string& path, const std::vector<std::uint8_t>& held, std::int64_t& changed,
                               bool& writable, const std::function<bool(std::size_t)>& progress, bool& same) {
  same = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) < held.size()) {
    if (fd >= 0) ::close(fd);
    return SnapshotResult::Taken;
  }
  constexpr std::size_t kSlice = std::size_t{1} << 20;
  std::vector<std::uint8_t> slice(std::min(kSlice, std::max<std::size_t>(held.size(), 1)));
  bool equal = true;
  for (std::size_t at = 0; at < held.size() && equal;) {
    if (progress && !progress(at)) {
      ::close(fd);
      return SnapshotResult::Stopped;
    }
    const std::size_t want = std::min(slice.size(), held.size() - at);
    const long long got = readFileAt(fd, slice.data(), want, at);
    equal = got == static_cast<long long>(want) && std::memcmp(slice.data(), held.data() + at, want) == 0;
    at += want;
  }
  changed = changedNs(st);
  writable = mayBeWrittenNow(fd);
  ::close(fd);
  same = equal;
  return SnapshotResult::Taken;
}

}  // namespace

void hashSnapshot(FileSnapshot& snapshot) {
  snapshot.seen.hash = continueFingerprintHash(kFingerprintHashStart, snapshot.bytes.data(), snapshot.bytes.size());
}

SnapshotResult takeFileSnapshot(const std::string& path, std::uint64_t maxBytes, FileSnapshot& snapshot) {
  std::int64_t changed = 0;
  const SnapshotResult result = takeSnapshot(path, maxBytes, snapshot, changed);
  if (result == SnapshotResult::Taken) hashSnapshot(snapshot);
  return result;
}

SnapshotResult takeSettledFileSnapshot(const std::string& path, std::uint64_t maxBytes, FileSnapshot& snapshot,
                                       const std::function<bool(double)>& progress, bool hash) {
  constexpr int kLooks = 4;
  // The bar goes by the bytes of the first read and the one after it (a file still being rewritten
  // is read more often: its bar waits at the end).
  std::uint64_t done = 0, planned = 1;
  const auto reported = [&](std::size_t at) {
    return !progress || progress(std::min(1.0, static_cast<double>(done + at) / static_cast<double>(planned)));
  };
  const std::function<bool(std::size_t)> slices = progress ? std::function<bool(std::size_t)>(reported) : nullptr;
  {
    struct stat st {};
    if (progress && ::stat(path.c_str(), &st) == 0 && st.st_size > 0) planned = 2 * static_cast<std::uint64_t>(st.st_size);
  }
  std::int64_t readStart = readClockNs();
  std::int64_t changed = 0;
  bool writable = false;
  std::int64_t takenAt = steadyNs();
  SnapshotResult result = takeSnapshot(path, maxBytes, snapshot, changed, &writable, slices);
  for (int look = 0; result == SnapshotResult::Taken; ++look) {
    // A write under way as the bytes were read lands in the pause, and the bytes read again then
    // differ: where none can be (the file stood still before the read and nobody has it open for
    // writing after it), the second read comes at once.
    if (changedWithinMoments(changed, readStart) || writable) pauseBeforeLookingAgain(steadyNs() - takenAt);
    readStart = readClockNs();
    takenAt = steadyNs();
    done += snapshot.bytes.size();
    // Lines added after the bytes held void nothing: they were one version of the file.
    bool same = false;
    result = stillBeginsWith(path, snapshot.bytes, changed, writable, slices, same);
    if (result != SnapshotResult::Taken) break;
    if (same) {
      if (hash) hashSnapshot(snapshot);
      return SnapshotResult::Taken;
    }
    // The bytes differ: they are taken whole, and the next look compares with them.
    readStart = readClockNs();
    takenAt = steadyNs();
    FileSnapshot again;
    result = takeSnapshot(path, maxBytes, again, changed, &writable, slices);
    if (result != SnapshotResult::Taken) break;
    if (look == kLooks) {
      snapshot = FileSnapshot{};
      return SnapshotResult::Unsettled;
    }
    snapshot = std::move(again);
  }
  snapshot = FileSnapshot{};
  return result;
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
    m_changedJustBefore = std::exchange(other.m_changedJustBefore, false);
    m_takenAtNs = std::exchange(other.m_takenAtNs, 0);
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
  m_changedJustBefore = false;
  m_takenAtNs = 0;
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
  const std::int64_t readStart = readClockNs();
  // Not blocking: a process holding a lease on the file would keep the open waiting until the
  // system takes the lease away, most of a minute later.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Result::NotOpened;
  const Result result = Take(fd, path, maxBytes, zeros, head);
  if (result == Result::Mapped) {
    // Kept open for StillAsTaken: the file the bytes came from, wherever its name goes since.
    m_fd = fd;
    m_path = path;
    m_changedJustBefore = changedWithinMoments(m_seen.changedNs, readStart);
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
  if (named.st_dev != open.st_dev || named.st_ino != open.st_ino) return false;
  // Grown after a line end: lines appended after the bytes held, which they do not void (a
  // rewrite that kept the length is found below by the bytes themselves). Grown after part of a
  // line, the last line held was one still being written.
  const bool appended = now.size > m_seen.size && now.device == m_seen.device && now.inode == m_seen.inode &&
                        (m_size < m_seen.size || m_size == 0 || data()[m_size - 1] == '\n');
  if (now != m_seen && !appended) return false;
  // The times alone do not tell: the system sets them when a write begins, before its bytes
  // land, and a write through a shared mapping of the file may not set them at all. The bytes
  // are compared themselves: the pages mapped by their sum, and the bytes read, which were read
  // before the pages were summed, with the file's bytes now.
  return SumOfPages(data(), m_filePages) == m_pagesSum && ReadBytesStillAsHeld() && !Cut();
}

bool MappedFileBytes::OneVersion() const {
  // Asked before the bytes are compared: a write under way as they were taken that is over by
  // then has landed, and the comparison sees it.
  if (m_fd >= 0 && (m_changedJustBefore || mayBeWrittenNow(m_fd))) pauseBeforeLookingAgain(steadyNs() - m_takenAtNs);
  return StillAsTaken();
}

LeaseAnswer MappedFileBytes::AskWriteLease() const {
  if (m_fd < 0) return LeaseAnswer::NoFile;
  const LeaseAnswer answer = takeWriteLease(m_fd);
  if (answer == LeaseAnswer::Granted) letGoOfLease(m_fd);
  return answer;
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
  m_takenAtNs = steadyNs();
  m_pagesSum = SumOfPages(start, mapped);
  RunFileReadHook(FileReadStep::BytesTaken, path);
  return Result::Mapped;
}

}  // namespace platform
