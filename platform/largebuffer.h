#pragma once
// Memory for one large array that several threads fill at once, each its own part.
//
// The pages come straight from the system and are left untouched, so each is first touched
// (and placed) by the thread that writes it rather than all at once by the allocating thread,
// and nothing is zero-filled twice. Where the system offers transparent huge pages the buffer
// asks for them: far fewer page faults while threads fill it and far fewer translation misses
// when it is read across its rows. Where it does not, the buffer works the same on ordinary
// pages.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace platform {

class LargeBuffer {
 public:
  LargeBuffer() = default;
  // At least `bytes` bytes, aligned to 64 bytes or more, reading as zero until written. Throws
  // std::bad_alloc when the system refuses the memory.
  explicit LargeBuffer(std::size_t bytes);
  ~LargeBuffer();
  LargeBuffer(LargeBuffer&& other) noexcept;
  LargeBuffer& operator=(LargeBuffer&& other) noexcept;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  void* data() const { return m_data; }
  template <class T>
  T* as() const {
    return static_cast<T*>(m_data);
  }
  std::size_t size() const { return m_size; }
  // True when huge pages were asked for and the system gives them (it may still use small ones
  // where it has no huge page free).
  bool hugePages() const { return m_huge; }

  // Bytes the buffer maps for a request of `bytes`, for memory estimates made beforehand.
  static std::size_t MappedBytes(std::size_t bytes);

 private:
  void Release() noexcept;

  void* m_data = nullptr;
  std::size_t m_size = 0;    // bytes asked for
  std::size_t m_mapped = 0;  // bytes mapped from m_data
  bool m_huge = false;
};

// Asks for huge pages under the whole huge pages that lie within [data, data + bytes), memory
// the caller has allocated and not yet touched: filled once, such memory then takes a page
// fault per 2 MiB rather than per 4 KiB. Nothing changes in what the memory holds; where the
// system offers no huge pages, or the block holds no whole one, it does nothing.
void AdviseHugePages(void* data, std::size_t bytes);

