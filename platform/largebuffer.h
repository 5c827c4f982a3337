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
  // True when the system accepted the request for huge pages (it may still use small ones).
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

// The bytes of a regular file as read-only memory followed by zeros, mapped from the system's
// cache of the file instead of copied: a fresh process then writes no new page for them, which
// on some machines (virtual ones above all) costs more than reading the bytes. The mapping is
// meant for a read that is over within the call that makes it: a file that another program
// rewrites in place meanwhile may show its new bytes, and one it cuts shorter reads as zeros from
// the page where the lost bytes begin, which Cut() then reports.
class MappedFileBytes {
 public:
  enum class Result { Mapped, TooLarge, NotMapped };

  MappedFileBytes() = default;
  ~MappedFileBytes();
  MappedFileBytes(MappedFileBytes&& other) noexcept;
  MappedFileBytes& operator=(MappedFileBytes&& other) noexcept;
  MappedFileBytes(const MappedFileBytes&) = delete;
  MappedFileBytes& operator=(const MappedFileBytes&) = delete;

  // Maps the file at `path` when it is a regular file of 1 to `maxBytes` bytes, with at least
  // `zeros` zero bytes readable after its last one. NotMapped (nothing held) for anything else
  // the caller may still read another way: an empty or special file, one that cannot be opened,
  // a system that will not map it.
  Result Map(const char* path, std::size_t maxBytes, std::size_t zeros);

  const char* data() const { return static_cast<const char*>(m_data); }
  std::size_t size() const { return m_size; }
  // Whether the file was cut shorter while mapped and some of its bytes were read as zeros.
  bool Cut() const;

 private:
  void Release() noexcept;

  void* m_data = nullptr;
  std::size_t m_size = 0;    // the file's bytes
  std::size_t m_mapped = 0;  // bytes mapped from m_data
  int m_slot = -1;           // in the list of mapped files the fault handler looks at
};

// Maps in, writable, the whole small pages within [data, data + bytes) of memory the caller has
// allocated and is about to fill: one call instead of a page fault per page. What the memory
// holds does not change; where the system cannot do it, the pages come by faults as before.
void PopulatePages(void* data, std::size_t bytes);

}  // namespace platform
