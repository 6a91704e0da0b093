#pragma once
// Comparisons without case for sorting lists and trees. Names are nearly
// always ASCII; folding those inline avoids Qt's per-character table
// lookups (or a folded copy of every text), and the first non-ASCII
// character hands the rest to Qt, so the order is exactly Qt's.

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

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

// A sort key made once per text: its first 16 characters folded as above,
// a byte each (0 past the end, 0xFF from the first non-ASCII character on).
// Two keys that differ at an ASCII character, or where one text ends, give
// the order of both comparisons above; otherwise the texts decide.
struct FoldKey
{
    uint64_t hi = 0, lo = 0;
};

inline FoldKey foldKey(QStringView s)
{
    unsigned char b[16] = {};
    const char16_t *p = s.utf16();
    const qsizetype n = std::min<qsizetype>(s.size(), 16);
    qsizetype i = 0;
    for (; i < n && p[i] < 0x80; ++i)
        b[i] = static_cast<unsigned char>(detail::asciiFold(p[i]) + 1);
    if (i < n)
        std::fill(b + i, b + 16, static_cast<unsigned char>(0xFF));
    // Big-endian words: comparing them compares the bytes in order.
    uint64_t w[2];
    std::memcpy(w, b, sizeof w);
    if constexpr (std::endian::native == std::endian::little)
        return {__builtin_bswap64(w[0]), __builtin_bswap64(w[1])};
    else
        return {w[0], w[1]};
}

// Whether a key holds a non-ASCII character (0xFF bytes run to its end).
inline bool hasOther(const FoldKey &k)
{
    return (k.lo & 0xFF) == 0xFF;
}

// Negative or positive where the keys decide, 0 where the texts must.
inline int compareFoldKeys(const FoldKey &a, const FoldKey &b)
{
    uint64_t x = a.hi, y = b.hi;
    if (x == y) {
        x = a.lo;
        y = b.lo;
        if (x == y)
            return 0;
    }
    const int shift = (63 - std::countl_zero(x ^ y)) & ~7;
    const unsigned bx = unsigned(x >> shift) & 0xFF, by = unsigned(y >> shift) & 0xFF;
    // A non-ASCII character against a character: its folding decides.
    if ((bx == 0xFF && by != 0) || (by == 0xFF && bx != 0))
        return 0;
    return x < y ? -1 : 1;
}

// One text's place in a sort: its key, its position, whether it holds a
// non-ASCII character among the key's.
struct SortItem
{
    unsigned __int128 key; // FoldKey's hi and lo as one number
    int at;
    bool other;
};

inline SortItem sortItem(QStringView text, int at)
{
    const FoldKey k = foldKey(text);
    return {(static_cast<unsigned __int128>(k.hi) << 64) | k.lo, at, hasOther(k)};
}

// Two items' order by their keys, then by their texts (text(at)) as
// compare orders them; their positions aside.
template <typename Text, typename Compare>
int compareItems(const SortItem &a, const SortItem &b, Text &text, Compare &compare)
{
    // All-ASCII keys that differ decide by themselves (nearly always).
    if (a.key != b.key && !(a.other || b.other))
        return a.key < b.key ? -1 : 1;
    int c = compareFoldKeys({uint64_t(a.key >> 64), uint64_t(a.key)}, {uint64_t(b.key >> 64), uint64_t(b.key)});
    if (c == 0)
        c = compare(text(a.at), text(b.at));
    return c;
}

