#include "platform/OleTypes.h"

#include <ctime>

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

QDateTime fromOleDateFields(double ole)
{
    if (!isOleDate(ole))
        return {};
    double whole = std::trunc(ole);
    double frac = std::fabs(ole - whole);
    auto ms = static_cast<int64_t>(std::llround(frac * kMsPerDay));
    if (ms >= 86400000) {
        ms -= 86400000;
        whole += ole >= 0 ? 1 : -1;
    }
    const QDate d = kOleEpoch.addDays(static_cast<qint64>(whole));
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::UTC);
}

double oleNow()
{
    return toOleDate(QDateTime::currentDateTime());
}

double oleDateFromUnix(int64_t seconds, int32_t nanoseconds)
{
    const time_t t = static_cast<time_t>(seconds);
    struct tm tmv;
    localtime_r(&t, &tmv);
    const QDate d(tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday);
    const double days = static_cast<double>(kOleEpoch.daysTo(d));
    const double secs = tmv.tm_hour * 3600.0 + tmv.tm_min * 60.0 + tmv.tm_sec;
    (void)nanoseconds; // the catalogue keeps whole seconds
    return days + secs / 86400.0;
}

} // namespace zz
