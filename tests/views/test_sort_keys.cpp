// Sorting through keys made once per text gives exactly the order of the
// comparisons without case, on the texts where a shortcut could go wrong.

#include "views/ListControl.h"
#include "views/NoCaseCompare.h"
#include "views/TreeControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

using namespace zz::views;

namespace {

// Case pairs, ASCII punctuation between the cases ("_" lies between "Z" and
// "a"), characters that fold onto ASCII (Kelvin sign, long s), accents,
// texts that agree beyond the key's 16 characters, prefixes, NUL, and the
// empty text; equal texts in another case check that the sort is stable.
std::vector<QString> awkwardTexts()
{
    std::vector<QString> t = {
        QStringLiteral("abc"), QStringLiteral("ABC"), QStringLiteral("Abd"), QStringLiteral("ab"),
        QStringLiteral("a_b"), QStringLiteral("a b"), QStringLiteral("aZb"), QStringLiteral("a[b"),
        QStringLiteral("a~b"), QStringLiteral("\u212Aelvin"), QStringLiteral("kelvin"), QStringLiteral("Kelvin"),
        QStringLiteral("\u017Fun"), QStringLiteral("sun"), QStringLiteral("Stra\u00DFe"), QStringLiteral("strasse"),
        QStringLiteral("\u00C9t\u00E9"), QStringLiteral("\u00E9t\u00E9"), QStringLiteral("ete"), QStringLiteral("Ete"),
        QStringLiteral("\u65E5\u672C"), QStringLiteral("\u65E5\u672C 2"), QStringLiteral("Folder 0123456789abcdef X"),
        QStringLiteral("folder 0123456789ABCDEF x"), QStringLiteral("Folder 0123456789abcdef"),
        QStringLiteral("Folder 0123456789abcdeF y"), QString(), QStringLiteral(""), QStringLiteral("\u007F"),
        QStringLiteral("\u0080"), QStringLiteral("a\u00E9"), QStringLiteral("A\u00C9"), QStringLiteral("ABC"),
        QStringLiteral("\u0130stanbul"), QStringLiteral("istanbul"), QStringLiteral("Z"), QStringLiteral("_"),
    };
    t.push_back(QString(QChar(u'\0')) + QStringLiteral("x"));
    t.push_back(QStringLiteral("a") + QChar(u'\0'));
    return t;
}

template <typename Compare>
std::vector<int> stableOrder(const std::vector<QString> &t, Compare compare, bool descending)
{
    std::vector<int> order(t.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = compare(t[size_t(a)], t[size_t(b)]);
        return descending ? c > 0 : c < 0;
    });
    return order;
}

// One row per text, tagged with the text's index.
void fillTagged(ListControl &list, const std::vector<QString> &t)
{
    list.beginFill();
    for (size_t i = 0; i < t.size(); ++i) {
        ListRow r;
        r.text = t[i];
        r.tag = int32_t(i);
        list.append(std::move(r));
    }
    list.endFill();
}

} // namespace

TEST(SortKeys, KeyedSortGivesTheComparisonsOwnStableOrder)
{
    const std::vector<QString> t = awkwardTexts();
    auto text = [&t](int i) -> const QString & { return t[size_t(i)]; };
    for (bool descending : {false, true}) {
        EXPECT_EQ(sortedOrder(t.size(), text, compareNoCase, descending), stableOrder(t, compareNoCase, descending))
            << "no case, descending " << descending;
        EXPECT_EQ(sortedOrder(t.size(), text, compareFolded, descending), stableOrder(t, compareFolded, descending))
            << "folded, descending " << descending;
    }
    // Every pair the keys decide, they decide as the comparisons do.
    for (const QString &a : t)
        for (const QString &b : t) {
            const int k = compareFoldKeys(foldKey(a), foldKey(b));
            if (k == 0)
                continue;
            EXPECT_EQ(k < 0, compareNoCase(a, b) < 0) << a.toStdString() << " / " << b.toStdString();
            EXPECT_EQ(k < 0, compareFolded(a, b) < 0) << a.toStdString() << " / " << b.toStdString();
        }
}

