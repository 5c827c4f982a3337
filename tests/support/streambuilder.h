#pragma once
// Builds saved-form byte streams field by field, for golden fixtures of document records.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/archive.h"

class StreamBuilder {
 public:
  StreamBuilder& i32(std::int32_t v) { m_ar.writeInt32(v); return *this; }
  StreamBuilder& f64(double v) { m_ar.writeDouble(v); return *this; }
  StreamBuilder& u8(std::uint8_t v) { m_ar.writeUInt8(v); return *this; }
  StreamBuilder& u16(std::uint16_t v) { m_ar.writeUInt16(v); return *this; }
  StreamBuilder& u32(std::uint32_t v) { m_ar.writeUInt32(v); return *this; }
  StreamBuilder& str(const std::string& utf8) { m_ar.writeString(utf8); return *this; }
  // The 8-bit text form without the Unicode marker (short texts only).
  StreamBuilder& str8(const std::string& bytes) {
    m_ar.writeUInt8(static_cast<std::uint8_t>(bytes.size()));
    m_ar.writeBytes(bytes.data(), bytes.size());
    return *this;
  }
  StreamBuilder& raw(const std::vector<std::uint8_t>& bytes) {
    m_ar.writeBytes(bytes.data(), bytes.size());
    return *this;
  }

  const std::vector<std::uint8_t>& bytes() const { return m_ar.bytes(); }
  platform::Archive loader(int version) const { return platform::Archive::forLoading(bytes(), version); }

 private:
  platform::Archive m_ar = platform::Archive::forStoring();
};
