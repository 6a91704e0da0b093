#pragma once
// Comparisons without case for sorting lists and trees. Names are nearly
// always ASCII; folding those inline avoids Qt's per-character table
// lookups (or a folded copy of every text), and the first non-ASCII
// character hands the rest to Qt, so the order is exactly Qt's.

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <algorithm>

namespace zz::views {

namespace detail {
inline char16_t asciiFold(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// Negative, zero or positive; rest(x, y) compares the tails from the first
// position where either character is not ASCII.
template <typename Rest>
int compareAsciiFirst(QStringView a, QStringView b, Rest rest)
{
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t *pa = a.utf16(), *pb = b.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = pa[i], y = pb[i];
        if (x == y)
            continue;
        if (x >= 0x80 || y >= 0x80)
            return rest(a.mid(i), b.mid(i));
        const char16_t fx = asciiFold(x), fy = asciiFold(y);
        if (fx != fy)
            return fx < fy ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}
} // namespace detail

// The order of QString::compare(a, b, Qt::CaseInsensitive).
inline int compareNoCase(QStringView a, QStringView b)
{
    return detail::compareAsciiFirst(a, b, [](QStringView x, QStringView y) {
        return QtPrivate::compareStrings(x, y, Qt::CaseInsensitive);
    });
}

// The order of comparing a.toCaseFolded() with b.toCaseFolded() as they stand.
inline int compareFolded(QStringView a, QStringView b)
{
    return detail::compareAsciiFirst(a, b, [](QStringView x, QStringView y) {
        return QtPrivate::compareStrings(x.toString().toCaseFolded(), y.toString().toCaseFolded(),
                                         Qt::CaseSensitive);
    });
}

} // namespace zz::views