// Hundreds of ASCII texts take the radix sort of the keys: the same order,
// with equal keys (texts agreeing in their first 16 characters, in another
// case, or equal) ordered by their texts and then their places.
TEST(SortKeys, RadixSortOfManyAsciiTextsGivesTheComparisonsOrder)
{
    std::vector<QString> ascii;
    for (const QString &a : awkwardTexts())
        if (std::all_of(a.begin(), a.end(), [](QChar c) { return c.unicode() < 0x80; }))
            ascii.push_back(a);
    std::vector<QString> t;
    for (int round = 0; t.size() < 600; ++round)
        for (const QString &a : ascii) {
            const int v = (round * 7919 + int(t.size()) * 31) % 23;
            t.push_back(v % 3 == 0 ? a : (v % 3 == 1 ? a + QString::number(v) : QString::number(v) + a.toUpper()));
        }
    auto text = [&t](int i) -> const QString & { return t[size_t(i)]; };
    for (bool descending : {false, true}) {
        EXPECT_EQ(sortedOrder(t.size(), text, compareNoCase, descending), stableOrder(t, compareNoCase, descending))
            << "no case, descending " << descending;
        EXPECT_EQ(sortedOrder(t.size(), text, compareFolded, descending), stableOrder(t, compareFolded, descending))
            << "folded, descending " << descending;
    }
}

TEST(SortKeys, ListAndTreeSortAsTheComparisonsDo)
{
    const std::vector<QString> t = awkwardTexts();

    // A plain list sorted by name, both ways.
    ListControl list;
    list.setColumns({{QStringLiteral("Name")}, {QStringLiteral("Size")}});
    fillTagged(list, t);
    std::vector<int> previous(t.size());
    std::iota(previous.begin(), previous.end(), 0);
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        // Each sort starts from the order the one before left.
        std::vector<int> expected = previous;
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            const int c = compareNoCase(t[size_t(a)], t[size_t(b)]);
            return order == Qt::AscendingOrder ? c < 0 : c > 0;
        });
        list.sort(ListControl::ColName, order);
        std::vector<int> tags;
        for (int i = 0; i < list.count(); ++i)
            tags.push_back(list.row(i).tag);
        EXPECT_EQ(tags, expected) << "descending " << (order == Qt::DescendingOrder);
        previous = tags;
    }

    // A list with its own columns sorts on its texts folded.
    ListControl own;
    own.setColumns({{QStringLiteral("Title")}});
    own.setCellFormatter([](const ListRow &r, int) { return r.text; });
    own.setSortKey(0);
    own.setSorted(true);
    fillTagged(own, t);
    std::vector<int> ownTags;
    for (int i = 0; i < own.count(); ++i)
        ownTags.push_back(own.row(i).tag);
    EXPECT_EQ(ownTags, stableOrder(t, compareFolded, false));

    // A sorted tree parent filled in bulk, and the same added one by one.
    TreeControl bulk, single;
    TreeNode *pb = bulk.add(nullptr, QStringLiteral("p"), QStringLiteral("p"));
    TreeNode *ps = single.add(nullptr, QStringLiteral("p"), QStringLiteral("p"));
    pb->sorted = ps->sorted = true;
    bulk.beginBulk();
    for (size_t i = 0; i < t.size(); ++i) {
        bulk.add(pb, QString::number(i), t[i], {}, -1, int32_t(i));
        single.add(ps, QString::number(i), t[i], {}, -1, int32_t(i));
    }
    bulk.endBulk();
    std::vector<int> fromBulk, fromSingle;
    for (auto &c : pb->children)
        fromBulk.push_back(c->tag);
    for (auto &c : ps->children)
        fromSingle.push_back(c->tag);
    EXPECT_EQ(fromBulk, stableOrder(t, compareNoCase, false));
    EXPECT_EQ(fromSingle, fromBulk);
}
