// Large buffers: whole, aligned, zero until written, and handed on by moves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "platform/largebuffer.h"

TEST(LargeBuffer, GivesZeroedAlignedMemoryOfEverySize) {
  // Below a page, a page and a bit, and more than a huge page (which the buffer asks for).
  for (std::size_t bytes : {std::size_t{1}, std::size_t{4097}, (std::size_t{3} << 20) + 5}) {
    SCOPED_TRACE(bytes);
    platform::LargeBuffer buffer(bytes);
    ASSERT_NE(buffer.data(), nullptr);
    EXPECT_EQ(buffer.size(), bytes);
    EXPECT_GE(platform::LargeBuffer::MappedBytes(bytes), bytes);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % 64, 0u);
    unsigned char* p = buffer.as<unsigned char>();
    bool zero = true;
    for (std::size_t i = 0; i < bytes; ++i) zero = zero && p[i] == 0;
    EXPECT_TRUE(zero);
    for (std::size_t i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(i * 7);
    bool kept = true;
    for (std::size_t i = 0; i < bytes; ++i) kept = kept && p[i] == static_cast<unsigned char>(i * 7);
    EXPECT_TRUE(kept);
  }
}

TEST(LargeBuffer, EmptyAndMoved) {
  platform::LargeBuffer empty(0);
  EXPECT_EQ(empty.data(), nullptr);
  EXPECT_EQ(platform::LargeBuffer::MappedBytes(0), 0u);

  platform::LargeBuffer a(100);
  a.as<char>()[99] = 'x';
  void* const where = a.data();
  platform::LargeBuffer b(std::move(a));
  EXPECT_EQ(a.data(), nullptr);
  EXPECT_EQ(b.data(), where);
  EXPECT_EQ(b.as<char>()[99], 'x');
  platform::LargeBuffer c(10);
  c = std::move(b);
  EXPECT_EQ(c.data(), where);
  EXPECT_EQ(c.size(), 100u);
  EXPECT_EQ(b.size(), 0u);
}

TEST(LargeBuffer, AdviceForHugePagesLeavesMemoryAsItIs) {
  // Whatever the block's size and alignment, memory written before the advice (or the pages'
  // mapping in) keeps its bytes and memory written after it holds what was written.
  const std::size_t bytes = (std::size_t{5} << 20) + 3;
  std::unique_ptr<unsigned char[]> block(new unsigned char[bytes]);
  const std::size_t before = 1 << 20;
  for (std::size_t i = 0; i < before; ++i) block[i] = static_cast<unsigned char>(i * 13);
  platform::AdviseHugePages(block.get() + 1, bytes - 1);
  platform::PopulatePages(block.get() + 1, bytes - 1);
  for (std::size_t i = before; i < bytes; ++i) block[i] = static_cast<unsigned char>(i * 13);
  platform::TouchHugePages(block.get() + 1, bytes - 1);
  bool kept = true;
  for (std::size_t i = 0; i < bytes; ++i) kept = kept && block[i] == static_cast<unsigned char>(i * 13);
  EXPECT_TRUE(kept);
  // A fresh buffer, mapped in by touching, still reads as zeros.
  const platform::LargeBuffer fresh(bytes);
  platform::TouchHugePages(fresh.data(), bytes);
  bool zeros = true;
  for (std::size_t i = 0; i < bytes; i += 4096) zeros = zeros && fresh.as<unsigned char>()[i] == 0;
  EXPECT_TRUE(zeros);
  // No memory, or less than a huge page: nothing to do.
  platform::AdviseHugePages(nullptr, 0);
  platform::AdviseHugePages(nullptr, bytes);
  unsigned char small[64] = {7};
  platform::AdviseHugePages(small, sizeof small);
  platform::PopulatePages(nullptr, bytes);
  platform::PopulatePages(small, sizeof small);
  EXPECT_EQ(small[0], 7);
}

TEST(LargeBuffer, ResizingOnHugePagesIsAResize) {
  // Growing past the capacity keeps the values and zeroes the new ones, as resize does; shrinking
  // and growing again within it keeps the block.
  std::vector<std::uint32_t> v = {5, 6, 7};
  platform::ResizeOnHugePages(v, std::size_t{3} << 20);
  ASSERT_EQ(v.size(), std::size_t{3} << 20);
  EXPECT_EQ(v[0], 5u);
  EXPECT_EQ(v[2], 7u);
  EXPECT_EQ(v[3], 0u);
  EXPECT_EQ(v.back(), 0u);
  v.back() = 9;
  const std::uint32_t* const block = v.data();
  platform::ResizeOnHugePages(v, 4);
  platform::ResizeOnHugePages(v, 1000);
  EXPECT_EQ(v.data(), block);
  EXPECT_EQ(v[1], 6u);
  EXPECT_EQ(v[999], 0u);
}

