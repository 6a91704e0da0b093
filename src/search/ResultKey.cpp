#include "search/ResultKey.h"

#include <QtCore/QStringList>

namespace zz::search {

QString resultRowKey(int32_t catId, int32_t cdId, int32_t dirId, int32_t fileId, int32_t zipId)
{
    QString key = QStringLiteral("T:") + QString::number(catId);
    const struct
    {
        const char *prefix;
        int32_t id;
    } parts[] = {{"\\C:", cdId}, {"\\D:", dirId}, {"\\F:", fileId}, {"\\Z:", zipId}};
    for (const auto &p : parts)
        if (p.id != 0)
            key += QLatin1String(p.prefix) + QString::number(p.id);
    return key;
}

namespace {

// The leading decimal digits after the two-character prefix; 0 for none.
int32_t idOf(QStringView part)
{
    int64_t v = 0;
    for (QChar c : part.mid(2)) {
        if (c < u'0' || c > u'9')
            break;
        v = v * 10 + (c.unicode() - u'0');
        if (v > INT32_MAX)
            return 0;
    }
    return int32_t(v);
}

} // namespace

bool parseResultRowKey(const QString &key, ResultLocation &loc)
{
    const QStringList parts = key.split(u'\\');
    static const int32_t kinds[] = {0, 1, 2, 5, 6, KindZipEntry};
    if (key.isEmpty() || parts.size() > 5)
        return false;
    ResultLocation r;
    int32_t *ids[] = {&r.catId, &r.cdId, &r.dirId, &r.fileId, &r.zipId};
    for (qsizetype i = 0; i < parts.size(); ++i)
        *ids[i] = idOf(parts[i]);
    r.kind = kinds[parts.size()];
    loc = r;
    return true;
}

} // namespace zz::search
