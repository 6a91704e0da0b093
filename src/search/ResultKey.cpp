#include "search/ResultKey.h"

#include <QtCore/QStringList>

namespace zz::search {

namespace {

// The decimal digits of v (a minus sign first when below zero), as
// QString::number writes them, appended at out; returns the end.
char16_t *putNumber(char16_t *out, int32_t v)
{
    int64_t u = v;
    if (u < 0) {
        *out++ = u'-';
        u = -u;
    }
    char16_t digits[12];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + u % 10);
        u /= 10;
    } while (u);
    while (n)
        *out++ = digits[--n];
    return out;
}

} // namespace

QString resultRowKey(int32_t catId, int32_t cdId, int32_t dirId, int32_t fileId, int32_t zipId)
{
    // Built in one buffer: a row's key is made for every hit.
    char16_t buf[2 + 11 + 4 * (3 + 11)];
    char16_t *p = buf;
    *p++ = u'T';
    *p++ = u':';
    p = putNumber(p, catId);
    const struct
    {
        char16_t letter;
        int32_t id;
    } parts[] = {{u'C', cdId}, {u'D', dirId}, {u'F', fileId}, {u'Z', zipId}};
    for (const auto &part : parts)
        if (part.id != 0) {
            *p++ = u'\\';
            *p++ = part.letter;
            *p++ = u':';
            p = putNumber(p, part.id);
        }
    return QString(reinterpret_cast<const QChar *>(buf), p - buf);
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
