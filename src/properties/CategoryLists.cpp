/*
 * Builds the picker lists by scanning every category and every medium of the current catalogue,
 * then sorting each list with a stable sort. Category keys are backslash paths ending in a "T:id"
 * segment and are ordered by categoryKeyLess; media are ordered by upper-case name.
 */
#include "properties/CategoryLists.h"

#include "store/basClasses.h"
#include "store/classCat.h"
#include "store/classCd.h"
#include "store/classData.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace zz::props {

namespace {

int64_t segmentNumber(const QString &segment)
{
    // Without a colon, indexOf gives -1, so the whole segment is read; a segment that is no number
    // gives -1.
    const qsizetype colon = segment.indexOf(QLatin1Char(':'));
    bool ok = false;
    const int64_t n = segment.mid(colon + 1).toLongLong(&ok);
    return ok ? n : -1;
}

} // namespace

bool categoryKeyLess(const QString &a, const QString &b)
{
    const QStringList sa = a.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    const QStringList sb = b.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < std::min(sa.size(), sb.size()); ++i) {
        const int64_t na = segmentNumber(sa[i]), nb = segmentNumber(sb[i]);
        // Numbers decide first, and the text only between equal numbers; example "\T:5" against
        // "\T:50": 5 < 50.
        if (na != nb)
            return na < nb;
        if (sa[i] != sb[i])
            return sa[i] < sb[i];
    }
    // When all shared segments are equal, the shorter key, the parent, comes first.
    return sa.size() < sb.size();
}

PickerLists readPickerLists()
{
    PickerLists lists;
    classData data;
    lists.categories.push_back({QStringLiteral("All Categories"), QString(), basClasses::GetCatIconKey(0), 0, 0});
    std::vector<PickerItem> cats;
    for (classCat &c = data.GetCatFirst(); !c.isEof(); data.GetCatNext()) {
        PickerItem item;
        item.text = c.GetCatName();
        QString path = c.GetCategoryPath();
        // A path of one backslash is dropped, so a top-level key is "\T:id", one backslash deep
        // rather than two.
        if (path == QLatin1String("\\"))
            path.clear();
        item.key = path + QStringLiteral("\\T:%1").arg(c.GetCatId());
        item.tag = c.GetCatId();
        item.iconKey = c.GetCatIconKey();
        // Two per backslash: "\T:4" indents 2 and "\T:4\T:7" indents 4.
        item.indent = 2 * int(item.key.count(QLatin1Char('\\')));
        cats.push_back(item);
    }
    std::stable_sort(cats.begin(), cats.end(),
                     [](const PickerItem &x, const PickerItem &y) { return categoryKeyLess(x.key, y.key); });
    lists.categories.insert(lists.categories.end(), cats.begin(), cats.end());

    for (classCd &c = data.GetCdFirst(); !c.isEof(); data.GetCdNext()) {
        PickerItem item;
        item.text = c.GetCdName(false);
        item.key = QStringLiteral("C%1").arg(c.GetCdId());
        item.tag = c.GetCdId();
        item.iconKey = c.GetCdIconKey();
        lists.media.push_back(item);
    }
    std::stable_sort(lists.media.begin(), lists.media.end(), [](const PickerItem &x, const PickerItem &y) {
        return x.text.toUpper() < y.text.toUpper();
    });
    return lists;
}

} // namespace zz::props
