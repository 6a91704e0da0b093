// The date conversions: a file's time (the first 8 bytes, in one of a few
// zones chosen by the 9th) to the stored date and on to its text, and any
// stored number (the next 8 bytes, as a catalogue someone else wrote may
// hold) to its text, to a workbook serial and back. A stored date is no
// date or the very calendar fields the C library gives; its text, its
// serial as a spreadsheet reads it and the serial turned back all show the
// same day and second.
#include "FuzzSupport.h"

#include "export/ExcelExport.h"
#include "export/ExportText.h"
#include "platform/OleTypes.h"

#include <QtCore/QDateTime>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Below this many days (years -25,000 to 29,000) a stored date resolves the
// millisecond, and so keeps the second it was given; beyond, the double's
// own steps grow past it.
constexpr double kWholeSeconds = 1e7;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void useZone(uint8_t pick)
{
    static const char *const zones[] = { "UTC", "Europe/Berlin", "America/St_Johns", "Asia/Kathmandu",
        "Australia/Lord_Howe", "Pacific/Kiritimati", "America/Los_Angeles", "Africa/Monrovia" };
    static int current = -1;
    const int z = pick % int(std::size(zones));
    if (z != current) {
        setenv("TZ", zones[z], 1);
        tzset();
        current = z;
    }
}

int64_t secondOf(const zz::OleDateParts &p) { return p.day * 86400 + p.ms / 1000; }

// The stored date's text, serial and serial turned back, against its parts.
void checkStored(double ole)
{
    zz::OleDateParts parts;
    const bool isDate = zz::splitOleDate(ole, parts);
    check(isDate == zz::isOleDate(ole));
    const QString text = zz::exp::generalDateText(ole);
    const double serial = zz::exp::wholeSecondSerial(ole);
    const QDateTime fields = zz::fromOleDateFields(ole);
    check(fields.isValid() == isDate);
    if (!isDate)
        return;
    check(parts.ms >= 0 && parts.ms < 86400000);
    check(fields.date() == QDate(1899, 12, 30).addDays(parts.day));
    check(fields.time().msecsSinceStartOfDay() == parts.ms);
    zz::OleDateParts back;
    check(zz::splitOleDate(zz::oleDateFromSerial(zz::oleDateToSerial(ole)), back));
    if (std::fabs(ole) >= kWholeSeconds)
        return;
    // The serial comes back to the same millisecond.
    check(std::llabs((back.day * 86400000 + back.ms) - (parts.day * 86400000 + parts.ms)) <= 1);
    if (std::fabs(ole) > 3e6)
        return; // the exports' range: years 1 to 9999 and a little more
    // The text shows the day, and the second unless the time is midnight.
    const int year = fields.date().year();
    if (year >= 1 && year <= 9999) {
        QString expected = fields.date().toString(Qt::ISODate);
        if (parts.ms != 0)
            expected += fields.time().toString(QStringLiteral(" HH:mm:ss"));
        check(text == expected);
    }
    // The serial as a workbook prints it and a spreadsheet reads it (a
    // 64-bit double, the time rounded to the nanosecond and then cut to
    // the second) is the second the text shows.
    char printed[40];
    std::snprintf(printed, sizeof printed, "%.16G", serial);
    const double read = std::strtod(printed, nullptr);
    const double day = std::floor(read);
    const double ns = std::round((read - day) * 86400.0 * 1e9);
    check(int64_t(day) * 86400 + int64_t(ns) / 1000000000 == secondOf(parts));
    zz::OleDateParts fromSerial;
    check(zz::splitOleDate(zz::oleDateFromSerial(serial), fromSerial));
    check(secondOf(fromSerial) == secondOf(parts));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zz::fuzz::run([&] {
        int64_t fileTime = 0;
        std::memcpy(&fileTime, data, std::min(size, sizeof fileTime));
        useZone(size > 8 ? data[8] : 0);
        const double ole = zz::oleDateFromUnix(fileTime);
        check(std::isnan(ole) || zz::isOleDate(ole));
        if (std::fabs(ole) < kWholeSeconds) {
            // Exactly the calendar fields the C library gives for the time.
            const time_t t = time_t(fileTime);
            struct tm tmv {};
            check(localtime_r(&t, &tmv) != nullptr);
            const QDateTime fields = zz::fromOleDateFields(ole);
            check(fields.isValid());
            const int year = tmv.tm_year + 1900;
            check(fields.date() == QDate(year <= 0 ? year - 1 : year, tmv.tm_mon + 1, tmv.tm_mday));
            const int second = std::min(tmv.tm_sec, 59);
            check(fields.time() == QTime(tmv.tm_hour, tmv.tm_min, second));
        }
        checkStored(ole);
        if (size >= 17) {
            double stored = 0;
            std::memcpy(&stored, data + 9, sizeof stored);
            checkStored(stored);
        }
    });
    return 0;
}