// An element like a trade slot: a few numbers and a text that owns memory once it is long.
struct Slot {
  double value = 0;
  std::string text;
  char pad[96] = {};
};

TEST(SlotAllocator, AVectorKeepsItsElementsAsItsBlockCrossesTheHugePageSize) {
  using Slots = std::vector<Slot, platform::SlotAllocator<Slot>>;
  const platform::SlotAllocator<Slot> huge(true);
  const std::size_t perBlock = platform::kSlotBlockHuge / sizeof(Slot);
  const auto make = [](std::size_t i) {
    Slot s;
    s.value = static_cast<double>(i) * 0.5;
    s.text = (i % 3 == 0 ? std::string(40, 'x') : std::string("ES")) + std::to_string(i);
    return s;
  };
  const auto holds = [&](const Slots& v, std::size_t from, std::size_t to, std::size_t shift) {
    for (std::size_t i = from; i < to; ++i) {
      const Slot expected = make(i + shift);
      if (v[i].value != expected.value || v[i].text != expected.text) return false;
    }
    return true;
  };
  const auto onHugePages = [](const Slots& v) {
    return reinterpret_cast<std::uintptr_t>(v.data()) % platform::kSlotBlockHuge == 0;
  };
  // Element counts whose blocks lie just below, at and just above one and two huge pages.
  for (std::size_t n : {perBlock - 1, perBlock, perBlock + 1, 2 * perBlock - 1, 2 * perBlock + 3}) {
    SCOPED_TRACE(n);
    // Grown one by one: its blocks move from the heap to mappings of their own on the way.
    Slots grown(huge);
    for (std::size_t i = 0; i < n; ++i) grown.push_back(make(i));
    ASSERT_EQ(grown.size(), n);
    EXPECT_TRUE(holds(grown, 0, n, 0));
    EXPECT_EQ(onHugePages(grown), grown.capacity() * sizeof(Slot) >= platform::kSlotBlockHuge);

    // Sized at once, as a reader reserves its slots and then makes them.
    Slots reserved(huge);
    reserved.reserve(n);
    for (std::size_t i = 0; i < n; ++i) reserved.emplace_back(make(i));
    EXPECT_TRUE(holds(reserved, 0, n, 0));

    // A copy takes the heap; one asked for on huge pages, and one assigned to, keep their own.
    Slots copy(grown);
    EXPECT_FALSE(copy.get_allocator().hugePages());
    EXPECT_TRUE(holds(copy, 0, n, 0));
    Slots hugeCopy(grown, huge);
    EXPECT_TRUE(holds(hugeCopy, 0, n, 0));
    Slots assigned(huge);
    assigned = copy;
    EXPECT_TRUE(assigned.get_allocator().hugePages());
    EXPECT_TRUE(holds(assigned, 0, n, 0));

    // One in front, then taken out again: every element moves up and back within the block
    // or into a larger one.
    hugeCopy.insert(hugeCopy.begin(), make(n + 7));
    EXPECT_EQ(hugeCopy[0].text, make(n + 7).text);
    EXPECT_TRUE(holds(hugeCopy, 1, n + 1, static_cast<std::size_t>(-1)));
    hugeCopy.erase(hugeCopy.begin());
    EXPECT_TRUE(holds(hugeCopy, 0, n, 0));

    // Cut to a few and shrunk: the block goes back to the heap.
    hugeCopy.erase(hugeCopy.begin() + 5, hugeCopy.end());
    hugeCopy.shrink_to_fit();
    EXPECT_TRUE(holds(hugeCopy, 0, 5, 0));

    // Moves and swaps carry each block with the allocator that gave it.
    Slots moved(std::move(grown));
    EXPECT_TRUE(holds(moved, 0, n, 0));
    moved.swap(copy);
    EXPECT_TRUE(holds(moved, 0, n, 0));
    copy = std::move(reserved);
    EXPECT_TRUE(copy.get_allocator().hugePages());
    EXPECT_TRUE(holds(copy, 0, n, 0));
    moved.resize(n / 2);
    moved.resize(n + 2);
    EXPECT_TRUE(holds(moved, 0, n / 2, 0));
    EXPECT_TRUE(moved[n + 1].text.empty());
  }
}
