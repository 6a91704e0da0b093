// A fill takes the places of the rows there were: what it leaves is what a
// fill of an empty list leaves, whether it makes fewer rows or more.

#include "views/ListControl.h"

#include "platform/OleTypes.h"
#include "views/NoCaseCompare.h"

#include <QtCore/QDateTime>
#include <QtCore/QItemSelectionModel>
#include <QtCore/QLocale>
#include <QtTest/QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <numeric>
#include <string>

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

// A row taken for reuse keeps its texts for the caller to set and has every
// other field as a new row has it.
TEST(ListControlFill, ReusedRowKeepsOnlyItsTexts)
{
    ListControl l;
    l.setColumns({{QStringLiteral("Name")}});
    fill(l, 3, true);
    l.beginFill();
    for (int i = 0; i < 3; ++i) {
        ListRow &r = l.appendReusing();
        const ListRow old = fullRow(i);
        EXPECT_EQ(r.text, old.text);
        EXPECT_EQ(r.notes, old.notes);
        EXPECT_EQ(r.length, old.length);
        const ListRow fresh;
        EXPECT_TRUE(r.cells.isEmpty());
        EXPECT_EQ(r.size, fresh.size);
        EXPECT_EQ(r.date, fresh.date);
        EXPECT_EQ(r.attr, fresh.attr);
        EXPECT_EQ(r.tag, fresh.tag);
        EXPECT_EQ(r.nodeIndex, fresh.nodeIndex);
        EXPECT_EQ(r.kind, fresh.kind);
        EXPECT_EQ(r.size2, fresh.size2);
        EXPECT_FALSE(r.hasSize || r.hasDate || r.hasAttr || r.isTrack);
        assignText(r.text, u"new");
        r.tag = i;
    }
    ListRow &beyond = l.appendReusing(); // past the old rows: a new row
    EXPECT_TRUE(beyond.text.isEmpty() && beyond.key.isEmpty());
    l.endFill();
    EXPECT_EQ(l.count(), 4);
    EXPECT_EQ(l.cellText(0, 0), "new");
}

// Sorting orders the rows' positions, not the rows: what is shown, found,
// removed and added must be what a list that moved its rows would give, and
// a column sorted by its row field must order as its formatted text does.
TEST(ListControlSort, PositionsAndPlainColumnsGiveTheFormattedOrder)
{
    const QStringList names = {QStringLiteral("beta"),
                               QStringLiteral("Alpha"),
                               QStringLiteral("alpha"),
                               QStringLiteral("Ärger"),
                               QStringLiteral("a very long common prefix 2"),
                               QStringLiteral("a very long common prefix 10"),
                               QStringLiteral(""),
                               QStringLiteral(" "),
                               QStringLiteral("Zeta"),
                               QStringLiteral("beta")};
    auto formatter = [](const ListRow &r, int column) {
        return column == 0 ? r.text : (column == 1 ? r.sizeWord : QString::number(r.tag));
    };
    ListControl plain, formatted;
    for (ListControl *l : {&plain, &formatted}) {
        l->setColumns({{QStringLiteral("Name")}, {QStringLiteral("Label")}, {QStringLiteral("Id")}});
        l->setCellFormatter(formatter);
        l->setSorted(true);
        l->beginFill();
        for (int i = 0; i < names.size(); ++i) {
            ListRow &r = l->appendInPlace();
            r.tag = i;
            r.key = QStringLiteral("K%1").arg(i);
            r.text = names[i];
            r.sizeWord = names[names.size() - 1 - i].toUpper();
        }
        l->endFill();
    }
    plain.setPlainColumn(0, &ListRow::text);
    plain.setPlainColumn(1, &ListRow::sizeWord);
    auto refill = [&](ListControl &l) {
        l.beginFill();
        for (int i = 0; i < names.size(); ++i) {
            ListRow &r = l.appendInPlace();
            r.tag = i;
            r.key = QStringLiteral("K%1").arg(i);
            r.text = names[i];
            r.sizeWord = names[names.size() - 1 - i].toUpper();
        }
        l.endFill();
    };

    // The order a sort of the shown texts gives, equal texts as they stood.
    auto expected = [](const ListControl &l, int column, bool descending) {
        std::vector<int> at(size_t(l.count()));
        std::iota(at.begin(), at.end(), 0);
        std::stable_sort(at.begin(), at.end(), [&](int a, int b) {
            const int c = compareFolded(l.cellText(a, column), l.cellText(b, column));
            return descending ? c > 0 : c < 0;
        });
        QStringList out;
        for (int i : at)
            out << shown(l)[i];
        return out;
    };
    for (int column : {0, 1, 0, 2, 1}) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            const QStringList want = expected(formatted, column, order == Qt::DescendingOrder);
            formatted.sort(column, order);
            plain.sort(column, order);
            EXPECT_EQ(shown(formatted), want) << column;
            EXPECT_EQ(shown(plain), want) << column;
        }
    }

    // A sorted fill keys its rows as it makes them: the order is the one a
    // sort of the formatted texts gives, on each column and either way.
    for (int column : {0, 1, 2}) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            formatted.sort(column, order);
            plain.sort(column, order);
            refill(formatted);
            refill(plain);
            const QStringList want = expected(formatted, column, order == Qt::DescendingOrder);
            EXPECT_EQ(shown(formatted), want) << column;
            EXPECT_EQ(shown(plain), want) << column;
        }
    }

    // Found, removed and added by the order shown.
    QAbstractItemModelTester tester(&plain, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (int i = 0; i < plain.count(); ++i)
        EXPECT_EQ(plain.findKey(plain.rowKey(i)), i);
    QStringList before = shown(plain);
    plain.removeRow(3);
    before.removeAt(3);
    EXPECT_EQ(shown(plain), before);
    plain.removeRow(0);
    before.removeAt(0);
    EXPECT_EQ(shown(plain), before);
    ListRow added;
    added.tag = 99;
    added.key = QStringLiteral("K99");
    added.text = QStringLiteral("added");
    plain.append(added);
    EXPECT_EQ(plain.rowKey(plain.count() - 1), "K99") << "an added row shows last until the next sort";
    for (int i = 0; i < plain.count(); ++i)
        EXPECT_EQ(plain.findKey(plain.rowKey(i)), i);
    plain.row(0).text = QStringLiteral("changed");
    EXPECT_EQ(plain.cellText(0, 0), "changed");
    plain.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(shown(plain), expected(plain, 0, false));
}

