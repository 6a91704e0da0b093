// Memory in huge pages: a mapping starts on a huge page's boundary with the
// advice that lets the system back it with huge pages.

#include "platform/BigBlocks.h"

#include <QtCore/QFile>
#include <QtCore/QString>

#include <gtest/gtest.h>

#include <cstdint>

#include <sys/mman.h>

namespace {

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

// A huge-page aligned mapping (the store's page buffers) starts on a huge
// page's boundary, holds what is written through its whole length, and
// carries the advice that lets the system back it with huge pages.
TEST(BigBlocks, HugePageMappingsAreAlignedAndAdvised)
{
    for (const std::size_t size : {std::size_t(2) << 20, std::size_t(6) << 20}) {
        SCOPED_TRACE(size);
        auto *p = static_cast<unsigned char *>(zz::mapHugePageAligned(size));
        ASSERT_TRUE(p);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (std::uintptr_t(2) << 20), 0u);
        p[0] = 1;
        p[size - 1] = 2;
        EXPECT_EQ(p[0] + p[size - 1], 3);
        if (hugePagesOnAdvice()) {
            const int eligible = hugePagesEligible(p);
            if (eligible >= 0) {
                EXPECT_EQ(eligible, 1) << "the mapping may have huge pages";
            }
        }
        munmap(p, size);
    }
}
