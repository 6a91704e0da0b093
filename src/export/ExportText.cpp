#include "export/ExportText.h"

#include "platform/OleTypes.h"

#include <cmath>

namespace zz::exp
{

QString generalDateText(double oleDate)
{
    const QDateTime dt = fromOleDate(oleDate);
    if (dt.time() == QTime(0, 0))
        return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString numberText(double v)
{
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(v, 'f', 0);
    return QString::number(v, 'g', 15);
}

} // namespace zz::exp
