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

// The system's small page, in bytes.
std::size_t SmallPage();
// `value` rounded up to a whole number of `unit`s; std::bad_alloc where that does not fit.
std::size_t RoundUp(std::size_t value, std::size_t unit);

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
