#pragma once
// A trade's symbol in 8 bytes. A million trades are held at once and nearly every symbol is a
// short ticker ("ES", "EURUSD"), so up to 7 bytes live in the object itself; a longer one lives in
// a shared, counted block that copies point to, so a file that repeats one long name on every line
// holds it once.
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

static_assert(std::endian::native == std::endian::little, "the inline form's tag is the pointer's lowest byte");

class Symbol {
 public:
  static constexpr std::size_t kInline = 7;

  Symbol() noexcept = default;
  explicit Symbol(std::string_view text) { assign(text); }
  Symbol(const Symbol& other) noexcept : m_raw(other.m_raw) {
    if (Block* b = other.block()) b->refs.fetch_add(1, std::memory_order_relaxed);
  }
  Symbol(Symbol&& other) noexcept : m_raw(other.m_raw) { other.m_raw = kEmpty; }
  Symbol& operator=(const Symbol& other) noexcept {
    if (Block* b = other.block()) b->refs.fetch_add(1, std::memory_order_relaxed);
    release();
    m_raw = other.m_raw;
    return *this;
  }
  Symbol& operator=(Symbol&& other) noexcept {
    if (this != &other) {
      release();
      m_raw = other.m_raw;
      other.m_raw = kEmpty;
    }
    return *this;
  }
  ~Symbol() { release(); }

  Symbol& operator=(std::string_view text) { return assign(text); }
  Symbol& assign(std::string_view text);
  Symbol& assign(std::size_t count, char c) { return assign(std::string(count, c)); }

  std::string_view view() const noexcept {
    if (m_raw & 1) return {reinterpret_cast<const char*>(&m_raw) + 1, static_cast<std::size_t>((m_raw & 0xFF) >> 1)};
    const Block* b = block();
    return {b->text(), b->size};
  }
  operator std::string_view() const noexcept { return view(); }
  std::string str() const { return std::string(view()); }
  operator std::string() const { return str(); }

  bool empty() const noexcept { return m_raw == kEmpty; }
  std::size_t size() const noexcept { return view().size(); }

  friend bool operator==(const Symbol& a, const Symbol& b) noexcept { return a.m_raw == b.m_raw || a.view() == b.view(); }
  friend bool operator==(const Symbol& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const Symbol& a, const char* b) noexcept { return a.view() == b; }
  friend bool operator==(const Symbol& a, const std::string& b) noexcept { return a.view() == b; }
  friend auto operator<=>(const Symbol& a, const Symbol& b) noexcept { return a.view() <=> b.view(); }
  friend std::ostream& operator<<(std::ostream& out, const Symbol& s) { return out << s.view(); }

 private:
  struct Block {
    std::atomic<std::uint32_t> refs;
    std::uint32_t size;
    const char* text() const { return reinterpret_cast<const char*>(this + 1); }
    char* text() { return reinterpret_cast<char*>(this + 1); }
  };
  // The inline form: the lowest byte holds the length times two plus one (a block's address is
  // even), the text follows in the other seven.
  static constexpr std::uint64_t kEmpty = 1;

  Block* block() const noexcept { return (m_raw & 1) ? nullptr : reinterpret_cast<Block*>(static_cast<std::uintptr_t>(m_raw)); }
  void release() noexcept {
    if (Block* b = block(); b && b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) ::operator delete(b);
  }

  std::uint64_t m_raw = kEmpty;
};

static_assert(sizeof(Symbol) == 8, "a symbol grew");