// A shown date is the local date-time the stored one makes, in zones with
// summer time too: around a change of offset (a skipped hour, a repeated
// one, half an hour on Lord Howe), far before and after today, and where
// nothing changes.
TEST(ListControlDates, ShownDateIsTheLocalDateTimeOfTheStoredOne)
{
    // The texts as the local date-time gives them, with the list's formats.
    const QLocale locale = QLocale::system();
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t')).replace(QLatin1String("  "), QLatin1String(" "));
    timeFormat = timeFormat.trimmed();
    const auto viaLocal = [&](double ole) {
        const QDateTime dt = zz::fromOleDate(ole);
        QString text = locale.toString(dt.date(), QLocale::ShortFormat);
        if (dt.time() != QTime(0, 0))
            text += QLatin1Char(' ') + dt.time().toString(timeFormat);
        return text;
    };
    const auto ole = [](int y, int m, int d) { return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))); };
    const QByteArray savedTz = qgetenv("TZ");
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    const struct
    {
        const char *zone;
        double days[5]; // days with a change of offset, and one without
    } zones[] = {
        {"America/New_York", {ole(2021, 3, 14), ole(2021, 11, 7), ole(1999, 4, 4), ole(2040, 3, 11), ole(2021, 6, 1)}},
        {"Europe/Berlin", {ole(2021, 3, 28), ole(2021, 10, 31), ole(1980, 4, 6), ole(2047, 10, 27), ole(2021, 1, 1)}},
        {"Australia/Lord_Howe", {ole(2021, 4, 4), ole(2021, 10, 3), ole(2010, 4, 4), ole(2040, 4, 1), ole(2021, 7, 1)}},
        {"UTC", {ole(2021, 3, 14), ole(1601, 1, 1), ole(1969, 12, 31), ole(2040, 3, 25), ole(9999, 12, 30)}},
    };
    for (const auto &z : zones) {
        qputenv("TZ", z.zone);
        tzset();
        for (const double day : z.days)
            for (int quarter = 0; quarter < 96; ++quarter) {
                // Whole quarters of an hour, and a few seconds past them.
                for (const double at : {day + quarter / 96.0, day + quarter / 96.0 + 7.0 / 86400}) {
                    SCOPED_TRACE(std::string(z.zone) + " " + std::to_string(at));
                    EXPECT_EQ(ListControl::generalDate(at), viaLocal(at));
                }
            }
        for (const double far : {ole(1601, 1, 1) + 0.5, ole(1970, 1, 1) + 0.25, ole(2038, 1, 19) + 0.125, ole(9999, 12, 31) + 0.75})
            EXPECT_EQ(ListControl::generalDate(far), viaLocal(far)) << z.zone << " " << far;
    }
    if (hadTz)
        qputenv("TZ", savedTz);
    else
        qunsetenv("TZ");
    tzset();
}

