// A fill takes the places of the rows there were: what it leaves is what a
// fill of an empty list leaves, whether it makes fewer rows or more.

#include "views/ListControl.h"

#include "platform/NodeKeys.h"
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

// A row of an explorer fill: a folder (a row of its own) or a file.
struct Entry
{
    bool folder;
    int32_t id;
    QString name, notes;
    double size, date;
    int32_t attr;
};

const std::vector<ListColumn> &explorerColumns()
{
    static const std::vector<ListColumn> c = {{QStringLiteral("Name")},  {QStringLiteral("Size")},
                                              {QStringLiteral("Date")},  {QStringLiteral("Attr")},
                                              {QStringLiteral("Notes")}, {QStringLiteral("Index")},
                                              {QStringLiteral("Sort date")}};
    return c;
}

// Fills as the explorer does: folders first, as rows; files as rows of
// their own too, or as file records.
void fillExplorer(ListControl &l, const std::vector<Entry> &entries, bool records)
{
    l.beginFill();
    for (const Entry &e : entries) {
        if (!e.folder)
            continue;
        ListRow r;
        r.key = QStringLiteral("D:%1").arg(e.id);
        r.text = e.name;
        r.kind = zz::NodeDirectory;
        r.tag = e.id;
        r.nodeIndex = e.id + 1000;
        r.notes = e.notes;
        r.size = e.size;
        r.hasSize = true;
        r.date = e.date;
        r.hasDate = true;
        r.attr = e.attr;
        r.hasAttr = true;
        l.append(std::move(r));
    }
    for (const Entry &e : entries) {
        if (e.folder)
            continue;
        if (records) {
            l.appendFile(e.id, e.name, e.notes, e.size, e.date, e.attr);
            continue;
        }
        ListRow &r = l.appendInPlace();
        r.kind = zz::NodeFile;
        r.tag = e.id;
        r.text = e.name;
        r.notes = e.notes;
        r.date = e.date;
        r.hasDate = true;
        r.nodeIndex = -1;
        r.size = e.size;
        r.hasSize = true;
        r.attr = e.attr;
        r.hasAttr = true;
    }
    l.endFill();
}

// What each row shows, by every way a caller reads it without asking for
// the row itself.
QStringList shownWhole(const ListControl &l)
{
    QStringList out = shown(l);
    for (int i = 0; i < l.count(); ++i)
        out[i] += QStringLiteral("|%1/%2/%3|%4|%5")
                      .arg(l.tag(i))
                      .arg(l.kind(i))
                      .arg(l.nodeIndex(i))
                      .arg(l.data(l.index(i, 0), Qt::ToolTipRole).toString())
                      .arg(l.data(l.index(i, ListControl::ColSize), Qt::DisplayRole).toString());
    return out;
}

// The rows themselves, as row() gives them.
QStringList rowFields(const ListControl &l)
{
    QStringList out;
    for (int i = 0; i < l.count(); ++i) {
        const ListRow &r = l.row(i);
        out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                   .arg(r.key, r.text, r.notes, r.icon)
                   .arg(r.tag)
                   .arg(r.kind)
                   .arg(r.nodeIndex)
                   .arg(QStringLiteral("%1 %2 %3").arg(r.size).arg(r.date).arg(r.attr))
                   .arg(QStringLiteral("%1%2%3%4").arg(r.hasSize).arg(r.hasDate).arg(r.hasAttr).arg(r.isTrack));
    }
    return out;
}

