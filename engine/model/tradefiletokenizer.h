#pragma once
// Cuts the text of a delimited trade file into records and fields.
//
// The whole file is decoded once (UTF-16 after its byte-order mark, UTF-8 when the bytes are
// valid UTF-8, else Windows-1252) into one NUL-terminated UTF-8 buffer, and the functions
// below walk that buffer in place.
// Every character they look at (separators, quotes, CR, LF) is ASCII, so UTF-8 sequences
// pass through untouched and fields come out as UTF-8. The text ends at its first NUL.
//
// A record is one line, or two consecutive lines when lines are merged. Any run of CR and
// LF is one line break, and the breaks before the first line are passed, so empty lines never
// make records. A line of nothing but spaces and tabs is as empty, whatever the separators: it
// is passed with the break before it (or at the start), and never makes, ends or splits a record.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/largebuffer.h"
#include "platform/filesnapshot.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Shown when a file handed in as trades holds NUL characters inside its text.
inline constexpr const char* kNotTradeTextMessage =
    "The file is not a text file of trades. Please select a different file.";

// The file's bytes as the tokenizer's UTF-8 text (see decodeExternalText for the encodings).
// NULs at the very end are dropped; a NUL anywhere else, or a UTF-16 file that ends in half a
// code unit, gives no text: the file is refused.
std::optional<std::string> DecodeTradeFileText(std::string_view bytes);

// A file's `size` bytes at `data`, then a NUL and kPadding more zeros (so that the cutting may
// read sixteen bytes at a time up to the very end): mapped from the file where the system can,
// else in memory of their own.
struct TradeFileBytes {
  static constexpr std::size_t kPadding = 15;
  const char* data = nullptr;
  std::size_t size = 0;
  platform::MappedFileBytes mapped;
  std::unique_ptr<char[]> owned;
};

// The same text as DecodeTradeFileText, followed by a NUL and the padding: the bytes themselves
// when they are valid UTF-8 (no copy is made), else their decoded form, held in `converted`.
// Nothing when the file is refused.
std::optional<std::string_view> DecodeTradeFileText(const TradeFileBytes& bytes, std::string& converted);

// Where the text's first record starts: past the line breaks and lines of blanks it begins
// with. An empty line makes no record wherever it stands: between records it is part of a line
// break, at the start it is passed here. `readableEnd` as for FindNextLine.
const char* PassBlankLines(const char* text, const char* readableEnd = nullptr);

// Number of records in the text, trailing blank records not counted. A record is blank
// when it holds nothing but separators, spaces, tabs, CR and LF. The records start at
// PassBlankLines of the text. `readableEnd` as for FindNextLine.
//
// `readableEnd`, where the functions take it, also bounds every scan: none reads a byte at or
// past it, whatever the bytes before it hold. A text taken from a file that other programs
// write is always scanned with it, so that nothing after the length taken is ever read.
int CountDataLines(const char* separators, const char* text, int merge, const char* readableEnd = nullptr);

// Start of the record after the one starting at `text`; the terminating NUL when the text
// runs out; null for a null text. With `readableEnd`, every byte before it may be read (the
// text's NUL lies before it), so that the line's end is looked for many bytes at a time.
const char* FindNextLine(const char* text, int merge, const char* readableEnd = nullptr);

// Start of the field after the one at `position` within the record that starts at
// `recordStart`; the record's end when the record has no more fields.
const char* FindFieldEnd(const char* separators, const char* position, const char* recordStart, int merge);

// The cleaned text of the field at `position`: trimmed of ",; \t\n\r" at both ends, with
// every '"', '%' and ')' removed and every '(' turned into '-'. A quoted part never runs
// past the end of the record starting at `recordStart` (the field itself when null).
std::string GetNextField(const char* separators, const char* position, int merge,
                         const char* recordStart = nullptr);

// Number of fields that the separators of the record [recordStart, recordEnd) make, the line
// breaks that end it left out: "a,b," holds three whether a line end follows it or not, and a
// quoted part, separators and all, is one field. A record cut short holds fewer than its
// whole neighbours.
int CountWrittenFields(const char* separators, const char* recordStart, const char* recordEnd);

// Number of fields of the record at `recordStart`, at most `maxFields`.
int CountRecordFields(const char* separators, const char* recordStart, int merge, int maxFields = 1000);

// The same three steps for a record whose end (FindNextLine of its start) is already known, so
// that walking a record's fields does not rescan the record for each of them.
const char* FindFieldEndBefore(const char* separators, const char* position, const char* recordEnd);
std::string GetFieldBefore(const char* separators, const char* position, const char* recordEnd);
// The same field written into `field`, whose memory is reused from one field to the next.
void GetFieldBefore(const char* separators, const char* position, const char* recordEnd, std::string& field);
// GetFieldBefore into `field` and FindFieldEndBefore in one scan: the field's cleaned text, and
// the start of the next field as the return value.
const char* TakeFieldBefore(const char* separators, const char* position, const char* recordEnd, std::string& field);
// TakeFieldBefore without the copy: `field` views the text itself when the cleaning only trims
// it (most fields), else the cleaned text written into `scratch`. Valid until the next call with
// the same scratch.
const char* TakeFieldView(const char* separators, const char* position, const char* recordEnd, std::string& scratch,
                          std::string_view& field);