// A sort moves the rows, not the user's choice: the selected rows and the
// current row are the same rows after it, wherever they now stand, in every
// kind of list (default columns, a cell formatter with plain columns, cells
// of its own) and whether sorted once or again in the other order.
TEST(ListControlSort, TheChosenRowsStayChosenThroughASort)
{
    struct Kind
    {
        const char *what;
        std::function<void(ListControl &)> setUp;
        std::vector<int> columns; // sorted by each in turn
    };
    const Kind kinds[] = {
        {"default columns", [](ListControl &) {}, {ListControl::ColName, ListControl::ColSize,
                                                   ListControl::ColDateSorting}},
        {"formatter with plain columns",
         [](ListControl &l) {
             l.setCellFormatter([](const ListRow &r, int column) {
                 return column == 0 ? r.text : QString::number(r.size);
             });
             l.setPlainColumn(0, &ListRow::text);
         },
         {0, 1}},
        {"cells of its own", [](ListControl &) {}, {0, 1}},
    };
    const int n = 40;
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.what);
        ListControl l;
        QAbstractItemModelTester tester(&l, QAbstractItemModelTester::FailureReportingMode::Warning);
        l.setColumns({{QStringLiteral("Name")}, {QStringLiteral("Size")}, {QStringLiteral("Date")},
                      {QStringLiteral("Attr")}, {QStringLiteral("Notes")}, {QStringLiteral("Index")},
                      {QStringLiteral("Sort date")}});
        k.setUp(l);
        l.beginFill();
        for (int i = 0; i < n; ++i) {
            // Stored in an order that is neither the names' nor the sizes'.
            const int v = (i * 17) % n;
            ListRow &r = l.appendInPlace();
            r.kind = 6;
            r.tag = v + 1;
            r.text = QStringLiteral("file%1").arg(v, 4, 10, QLatin1Char('0'));
            r.size = double((v * 7) % n);
            r.hasSize = true;
            r.date = 45000 + (v * 3) % n;
            r.hasDate = true;
            if (std::string(k.what) == "cells of its own")
                r.cells = {r.text, QString::number(r.size)};
        }
        l.endFill();
        QItemSelectionModel chosen(&l);
        const int at = l.findKey(QStringLiteral("F:29"));
        ASSERT_GE(at, 0);
        chosen.setCurrentIndex(l.index(at, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        for (const int column : k.columns)
            for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                SCOPED_TRACE(column);
                l.sort(column, order);
                EXPECT_EQ(l.rowKey(chosen.currentIndex().row()), QStringLiteral("F:29"));
                const QModelIndexList rows = chosen.selectedRows();
                ASSERT_EQ(rows.size(), 1);
                EXPECT_EQ(l.rowKey(rows[0].row()), QStringLiteral("F:29"));
                EXPECT_TRUE(chosen.isSelected(chosen.currentIndex()));
            }
    }
}

// Dates sort in the order of time on both sides of 1899-12-30, where the
// stored number counts the day back but the time of day forward.
TEST(ListControlSort, DatesBeforeTheEpochSortInTheOrderOfTime)
{
    const double inOrder[] = {
        -18109 - 45296 / 86400.0, // 1850-06-01 12:34:56
        -1.0, // 1899-12-29 00:00
        -1.25, // 06:00
        -1.5, // 12:00
        -1 - 86399 / 86400.0, // 23:59:59
        0.0, // 1899-12-30 00:00
        0.25,
        1.75, // 1899-12-31 18:00
    };
    const int n = int(std::size(inOrder));
    ListControl l;
    l.setColumns({{QStringLiteral("Name")}, {QStringLiteral("Size")}, {QStringLiteral("Date")},
                  {QStringLiteral("Attr")}, {QStringLiteral("Notes")}, {QStringLiteral("Index")},
                  {QStringLiteral("Sort date")}});
    l.beginFill();
    for (int i = 0; i < n; ++i) {
        const int v = (i * 5) % n; // stored out of order
        ListRow &r = l.appendInPlace();
        r.kind = 6;
        r.tag = v + 1;
        r.text = QStringLiteral("file%1").arg(v);
        r.date = inOrder[v];
        r.hasDate = true;
    }
    l.endFill();
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        l.sort(ListControl::ColDateSorting, order);
        QStringList keys, sortTexts;
        for (int i = 0; i < n; ++i) {
            keys << l.rowKey(i);
            sortTexts << l.cellText(i, ListControl::ColDateSorting);
        }
        QStringList expected;
        for (int i = 0; i < n; ++i)
            expected << QStringLiteral("F:%1").arg(order == Qt::AscendingOrder ? i + 1 : n - i);
        EXPECT_EQ(keys, expected) << sortTexts.join(u' ').toStdString();
    }
}
