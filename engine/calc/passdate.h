#pragma once
// A date the equity pass keeps for every position in 8 bytes instead of an OleDate's 16: a
// valid date is its value, a null or invalid one of value 0 a NaN of its own. Any other date
// (a NaN value, or a null or invalid one with a value) has no packed form: Pack says so and
// the pass keeps no packed dates at all, reading the records instead.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/oledate.h"

class PassDate {
 public:
  PassDate() = default;

  // False, leaving this date as it was, when `date` has no packed form.
  bool Pack(const platform::OleDate& date) {
    const double v = date.value();
    if (date.isValid()) {
      if (std::isnan(v)) return false;
      m_value = v;
      return true;
    }
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    if (bits != 0) return false;
    bits = date.isNull() ? kNullBits : kInvalidBits;
    std::memcpy(&m_value, &bits, sizeof bits);
    return true;
  }

  // The value of the date packed, as OleDate::value() gives it.
  double value() const { return m_value == m_value ? m_value : 0.0; }

  platform::OleDate Date() const {
    if (m_value == m_value) return platform::OleDate(m_value);
    std::uint64_t bits;
    std::memcpy(&bits, &m_value, sizeof bits);
    return platform::OleDate(0.0, bits == kNullBits ? platform::DateStatus::Null : platform::DateStatus::Invalid);
  }

 private:
  static constexpr std::uint64_t kInvalidBits = 0x7ff8000000000001ull;
  static constexpr std::uint64_t kNullBits = 0x7ff8000000000002ull;
  double m_value = 0.0;
};
static_assert(sizeof(PassDate) == 8);
