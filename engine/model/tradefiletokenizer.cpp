#include "engine/model/tradefiletokenizer.h"

#include <array>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/textcodec.h"

namespace {

bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

// What a line may hold and still be empty to a trader: a line of nothing but spaces and tabs is
// no record, whatever the separators.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// From p, where a line starts: past every line of nothing but blanks that follows, with the
// line breaks after it. A run of blanks that reaches `end` or the NUL is such a line too (the
// last, without its line end). `end` may be null: the NUL alone then ends the text.
const char* passBlankOnlyLines(const char* p, const char* end) {
  for (;;) {
    const char* q = p;
    while (q != end && isBlank(*q)) ++q;
    if (q == p || (q != end && *q != '\0' && !isLineBreak(*q))) return p;
    while (q != end && isLineBreak(*q)) ++q;
    p = q;
  }
}

// Past the run of line breaks at p and the lines of blanks after it: the end of a line inside a
// record, where the walks over its fields go on to its next line or reach its end.
const char* passBreaks(const char* p, const char* end) {
  const char* q = p;
  while (q != end && isLineBreak(*q)) ++q;
  return q == p ? p : passBlankOnlyLines(q, end);
}

// Whether the line starting at p (after a line break) holds nothing but blanks, up to its line
// break, the NUL or `end`.
bool blankOnlyLineAt(const char* p, const char* end) { return passBlankOnlyLines(p, end) != p; }

// NUL is never a separator (it ends the set).
bool isSeparator(const char* separators, char c) {
  if (c == '\0' || separators == nullptr) return false;
  for (const char* s = separators; *s != '\0'; ++s)
    if (*s == c) return true;
  return false;
}

// The first CR, LF or NUL from p. Thirty-two bytes at a time while they lie before `readable`
// (bytes up to it may be read): a byte no greater than CR is looked for first, with two
// operations a chunk, and only where one is found are the three bytes told apart.
const char* findLineEnd(const char* p, const char* readable) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), nul = _mm_setzero_si128();
  const auto lineEnds = [&](__m128i chunk) {
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)), _mm_cmpeq_epi8(chunk, nul))));
  };
  for (; readable - p >= 32; p += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i low = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(a, cr), a), _mm_cmpeq_epi8(_mm_min_epu8(b, cr), b));
    if (_mm_movemask_epi8(low) == 0) continue;
    if (const unsigned ends = lineEnds(a) | (lineEnds(b) << 16)) return p + std::countr_zero(ends);
  }
#endif
  // Never past `readable`, even were the NUL gone: the text's end is the bound, not its NUL.
  while (p != readable && *p != '\r' && *p != '\n' && *p != '\0') ++p;
  return p;
}

// Past the line at p and the break that ends it, lines of blanks after the break included.
// `readable` bounds the scan as for findLineEnd; null for a text whose NUL alone ends it (one
// the program made itself).
const char* passLineBreak(const char* p, const char* readable = nullptr) {
  // Nearly every line's end: CR LF, and the next line starts with neither a break nor a blank.
  const auto plainEnd = [](const char* at) {
    return at[0] == '\r' && at[1] == '\n' && !isLineBreak(at[2]) && !isBlank(at[2]);
  };
  if (readable == nullptr) {
    p += std::strcspn(p, "\r\n");  // stops at the NUL too
    if (plainEnd(p)) return p + 2;
    if (!isLineBreak(*p)) return p;
    return passBreaks(p, nullptr);
  }
  p = findLineEnd(p, readable);
  if (readable - p >= 3 && plainEnd(p)) return p + 2;
  if (p == readable || !isLineBreak(*p)) return p;
  return passBreaks(p, readable);
}

#if defined(__SSE2__)
// Bit i set where byte i of the 16 at p is a or b.
int MatchesOf(const char* p, __m128i a, __m128i b) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, a), _mm_cmpeq_epi8(chunk, b)));
}
#endif

// The first byte of [p, end) that is `a` or `b`, else end. Sixteen bytes at a time while the
// range holds them: most fields of a trade file are one run of text inside quotes.
const char* findEither(const char* p, const char* end, char a, char b) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  for (; end - p >= 16; p += 16)
    if (const int m = MatchesOf(p, va, vb)) return p + std::countr_zero(static_cast<unsigned>(m));
