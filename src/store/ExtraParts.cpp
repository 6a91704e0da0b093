#include "store/ExtraParts.h"

#include <QtCore/QStringList>

namespace basCommon {

namespace {
const char *const kTags[27] = {"AA", "AN", "AL", "AR", "AC", "AM", "AY", "MA", "MR", "MY", "MT", "MC", "MM", "T1",
                               "T2", "T3", "T4", "T5", "T6", "T7", "T8", "T9", "IA", "IT", "IC", "ID", "IF"};
}

QString FindExtraPart(int32_t index)
{
    if (index < 0 || index > 26)
        return QString();
    return QString::fromLatin1(kTags[index]);
}

QString GetExtraPart(const QString &extra, int32_t index)
{
    const QString tag = FindExtraPart(index);
    if (tag.isEmpty() || extra.isEmpty())
        return QString();
    for (const QString &part : extra.split(kExtraSeparator)) {
        if (part.size() > tag.size() && part.startsWith(tag))
            return part.mid(tag.size());
    }
    return QString();
}

QString PutExtraPart(QString &extra, int32_t index, const QString &value)
{
    const QString tag = FindExtraPart(index);
    if (tag.isEmpty())
        return QString();
    QString result;
    bool found = false;
    auto add = [&](const QString &part) {
        if (!result.isEmpty())
            result += kExtraSeparator;
        result += part;
    };
    const QStringList parts = extra.isEmpty() ? QStringList() : extra.split(kExtraSeparator);
    for (const QString &part : parts) {
        if (part.size() > tag.size() && part.startsWith(tag)) {
            if (!value.isEmpty()) {
                add(tag + value);
                found = true;
            }
        } else {
            add(part);
        }
    }
    if (!found)
        add(tag + value);
    extra = result;
    return result;
}

} // namespace basCommon
