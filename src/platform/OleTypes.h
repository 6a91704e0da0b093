#pragma once
// OLE Automation dates (days since 1899-12-30, local time, fraction = time of
// day; before 1899-12-30 the whole part counts days back while the fraction
// still counts forward within that day, so -1.25 is 1899-12-29 06:00), OLE
// colours (0x00BBGGRR; high bit set = system colour index), twips
// and the half-to-even rounding of the original runtime.

#include <QtCore/QDateTime>

#include <cmath>
#include <cstdint>

namespace zz {

// Banker's rounding, as the original runtime's CInt/CLng do.
inline int64_t roundHalfEven(double v)
{
    return static_cast<int64_t>(std::nearbyint(v)); // default FE_TONEAREST is half-to-even
}

constexpr int kTwipsPerPixel = 15; // 96 dpi
inline int32_t pixelsToTwips(double px) { return static_cast<int32_t>(roundHalfEven(px * kTwipsPerPixel)); }
inline int32_t twipsToPixels(double twips) { return static_cast<int32_t>(roundHalfEven(twips / kTwipsPerPixel)); }

// Whether a stored date is a date at all: a catalogue someone else wrote may
// hold NaN, an infinity or a day count no QDateTime holds (it counts
// milliseconds in 64 bits, about 292 million years either way).
inline bool isOleDate(double ole) { return std::fabs(ole) < 1e11; }

// A stored date as its day and time of day: the day as days since 1899-12-30
// (negative before it), the time rounded to the millisecond (the last half
// millisecond of a day is the next day's midnight). False where isOleDate
// is false. Every text and sort key of a date splits it this way.
struct OleDateParts {
    int64_t day = 0;
    int32_t ms = 0; // 0 to 86,399,999
};
bool splitOleDate(double ole, OleDateParts &parts);
// The date of a day and a second of it (0 to 86,399).
double oleDateFromParts(int64_t day, int64_t secondOfDay);

// A stored date as a number that grows with time, as spreadsheets count
// dates (days since 1899-12-30 plus the time of day, before it too: -0.75 is
// 1899-12-29 06:00); the same number from 1899-12-30 on. NaN stays NaN.
double oleDateToSerial(double ole);
double oleDateFromSerial(double serial);

// Local date/time as an OLE Automation date (the value the catalogue stores).
double toOleDate(const QDateTime &dt);
// Invalid (no date) where isOleDate is false.
QDateTime fromOleDate(double ole);
// The same date and time of day without a zone (Qt::UTC): a local date-time
// asks the system for the zone each time it is built.
QDateTime fromOleDateFields(double ole);
// The date and time of day a window or an export shows for a stored date,
// without a zone (Qt::UTC; invalid for no date): the stored fields, unless
// the system's zone skips that time, where the local date-time says. (Qt
// gives no local date-time in a skipped hour, nor at the end of local mean
// time, though the catalogue may hold one made in another zone.)
QDateTime shownOleDateTime(double ole);
double oleNow();
// From a POSIX time (seconds since the epoch, UTC) to a local OLE date; cheap
// enough for a scan's hot loop (uses the C library's cached zone). NaN (no
// date) where the C library cannot convert the time (a year past what its
// fields hold: tmpfs keeps times of 2^62 s) or the date lies beyond
// isOleDate.
double oleDateFromUnix(int64_t seconds, int32_t nanoseconds = 0);

inline uint32_t rgbOle(int r, int g, int b) { return uint32_t(r & 0xFF) | (uint32_t(g & 0xFF) << 8) | (uint32_t(b & 0xFF) << 16); }

} // namespace zz