#endif
  while (p != end && *p != a && *p != b) ++p;
  return p;
}

// Scans the field at `position` and returns where the scan stopped: at the separator or
// line break that ends it, at the NUL, or at `end` (the record's end).
const char* scanField(const char* separators, const char* position, const char* end) {
  const char* p = position;
  for (;;) {
    if (p != end && *p == '"') {
      // Inside quotes only the closing quote, the NUL or the record's end stops the scan.
      p = findEither(p + 1, end, '"', '\0');
      if (p == end || *p == '\0') return p;
      ++p;
      continue;
    }
    if (p == end || *p == '\0' || isLineBreak(*p) || isSeparator(separators, *p)) return p;
    ++p;
  }
}

bool isBlankRecord(const char* separators, const char* begin, const char* end) {
  for (const char* p = begin; p != end; ++p)
    if (!isBlank(*p) && !isLineBreak(*p) && !isSeparator(separators, *p)) return false;
  return true;
}

// How many bytes from the text's start are ASCII and not NUL, in steps of 32 (what is left
// after the last whole step counts as not looked at).
std::size_t plainAsciiLength(std::string_view text) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 32 <= text.size(); i += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + 16));
    // A byte's top bit is set above ASCII; the lesser of two bytes is zero where either is.
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_cmpeq_epi8(_mm_min_epu8(a, b), zero))) != 0) break;
  }
#endif
  return i;
}

}  // namespace

std::optional<std::string> DecodeTradeFileText(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // A UTF-16 file whose last code unit is cut short is damaged, and its last record with it:
  // reading it would invent a trade from the stray byte.
  if (bytes.size() >= 2 && bytes.size() % 2 != 0 &&
      ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)))
    return std::nullopt;
  std::string text = platform::decodeExternalText(bytes);
  // Older versions ended their files with a NUL; anywhere else it means the bytes are not
  // text, and cutting the file there would read only its first trades.
  const std::size_t end = text.find_last_not_of('\0');
  text.resize(end == std::string::npos ? 0 : end + 1);
  if (text.find('\0') != std::string::npos) return std::nullopt;
  return text;
}

std::optional<std::string_view> DecodeTradeFileText(const TradeFileBytes& bytes, std::string& converted) {
  const std::string_view all(bytes.data, bytes.size);
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(all[i]); };
  const bool utf16 = all.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF));
  if (!utf16) {
    std::string_view text = all;
    if (text.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) text.remove_prefix(3);
    // Nearly every file is ASCII without NULs: its bytes are looked at once for both, and only
    // what follows the first byte that is neither goes through the two checks below.
    const std::size_t plain = plainAsciiLength(text);
    if (platform::isValidUtf8(text.substr(plain))) {
      while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
      if (text.size() > plain && std::memchr(text.data() + plain, '\0', text.size() - plain) != nullptr)
        return std::nullopt;
      // The text ends at the first of the NULs it was cut off from, or at the one after the bytes.
      return text;
    }
  }
  std::optional<std::string> decoded = DecodeTradeFileText(all);
  if (!decoded) return std::nullopt;
  converted = std::move(*decoded);
  return std::string_view(converted);
}

const char* FindNextLine(const char* text, int merge, const char* readableEnd) {
  if (text == nullptr) return nullptr;
  const char* p = passLineBreak(text, readableEnd);
  if (merge == 1) p = passLineBreak(p, readableEnd);
  return p;
}

const char* PassBlankLines(const char* text, const char* readableEnd) {
  if (text == nullptr) return nullptr;
  while (text != readableEnd && isLineBreak(*text)) ++text;
  return passBlankOnlyLines(text, readableEnd);
}

const char* SkipLines(const char* text, int count, const char* readableEnd) {
  if (text == nullptr) return nullptr;
  text = PassBlankLines(text, readableEnd);
  for (int i = 0; i < count && text != readableEnd && *text != '\0'; ++i) text = passLineBreak(text, readableEnd);
  return text;
}

