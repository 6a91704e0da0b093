#include "export/ExportText.h"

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

// The date's parts by arithmetic, as fromOleDate splits them (whole days,
// the fraction rounded to the millisecond, the time part's seconds shown):
// exports format one date per record, and a QDateTime per record would cost
// more than the rest of the row.
QString generalDateText(double ole)
{
    char16_t buf[32];
    const qsizetype n = generalDateChars(ole, buf);
    if (n < 0) {
        double whole = std::trunc(ole);
        return kOleEpoch.addDays(qint64(whole)).toString(Qt::ISODate);
    }
    return QString(reinterpret_cast<const QChar *>(buf), n);
}

qsizetype generalDateChars(double ole, char16_t *buf)
{
    if (!std::isfinite(ole) || std::fabs(ole) > 3e6)
        return 0;
    double whole = std::trunc(ole);
    const double frac = std::fabs(ole - whole);
    int64_t ms = std::llround(frac * 86400000.0);
    if (ms >= 86400000) {
        ms -= 86400000;
        whole += ole >= 0 ? 1 : -1;
    }
    int y = 0, m = 0, d = 0;
    kOleEpoch.addDays(qint64(whole)).getDate(&y, &m, &d);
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