// Folders and files whose names, sizes and dates tie, differ only in case,
// hold other scripts, and notes with line breaks.
std::vector<Entry> sampleEntries()
{
    std::vector<Entry> e = {
        {true, 7, QStringLiteral("Photos"), QStringLiteral("trip\r\nnotes"), 4096, 45000.5, 16},
        {true, 3, QStringLiteral("archive"), QString(), 0, 44000.25, 16},
        {false, 11, QStringLiteral("beta.txt"), QString(), 10, 45001.0, 32},
        {false, 12, QStringLiteral("Alpha.txt"), QStringLiteral("first\r\nsecond"), 2048, 45000.5, 33},
        {false, 13, QStringLiteral("alpha.txt"), QString(), 10, 44999.75, 32},
        {false, 14, QStringLiteral("Ärger.doc"), QString(), 1e9, 45002.0, 1},
        {false, 15, QStringLiteral("日本語 ファイル.txt"), QStringLiteral("ノート"), 5, 45000.5, 32},
        {false, 16, QStringLiteral("a very long common prefix 10.jpg"), QString(), 7, 30000.0, 32},
        {false, 17, QStringLiteral("a very long common prefix 2.jpg"), QString(), 7, 30000.0, 32},
        {false, 18, QStringLiteral("beta.txt"), QStringLiteral("a twin"), 11, 45001.0, 32},
        {false, 19, QStringLiteral("Photos"), QString(), 4096, 45000.5, 16},
    };
    return e;
}

} // namespace

// Files kept as small records show, sort, find and change exactly as the
// same files kept as rows of their own, by every column either way, beside
// folder rows, and after a row is read, changed, removed or added.
TEST(ListControlFill, FileRecordsShowAndSortAsRowsDo)
{
    const std::vector<Entry> entries = sampleEntries();
    ListControl rows, records;
    for (ListControl *l : {&rows, &records}) {
        l->setColumns(explorerColumns());
        l->setSortKey(ListControl::ColName);
        l->setSorted(true);
    }
    QAbstractItemModelTester tester(&records, QAbstractItemModelTester::FailureReportingMode::Fatal);
    fillExplorer(rows, entries, false);
    fillExplorer(records, entries, true);
    ASSERT_EQ(records.count(), int(entries.size()));
    auto same = [&](const char *when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(shownWhole(records), shownWhole(rows));
        for (int i = 0; i < records.count(); ++i)
            EXPECT_EQ(records.findKey(records.rowKey(i)), i) << records.rowKey(i).toStdString();
    };
    same("filled");
    {
        // Every row read as a row: the same rows, and the list shows the
        // same after.
        ListControl read;
        read.setColumns(explorerColumns());
        read.setSorted(true);
        fillExplorer(read, entries, true);
        EXPECT_EQ(rowFields(read), rowFields(rows));
        EXPECT_EQ(shownWhole(read), shownWhole(rows));
    }
    const int columns[] = {ListControl::ColName, ListControl::ColSize, ListControl::ColDateSorting,
                           ListControl::ColAttr, ListControl::ColNotes, ListControl::ColName};
    for (const int column : columns)
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            SCOPED_TRACE(column);
            rows.sort(column, order);
            records.sort(column, order);
            same(order == Qt::AscendingOrder ? "ascending" : "descending");
        }
    // A file renamed in place through its row, then a file and a folder
    // removed, a row added, a new icon, and all sorted again.
    auto change = [&](ListControl &l) {
        const int at = l.findKey(QStringLiteral("F:13"));
        ASSERT_GE(at, 0);
        l.row(at).text = QStringLiteral("zulu.txt");
        l.rowChanged(at);
        l.removeRow(l.findKey(QStringLiteral("F:11")));
        l.removeRow(l.findKey(QStringLiteral("D:3")));
        ListRow added;
        added.key = QStringLiteral("D:99");
        added.text = QStringLiteral("New folder");
        added.kind = zz::NodeDirectory;
        added.tag = 99;
        l.append(std::move(added));
        l.setIcon(l.findKey(QStringLiteral("F:14")), QStringLiteral("i_0007"));
    };
    change(rows);
    change(records);
    same("changed");
    EXPECT_EQ(records.rowKey(records.count() - 1), "D:99") << "an added row shows last until the next sort";
    EXPECT_EQ(records.row(records.findKey(QStringLiteral("F:14"))).icon, "i_0007");
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        rows.sort(ListControl::ColName, order);
        records.sort(ListControl::ColName, order);
        same("changed and sorted");
    }
    // Every row removed, one by one, files first or folders first:
    // nothing is left to show.
    for (const bool filesFirst : {true, false}) {
        fillExplorer(records, entries, true);
        for (const int16_t kind : {filesFirst ? zz::NodeFile : zz::NodeDirectory,
                                   filesFirst ? zz::NodeDirectory : zz::NodeFile})
            for (int i = records.count() - 1; i >= 0; --i)
                if (records.kind(i) == kind)
                    records.removeRow(i);
        EXPECT_EQ(records.count(), 0) << filesFirst;
    }
    fillExplorer(records, entries, true);
    EXPECT_EQ(records.count(), int(entries.size()));
}

