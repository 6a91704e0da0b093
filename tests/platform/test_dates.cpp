// Stored dates through every conversion: a file's time to the stored date,
// the stored date to its day and time of day, to a spreadsheet's serial and
// back, on both sides of 1899-12-30 (where the stored number counts the day
// back but the time of day forward), and times no calendar holds.

#include "platform/OleTypes.h"
#include "support/TestSupport.h"

#include <QtCore/QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

using namespace zz;

namespace
{

using zz::test::ZoneScope;

struct DateCase {
    QDate date;
    QTime time;
    int64_t unixTime; // the same wall time in UTC
    int64_t day; // days since 1899-12-30
    int32_t second; // of the day
    double ole; // as the catalogue stores it
    double serial; // as a spreadsheet counts it
};

constexpr double kSecond = 1.0 / 86400.0;

// In the order of time.
const DateCase kCases[] = {
    { QDate(1600, 2, 29), QTime(18, 0), -11670998400 + 64800, -109512, 64800, -109512.75, -109511.25 },
    { QDate(1850, 6, 1), QTime(12, 34, 56), -3773779200 + 45296, -18109, 45296, -18109 - 45296 * kSecond,
        -18109 + 45296 * kSecond },
    { QDate(1899, 12, 29), QTime(6, 0), -2209248000 + 21600, -1, 21600, -1.25, -0.75 },
    { QDate(1899, 12, 29), QTime(23, 59, 59), -2209248000 + 86399, -1, 86399, -1 - 86399 * kSecond, -kSecond },
    { QDate(1899, 12, 30), QTime(0, 0), -2209161600, 0, 0, 0.0, 0.0 },
    { QDate(1899, 12, 31), QTime(23, 59, 59), -2209161600 + 86400 + 86399, 1, 86399, 1 + 86399 * kSecond,
        1 + 86399 * kSecond },
    { QDate(1972, 3, 20), QTime(15, 35, 55), 69897600 + 56155, 26378, 56155, 26378 + 56155 * kSecond,
        26378 + 56155 * kSecond },
    { QDate(9999, 12, 31), QTime(23, 59, 59), 253402214400 + 86399, 2958465, 86399, 2958465 + 86399 * kSecond,
        2958465 + 86399 * kSecond },
};

} // namespace

TEST(OleDates, BeforeAtAndAfterTheEpochThroughEveryConversion)
{
    const ZoneScope utc("UTC");
    double lastSerial = -std::numeric_limits<double>::infinity();
    for (const DateCase &c : kCases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString() + " " + c.time.toString().toStdString());
        // A file's time and a local date-time give the stored number.
        EXPECT_NEAR(oleDateFromUnix(c.unixTime), c.ole, 1e-9);
        EXPECT_NEAR(toOleDate(QDateTime(c.date, c.time)), c.ole, 1e-9);
        // The stored number gives the day and the time back.
        OleDateParts parts;
        ASSERT_TRUE(splitOleDate(c.ole, parts));
        EXPECT_EQ(parts.day, c.day);
        EXPECT_EQ(parts.ms, c.second * 1000);
        EXPECT_EQ(fromOleDateFields(c.ole), QDateTime(c.date, c.time, Qt::UTC));
        EXPECT_EQ(fromOleDate(c.ole), QDateTime(c.date, c.time));
        EXPECT_NEAR(oleDateFromParts(c.day, c.second), c.ole, 1e-9);
        // A spreadsheet's serial grows with the time, and comes back.
        EXPECT_NEAR(oleDateToSerial(c.ole), c.serial, 1e-9);
        EXPECT_NEAR(oleDateFromSerial(c.serial), c.ole, 1e-9);
        EXPECT_GT(c.serial, lastSerial);
        lastSerial = c.serial;
    }
}

// The time of day is rounded to the millisecond; the last half millisecond
// of a day is the next day's midnight, before the epoch too.
TEST(OleDates, SplitRoundsIntoTheNextDay)
{
    const struct {
        double ole;
        int64_t day;
        int32_t ms;
    } cases[] = {
        { 45413.99999999999, 45414, 0 },
        { -1.99999999999, 0, 0 }, // 1899-12-29 23:59:59.999999 is 1899-12-30
        { -2.99999999999, -1, 0 },
        { -0.99999999999, 1, 0 }, // -0.x is the day of 0.x
        { -1.00000000001, -1, 0 },
        { -0.25, 0, 21600000 },
        { -2.5, -2, 43200000 },
    };
    for (const auto &c : cases) {
        OleDateParts parts;
        ASSERT_TRUE(splitOleDate(c.ole, parts)) << c.ole;
        EXPECT_EQ(parts.day, c.day) << c.ole;
        EXPECT_EQ(parts.ms, c.ms) << c.ole;
        EXPECT_EQ(fromOleDateFields(c.ole),
            QDateTime(QDate(1899, 12, 30).addDays(c.day), QTime::fromMSecsSinceStartOfDay(c.ms), Qt::UTC))
            << c.ole;
    }
}

// A time the C library cannot turn into a calendar date (tmpfs keeps times
// of 2^62 s), or one whose date lies beyond any stored date, is no date, in
// every zone.
TEST(OleDates, TimesWithoutADateGiveNoDate)
{
    for (const char *zone : { "UTC", "Europe/Berlin", "America/St_Johns" }) {
        const ZoneScope z(zone);
        for (const int64_t t : { int64_t(1) << 62, -(int64_t(1) << 62), std::numeric_limits<int64_t>::max(),
                 std::numeric_limits<int64_t>::min(), int64_t(10'000'000'000'000'000) }) {
            const double ole = oleDateFromUnix(t);
            EXPECT_TRUE(std::isnan(ole)) << zone << " " << t << " gave " << ole;
            OleDateParts parts;
            EXPECT_FALSE(splitOleDate(ole, parts));
            EXPECT_FALSE(fromOleDate(ole).isValid());
        }
        // The last second of year 9999 and a time of year -1000 still are dates.
        EXPECT_TRUE(isOleDate(oleDateFromUnix(253402300799))) << zone;
        EXPECT_TRUE(isOleDate(oleDateFromUnix(-93692592000))) << zone;
    }
    EXPECT_TRUE(std::isnan(oleDateToSerial(std::nan(""))));
    EXPECT_TRUE(std::isnan(oleDateFromSerial(std::nan(""))));
}
