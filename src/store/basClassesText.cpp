#include "store/basClassesText.h"

#include "store/CatalogFile.h"
#include "store/StoreErrors.h"
#include "platform/TextCodec.h"

#include <cstring>

namespace basClasses {

using namespace zz::store;

namespace {
// UTF-8 of a short text into `out` without allocating; -1 when it does not
// fit or holds a surrogate (left to the full encoder).
int32_t encodeSmall(const QString &text, char *out, int32_t capacity)
{
    const char16_t *u = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    qsizetype i = 0;
    // ASCII runs narrow four units at a time.
    while (i + 4 <= size && i + 4 <= capacity) {
        uint64_t w;
        std::memcpy(&w, u + i, 8);
        if (w & 0xFF80FF80FF80FF80ULL)
            break;
        out[i] = char(w);
        out[i + 1] = char(w >> 16);
        out[i + 2] = char(w >> 32);
        out[i + 3] = char(w >> 48);
        i += 4;
    }
    int32_t n = int32_t(i);
    for (; i < size; ++i) {
        const char16_t c = u[i];
        if (c < 0x80) {
            if (n + 1 > capacity)
                return -1;
            out[n++] = char(c);
        } else if (c < 0x800) {
            if (n + 2 > capacity)
                return -1;
            out[n++] = char(0xC0 | (c >> 6));
            out[n++] = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return -1;
        } else {
            if (n + 3 > capacity)
                return -1;
            out[n++] = char(0xE0 | (c >> 12));
            out[n++] = char(0x80 | ((c >> 6) & 0x3F));
            out[n++] = char(0x80 | (c & 0x3F));
        }
    }
    return n;
}
} // namespace

int32_t StoreText(CatalogFile *file, const QString &text, TextRef &field, int32_t &counter)
{
    try {
        if (!file)
            throw zz::ZError(zz::err::PathFileAccess, QStringLiteral("No catalogue file is open"));
        const int32_t old = field.len;
        if (text.isEmpty()) {
            counter -= old;
            field = {};
            return -old;
        }
        int64_t pos;
        int32_t size;
        char small[512];
        if (text.size() <= 170 && (size = encodeSmall(text, small, int32_t(sizeof small))) >= 0) {
            // The common short name: no allocation on the hot path.
            pos = file->append(small, size);
        } else {
            const QByteArray bytes = zz::encodeText(text);
            if (bytes.size() > CatalogFile::kMaxLength)
                throwFull();
            size = int32_t(bytes.size());
            pos = file->append(bytes.constData(), size);
        }
        counter -= old;
        field = {int32_t(pos), size};
        counter += field.len;
        return field.len - old;
    } catch (...) {
        rethrowWriteError("basClasses.AddString");
    }
}

void AddString(CatalogFile *file, const QString &text, TextRef &field, int32_t &counter)
{
    StoreText(file, text, field, counter);
}

void AddString(CatalogFile *file, const QString &text, int32_t &position, int32_t &length, int32_t &counter)
{
    TextRef t{position, length};
    StoreText(file, text, t, counter);
    position = t.pos;
    length = t.len;
}

QString ReadString(CatalogFile *file, const TextRef &field)
{
    if (field.len <= 0)
        return QString();
    if (!file)
        throw zz::ZError(zz::err::PathFileAccess, QStringLiteral("No catalogue file is open"));
    if (field.pos <= CatalogHeader::Size)
        throwCorrupt(QStringLiteral("a text lies inside the header"), field.pos);
    return file->readText(field.pos, field.len);
}

} // namespace basClasses