namespace {

// CountDataLines for single-line records when every byte before `readable` may be read. A record
// starts at the text's first byte and at every byte after a CR or LF that is neither of them nor
// the NUL: those starts are counted thirty-two bytes at a time, where a byte no greater than CR
// is found first. A start at a blank is looked at on its own: a line of blanks is no record.
// The trailing blank records are those that start after the last byte that is no blank, line
// break or separator.
int countSingleLineRecords(const char* separators, const char* text, const char* readable) {
  const auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
  if (text == readable || *text == '\0') return 0;
  long long count = 0;
  bool afterBreak = true;  // the first byte (no line break: PassBlankLines) starts a record
  const char* p = text;
  const char* end = nullptr;  // the text's NUL
  // A record starts at `at` unless its line holds nothing but blanks.
  const auto startAt = [&](const char* at) {
    if (!isBlank(*at) || !blankOnlyLineAt(at, readable)) ++count;
  };
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), nul = _mm_setzero_si128();
  const auto maskOf = [](__m128i a, __m128i b) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(a)) | (static_cast<std::uint32_t>(_mm_movemask_epi8(b)) << 16);
  };
  const __m128i space = _mm_set1_epi8(' ');
  const auto lowBytes = [cr](__m128i chunk) { return _mm_cmpeq_epi8(_mm_min_epu8(chunk, cr), chunk); };
  // Past 32 bytes that hold a line break, a tab or the NUL: the records started there counted,
  // and whether the text ends in them.
  const auto countStarts = [&](const char* at) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
    const std::uint32_t breaks = maskOf(_mm_or_si128(_mm_cmpeq_epi8(a, cr), _mm_cmpeq_epi8(a, lf)),
                                        _mm_or_si128(_mm_cmpeq_epi8(b, cr), _mm_cmpeq_epi8(b, lf)));
    const std::uint32_t nuls = maskOf(_mm_cmpeq_epi8(a, nul), _mm_cmpeq_epi8(b, nul));
    std::uint32_t starts = ~breaks & ~nuls & ((breaks << 1) | (afterBreak ? 1u : 0u));
    if (nuls != 0) starts &= (nuls & (0u - nuls)) - 1;  // nothing from the NUL on
    // A start at a byte no greater than a space (a blank, or another control byte) is looked at
    // on its own; nearly every line starts with a letter, a digit or a quote.
    const std::uint32_t low =
        maskOf(_mm_cmpeq_epi8(_mm_min_epu8(a, space), a), _mm_cmpeq_epi8(_mm_min_epu8(b, space), b));
    if ((starts & low) == 0) {
      for (; starts != 0; starts &= starts - 1) ++count;
    } else {
      for (; starts != 0; starts &= starts - 1) {
        const char* const start = at + std::countr_zero(starts);
        if (static_cast<unsigned char>(*start) <= ' ')
          startAt(start);
        else
          ++count;
      }
    }
    afterBreak = (breaks >> 31) != 0;
    if (nuls != 0) end = at + std::countr_zero(nuls);
  };
  // A start in 32 bytes without a line break or the NUL is their first byte, after a break.
  const auto passPlain = [&](const char* at) {
    if (afterBreak) startAt(at);
    afterBreak = false;
  };
  // Most of a record lies between its line breaks: sixty-four bytes are looked at a time.
  while (readable - p >= 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    const int front = _mm_movemask_epi8(_mm_or_si128(lowBytes(a), lowBytes(b)));
    const int back = _mm_movemask_epi8(_mm_or_si128(lowBytes(c), lowBytes(d)));
    if ((front | back) == 0) {
      passPlain(p);
      p += 64;
      continue;
    }
    if (front != 0) countStarts(p);
    else passPlain(p);
    if (end != nullptr) break;
    if (back != 0) countStarts(p + 32);
    else passPlain(p + 32);
    if (end != nullptr) break;
    p += 64;
  }
  for (; end == nullptr && readable - p >= 32; p += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    if (_mm_movemask_epi8(_mm_or_si128(lowBytes(a), lowBytes(b))) == 0)
      passPlain(p);
    else
      countStarts(p);
  }
#endif
  if (end == nullptr) {
    for (; p != readable && *p != '\0'; ++p) {
      if (afterBreak && !isBreak(*p)) startAt(p);
      afterBreak = isBreak(*p);
    }
    end = p;
  }
  const auto blank = [&](char c) { return isBlank(c) || isBreak(c) || isSeparator(separators, c); };
  const char* last = end;
  while (last != text && blank(last[-1])) --last;
  if (last == text) return 0;
  // The records that start after the last byte of data (at `last - 1`) are blank; the lines of
  // blanks among them were never counted.
  for (const char* q = last; q != end; ++q)
    if (isBreak(q[-1]) && !isBreak(*q) && !blankOnlyLineAt(q, readable)) --count;
  return static_cast<int>(count);
}

}  // namespace

