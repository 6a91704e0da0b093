// Disc id, disc length and track lengths of a TOC text.
#include "scan/cd/uFreeDb.h"

#include "scan/cd/CdToc.h"
#include "scan/cd/CddbText.h"
#include "platform/basError.h"

using namespace zz::cd;

namespace {

QString hexOf(int64_t v)
{
    // A negative 16-bit value is written as its two's complement, four digits.
    if (v < 0)
        v &= 0xFFFF;
    return QString::number(v, 16);
}

// Whole seconds, rounded down for a non-negative frame count; CalMediaID and CalAlbumlength
// compare these, not raw frames.
int32_t startSecond(int32_t frames) { return frames / kFramesPerSecond; }

} // namespace

QString uFreeDb::CalMediaID(const QString &toc)
{
    return basError::trapOr("uFreeDb.CalMediaID(GET)", 3, QString(), QString(), [&] {
        const std::vector<int32_t> pieces = tocNumbers(toc);
        if (pieces.size() < 2)
            return QString();
        // The numbers are the track start frames followed by one closing address, so n is the
        // track count; fewer than two numbers give an empty id.
        const size_t n = pieces.size() - 1;
        const int64_t seconds = int64_t(startSecond(pieces[n])) - startSecond(pieces[0]);
        uint32_t checksum = 0;
        for (size_t i = 0; i < n; ++i) {
            // Digits of the track's start second, not of its frame address.
            for (int32_t s = startSecond(pieces[i]); s > 0; s /= 10)
                checksum += static_cast<uint32_t>(s % 10);
        }
        // Two hex digits of the digit-sum checksum, four of the seconds span and two of the track
        // count; LeftZeroPad never shortens, so a span above ffff gives a longer id. Example:
        // tracks start at seconds 2 and 300 and the disc ends at 600, so the digits 2+3 give 05,
        // the span of 598 gives 0256 and two tracks give 02, for the id 05025602.
        return (LeftZeroPad(hexOf(checksum % 255), 2) + LeftZeroPad(hexOf(seconds), 4) +
                LeftZeroPad(hexOf(static_cast<int64_t>(n)), 2))
            .toLower();
    });
}

int32_t uFreeDb::CalAlbumlength(const QString &toc)
{
    return basError::trapOr("uFreeDb.CalAlbumlength(GET)", 3, QString(), int32_t(0), [&] {
        const std::vector<int32_t> pieces = tocNumbers(toc);
        if (pieces.size() < 2)
            return int32_t(0);
        return startSecond(pieces.back()) - startSecond(pieces.front());
    });
}

QString uFreeDb::CalTracklength(const QString &toc)
{
    return basError::trapOr("uFreeDb.CalTracklength(GET)", 3, QString(), QString(), [&] {
        const std::vector<int32_t> pieces = tocNumbers(toc);
        QStringList lengths;
        // One length per gap between neighbouring numbers, in whole seconds; the last runs from
        // the final track to the closing address, and fewer than two numbers give an empty string.
        for (size_t i = 1; i < pieces.size(); ++i)
            lengths << QString::number((int64_t(pieces[i]) - pieces[i - 1]) / kFramesPerSecond);
        return lengths.join(QLatin1Char(' '));
    });
}

QString uFreeDb::SecondsToTimeString(int16_t seconds)
{
    const int minutes = seconds / 60;
    const int rest = seconds % 60;
    // The seconds are zero-padded to two digits, so 125 becomes 2:05.
    const QString restText = QStringLiteral("%1").arg(rest < 0 ? -rest : rest, 2, 10, QLatin1Char('0'));
    return QString::number(minutes) + QLatin1Char(':') + (rest < 0 ? QStringLiteral("-") : QString()) + restText;
}

QString uFreeDb::LeftZeroPad(const QString &text, int16_t width)
{
    if (text.size() >= width)
        return text;
    return QString(width - text.size(), QLatin1Char('0')) + text;
}
