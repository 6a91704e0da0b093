#include "export/ExportText.h"

#include "platform/OleTypes.h"

#include <QtCore/QDate>

#include <cmath>

namespace zz::exp
{

namespace
{

    const QDate kOleEpoch(1899, 12, 30);

    void put2(char16_t *&p, int v)
    {
        *p++ = char16_t(u'0' + v / 10);
        *p++ = char16_t(u'0' + v % 10);
    }

} // namespace

// The date's parts by arithmetic, split as every shown date is (the day,
// the time rounded to the millisecond, its seconds shown):
// exports format one date per record, and a QDateTime per record would cost
// more than the rest of the row.
QString generalDateText(double ole)
{
    char16_t buf[32];
    const qsizetype n = generalDateChars(ole, buf);
    if (n < 0) {
        OleDateParts p;
        splitOleDate(ole, p);
        return kOleEpoch.addDays(qint64(p.day)).toString(Qt::ISODate);
    }
    return QString(reinterpret_cast<const QChar *>(buf), n);
}

qsizetype generalDateChars(double ole, char16_t *buf)
{
    OleDateParts parts;
    if (std::fabs(ole) > 3e6 || !splitOleDate(ole, parts))
        return 0;
    const int64_t ms = parts.ms;
    int y = 0, m = 0, d = 0;
    kOleEpoch.addDays(qint64(parts.day)).getDate(&y, &m, &d);
    const int secs = int(ms / 1000);
    char16_t *p = buf;
    if (y < 0) {
        *p++ = u'-';
        y = -y;
    }
    if (y > 9999)
        return -1;
    put2(p, y / 100);
    put2(p, y % 100);
    *p++ = u'-';
    put2(p, m);
    *p++ = u'-';
    put2(p, d);
    if (ms != 0) {
        *p++ = u' ';
        put2(p, secs / 3600);
        *p++ = u':';
        put2(p, secs / 60 % 60);
        *p++ = u':';
        put2(p, secs % 60);
    }
    return p - buf;
}

bool isWholeNumber(double v)
{
    return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15;
}

QString numberText(double v)
{
    if (isWholeNumber(v))
        return QString::number(qint64(v)); // integer formatting: no printf per record
    return QString::number(v, 'g', 15);
}

} // namespace zz::exp
