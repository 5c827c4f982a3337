#include "engine/model/symbol.h"

#include <new>

namespace {

// The last long symbol this thread made: a reader sets the same long name on line after line,
// and each trade then shares the one block instead of making its own.
thread_local Symbol t_lastLong;

}  // namespace

Symbol& Symbol::assign(std::string_view text) {
  if (text.size() <= kInline) {
    std::uint64_t raw = (static_cast<std::uint64_t>(text.size()) << 1) | 1;
    unsigned char bytes[8];
    std::memcpy(bytes, &raw, sizeof raw);
    if (!text.empty()) std::memcpy(bytes + 1, text.data(), text.size());
    std::memcpy(&raw, bytes, sizeof raw);
    release();
    m_raw = raw;
    return *this;
  }
  if (t_lastLong.view() == text) return *this = t_lastLong;
  void* memory = ::operator new(sizeof(Block) + text.size());
  Block* b = new (memory) Block{{1}, static_cast<std::uint32_t>(text.size())};
  std::memcpy(b->text(), text.data(), text.size());
  Symbol made;
  made.m_raw = reinterpret_cast<std::uintptr_t>(b);
  // The text may lie in this symbol's own block: it is given back only once the copy is made.
  *this = made;
  t_lastLong = std::move(made);
  return *this;
}
