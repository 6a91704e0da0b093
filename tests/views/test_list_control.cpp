// A fill takes the places of the rows there were: what it leaves is what a
// fill of an empty list leaves, whether it makes fewer rows or more.

#include "views/ListControl.h"

#include <QtTest/QAbstractItemModelTester>

#include <gtest/gtest.h>

using namespace zz::views;

namespace {

// Every field set, so a row that kept anything of its own would show it.
ListRow fullRow(int i)
{
    ListRow r;
    r.key = QStringLiteral("K:%1").arg(i);
    r.text = QStringLiteral("old %1").arg(i);
    r.icon = QStringLiteral("i_0004");
    r.notes = QStringLiteral("notes");
    r.sizeWord = QStringLiteral("Category");
    r.attrWord = QStringLiteral("CD");
    r.length = QStringLiteral("3:00");
    r.size = 7;
    r.date = 45000.5;
    r.attr = 32;
    r.tag = 100 + i;
    r.nodeIndex = 9;
    r.kind = 2;
    r.hasSize = r.hasDate = r.hasAttr = r.isTrack = true;
    r.size2 = 3;
    r.cells = {QStringLiteral("a"), QStringLiteral("b")};
    return r;
}

QStringList shown(const ListControl &l)
{
    QStringList out;
    for (int i = 0; i < l.count(); ++i) {
        QStringList cells;
        for (int c = 0; c < l.columnCount(); ++c)
            cells << l.cellText(i, c);
        out << l.rowKey(i) + QLatin1Char('|') + cells.join(QLatin1Char('|'));
    }
    return out;
}

void fill(ListControl &l, int rows, bool full)
{
    l.beginFill();
    for (int i = 0; i < rows; ++i) {
        EXPECT_EQ(l.count(), i); // the rows made so far
        if (full) {
            l.append(fullRow(i));
        } else {
            ListRow &r = l.appendInPlace();
            r.kind = 6;
            r.tag = i + 1;
            r.text = QStringLiteral("file %1.txt").arg(i);
            r.size = 10.0 * i;
            r.hasSize = true;
        }
    }
    l.endFill();
}

} // namespace

TEST(ListControlFill, RefillLeavesWhatAFillOfAnEmptyListLeaves)
{
    const std::vector<ListColumn> columns = {{QStringLiteral("Name")},  {QStringLiteral("Size")},
                                             {QStringLiteral("Date")},  {QStringLiteral("Attributes")},
                                             {QStringLiteral("Notes")}, {QStringLiteral("Index")},
                                             {QStringLiteral("Sort date")}};
    for (int rows : {3, 5, 8}) {
        ListControl fresh, reused;
        QAbstractItemModelTester tester(&reused, QAbstractItemModelTester::FailureReportingMode::Fatal);
        fresh.setColumns(columns);
        reused.setColumns(columns);
        fill(reused, 5, true);
        ASSERT_EQ(reused.count(), 5);
        fill(fresh, rows, false);
        fill(reused, rows, false);
        EXPECT_EQ(reused.count(), rows);
        EXPECT_EQ(shown(reused), shown(fresh)) << rows << " rows over 5";
        for (int i = 0; i < reused.count(); ++i) {
            const ListRow &r = reused.row(i);
            EXPECT_TRUE(r.key.isEmpty() && r.notes.isEmpty() && r.cells.isEmpty() && r.icon.isEmpty());
            EXPECT_FALSE(r.hasAttr || r.isTrack || r.hasDate);
            EXPECT_EQ(r.nodeIndex, -1);
        }
    }
    // A fill of nothing empties the list.
    ListControl l;
    fill(l, 4, true);
    fill(l, 0, false);
    EXPECT_EQ(l.count(), 0);
}
