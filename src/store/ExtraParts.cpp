#include "store/ExtraParts.h"

#include "platform/basError.h"

#include <QtCore/QStringList>

namespace basCommon {

namespace {
const char *const kTags[27] = {"AA", "AN", "AL", "AR", "AC", "AM", "AY", "MA", "MR", "MY", "MT", "MC", "MM", "T1",
                               "T2", "T3", "T4", "T5", "T6", "T7", "T8", "T9", "IA", "IT", "IC", "ID", "IF"};

// Removing one separator may join the pieces of another ("||`|`|"), so
// repeat until none is left.
QString withoutSeparator(QString value)
{
    const QString sep = ExtraPartSeparator();
    while (value.contains(sep))
        value.remove(sep);
    // Nor may its end join the separator that follows it into one that
    // cuts the next part ("ab|`" then "|`|T2x").
    for (bool cut = true; cut;) {
        cut = false;
        for (qsizetype n = sep.size() - 1; n > 0 && !cut; --n)
            if (value.endsWith(QStringView(sep).left(n))) {
                value.chop(n);
                cut = true;
            }
    }
    return value;
}
} // namespace

QString FindExtraPart(int32_t index)
{
    if (index < 0 || index > 26)
        return {};
    return QLatin1String(kTags[index]);
}

QString GetExtraPart(const QString &extra, int32_t index)
{
    return basError::trap("basCommon.GetExtraPart", zz::LogAndPassOn, {}, [&]() -> QString {
        const QString tag = FindExtraPart(index);
        if (tag.isEmpty() || extra.isEmpty())
            return {};
        const QStringList parts = extra.split(ExtraPartSeparator());
        for (const QString &part : parts) {
            if (part.size() > tag.size() && part.startsWith(tag))
                return part.mid(tag.size());
        }
        return {};
    });
}

QString PutExtraPart(QString &extra, int32_t index, const QString &value)
{
    return basError::trap("basCommon.PutExtraPart", zz::LogAndPassOn, {}, [&]() -> QString {
        const QString tag = FindExtraPart(index);
        if (tag.isEmpty())
            return {};
        const QString sep = ExtraPartSeparator();
        const QString safeValue = withoutSeparator(value);
        QString result;
        bool found = false;
        auto append = [&](const QString &part) {
            if (!result.isEmpty())
                result += sep;
            result += part;
        };
        // The empty text has no parts (splitting it would give one empty part).
        const QStringList parts = extra.isEmpty() ? QStringList() : extra.split(sep);
        for (const QString &part : parts) {
            if (part.size() > tag.size() && part.startsWith(tag)) {
                // An empty value drops the part; the bare tag then goes to the end.
                if (!safeValue.isEmpty()) {
                    found = true;
                    append(tag + safeValue);
                }
            } else {
                append(part);
            }
        }
        if (!found)
            append(tag + safeValue);
        extra = result;
        return result;
    });
}

} // namespace basCommon