// v.reserve(n), where v must grow into a block of its own asked for on huge pages.
template <class T>
void ReserveOnHugePages(std::vector<T>& v, std::size_t n) {
  if (v.capacity() >= n) return;
  std::vector<T> grown;
  grown.reserve(n);
  AdviseHugePages(grown.data(), n * sizeof(T));
  grown.assign(std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
  v.swap(grown);
}

// v.resize(n), where v must grow into a block of its own asked for on huge pages: an array of
// millions of values filled at once then takes a few page faults instead of thousands, which
// on a virtual machine cost more than the filling.
template <class T>
void ResizeOnHugePages(std::vector<T>& v, std::size_t n) {
  ReserveOnHugePages(v, n);
  v.resize(n);
}

// The steps of MappedFileBytes::Map between which another program may change the file.
enum class FileReadStep {
  LengthTaken,  // the file is open and its length taken; nothing of it is read yet
  BytesTaken,   // every byte is mapped or read; the caller has not looked at them yet
  LookingAgain, // the caller has used the bytes and looks at the file again (StillAsTaken)
};
// For tests: called with the step and the path at each step of every Map and StillAsTaken (none
// when empty), so that a test can change the file there, as another program may at any moment.
void SetFileReadHook(std::function<void(FileReadStep, const char*)> hook);

// The bytes of a regular file as one look at it took them, as read-only memory followed by
// zeros: the file is opened once, and its length and modification time are taken from that
// open file. Its whole pages are mapped from the system's cache of the file instead of copied
// (a fresh process then writes no new page for them, which on some machines, virtual ones above
// all, costs more than reading the bytes); the bytes of its last part page and the zeros after
// them are read into memory of the program's own, so that what another program appends
// meanwhile never shows after the length taken: every scan of the bytes ends at the zeros. The
// mapping is meant for a read that is over within the call that makes it: a file that another
// program rewrites in place meanwhile may show its new bytes, and one it cuts shorter reads as
// zeros from the page where the lost bytes begin: what was made of the bytes holds only when
// StillAsTaken() says so once it is made.
class MappedFileBytes {
 public:
  enum class Result { Mapped, TooLarge, NotOpened };

  MappedFileBytes() = default;
  ~MappedFileBytes();
  MappedFileBytes(MappedFileBytes&& other) noexcept;
  MappedFileBytes& operator=(MappedFileBytes&& other) noexcept;
  MappedFileBytes(const MappedFileBytes&) = delete;
  MappedFileBytes& operator=(const MappedFileBytes&) = delete;

  // Takes the bytes of the file at `path` when it is a regular file of at most `maxBytes`
  // bytes (an empty one included), with at least `zeros` zero bytes readable after its last
  // one. Where the system will not map the file, its bytes are read into the same memory.
  // NotOpened (nothing held) for a file that cannot be opened or read, or that is no regular
  // file.
  Result Map(const char* path, std::size_t maxBytes, std::size_t zeros);
  // The same for the first `headBytes` bytes of a file that may be longer (the whole file when
  // it is not): never TooLarge. Whole() tells which it took; StillAsTaken looks at the whole
  // file's length and times and at the bytes taken.
  Result MapHead(const char* path, std::size_t headBytes, std::size_t zeros);

  const char* data() const { return static_cast<const char*>(m_data); }
  std::size_t size() const { return m_size; }
  // Whether the bytes held are all of the file's (false only for the head of a longer file).
  bool Whole() const { return m_size == m_seen.size; }
  // The file's modification time when its length was taken, in nanoseconds since the epoch.
  std::int64_t modifiedNs() const { return m_seen.modifiedNs; }
  // Whether the file was cut shorter while mapped and some of its bytes were read as zeros.
  bool Cut() const;
  // Whether the bytes are still the file's as a whole: the file, still open, has the length and
  // the modification and change times taken, the path still names it, none of its bytes were
  // lost, and every byte held is the file's byte now: the whole pages mapped and the bytes read
  // into memory of our own alike (a write's times are set before its bytes land, and a write
  // through a shared mapping may set none). False for nothing held. A reader calls it once it
  // has made what it makes of the bytes, and reads again when it gives false: the file was
  // written over in place, cut, grown or replaced meanwhile, and what was made may hold bytes of
  // two versions of it.
  bool StillAsTaken() const;

 private:
  void Release() noexcept;
  Result Open(const char* path, std::size_t maxBytes, std::size_t zeros, bool head);
  Result Take(int fd, const char* path, std::size_t maxBytes, std::size_t zeros, bool head);
  bool ReadBytesStillAsHeld() const;

  // What the open file showed when its length was taken.
  struct Seen {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedNs = 0, changedNs = 0;
    bool operator==(const Seen&) const = default;
  };

  void* m_data = nullptr;
  std::size_t m_size = 0;    // the file's bytes
  std::size_t m_mapped = 0;  // bytes mapped from m_data
  int m_slot = -1;           // in the list of mapped files the fault handler looks at
  int m_fd = -1;              // the file, open while its bytes are held
  std::string m_path;
  Seen m_seen;
  std::size_t m_filePages = 0;   // the bytes mapped from the file's whole pages; the rest were read
  std::uint64_t m_pagesSum = 0;  // their SumOfPages as taken
  bool m_readShort = false;  // the file ended before the length taken
};

// Memory for a long array made anew and then filled (a list's trade slots as a file is read). A
// block of at least kSlotBlockHuge bytes is mapped on its own, whole huge pages from a huge-page
// boundary on, with huge pages asked for: its first writes then take one page fault per 2 MiB,
// where a heap block of the same size, which starts anywhere in a huge page, keeps up to two huge
// pages' worth of its head and tail on small pages. Smaller blocks come from the heap. Throws
// std::bad_alloc when the system refuses the memory; free a block with the size it was asked for.
constexpr std::size_t kSlotBlockHuge = std::size_t{2} << 20;
void* AllocateSlotBlock(std::size_t bytes);
void FreeSlotBlock(void* data, std::size_t bytes) noexcept;

// An allocator for std::vector: the heap's, or, made with hugePages set, AllocateSlotBlock. Only
// the vector it was given to uses the blocks of its own: that vector's moves and swaps carry it
// along, while a copy of the vector, or one built or rebuilt again and again, takes the heap,
// which keeps and reuses the memory of the blocks given back instead of writing new pages.
template <class T>
class SlotAllocator {
 public:
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "the heap's blocks would be misaligned");
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  SlotAllocator() noexcept = default;
  explicit SlotAllocator(bool hugePages) noexcept : m_hugePages(hugePages) {}
  template <class U>
  SlotAllocator(const SlotAllocator<U>& other) noexcept : m_hugePages(other.hugePages()) {}

  bool hugePages() const { return m_hugePages; }
  SlotAllocator select_on_container_copy_construction() const { return SlotAllocator(); }

  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    if (!m_hugePages) return std::allocator<T>().allocate(n);
    return static_cast<T*>(AllocateSlotBlock(n * sizeof(T)));
  }
  void deallocate(T* data, std::size_t n) noexcept {
    if (!m_hugePages)
      std::allocator<T>().deallocate(data, n);
    else
      FreeSlotBlock(data, n * sizeof(T));
  }

  friend bool operator==(const SlotAllocator& a, const SlotAllocator& b) noexcept {
    return a.m_hugePages == b.m_hugePages;
  }
  friend bool operator!=(const SlotAllocator& a, const SlotAllocator& b) noexcept { return !(a == b); }

 private:
  bool m_hugePages = false;
};

// Maps in, writable, the whole small pages within [data, data + bytes) of memory the caller has
// allocated and is about to fill: one call instead of a page fault per page. What the memory
// holds does not change; where the system cannot do it, the pages come by faults as before.
void PopulatePages(void* data, std::size_t bytes);
// The same for memory on huge pages (a LargeBuffer with hugePages()), by a write into each huge
// page that leaves its bytes as they are: a page fault per 2 MiB, where PopulatePages holds the
// lock on the process's whole map for the whole call, so that no other thread of the process
// can start a thread or map memory meanwhile. A huge page the system cannot give comes as small
// pages, the rest of them by faults as they are written.
void TouchHugePages(void* data, std::size_t bytes);

}  // namespace platform