int CountDataLines(const char* separators, const char* text, int merge, const char* readableEnd) {
  if (text == nullptr) return 0;
  text = PassBlankLines(text, readableEnd);
  if (merge == 0 && readableEnd != nullptr) return countSingleLineRecords(separators, text, readableEnd);
  int count = 0;
  int trailing = 0;
  const char* p = text;
  while (p != readableEnd && *p != '\0') {
    const char* e = FindNextLine(p, merge, readableEnd);
    ++count;
    if (isBlankRecord(separators, p, e))
      ++trailing;
    else
      trailing = 0;
    p = e;
  }
  return count - trailing;
}

const char* FindFieldEnd(const char* separators, const char* position, const char* recordStart, int merge) {
  if (position == nullptr || recordStart == nullptr) return position;
  return FindFieldEndBefore(separators, position, FindNextLine(recordStart, merge));
}

const char* FindFieldEndBefore(const char* separators, const char* position, const char* end) {
  if (position == nullptr) return position;
  if (position != end && isSeparator(separators, *position)) return position + 1;
  if (position != end && isLineBreak(*position)) {
    // Each break is a field of its own; the lines of blanks after the last are passed with it.
    const char* next = position + 1;
    return next != end && isLineBreak(*next) ? next : passBlankOnlyLines(next, end);
  }
  const char* p = scanField(separators, position, end);
  if (p != end && *p != '\0' && isSeparator(separators, *p)) return p + 1;
  return passBreaks(p, end);
}

int CountRecordFields(const char* separators, const char* recordStart, int merge, int maxFields) {
  if (recordStart == nullptr) return 0;
  return CountRecordFieldsBefore(separators, recordStart, FindNextLine(recordStart, merge), maxFields);
}

int CountRecordFieldsBefore(const char* separators, const char* recordStart, const char* end, int maxFields) {
  if (recordStart == nullptr) return 0;
  int count = 0;
  const char* p = recordStart;
  while (count < maxFields) {
    const char* next = FindFieldEndBefore(separators, p, end);
    ++count;
    if (next == end || next == p) break;
    p = next;
  }
  return count;
}

int CountWrittenFields(const char* separators, const char* recordStart, const char* recordEnd) {
  if (recordStart == nullptr) return 0;
  int count = 1;
  for (const char* p = recordStart;;) {
    const char* stop = scanField(separators, p, recordEnd);
    if (stop == recordEnd || *stop == '\0') return count;
    // A separator starts the next field; so does the second line of a merged record. The breaks
    // (and lines of blanks) that end the record start none.
    if (isLineBreak(*stop)) {
      p = passBreaks(stop, recordEnd);
      if (p == recordEnd || *p == '\0') return count;
    } else {
      p = stop + 1;
    }
    ++count;
  }
}

std::string GetNextField(const char* separators, const char* position, int merge, const char* recordStart) {
  if (position == nullptr) return {};
  return GetFieldBefore(separators, position, FindNextLine(recordStart != nullptr ? recordStart : position, merge));
}

std::string GetFieldBefore(const char* separators, const char* position, const char* end) {
  std::string field;
  GetFieldBefore(separators, position, end, field);
  return field;
}

