/*
 * Converts between civil dates and OLE day numbers and does date arithmetic. Stored values below
 * zero run their fraction backwards, so a sum is made on the linear scale and comes back through
 * fromLinear. Civil conversion uses a pair of day-count functions that undo each other on the same
 * base day. The replaceable clock is the shared changing state, kept under a mutex.
 */
#include "platform/oledate.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>

namespace platform {
namespace {

// Index 0 is filler so that months 1 to 12 index directly. There is no entry 13, which is why
// fromCivil handles December by itself.
constexpr int kDaysBeforeMonth[2][13] = {
    {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days from 1899-12-30 to the given civil date (proleptic Gregorian).
long daysFromCivil(int y, int m, int d) {
  // Howard Hinnant's days_from_civil, shifted from 1970-01-01 to 1899-12-30.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Years are counted from March here, which puts the leap day last.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the era is 4 and doe 135080: 584388 + 135080 - 719468 is 0, which leaves 25569,
  // the days since 1899-12-30.
  return era * 146097 + static_cast<long>(doe) - 719468 + 25569;
}

void civilFromDays(long z, int& y, int& m, int& d) {
  z -= 25569;
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long yy = static_cast<long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

std::mutex g_clockMutex;
LocalClock g_clock;

double systemLocalNow() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  OleDate d = OleDate::fromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                 local.tm_min, local.tm_sec);
  return d.value() + static_cast<double>(ms) / 86400000.0;
}

}  // namespace

// Linear -1.75 has floor -2 and fraction 0.25, so it is stored as -2.25, 06:00 on 1899-12-28.
double OleDate::fromLinear(double lin) {
  if (lin >= 0) return lin;
  double day = std::floor(lin);
  return day - (lin - day);
}

OleDate OleDate::fromCivil(int year, int month, int day, int hour, int minute, int second) {
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 59)
    return invalid();
  int leap = isLeap(year) ? 1 : 0;
  int monthDays = (month == 12 ? 31 : kDaysBeforeMonth[leap][month + 1] - kDaysBeforeMonth[leap][month]);
  if (day > monthDays) return invalid();
  double days = static_cast<double>(daysFromCivil(year, month, day));
  double frac = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  return OleDate(days >= 0 ? days + frac : days - frac);
}

OleDate OleDate::now() {
  std::lock_guard<std::mutex> lock(g_clockMutex);
  // The clock runs with the mutex held, so it must not call OleDate::now or setLocalClock itself.
  return OleDate(g_clock ? g_clock() : systemLocalNow());
}

void setLocalClock(LocalClock clock) {
  std::lock_guard<std::mutex> lock(g_clockMutex);
  g_clock = std::move(clock);
}

bool OleDate::toCivil(CivilTime& out) const {
  // Written as a negated range so that NaN fails too. The one-day margin leaves the final decision
  // to the year check after rounding.
  if (!isValid() || !(m_value >= kMinValue - 1 && m_value <= kMaxValue + 1)) return false;
  // Round to the nearest second on the linear scale, then split day and time.
  double lin = toLinear(m_value);
  // Rounding before the split lets 23:59:59.6 become 00:00:00 of the next day, with the date
  // moving too.
  double secs = std::floor(lin * 86400.0 + 0.5);
  double dayPart = std::floor(secs / 86400.0);
  long secOfDay = static_cast<long>(secs - dayPart * 86400.0);
  long dayNum = static_cast<long>(dayPart);
  civilFromDays(dayNum, out.year, out.month, out.day);
  if (out.year < 100 || out.year > 9999) return false;
  out.hour = static_cast<int>(secOfDay / 3600);
  out.minute = static_cast<int>((secOfDay / 60) % 60);
  out.second = static_cast<int>(secOfDay % 60);
  // 1899-12-30 was a Saturday.
  long dow = ((dayNum % 7) + 7 + 6) % 7;  // 0 = Sunday
  out.dayOfWeek = static_cast<int>(dow) + 1;
  out.dayOfYear = kDaysBeforeMonth[isLeap(out.year) ? 1 : 0][out.month] + out.day;
  return true;
}

#define QVX_CIVIL_FIELD(name, field)         \
  int OleDate::name() const {               \
    CivilTime c;                            \
    return toCivil(c) ? c.field : -1;       \
  }
QVX_CIVIL_FIELD(year, year)
QVX_CIVIL_FIELD(month, month)
QVX_CIVIL_FIELD(day, day)
QVX_CIVIL_FIELD(hour, hour)
QVX_CIVIL_FIELD(minute, minute)
QVX_CIVIL_FIELD(second, second)
QVX_CIVIL_FIELD(dayOfWeek, dayOfWeek)
QVX_CIVIL_FIELD(dayOfYear, dayOfYear)
#undef QVX_CIVIL_FIELD

bool OleDate::operator==(const OleDate& o) const {
  if (m_status == DateStatus::Null && o.m_status == DateStatus::Null) return true;
  // The doubles are compared exactly, so one moment reached by different arithmetic may compare
  // unequal.
  return isValid() && o.isValid() && m_value == o.m_value;
}

OleDate OleDate::operator+(const OleSpan& s) const {
  if (m_status == DateStatus::Null || s.status() == DateStatus::Null) return null();
  if (!isValid() || !s.isValid()) return invalid();
  // Stored -1.25 plus half a day is linear -0.75 + 0.5 = -0.25, stored as -1.75: 18:00 on the same
  // day.
  double v = fromLinear(linear() + s.days());
  if (v < kMinValue || v > kMaxValue) return invalid();
  return OleDate(v);
}

OleDate OleDate::operator-(const OleSpan& s) const {
  return *this + OleSpan(-s.days(), s.status());
}

// Parts need not be normalized: 0 days and 36 hours give 1.5.
OleSpan OleSpan::fromParts(int days, int hours, int minutes, int seconds) {
  return OleSpan(days + (hours * 3600.0 + minutes * 60.0 + seconds) / 86400.0);
}

bool OleSpan::operator==(const OleSpan& o) const {
  if (m_status == DateStatus::Null && o.m_status == DateStatus::Null) return true;
  return isValid() && o.isValid() && m_days == o.m_days;
}

}  // namespace platform
