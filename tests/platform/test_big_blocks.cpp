// Arrays on the big-block allocator hold what they are given as they grow
// and shrink across the size where blocks are mapped on their own; a mapped
// block starts on a huge page's boundary with the advice that lets the
// system back it with huge pages, and a block given back serves the next
// array that fits in it instead of fresh memory.

#include "platform/BigBlocks.h"

#include <QtCore/QFile>
#include <QtCore/QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <unistd.h>

using zz::BigBlockAllocator;

namespace {

// About the size of a list's row, with a string to show a bad move.
struct Row
{
    QString text;
    double values[26] = {};
    int32_t tag = 0;
};

// The kernel's word on the mapping holding p (smaps' "THPeligible"), -1
// when it gives none.
int hugePagesEligible(const void *p)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    bool inside = false;
    // (A file of /proc has no size: read to its end, not to its size.)
    const QByteArray all = smaps.readAll();
    for (const QByteArray &line : all.split('\n')) {
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        if (dash > 0 && space > dash) { // a mapping's first line: its range, then its modes
            bool ok1 = false, ok2 = false;
            const auto from = line.left(dash).toULongLong(&ok1, 16);
            const auto to = line.mid(dash + 1, space - dash - 1).toULongLong(&ok2, 16);
            inside = ok1 && ok2 && at >= from && at < to;
        } else if (inside && line.startsWith("THPeligible:")) {
            return line.mid(12).trimmed().toInt();
        }
    }
    return -1;
}

bool hugePagesOnAdvice()
{
    QFile f(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    return f.open(QIODevice::ReadOnly) && !f.readAll().contains("[never]");
}

} // namespace

TEST(BigBlocks, ArraysKeepTheirRowsAcrossTheMappedSize)
{
    const std::size_t atMapped = zz::kBigBlockLeast / sizeof(Row) + 1;
    const struct
    {
        const char *what;
        std::size_t reserved, rows, keep;
    } cases[] = {
        {"small, on the heap", 0, 50, 20},
        {"grown by doubling past the mapped size", 0, 3 * atMapped, atMapped / 2},
        {"reserved whole, as a fill of a known count", 10001, 10001, 10001},
        {"reserved just below the mapped size", atMapped - 1, atMapped - 1, 3},
        {"reserved at the mapped size, then grown", atMapped, atMapped + 1, atMapped},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Row, BigBlockAllocator<Row>> rows;
        rows.reserve(c.reserved);
        for (std::size_t i = 0; i < c.rows; ++i) {
            Row &r = rows.emplace_back();
            r.text = QString::number(i);
            r.values[25] = double(i);
            r.tag = int32_t(i);
        }
        rows.resize(c.keep);
        rows.shrink_to_fit(); // back across the size where that is smaller
        ASSERT_EQ(rows.size(), c.keep);
        for (std::size_t i = 0; i < c.keep; ++i)
            if (rows[i].text != QString::number(i) || rows[i].values[25] != double(i) || rows[i].tag != int32_t(i)) {
                ADD_FAILURE() << "row " << i << " is not what was put there";
                break;
            }
        if (rows.capacity() * sizeof(Row) >= zz::kBigBlockLeast) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(rows.data()) % (std::uintptr_t(2) << 20), 0u)
                << "a mapped block starts on a huge page";
            if (hugePagesOnAdvice()) {
                const int eligible = hugePagesEligible(rows.data());
                if (eligible >= 0) {
                    EXPECT_EQ(eligible, 1) << "the block may have huge pages";
                }
            }
        }
    }
}

TEST(BigBlocks, ABlockGivenBackServesTheNextThatFits)
{
    const std::size_t rows = 2 * zz::kBigBlockLeast / sizeof(Row);
    const Row *first = nullptr;
    {
        std::vector<Row, BigBlockAllocator<Row>> a(rows);
        first = a.data();
        a.back().tag = 7;
    }
    // A list made anew, as a window opened again makes it, and a smaller one.
    for (const std::size_t n : {rows, rows / 2 + 1}) {
        std::vector<Row, BigBlockAllocator<Row>> b(n);
        EXPECT_EQ(b.data(), first) << n << " rows";
        EXPECT_EQ(b.back().tag, 0) << "a reused block's rows are made anew";
        b.back().text = QStringLiteral("kept");
        first = b.data();
    }
    // One larger than the spare gets memory of its own, whole.
    std::vector<Row, BigBlockAllocator<Row>> c(4 * rows);
    EXPECT_NE(c.data(), first);
    c.back().tag = 1;
    EXPECT_EQ(c.back().tag, 1);
}