int CountRecordFieldsBefore(const char* separators, const char* recordStart, const char* recordEnd,
                            int maxFields = 1000);

// TakeFieldView for one set of separators, looked at once (a file's fields): what a byte is to
// the cutting, a separator, a line break or a byte the cleaning would touch, is read from a
// table instead of from the separators, and a field without quotes or such bytes is viewed as
// it stands. The separators must outlive the cutter. With `readableEnd`, every byte of the text
// before it may be read (bytes past a field's record are read but never change what is cut), so
// that the scans go sixteen bytes at a time up to the last field.
class FieldCutter {
 public:
  explicit FieldCutter(const char* separators, const char* readableEnd = nullptr);
  // Inline for the quick path of a quoted run, which a file's read takes for most of its fields.
  const char* TakeFieldView(const char* position, const char* recordEnd, std::string& scratch,
                            std::string_view& field) const;

  // What m_kind says of a plain byte (one the cutting passes over) and of a separator.
  static constexpr std::uint8_t kPlainKind = 0;
  static constexpr std::uint8_t kSeparatorKind = 2;

 private:
  // Every field but the quoted runs the quick path takes.
  [[gnu::noinline]] const char* TakeOtherField(const char* position, const char* recordEnd, std::string& scratch,
                                               std::string_view& field) const;

  const char* m_separators;
  const char* m_readableEnd;
  bool m_quoteSeparates;  // a quote that separates takes every field the long way
  bool m_quickQuotes;     // the bytes past a record may be read, and a quote does not separate
  std::array<std::uint8_t, 256> m_kind;
};

inline const char* FieldCutter::TakeFieldView(const char* position, const char* end, std::string& scratch,
                                              std::string_view& field) const {
#if defined(__SSE2__)
  if (m_quickQuotes && position != end && position != nullptr && *position == '"') {
    // One quoted run without marks (a percent sign or a parenthesis), its closing quote in the
    // first thirty-two bytes, and a separator or the record's end after it: found here with the
    // fewest steps, as TakeOtherField finds it. The bytes read past the record (up to
    // m_readableEnd) are masked off by the closing quote's place.
    const __m128i quote = _mm_set1_epi8('"'), nul = _mm_setzero_si128(), percent = _mm_set1_epi8('%');
    const __m128i parenthesis = _mm_set1_epi8('('), lowBitOff = _mm_set1_epi8(static_cast<char>(0xFE));
    const char* const p = position + 1;
    if (m_readableEnd - p >= 32) {
      const auto mask = [](__m128i low, __m128i high) {
        return static_cast<unsigned>(_mm_movemask_epi8(low)) | (static_cast<unsigned>(_mm_movemask_epi8(high)) << 16);
      };
      // '(' and ')' differ in their lowest bit only.
      const auto marked = [&](__m128i chunk) {
        return _mm_or_si128(_mm_cmpeq_epi8(chunk, percent), _mm_cmpeq_epi8(_mm_and_si128(chunk, lowBitOff), parenthesis));
      };
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
      const unsigned stops = mask(_mm_or_si128(_mm_cmpeq_epi8(a, quote), _mm_cmpeq_epi8(a, nul)),
                                  _mm_or_si128(_mm_cmpeq_epi8(b, quote), _mm_cmpeq_epi8(b, nul)));
      if (stops != 0) {
        const int at = std::countr_zero(stops);
        const char* const close = p + at;
        if (close < end && *close == '"' && (mask(marked(a), marked(b)) & ((1u << at) - 1)) == 0) {
          const char* const after = close + 1;
          if (after == end) {
            field = std::string_view(p, static_cast<std::size_t>(at));
            return end;
          }
          if (m_kind[static_cast<unsigned char>(*after)] == kSeparatorKind) {
            field = std::string_view(p, static_cast<std::size_t>(at));
            return after + 1;
          }
        }
      }
    }
  }
#endif
  // A run of plain bytes ("1", "-1") up to its separator, as TakeOtherField views it.
  if (m_quickQuotes && position != end && position != nullptr && m_kind[static_cast<unsigned char>(*position)] == kPlainKind) {
    const char* p = position + 1;
    while (p != end && m_kind[static_cast<unsigned char>(*p)] == kPlainKind) ++p;
    if (p != end && m_kind[static_cast<unsigned char>(*p)] == kSeparatorKind) {
      field = std::string_view(position, static_cast<std::size_t>(p - position));
      return p + 1;
    }
  }
  return TakeOtherField(position, end, scratch, field);
}

// Passes `count` lines from `text` (used to skip header lines), the empty lines the text starts
// with not counted; `readableEnd` as for FindNextLine.
const char* SkipLines(const char* text, int count, const char* readableEnd = nullptr);

// Replaces every '(' by '-' in place; returns the number of replacements. Accounting-style
// negatives such as (3.5) become -3.5 once the ')' is gone.
int ReplaceParenWithMinus(std::string& text);
