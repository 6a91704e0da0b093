#include "store/basClassesText.h"

#include "store/CatalogFile.h"
#include "store/StoreErrors.h"
#include "platform/TextCodec.h"

namespace basClasses {

using namespace zz::store;

namespace {
// Copies a text of code points below 0x80 as bytes; false for any other.
bool isAscii(const QString &text, char *out)
{
    const char16_t *u = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        if (u[i] >= 0x80)
            return false;
        out[i] = char(u[i]);
    }
    return true;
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
        char small[256];
        if (text.size() <= qsizetype(sizeof small) && isAscii(text, small)) {
            // The common short plain name: no allocation on the hot path.
            size = int32_t(text.size());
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