namespace detail {

// Orders items as the comparison of their keys (then texts, then positions)
// does.
template <typename Text, typename Compare>
void sortItemsCompared(std::vector<SortItem> &items, Text text, Compare compare, bool descending)
{
    auto order3 = [&](const SortItem &a, const SortItem &b) { return compareItems(a, b, text, compare); };
    if (descending)
        std::sort(items.begin(), items.end(), [&](const SortItem &a, const SortItem &b) {
            const int c = order3(a, b);
            return c != 0 ? c > 0 : a.at < b.at;
        });
    else
        std::sort(items.begin(), items.end(), [&](const SortItem &a, const SortItem &b) {
            const int c = order3(a, b);
            return c != 0 ? c < 0 : a.at < b.at;
        });
}

// The same order for items in order of position none of which holds a
// non-ASCII character, where the keys alone decide unless equal: a stable
// radix sort on the key bytes (skipping bytes all keys share), then runs of
// equal keys by their texts. Far fewer unpredictable branches than
// comparing, which is what a sort of thousands of texts mostly waits on.
template <typename Text, typename Compare>
void sortItemsRadix(std::vector<SortItem> &items, std::vector<SortItem> &work, Text text, Compare compare,
                    bool descending)
{
    const size_t n = items.size();
    const unsigned __int128 flip = descending ? ~static_cast<unsigned __int128>(0) : 0;
    auto byteOf = [flip](const SortItem &item, int b) { return unsigned(uint64_t((item.key ^ flip) >> (8 * b))) & 0xFF; };
    uint32_t counts[16 * 256] = {}; // on the stack: a large allocation here would cost more than the sort
    for (const SortItem &item : items) {
        const unsigned __int128 k = item.key ^ flip;
        const uint64_t hi = uint64_t(k >> 64), lo = uint64_t(k);
        for (int b = 0; b < 8; ++b) {
            ++counts[size_t(b) * 256 + ((lo >> (8 * b)) & 0xFF)];
            ++counts[size_t(b + 8) * 256 + ((hi >> (8 * b)) & 0xFF)];
        }
    }
    work.resize(n);
    SortItem *from = items.data(), *to = work.data();
    for (int b = 0; b < 16; ++b) {
        uint32_t *c = counts + size_t(b) * 256;
        if (c[byteOf(from[0], b)] == n)
            continue; // every key has this byte
        uint32_t sum = 0;
        for (int v = 0; v < 256; ++v) {
            const uint32_t here = c[v];
            c[v] = sum;
            sum += here;
        }
        for (size_t i = 0; i < n; ++i)
            to[c[byteOf(from[i], b)]++] = from[i];
        std::swap(from, to);
    }
    if (from != items.data())
        std::copy(from, from + n, items.data());
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && items[j].key == items[i].key)
            ++j;
        if (j - i > 1)
            std::stable_sort(items.begin() + qsizetype(i), items.begin() + qsizetype(j),
                             [&](const SortItem &a, const SortItem &b) {
                                 const int c = compare(text(a.at), text(b.at));
                                 return descending ? c > 0 : c < 0;
                             });
        i = j;
    }
}

} // namespace detail

// Puts into order the positions of items (made by sortItem, one for each of
// the positions 0..n-1, in order of position) sorted by text(i) as compare
// orders them (compareNoCase or compareFolded); equal texts keep their order
// through the position. work is room for the sort, kept by callers that
// sort often.
template <typename Text, typename Compare>
void sortKeyedPositions(std::vector<SortItem> &items, std::vector<int> &order, Text text, Compare compare,
                        bool descending = false, std::vector<SortItem> *work = nullptr)
{
    const bool allAscii = std::none_of(items.begin(), items.end(), [](const SortItem &i) { return i.other; });
    if (allAscii && items.size() >= 256) {
        std::vector<SortItem> local;
        detail::sortItemsRadix(items, work ? *work : local, text, compare, descending);
    } else {
        detail::sortItemsCompared(items, text, compare, descending);
    }
    order.clear();
    order.reserve(items.size());
    for (const SortItem &item : items)
        order.push_back(item.at);
}

// The same, making each text's key once. items is working room: callers
// that sort often keep both vectors to reuse their memory.
template <typename Text, typename Compare>
void sortPositions(std::vector<SortItem> &items, std::vector<int> &order, size_t n, Text text, Compare compare,
                   bool descending = false, std::vector<SortItem> *work = nullptr)
{
    items.clear();
    items.reserve(n);
    for (size_t i = 0; i < n; ++i)
        items.push_back(sortItem(text(int(i)), int(i)));
    sortKeyedPositions(items, order, text, compare, descending, work);
}

// The same, returning the order.
template <typename Text, typename Compare>
std::vector<int> sortedOrder(size_t n, Text text, Compare compare, bool descending = false)
{
    std::vector<SortItem> items;
    std::vector<int> order;
    sortPositions(items, order, n, text, compare, descending);
    return order;
}

// Moves v's elements so that v[i] becomes the former v[order[i]], along the
// permutation's cycles, in place: no second vector of elements. Leaves
// order marked (-1) where it was used.
template <typename T>
void applyOrder(std::vector<T> &v, std::vector<int> &order)
{
    const size_t n = v.size();
    for (size_t start = 0; start < n; ++start) {
        if (order[start] < 0 || size_t(order[start]) == start)
            continue;
        T held = std::move(v[start]);
        size_t at = start;
        for (;;) {
            const size_t from = size_t(order[at]);
            order[at] = -1;
            if (from == start) {
                v[at] = std::move(held);
                break;
            }
            v[at] = std::move(v[from]);
            at = from;
        }
    }
}

} // namespace zz::views
