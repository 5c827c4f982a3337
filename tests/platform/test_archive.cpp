/*
 * Pins the archive's byte format and what it does with broken input. Round trips fill a storing
 * archive, compare its bytes with hand-written ones, then read them through a loading archive in
 * the order written, since the bytes carry no type marks for plain numbers. Other cases feed
 * hand-made bytes straight to a loading archive, to reach the 8-bit text form or counts that claim
 * more than the data holds. Such reads must end in ArchiveError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/archive.h"
#include "support/streambuilder.h"

using platform::Archive;
using platform::ArchiveError;

namespace {

std::vector<std::uint8_t> stored(const std::string& text) {
  Archive ar = Archive::forStoring();
  ar.writeString(text);
  return ar.bytes();
}

}  // namespace

TEST(Archive, NumbersAreLittleEndianAndRoundTrip) {
  Archive ar = Archive::forStoring();
  ar.writeInt32(35000);
  ar.writeInt32(-2);
  ar.writeDouble(1.5);
  ar.writeDouble(std::numeric_limits<double>::quiet_NaN());
  // 35000 is 0x88B8, so its low byte B8 comes first; -2 is stored in two's complement as FE FF FF
  // FF.
  std::vector<std::uint8_t> head(ar.bytes().begin(), ar.bytes().begin() + 8);
  EXPECT_EQ(head, (std::vector<std::uint8_t>{0xB8, 0x88, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF}));
  std::vector<std::uint8_t> one5(ar.bytes().begin() + 8, ar.bytes().begin() + 16);
  EXPECT_EQ(one5, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));

  Archive in = Archive::forLoading(ar.bytes());
  EXPECT_EQ(in.readInt32(), 35000);
  EXPECT_EQ(in.readInt32(), -2);
  EXPECT_EQ(in.readDouble(), 1.5);
  // NaN compares unequal even to itself, so EXPECT_EQ could not check it.
  EXPECT_TRUE(std::isnan(in.readDouble()));
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_THROW(in.readInt32(), ArchiveError);
}

// Length prefixes of the Unicode text form at each boundary.
TEST(Archive, TextLengthPrefixBoundaries) {
  struct Case {
    std::size_t length;
    std::vector<std::uint8_t> prefix;
  };
  // The text starts with FF FE FF, then its length. One byte holds lengths up to 254, as FF
  // announces a 16-bit length. That one stops at 0xFFFD: 0xFFFE after an FF would read as the
  // Unicode mark itself, so from there FF FF leads to 32 bits.
  const Case cases[] = {
      {0, {0xFF, 0xFE, 0xFF, 0x00}},
      {254, {0xFF, 0xFE, 0xFF, 0xFE}},
      {255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
      {0xFFFD, {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF}},
      {0xFFFE, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    std::string text(c.length, 'a');
    auto bytes = stored(text);
    // Each 'a' takes two bytes: 254 characters give 4 + 508 = 512 bytes, 255 give 6 + 510 = 516.
    ASSERT_EQ(bytes.size(), c.prefix.size() + 2 * c.length) << c.length;
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + c.prefix.size()), c.prefix) << c.length;
    Archive in = Archive::forLoading(bytes);
    EXPECT_EQ(in.readString(), text) << c.length;
    EXPECT_EQ(in.remaining(), 0u);
  }
}

TEST(Archive, EightBitTextFormBoundaries) {
  for (std::size_t n : {std::size_t{0}, std::size_t{254}, std::size_t{255}, std::size_t{0xFFFD}, std::size_t{0xFFFE}}) {
    Archive ar = Archive::forStoring();
    // The prefix is written by hand because writeString produces the Unicode form. Without the FF
    // FE FF mark the length counts single bytes.
    if (n < 255) {
      ar.writeUInt8(static_cast<std::uint8_t>(n));
    } else if (n < 0xFFFE) {
      ar.writeUInt8(0xFF);
      ar.writeUInt16(static_cast<std::uint16_t>(n));
    } else {
      ar.writeUInt8(0xFF);
      ar.writeUInt16(0xFFFF);
      ar.writeUInt32(static_cast<std::uint32_t>(n));
    }
    std::string body(n, 'x');
    ar.writeBytes(body.data(), body.size());
    Archive in = Archive::forLoading(ar.bytes());
    EXPECT_EQ(in.readString(), body) << n;
  }
}

TEST(Archive, TextKeepsEveryCharacter) {
  const std::string text = "Gew\xC3\xA4hr \xE2\x82\xAC 5 \xF0\x9F\x93\x88 \xE2\x88\x92";  // ä € 📈 −
  Archive in = Archive::forLoading(stored(text));
  EXPECT_EQ(in.readString(), text);
  // 8-bit form: bytes are Windows-1252.
  Archive in8 = Archive::forLoading({3, 'a', 0x80, 0xE4});
  // The three stored bytes become six in UTF-8: 0x80 is the euro sign (three bytes) and 0xE4 is ä
  // (two).
  EXPECT_EQ(in8.readString(), "a\xE2\x82\xAC\xC3\xA4");
}

TEST(Archive, TruncatedOrOversizedInputFailsCleanly) {
  auto bytes = stored("hello");
  // The 14 bytes are cut at 0 to 13, so the end falls in the mark, in the length and inside the
  // text, including halfway through a character.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    Archive in = Archive::forLoading(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + cut));
    EXPECT_THROW(in.readString(), ArchiveError) << cut;
  }
  // A length far beyond the data must not allocate it.
  Archive huge = Archive::forLoading({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0x7F, 'a', 0});
  EXPECT_THROW(huge.readString(), ArchiveError);

  Archive counts = Archive::forLoading(std::vector<std::uint8_t>(16, 0));
  EXPECT_NO_THROW(counts.requireAvailable(4, 4));
  EXPECT_THROW(counts.requireAvailable(5, 4), ArchiveError);
  EXPECT_THROW(counts.requireAvailable(-1, 4), ArchiveError);
  // 2^62 * 8 is 2^65, which wraps to 0 in 64 bits; a check that multiplied first would let it
  // through.
  EXPECT_THROW(counts.requireAvailable(std::int64_t{1} << 62, 8), ArchiveError);
}

TEST(Archive, StringArrayCountForm) {
  struct Case {
    std::uint64_t count;
    std::vector<std::uint8_t> bytes;
  };
  // Unlike a text length, a count of 0xFFFE still fits the 16-bit form. A field of all ones passes
  // on to the next wider one, so 2^32 needs the 16-bit and 32-bit marks before its 64 bits.
  const Case cases[] = {
      {0, {0x00, 0x00}},
      {0xFFFE, {0xFE, 0xFF}},
      {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      {0x100000000ull, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Archive ar = Archive::forStoring();
    ar.writeCount(c.count);
    EXPECT_EQ(ar.bytes(), c.bytes) << c.count;
    Archive in = Archive::forLoading(c.bytes);
    EXPECT_EQ(in.readCount(), c.count);
  }
  Archive ar = Archive::forStoring();
  ar.writeStringArray({"C:\\a.qvx", "", "b"});
  Archive in = Archive::forLoading(ar.bytes());
  EXPECT_EQ(in.readStringArray(), (std::vector<std::string>{"C:\\a.qvx", "", "b"}));
  // A count larger than the bytes left is refused before anything is allocated.
  Archive bad = Archive::forLoading({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
  EXPECT_THROW(bad.readStringArray(), ArchiveError);
}

TEST(Archive, VersionScopeRestoresVersion) {
  Archive ar = Archive::forLoading({}, 20000);
  {
    // The scope ends at the closing brace, before the version is checked, and that puts 20000
    // back.
    platform::ArchiveVersionScope keep(ar);
    ar.setVersion(1);
  }
  EXPECT_EQ(ar.version(), 20000);
}
