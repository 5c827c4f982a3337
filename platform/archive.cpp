/*
 * Stores and loads values in a byte vector, lowest byte first whatever the machine's own order. An
 * archive works in one direction: writes append to the bytes, reads move a position through them,
 * and a call in the wrong direction throws ArchiveError. Reads check what remains before they
 * touch the bytes, so the position never passes the end. Texts and counts begin with a short
 * length whose highest values announce a wider one, and the reader must follow the same steps as
 * the writer.
 */
#include "platform/archive.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/textcodec.h"

namespace platform {

Archive Archive::forLoading(std::vector<std::uint8_t> bytes, int version) {
  Archive ar(false, version);
  ar.m_bytes = std::move(bytes);
  return ar;
}

Archive Archive::forStoring(int version) { return Archive(true, version); }

// Called before the position moves, so a single value that does not fit leaves it where it was. A
// text that fails has already used up its length bytes.
void Archive::need(std::size_t n) const {
  if (m_storing) throw ArchiveError("archive is not loading");
  if (n > remaining()) throw ArchiveError("unexpected end of archive", true);
}

void Archive::requireAvailable(std::int64_t count, std::size_t elementSize) const {
  if (count < 0) throw ArchiveError("negative count in archive");
  // Dividing what remains avoids the overflow that count * elementSize could run into. With 20
  // bytes left and elements of 8, a count of 2 passes and 3 throws. An element size of 0 skips the
  // check and also the division by zero.
  if (elementSize != 0 &&
      static_cast<std::uint64_t>(count) > remaining() / elementSize)
    throw ArchiveError("count larger than the archive", true);
}

void Archive::writeBytes(const void* data, std::size_t n) {
  if (!m_storing) throw ArchiveError("archive is not storing");
  auto p = static_cast<const std::uint8_t*>(data);
  m_bytes.insert(m_bytes.end(), p, p + n);
}

void Archive::readBytes(void* data, std::size_t n) {
  need(n);
  std::memcpy(data, m_bytes.data() + m_pos, n);
  m_pos += n;
}

namespace {
template <typename T>
void putLE(std::vector<std::uint8_t>& out, T v) {
  // The shift picks the bytes by value, not by their place in memory: 0x1234 is stored as 34 12.
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
template <typename T>
T getLE(const std::uint8_t* p) {
  T v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(static_cast<T>(p[i]) << (8 * i));
  return v;
}
}  // namespace

void Archive::writeUInt8(std::uint8_t v) { writeBytes(&v, 1); }
void Archive::writeUInt16(std::uint16_t v) {
  if (!m_storing) throw ArchiveError("archive is not storing");
  putLE(m_bytes, v);
}
void Archive::writeUInt32(std::uint32_t v) {
  if (!m_storing) throw ArchiveError("archive is not storing");
  putLE(m_bytes, v);
}
void Archive::writeUInt64(std::uint64_t v) {
  if (!m_storing) throw ArchiveError("archive is not storing");
  putLE(m_bytes, v);
}
void Archive::writeInt32(std::int32_t v) { writeUInt32(static_cast<std::uint32_t>(v)); }
void Archive::writeDouble(double v) {
  std::uint64_t bits;
  // Copies the bit pattern, so the value comes back exactly, NaN and negative zero included.
  std::memcpy(&bits, &v, sizeof bits);
  writeUInt64(bits);
}

namespace {
// Values stored a byte at a time, lowest first: a million of them pushed one by one cost the
// save of a long list's document a tenth of a second.
template <typename Bits, typename T>
void putAllLE(std::vector<std::uint8_t>& out, const T* values, std::size_t count) {
  static_assert(sizeof(Bits) == sizeof(T));
  const std::size_t at = out.size();
  // Grows once for the whole block; the loop then fills the new bytes in place.
  out.resize(at + count * sizeof(T));
  std::uint8_t* p = out.data() + at;
  for (std::size_t i = 0; i < count; ++i, p += sizeof(T)) {
    Bits bits;
    std::memcpy(&bits, &values[i], sizeof bits);
    for (std::size_t b = 0; b < sizeof(T); ++b) p[b] = static_cast<std::uint8_t>(bits >> (8 * b));
  }
}
}  // namespace

void Archive::writeDoubles(const double* values, std::size_t count) {
  if (!m_storing) throw ArchiveError("archive is not storing");
  putAllLE<std::uint64_t>(m_bytes, values, count);
}
void Archive::writeInt32s(const std::int32_t* values, std::size_t count) {
  if (!m_storing) throw ArchiveError("archive is not storing");
  putAllLE<std::uint32_t>(m_bytes, values, count);
}

std::uint8_t Archive::readUInt8() {
  need(1);
  return m_bytes[m_pos++];
}
std::uint16_t Archive::readUInt16() {
  need(2);
  auto v = getLE<std::uint16_t>(m_bytes.data() + m_pos);
  m_pos += 2;
  return v;
}
std::uint32_t Archive::readUInt32() {
  need(4);
  auto v = getLE<std::uint32_t>(m_bytes.data() + m_pos);
  m_pos += 4;
  return v;
}
std::uint64_t Archive::readUInt64() {
  need(8);
  auto v = getLE<std::uint64_t>(m_bytes.data() + m_pos);
  m_pos += 8;
  return v;
}
std::int32_t Archive::readInt32() { return static_cast<std::int32_t>(readUInt32()); }
double Archive::readDouble() {
  std::uint64_t bits = readUInt64();
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The marker FF FE FF says that UTF-16 units follow, and the length counts units, not bytes. A
// text of 300 units starts FF FE FF, then FF 2C 01, then its 600 bytes.
void Archive::writeString(const std::string& utf8) {
  std::u16string units = utf8ToUtf16(utf8);
  std::uint64_t n = units.size();
  writeUInt8(0xFF);
  writeUInt16(0xFFFE);
  // 0xFF itself cannot be a short length, as it announces the 16-bit one.
  if (n < 0xFF) {
    writeUInt8(static_cast<std::uint8_t>(n));
  } else if (n < 0xFFFE) {
    writeUInt8(0xFF);
    writeUInt16(static_cast<std::uint16_t>(n));
  } else {
    writeUInt8(0xFF);
    writeUInt16(0xFFFF);
    writeUInt32(static_cast<std::uint32_t>(n));
  }
  for (char16_t u : units) writeUInt16(static_cast<std::uint16_t>(u));
}

std::string Archive::readString() {
  bool wide = false;
  std::uint64_t len = readUInt8();
  // After a first 0xFF, w is either the marker or already the 16-bit length of an 8-bit text.
  // Behind the marker the length starts afresh with one byte, and w is read again only if that
  // byte is 0xFF too.
  if (len == 0xFF) {
    std::uint16_t w = readUInt16();
    if (w == 0xFFFE) {
      wide = true;
      len = readUInt8();
      if (len == 0xFF) w = readUInt16();
    }
    if (len == 0xFF) {
      if (w < 0xFFFF) {
        len = w;
      } else {
        std::uint32_t d = readUInt32();
        len = d;
        // A 64-bit length is accepted here, though writeString does not produce one.
        if (d == 0xFFFFFFFFu) len = readUInt64();
      }
    }
  }
  const std::size_t unit = wide ? 2 : 1;
  // Checked before the string is allocated, so a damaged length cannot ask for huge memory. With
  // 10 bytes left, at most 5 wide units fit.
  if (len > remaining() / unit) throw ArchiveError("text longer than the archive", true);
  if (wide) {
    std::u16string units(static_cast<std::size_t>(len), u'\0');
    for (auto& u : units) u = static_cast<char16_t>(readUInt16());
    return utf16ToUtf8(units);
  }
  std::string raw(reinterpret_cast<const char*>(m_bytes.data() + m_pos), static_cast<std::size_t>(len));
  m_pos += static_cast<std::size_t>(len);
  // Text without the marker is taken as Windows-1252.
  return windows1252ToUtf8(raw);
}

void Archive::writeCount(std::uint64_t count) {
  // 0xFFFF announces the wider form, so a count of 65535 already needs it: 65534 takes two bytes,
  // 65535 takes six. 0xFFFFFFFF plays the same part one level up.
  if (count < 0xFFFF) {
    writeUInt16(static_cast<std::uint16_t>(count));
  } else {
    writeUInt16(0xFFFF);
    if (count < 0xFFFFFFFFull) {
      writeUInt32(static_cast<std::uint32_t>(count));
    } else {
      writeUInt32(0xFFFFFFFFu);
      writeUInt64(count);
    }
  }
}

std::uint64_t Archive::readCount() {
  std::uint64_t n = readUInt16();
  if (n != 0xFFFF) return n;
  n = readUInt32();
  if (n != 0xFFFFFFFFull) return n;
  return readUInt64();
}

void Archive::writeStringArray(const std::vector<std::string>& texts) {
  writeCount(texts.size());
  for (const auto& t : texts) writeString(t);
}

std::vector<std::string> Archive::readStringArray() {
  std::uint64_t n = readCount();
  // Every text takes at least one byte.
  if (n > remaining()) throw ArchiveError("count larger than the archive", true);
  std::vector<std::string> texts;
  // The check above bounds this reservation by the size of the archive.
  texts.reserve(static_cast<std::size_t>(n));
  for (std::uint64_t i = 0; i < n; ++i) texts.push_back(readString());
  return texts;
}

std::vector<std::uint8_t> readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ArchiveError("cannot open " + path);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching the end sets eof, not bad, so only a real read error throws; an empty file gives an
  // empty vector.
  if (in.bad()) throw ArchiveError("cannot read " + path);
  return bytes;
}

}  // namespace platform
