#pragma once
// OLE automation dates: days since 30 December 1899 as a double; the fraction is the
// time of day, counted forward from the day also for dates before 1899-12-30
// (-1.25 is 1899-12-29 06:00). Each value carries a status.
#include <cmath>
#include <cstdint>
#include <functional>

namespace platform {

enum class DateStatus : std::int32_t { Valid = 0, Invalid = 1, Null = 2 };

struct CivilTime {
  int year = 0, month = 0, day = 0;  // month 1-12, day 1-31
  int hour = 0, minute = 0, second = 0;
  int dayOfWeek = 0;  // 1 = Sunday ... 7 = Saturday
  int dayOfYear = 0;  // 1 = 1 January
};

class OleSpan;

class OleDate {
 public:
  static constexpr double kMinValue = -657434.0;            // 100-01-01
  static constexpr double kMaxValue = 2958465.99999999;     // 9999-12-31 23:59:59

  constexpr OleDate() = default;  // valid, value 0 (1899-12-30 00:00)
  constexpr explicit OleDate(double value, DateStatus status = DateStatus::Valid)
      : m_value(value), m_status(status) {}

  static OleDate null() { return OleDate(0.0, DateStatus::Null); }
  static OleDate invalid() { return OleDate(0.0, DateStatus::Invalid); }
  // Invalid when a field is out of range (years 100 to 9999).
  static OleDate fromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  // Local time now, from the injectable clock.
  static OleDate now();

  double value() const { return m_value; }
  DateStatus status() const { return m_status; }
  bool isValid() const { return m_status == DateStatus::Valid; }
  bool isNull() const { return m_status == DateStatus::Null; }
  void set(double value, DateStatus status) { m_value = value; m_status = status; }
  void setStatus(DateStatus s) { m_status = s; }

  // The value on a continuous time line (equal to value() from 1899-12-30 on).
  double linear() const { return toLinear(m_value); }
  // Inline: the statistics take the length of every trade.
  static double toLinear(double v) {
    if (v >= 0) return v;
    const double day = std::ceil(v);  // toward zero
    return day + (day - v);
  }
  static double fromLinear(double linearValue);

  // Civil fields rounded to the nearest second; false when invalid or out of range.
  bool toCivil(CivilTime& out) const;
  int year() const;
  int month() const;
  int day() const;
  int hour() const;
  int minute() const;
  int second() const;
  int dayOfWeek() const;
  int dayOfYear() const;

  // Equal when both valid with equal values or both null; an invalid date equals nothing.
  bool operator==(const OleDate& o) const;
  bool operator!=(const OleDate& o) const { return !(*this == o); }
  // Order on the linear value (valid dates only; compare validity first where it matters).
  bool operator<(const OleDate& o) const { return linear() < o.linear(); }
  bool operator>(const OleDate& o) const { return linear() > o.linear(); }
  bool operator<=(const OleDate& o) const { return linear() <= o.linear(); }
  bool operator>=(const OleDate& o) const { return linear() >= o.linear(); }

  inline OleSpan operator-(const OleDate& o) const;
  OleDate operator+(const OleSpan& s) const;
  OleDate operator-(const OleSpan& s) const;

 private:
  double m_value = 0.0;
  DateStatus m_status = DateStatus::Valid;
};

class OleSpan {
 public:
  static constexpr double kMaxDays = 3615897.0;

  constexpr OleSpan() = default;
  explicit OleSpan(double days, DateStatus status = DateStatus::Valid)
      : m_days(days), m_status(status) {
    if (m_status == DateStatus::Valid && !(std::fabs(days) <= kMaxDays)) m_status = DateStatus::Invalid;
  }
  static OleSpan fromParts(int days, int hours, int minutes, int seconds);

  double days() const { return m_days; }
  DateStatus status() const { return m_status; }
  bool isValid() const { return m_status == DateStatus::Valid; }
  bool operator==(const OleSpan& o) const;
  bool operator!=(const OleSpan& o) const { return !(*this == o); }

 private:
  double m_days = 0.0;
  DateStatus m_status = DateStatus::Valid;
};

OleSpan OleDate::operator-(const OleDate& o) const {
  if (m_status == DateStatus::Null || o.m_status == DateStatus::Null)
    return OleSpan(0.0, DateStatus::Null);
  if (!isValid() || !o.isValid()) return OleSpan(0.0, DateStatus::Invalid);
  return OleSpan(linear() - o.linear());
}

// The clock that OleDate::now reads: local wall time as an OLE value. Tests replace it.
using LocalClock = std::function<double()>;
void setLocalClock(LocalClock clock);  // an empty function restores the system clock

}  // namespace platform