namespace {

bool isTrimmed(char c) { return c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether [p, stop) holds a character the cleaning drops or changes: a quote, a percent sign
// or a parenthesis.
bool hasMarks(const char* p, const char* stop) {
  static constexpr std::array<bool, 256> kMark = [] {
    std::array<bool, 256> mark{};
    for (const unsigned char c : {'"', '%', '(', ')'}) mark[c] = true;
    return mark;
  }();
#if defined(__SSE2__)
  if (stop - p >= 16) {
    const __m128i quote = _mm_set1_epi8('"'), percent = _mm_set1_epi8('%');
    const __m128i open = _mm_set1_epi8('('), close = _mm_set1_epi8(')');
    const auto any = [&](const char* at) {
      return (MatchesOf(at, quote, percent) | MatchesOf(at, open, close)) != 0;
    };
    for (; stop - p > 16; p += 16)
      if (any(p)) return true;
    // The last sixteen bytes, which may overlap the chunk before.
    return any(stop - 16);
  }
#endif
  for (; p != stop; ++p)
    if (kMark[static_cast<unsigned char>(*p)]) return true;
  return false;
}

// The cleaned text of the raw field [position, stop): the bytes themselves when the cleaning
// only trims them, else the cleaned copy written into `scratch`.
std::string_view cleanFieldView(const char* position, const char* stop, std::string& scratch) {
  while (stop != position && isTrimmed(stop[-1])) --stop;
  while (position != stop && isTrimmed(*position)) ++position;
  // A quoted field ("1420.65") loses its quotes here, before the loop: every quote goes, and
  // the loop then meets none where most fields have them.
  if (stop - position >= 2 && *position == '"' && stop[-1] == '"') {
    ++position;
    --stop;
  }
  if (!hasMarks(position, stop)) return std::string_view(position, static_cast<std::size_t>(stop - position));
  // The scratch memory is reused from one field to the next: the resize costs no allocation.
  scratch.resize(static_cast<std::size_t>(stop - position));
  char* const begin = scratch.data();
  char* out = begin;
  for (const char* p = position; p != stop; ++p) {
    const char c = *p;
    if (c == '"' || c == '%' || c == ')') continue;
    *out++ = c == '(' ? '-' : c;
  }
  return std::string_view(begin, static_cast<std::size_t>(out - begin));
}

void cleanField(const char* position, const char* stop, std::string& field) {
  const std::string_view text = cleanFieldView(position, stop, field);
  // A view into `field` itself is already in place: only its length is set.
  if (text.data() == field.data())
    field.resize(text.size());
  else
    field.assign(text);
}

}  // namespace

void GetFieldBefore(const char* separators, const char* position, const char* end, std::string& field) {
  field.clear();
  if (position == nullptr || *position == '\0' || isLineBreak(*position) || isSeparator(separators, *position))
    return;
  cleanField(position, scanField(separators, position, end), field);
}

const char* TakeFieldBefore(const char* separators, const char* position, const char* end, std::string& field) {
  field.clear();
  if (position == nullptr || position == end || *position == '\0' || isLineBreak(*position) ||
      isSeparator(separators, *position))
    return FindFieldEndBefore(separators, position, end);
  const char* p = scanField(separators, position, end);
  cleanField(position, p, field);
  if (p != end && *p != '\0' && isSeparator(separators, *p)) return p + 1;
  return passBreaks(p, end);
}

const char* TakeFieldView(const char* separators, const char* position, const char* end, std::string& scratch,
                          std::string_view& field) {
  field = {};
  if (position == nullptr || position == end || *position == '\0' || isLineBreak(*position) ||
      isSeparator(separators, *position))
    return FindFieldEndBefore(separators, position, end);
  // Most fields are one quoted run followed by the separator: the scan stops right after the
  // closing quote, and the cleaning only takes off the two quotes (nothing is trimmed inside
  // them), which is the run itself when it holds no marks.
  if (*position == '"') {
    const char* close = findEither(position + 1, end, '"', '\0');
    const char* after = close == end ? end : close + 1;
    if (close != end && *close == '"' &&
        (after == end || *after == '\0' || isLineBreak(*after) || isSeparator(separators, *after)) &&
        !hasMarks(position + 1, close)) {
      field = std::string_view(position + 1, static_cast<std::size_t>(close - position - 1));
      const char* p = after;
      if (p != end && *p != '\0' && isSeparator(separators, *p)) return p + 1;
      return passBreaks(p, end);
    }
  }
  const char* p = scanField(separators, position, end);
  field = cleanFieldView(position, p, scratch);
  if (p != end && *p != '\0' && isSeparator(separators, *p)) return p + 1;
  return passBreaks(p, end);
}

namespace {

// What a byte is to FieldCutter. A byte that is two of these is the first that applies in this
// order: the NUL, a separator, a line break, then a byte the cleaning would trim, drop or change.
enum : std::uint8_t { kPlainByte, kEndByte, kSeparatorByte, kBreakByte, kCleanedByte };
static_assert(kPlainByte == FieldCutter::kPlainKind && kSeparatorByte == FieldCutter::kSeparatorKind);

// The first quote or NUL of [p, end), else end, as findEither gives it, and whether a mark (a
// percent sign or a parenthesis) stands before it; at the first mark the scan may stop short.
// The marks are looked for in the same sixteen bytes as the quote, which hasMarks would read
// again; sixteen bytes are read at a time while they lie before `readable`, what lies past
// `end` left out.
const char* findUnmarkedClose(const char* p, const char* end, const char* readable, bool& marked) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"'), nul = _mm_setzero_si128(), percent = _mm_set1_epi8('%');
  // '(' and ')' differ in their lowest bit only.
  const __m128i parenthesis = _mm_set1_epi8('('), lowBitOff = _mm_set1_epi8(static_cast<char>(0xFE));
  while (readable - p >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned stops = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, nul))));
    unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(chunk, percent), _mm_cmpeq_epi8(_mm_and_si128(chunk, lowBitOff), parenthesis))));
    const std::ptrdiff_t left = end - p;
    if (left < 16) {
      const unsigned inside = (1u << left) - 1;
      stops &= inside;
      marks &= inside;
    }
    if (stops != 0) {
      const int at = std::countr_zero(stops);
      marked = (marks & ((1u << at) - 1)) != 0;
      return p + at;
    }
    if (marks != 0) {
      marked = true;
      return p;
    }
    if (left <= 16) {
      marked = false;
      return end;
    }
    p += 16;
  }
