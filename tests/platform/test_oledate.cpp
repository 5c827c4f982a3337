/*
 * Pins down a date type that stores a day count in a double, converting it to calendar fields and
 * back and checking its limits, ordering, arithmetic and status rules. Below zero the stored
 * number does not run linearly with time: the whole part goes back in days, while the size of the
 * fraction still runs forward within the day. Ordering and differences are therefore expected to
 * agree with the linear form, not the raw number. The clock test replaces shared state and clears
 * it before it ends.
 */
#include <gtest/gtest.h>

#include "platform/oledate.h"

using platform::CivilTime;
using platform::DateStatus;
using platform::OleDate;
using platform::OleSpan;

// Reference values of OLE automation dates (Microsoft's DATE documentation and
// COleDateTime examples): 0 is 30 Dec 1899, 2 is 1 Jan 1900, -1.25 is 29 Dec 1899 06:00.
TEST(OleDate, ReferenceDates) {
  struct Case {
    double value;
    int y, mo, d, h, mi, s;
  };
  const Case cases[] = {
      {0.0, 1899, 12, 30, 0, 0, 0},     {2.0, 1900, 1, 1, 0, 0, 0},
      {36526.0, 2000, 1, 1, 0, 0, 0},   {-1.25, 1899, 12, 29, 6, 0, 0},
      {2.5, 1900, 1, 1, 12, 0, 0},      {-657434.0, 100, 1, 1, 0, 0, 0},
      {2958465.0, 9999, 12, 31, 0, 0, 0}, {45291.75, 2023, 12, 31, 18, 0, 0},
      {-0.5, 1899, 12, 30, 12, 0, 0},
  };
  for (const Case& c : cases) {
    CivilTime t;
    ASSERT_TRUE(OleDate(c.value).toCivil(t)) << c.value;
    EXPECT_EQ(t.year, c.y) << c.value;
    EXPECT_EQ(t.month, c.mo) << c.value;
    EXPECT_EQ(t.day, c.d) << c.value;
    EXPECT_EQ(t.hour, c.h) << c.value;
    EXPECT_EQ(t.minute, c.mi) << c.value;
    EXPECT_EQ(t.second, c.s) << c.value;
    // Both -0.5 and 0.5 mean noon on day zero, so the fields cannot give back the sign and only
    // the forward conversion is checked.
    if (c.value != -0.5) {
      EXPECT_DOUBLE_EQ(OleDate::fromCivil(c.y, c.mo, c.d, c.h, c.mi, c.s).value(), c.value) << c.value;
    }
  }
  EXPECT_EQ(OleDate(36526.0).dayOfWeek(), 7);  // 1 Jan 2000 was a Saturday
  EXPECT_EQ(OleDate(45291.0).dayOfYear(), 365);
}

TEST(OleDate, CivilConversionRoundTripsEveryDayOfSeveralCenturies) {
  // Whole days are exact in a double, so exact equality holds. The range runs from 1790 to 2119,
  // crossing 1800, 1900 and 2100, which have no leap day, and 2000, which has one.
  for (double v = -40000; v < 80000; v += 1) {
    CivilTime t;
    ASSERT_TRUE(OleDate(v).toCivil(t));
    ASSERT_EQ(OleDate::fromCivil(t.year, t.month, t.day).value(), v);
  }
}

TEST(OleDate, InvalidFieldsAndRange) {
  EXPECT_FALSE(OleDate::fromCivil(99, 12, 31).isValid());
  EXPECT_FALSE(OleDate::fromCivil(10000, 1, 1).isValid());
  EXPECT_FALSE(OleDate::fromCivil(2023, 2, 29).isValid());
  EXPECT_TRUE(OleDate::fromCivil(2024, 2, 29).isValid());
  EXPECT_FALSE(OleDate::fromCivil(2024, 13, 1).isValid());
  EXPECT_FALSE(OleDate::fromCivil(2024, 1, 1, 24).isValid());
  CivilTime t;
  EXPECT_FALSE(OleDate::null().toCivil(t));
  EXPECT_FALSE(OleDate(3e6).toCivil(t));
}

TEST(OleDate, ComparisonUsesLinearTimeBefore1899) {
  // -1.75 is 29 Dec 1899 18:00, later than -1.25 (06:00) although smaller as a number.
  EXPECT_TRUE(OleDate(-1.25) < OleDate(-1.75));
  EXPECT_TRUE(OleDate(-1.75) < OleDate(-0.0 + 0.1));
  // In linear time -1.75 is -1 + 0.75 = -0.25 and -1.25 is -0.75, half a day apart.
  EXPECT_DOUBLE_EQ((OleDate(-1.75) - OleDate(-1.25)).days(), 0.5);
  EXPECT_DOUBLE_EQ((OleDate(-1.25) + OleSpan(0.5)).value(), -1.75);
  EXPECT_DOUBLE_EQ((OleDate(0.25) - OleSpan(0.5)).value(), -1.75);
  // The trip starts from linear values because each has one stored form: -0.75 becomes -1.25 and
  // returns.
  for (double lin : {-3.9, -1.0, -0.75, 0.0, 0.3, 5.5}) EXPECT_DOUBLE_EQ(OleDate::toLinear(OleDate::fromLinear(lin)), lin);
}

TEST(OleDate, EqualityFollowsStatus) {
  EXPECT_EQ(OleDate::null(), OleDate::null());
  EXPECT_NE(OleDate::invalid(), OleDate::invalid());
  EXPECT_NE(OleDate(1.0), OleDate(1.0, DateStatus::Invalid));
  EXPECT_EQ(OleDate(1.0), OleDate(1.0));
  EXPECT_EQ((OleDate::null() - OleDate(1.0)).status(), DateStatus::Null);
  EXPECT_EQ((OleDate::invalid() - OleDate(1.0)).status(), DateStatus::Invalid);
}

TEST(OleSpan, ValidityLimit) {
  // The limit itself is valid for either sign.
  EXPECT_TRUE(OleSpan(3615897.0).isValid());
  EXPECT_TRUE(OleSpan(-3615897.0).isValid());
  EXPECT_FALSE(OleSpan(3615897.5).isValid());
  EXPECT_FALSE(OleSpan(-3615898.0).isValid());
  EXPECT_DOUBLE_EQ(OleSpan::fromParts(1, 6, 0, 0).days(), 1.25);
}

TEST(OleDate, NowComesFromTheInjectedClock) {
  platform::setLocalClock([] { return 45000.5; });
  EXPECT_EQ(OleDate::now().value(), 45000.5);
  platform::setLocalClock({});
  EXPECT_GT(OleDate::now().value(), 45000.0);
}
