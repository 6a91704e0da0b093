#include "platform/OleTypes.h"

#include <algorithm>
#include <ctime>
#include <limits>

namespace zz {

namespace {
const QDate kOleEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
} // namespace

double toOleDate(const QDateTime &dt)
{
    if (!dt.isValid())
        return 0.0;
    const QDateTime local = dt.toLocalTime();
    const double days = static_cast<double>(kOleEpoch.daysTo(local.date()));
    const double frac = local.time().msecsSinceStartOfDay() / kMsPerDay;
    // Before the epoch the OLE format keeps the time as a positive fraction.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime fromOleDate(double ole)
{
    const QDateTime fields = fromOleDateFields(ole);
    return QDateTime(fields.date(), fields.time());
}

namespace {

// Whether a wall-clock time is one the system's zone has (not skipped by a
// change of its offset), asked of the C library's cached zone rules: a local
// QDateTime asks mktime, which reads the zone's file again each time, and a
// list formats thousands of dates. False where it cannot tell (before 1971,
// where Qt may not ask the C library).
bool localTimeExists(const QDate &date, const QTime &time)
{
    if (!date.isValid() || !time.isValid() || date.year() < 1971 || date.year() > 9999)
        return false;
    const time_t wall = time_t(date.toJulianDay() - 2440588) * 86400 + time.msecsSinceStartOfDay() / 1000;
    // A time that exists is the wall time less the offset of a day before
    // or of a day after it.
    for (const time_t dayAway : {time_t(-86400), time_t(86400)}) {
        struct tm near{}, at{};
        const time_t t = wall + dayAway;
        if (!localtime_r(&t, &near))
            return false;
        const time_t candidate = wall - near.tm_gmtoff;
        if (!localtime_r(&candidate, &at))
            return false;
        if (at.tm_year + 1900 == date.year() && at.tm_mon + 1 == date.month() && at.tm_mday == date.day()
            && at.tm_hour == time.hour() && at.tm_min == time.minute() && at.tm_sec == time.second())
            return true;
    }
    return false;
}

} // namespace

QDateTime shownOleDateTime(double ole)
{
    const QDateTime fields = fromOleDateFields(ole);
    if (!fields.isValid() || localTimeExists(fields.date(), fields.time()))
        return fields;
    const QDateTime local = fromOleDate(ole);
    if (!local.date().isValid() || !local.time().isValid())
        return fields;
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

QDateTime fromOleDateFields(double ole)
{
    OleDateParts p;
    if (!splitOleDate(ole, p))
        return {};
    return QDateTime(kOleEpoch.addDays(p.day), QTime::fromMSecsSinceStartOfDay(p.ms), Qt::UTC);
}

bool splitOleDate(double ole, OleDateParts &parts)
{
    if (!isOleDate(ole))
        return false;
    const double whole = std::trunc(ole);
    // The fraction counts forward within the day on both sides of the epoch.
    auto ms = std::llround(std::fabs(ole - whole) * kMsPerDay);
    auto day = static_cast<int64_t>(whole);
    if (ms >= 86400000) {
        ms -= 86400000;
        ++day; // the next day, before the epoch too (-1.9999999999 is 1899-12-30)
    }
    parts.day = day;
    parts.ms = static_cast<int32_t>(ms);
    return true;
}

double oleDateFromParts(int64_t day, int64_t secondOfDay)
{
    const double frac = static_cast<double>(secondOfDay) / 86400.0;
    return day >= 0 ? static_cast<double>(day) + frac : static_cast<double>(day) - frac;
}

double oleDateToSerial(double ole)
{
    if (!(ole < 0))
        return ole;
    const double whole = std::trunc(ole);
    return whole + (whole - ole);
}

double oleDateFromSerial(double serial)
{
    if (!(serial < 0))
        return serial;
    const double day = std::floor(serial);
    return day - (serial - day);
}

double oleNow()
{
    return toOleDate(QDateTime::currentDateTime());
}

double oleDateFromUnix(int64_t seconds, int32_t nanoseconds)
{
    (void)nanoseconds; // the catalogue keeps whole seconds
    constexpr double kNoDate = std::numeric_limits<double>::quiet_NaN();
    const time_t t = static_cast<time_t>(seconds);
    struct tm tmv {};
    if (static_cast<int64_t>(t) != seconds || !localtime_r(&t, &tmv))
        return kNoDate;
    // The C library counts a year 0; QDate goes from 1 BC (-1) to AD 1.
    int64_t year = int64_t(tmv.tm_year) + 1900;
    if (year <= 0)
        --year;
    if (year < std::numeric_limits<int>::min() || year > std::numeric_limits<int>::max())
        return kNoDate;
    const QDate d(static_cast<int>(year), tmv.tm_mon + 1, tmv.tm_mday);
    if (!d.isValid())
        return kNoDate;
    // A leap second (23:59:60 in a zone that counts them) stays in its day.
    const int64_t secs = std::min(tmv.tm_hour * 3600 + tmv.tm_min * 60 + tmv.tm_sec, 86399);
    const double ole = oleDateFromParts(kOleEpoch.daysTo(d), secs);
    return isOleDate(ole) ? ole : kNoDate;
}

} // namespace zz
