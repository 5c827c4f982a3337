#pragma once
// Binary archive of the document files: little-endian int32 and IEEE double, the counted
// text form (UTF-16LE behind the 0xFF 0xFFFE marker, or 8-bit without it) and the count
// form of string arrays. The archive carries the file version that nested records read.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

class ArchiveError : public std::runtime_error {
 public:
  explicit ArchiveError(const std::string& what, bool endsEarly = false)
      : std::runtime_error(what), m_endsEarly(endsEarly) {}
  // The bytes ended before what they announce (a value, a text, a count of values): the file
  // was cut short, or a count in it is damaged.
  bool endsEarly() const { return m_endsEarly; }

 private:
  bool m_endsEarly;
};

class Archive {
 public:
  // A loading archive over the given bytes.
  static Archive forLoading(std::vector<std::uint8_t> bytes, int version = 0);
  // A storing archive that collects bytes.
  static Archive forStoring(int version = 35000);

  bool isStoring() const { return m_storing; }
  bool isLoading() const { return !m_storing; }

  // The file version (the object schema of the saved records).
  int version() const { return m_version; }
  void setVersion(int v) { m_version = v; }

  // Path of the file being read or written (empty for memory archives).
  const std::string& filePath() const { return m_path; }
  void setFilePath(std::string path) { m_path = std::move(path); }

  const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
  std::size_t position() const { return m_pos; }
  std::size_t remaining() const { return m_bytes.size() - m_pos; }

  void writeInt32(std::int32_t v);
  void writeUInt8(std::uint8_t v);
  void writeUInt16(std::uint16_t v);
  void writeUInt32(std::uint32_t v);
  void writeUInt64(std::uint64_t v);
  void writeDouble(double v);
  // `count` values in a row, as that many single writes would put them, in one step.
  void writeDoubles(const double* values, std::size_t count);
  void writeInt32s(const std::int32_t* values, std::size_t count);
  // Always writes the UTF-16 form.
  void writeString(const std::string& utf8);
  void writeCount(std::uint64_t count);
  void writeStringArray(const std::vector<std::string>& texts);
  void writeBytes(const void* data, std::size_t n);

  std::int32_t readInt32();
  std::uint8_t readUInt8();
  std::uint16_t readUInt16();
  std::uint32_t readUInt32();
  std::uint64_t readUInt64();
  double readDouble();
  std::string readString();
  std::uint64_t readCount();
  std::vector<std::string> readStringArray();
  void readBytes(void* data, std::size_t n);

  // One field both ways: writes when storing, reads when loading.
  void io(std::int32_t& v) { m_storing ? writeInt32(v) : void(v = readInt32()); }
  void io(double& v) { m_storing ? writeDouble(v) : void(v = readDouble()); }
  void io(std::string& v) { m_storing ? writeString(v) : void(v = readString()); }

  // Throws unless `count` elements of `elementSize` bytes each could still be read.
  // Call before allocating anything sized by a count read from the file.
  void requireAvailable(std::int64_t count, std::size_t elementSize) const;

 private:
  Archive(bool storing, int version) : m_storing(storing), m_version(version) {}
  void need(std::size_t n) const;

  bool m_storing;
  int m_version;
  std::string m_path;
  std::vector<std::uint8_t> m_bytes;
  std::size_t m_pos = 0;
};

// Keeps the archive's version across a nested read that may change it.
class ArchiveVersionScope {
 public:
  explicit ArchiveVersionScope(Archive& ar) : m_ar(ar), m_version(ar.version()) {}
  ~ArchiveVersionScope() { m_ar.setVersion(m_version); }
  ArchiveVersionScope(const ArchiveVersionScope&) = delete;
  ArchiveVersionScope& operator=(const ArchiveVersionScope&) = delete;

 private:
  Archive& m_ar;
  int m_version;
};

// The whole file; throws ArchiveError with a readable text on failure. Writing is in
// platform/atomicfile.h.
std::vector<std::uint8_t> readFileBytes(const std::string& path);

}  // namespace platform
