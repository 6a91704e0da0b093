#pragma once
// OLE Automation dates (days since 1899-12-30, local time, fraction = time of
// day), OLE colours (0x00BBGGRR; high bit set = system colour index), twips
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

// Local date/time as an OLE Automation date (the value the catalogue stores).
double toOleDate(const QDateTime &dt);
// Invalid (no date) where isOleDate is false.
QDateTime fromOleDate(double ole);
// The same date and time of day without a zone (Qt::UTC): a local date-time
// asks the system for the zone each time it is built.
QDateTime fromOleDateFields(double ole);
double oleNow();
// From a POSIX time (seconds since the epoch, UTC) to a local OLE date; cheap
// enough for a scan's hot loop (uses the C library's cached zone).
double oleDateFromUnix(int64_t seconds, int32_t nanoseconds = 0);

inline uint32_t rgbOle(int r, int g, int b) { return uint32_t(r & 0xFF) | (uint32_t(g & 0xFF) << 8) | (uint32_t(b & 0xFF) << 16); }

} // namespace zz