// A sorted fill shows the sort's order whatever order the rows came in:
// already in it, as the last fill showed them, or changed since in a way
// the last order no longer fits; as a list that never showed rows before
// shows them.
TEST(ListControlSort, ARefillShowsTheSortsOrderWhateverCameBefore)
{
    const std::vector<Entry> base = sampleEntries();
    auto named = [&](std::vector<Entry> e, int index, const QString &name) {
        e[size_t(index)].name = name;
        return e;
    };
    auto reversed = [](std::vector<Entry> e) {
        std::reverse(e.begin(), e.end());
        return e;
    };
    auto byName = [](std::vector<Entry> e) {
        std::stable_sort(e.begin(), e.end(), [](const Entry &a, const Entry &b) {
            return a.folder != b.folder ? a.folder : compareNoCase(a.name, b.name) < 0;
        });
        return e;
    };
    std::vector<Entry> oneMoreFolder = base;
    oneMoreFolder[4].folder = true; // as many rows, one of them now a folder
    std::vector<Entry> oneFewer = base;
    oneFewer.erase(oneFewer.begin() + 5);
    struct Case
    {
        const char *what;
        std::vector<Entry> first, then;
        int column;
        Qt::SortOrder order;
    };
    const Case cases[] = {
        {"the same rows again", base, base, ListControl::ColName, Qt::AscendingOrder},
        {"the same rows, descending", base, base, ListControl::ColName, Qt::DescendingOrder},
        {"one name changed", base, named(base, 2, QStringLiteral("zz last.txt")), ListControl::ColName,
         Qt::AscendingOrder},
        {"two names swapped", base, named(named(base, 2, base[3].name), 3, base[2].name), ListControl::ColName,
         Qt::AscendingOrder},
        {"a file turned folder", base, oneMoreFolder, ListControl::ColName, Qt::AscendingOrder},
        {"one row fewer", base, oneFewer, ListControl::ColName, Qt::AscendingOrder},
        {"stored in the names' order", base, byName(base), ListControl::ColName, Qt::AscendingOrder},
        {"stored in the names' order, descending", base, byName(base), ListControl::ColName, Qt::DescendingOrder},
        {"stored the other way round", base, reversed(base), ListControl::ColName, Qt::AscendingOrder},
        {"by size, the same rows", base, base, ListControl::ColSize, Qt::AscendingOrder},
        {"by size, a size changed", base, [&] {
             std::vector<Entry> e = base;
             e[2].size = 1e12;
             return e;
         }(), ListControl::ColSize, Qt::DescendingOrder},
        {"by date, the same rows", base, base, ListControl::ColDateSorting, Qt::DescendingOrder},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool records : {true, false}) {
            ListControl refilled, fresh;
            for (ListControl *l : {&refilled, &fresh}) {
                l->setColumns(explorerColumns());
                l->setSortKey(ListControl::ColName);
                l->setSorted(true);
            }
            fillExplorer(refilled, c.first, records);
            refilled.sort(c.column, c.order); // as a header click sorts
            fillExplorer(refilled, c.then, records);
            fresh.sort(c.column, c.order);
            fillExplorer(fresh, c.then, records);
            EXPECT_EQ(shownWhole(refilled), shownWhole(fresh)) << (records ? "records" : "rows");
        }
    }
}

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
        {"file records", [](ListControl &) {}, {ListControl::ColName, ListControl::ColSize,
                                                 ListControl::ColDateSorting}},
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
            if (std::string(k.what) == "file records") {
                l.appendFile(v + 1, QStringLiteral("file%1").arg(v, 4, 10, QLatin1Char('0')), QString(),
                             double((v * 7) % n), 45000 + (v * 3) % n, 32);
                continue;
            }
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