#endif
  const char* const from = p;
  p = findEither(p, end, '"', '\0');
  marked = hasMarks(from, p);
  return p;
}

}  // namespace

FieldCutter::FieldCutter(const char* separators, const char* readableEnd)
    : m_separators(separators), m_readableEnd(readableEnd), m_quoteSeparates(false), m_quickQuotes(false), m_kind{} {
  for (const unsigned char c : {'"', '%', '(', ')', ',', ';', ' ', '\t'}) m_kind[c] = kCleanedByte;
  m_kind['\r'] = m_kind['\n'] = kBreakByte;
  for (const char* s = separators; s != nullptr && *s != '\0'; ++s) {
    m_kind[static_cast<unsigned char>(*s)] = kSeparatorByte;
    if (*s == '"') m_quoteSeparates = true;
  }
  m_kind[0] = kEndByte;
  m_quickQuotes = m_readableEnd != nullptr && !m_quoteSeparates;
}

const char* FieldCutter::TakeOtherField(const char* position, const char* end, std::string& scratch,
                                        std::string_view& field) const {
  if (m_quoteSeparates || position == nullptr || position == end)
    return ::TakeFieldView(m_separators, position, end, scratch, field);
  const auto kind = [this](const char* p) { return m_kind[static_cast<unsigned char>(*p)]; };
  // Past the field that ends at p: its separator, or the line breaks that end the record.
  const auto pass = [&](const char* p) {
    if (p != end && kind(p) == kSeparatorByte) return p + 1;
    return passBreaks(p, end);
  };
  const std::uint8_t first = kind(position);
  if (first == kPlainByte) {
    // A field of plain bytes up to its separator or line break is its own cleaned text: there is
    // nothing at either end to trim and nothing inside to drop. Anything else takes the long way.
    const char* p = position + 1;
    while (p != end && kind(p) == kPlainByte) ++p;
    if (p == end || kind(p) != kCleanedByte) {
      field = std::string_view(position, static_cast<std::size_t>(p - position));
      return pass(p);
    }
  } else if (*position == '"') {
    // One quoted run without marks followed by the field's end, as in ::TakeFieldView.
    bool marked = false;
    const char* close = findUnmarkedClose(position + 1, end, m_readableEnd != nullptr ? m_readableEnd : end, marked);
    if (!marked && close != end && *close == '"') {
      const char* after = close + 1;
      if (after == end || (kind(after) != kPlainByte && kind(after) != kCleanedByte)) {
        field = std::string_view(position + 1, static_cast<std::size_t>(close - position - 1));
        return pass(after);
      }
    }
  }
  return ::TakeFieldView(m_separators, position, end, scratch, field);
}

int ReplaceParenWithMinus(std::string& text) {
  int n = 0;
  for (char& c : text) {
    if (c == '(') {
      c = '-';
      ++n;
    }
  }
  return n;
}
