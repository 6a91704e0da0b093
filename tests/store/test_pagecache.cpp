// Reads through the store's page cache: every way in (read, span, readText,
// a held window) sees the store's view of the file, across the cache's page
// edges, with a change not yet written and after a rollback; and a file
// another program cuts shorter under a reader never reads as another page's
// bytes.

#include "StoreTestSupport.h"

#include "store/StoreErrors.h"

#include <cstring>

#include <unistd.h>

using namespace zz::test;
using zz::store::CatalogFile;
using zz::store::PageWindow;

namespace {

// The cache's page: reads across its edges meet two of them.
constexpr int64_t kCachePage = 256 * 1024;

// Byte i of the file holds a value no zero page or other offset repeats
// for long.
char byteAt(int64_t i, int salt = 0)
{
    return char(((i * 7919) >> 3) + i + salt) | 1;
}

QByteArray patternBytes(int64_t n, int salt = 0)
{
    QByteArray b(qsizetype(n), Qt::Uninitialized);
    for (int64_t i = 0; i < n; ++i)
        b[qsizetype(i)] = byteAt(i, salt);
    return b;
}

QByteArray readVia(CatalogFile &f, int64_t pos, int32_t n)
{
    QByteArray b(n, Qt::Uninitialized);
    f.read(pos, b.data(), n);
    return b;
}

class PageCacheTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        original = patternBytes(3 * kCachePage + 1000);
        writeBytes(original);
    }
    QByteArray original;
};

} // namespace

// Bytes inside one page come in place; a span across two pages is refused
// (the caller copies), while a read across them gives the bytes in order.
TEST_F(PageCacheTest, ReadsGiveTheFilesBytesAcrossPageEdges)
{
    auto f = CatalogFile::openReadOnly(path);
    for (int64_t pos : {int64_t(1), kCachePage - 10, 2 * kCachePage + 3, int64_t(original.size()) - 99}) {
        SCOPED_TRACE(pos);
        EXPECT_EQ(readVia(*f, pos, 100), original.mid(pos - 1, 100));
        EXPECT_EQ(f->readText(pos, 100), CatalogFile::decodeBytes(original.constData() + pos - 1, 100));
        const char *s = f->span(pos, 100);
        const bool across = (pos - 1) / kCachePage != (pos + 98) / kCachePage;
        if (across) {
            EXPECT_EQ(s, nullptr);
        } else {
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(QByteArray(s, 100), original.mid(pos - 1, 100));
            PageWindow window;
            f->hold(pos, window);
            ASSERT_NE(window.find(pos, 100), nullptr);
            EXPECT_EQ(QByteArray(window.find(pos, 100), 100), original.mid(pos - 1, 100));
        }
    }
    EXPECT_EQ(f->span(int64_t(original.size()) - 50, 100), nullptr);
    EXPECT_THROW(readVia(*f, int64_t(original.size()) - 50, 100), zz::ZError);
}

// A change still in the cache is what reads see, by every way in; a window
// held before it shows the change or nothing, never the old bytes.
TEST_F(PageCacheTest, AChangeNotYetWrittenIsWhatReadsSee)
{
    bool created = false;
    auto f = CatalogFile::open(path, created);
    const int64_t pos = kCachePage + 500;
    EXPECT_EQ(readVia(*f, pos, 8), original.mid(pos - 1, 8));
    PageWindow window;
    f->hold(pos, window);
    ASSERT_NE(window.find(pos, 8), nullptr);
    EXPECT_EQ(QByteArray(window.find(pos, 8), 8), original.mid(pos - 1, 8));
    f->begin();
    f->write(pos, "CHANGED!", 8);
    if (const char *s = window.find(pos, 8)) {
        EXPECT_EQ(QByteArray(s, 8), QByteArray("CHANGED!"));
    }
    EXPECT_EQ(readVia(*f, pos, 8), QByteArray("CHANGED!"));
    EXPECT_EQ(QByteArray(f->span(pos, 8), 8), QByteArray("CHANGED!"));
    EXPECT_EQ(f->readText(pos, 8), QStringLiteral("CHANGED!"));
    f->hold(pos, window);
    ASSERT_NE(window.find(pos, 8), nullptr);
    EXPECT_EQ(QByteArray(window.find(pos, 8), 8), QByteArray("CHANGED!"));
    // A read across the changed page's end into one not yet read.
    const int64_t edge = 2 * kCachePage - 3;
    f->write(edge, "EDGE", 4);
    const QByteArray across = QByteArray("EDGE") + original.mid(edge + 3, 4);
    EXPECT_EQ(readVia(*f, edge, 8), across);
    EXPECT_EQ(f->readText(edge, 8), CatalogFile::decodeBytes(across.constData(), 8));
    EXPECT_EQ(f->readText(edge, 4), QStringLiteral("EDGE"));
    // Still unwritten: the disk has the old bytes.
    QFile disk(path);
    ASSERT_TRUE(disk.open(QIODevice::ReadOnly));
    ASSERT_TRUE(disk.seek(pos - 1));
    EXPECT_EQ(disk.read(8), original.mid(pos - 1, 8));
    f->rollback();
    EXPECT_EQ(readVia(*f, pos, 8), original.mid(pos - 1, 8));
    EXPECT_EQ(readVia(*f, edge, 8), original.mid(edge - 1, 8));
}

// A rollback cuts the file back on disk after a change larger than the
// cache went to it: reads of the old bytes see them, reads past the old end
// are refused, and a window onto what the change appended is void.
TEST_F(PageCacheTest, ARollbackThatCutsTheFileLeavesReadsSound)
{
    bool created = false;
    auto f = CatalogFile::open(path, created);
    const int64_t oldLength = f->length();
    f->begin();
    const QByteArray more = patternBytes(6 * kCachePage * 4, 7); // more than the cache holds
    for (int64_t done = 0; done < more.size(); done += 4096)
        f->append(more.constData() + done, 4096);
    ASSERT_GT(QFileInfo(path).size(), oldLength); // some of it reached the disk
    const int64_t early = oldLength + 1 + 5000;   // long since written and evicted
    EXPECT_EQ(readVia(*f, early, 64), more.mid(5000, 64));
    PageWindow window;
    f->hold(early, window);
    ASSERT_NE(window.find(early, 64), nullptr);
    f->rollback();
    EXPECT_EQ(QFileInfo(path).size(), oldLength);
    EXPECT_EQ(f->length(), oldLength);
    EXPECT_EQ(window.find(early, 64), nullptr);
    EXPECT_THROW(readVia(*f, early, 64), zz::ZError);
    EXPECT_EQ(f->span(early, 64), nullptr);
    for (int64_t pos : {int64_t(1), 2 * kCachePage - 3, oldLength - 99})
        EXPECT_EQ(readVia(*f, pos, 100), original.mid(pos - 1, 100)) << pos;
    // The file grows again.
    f->begin();
    f->append("tail", 4);
    f->commit();
    EXPECT_EQ(readVia(*f, oldLength + 1, 4), QByteArray("tail"));
}

// Another program cuts the file while it is open: what the file kept reads
// as before, and what it lost reads as zeros (or the read is refused), by
// every way in, never as bytes an earlier read left in the store's reused
// page buffers, and never kills the process.
TEST_F(PageCacheTest, BytesACutFileLostNeverReadAsAnotherPagesBytes)
{
    const int64_t cut = 100 * 1024;
    auto f = CatalogFile::openReadOnly(path);
    // The first two pages read; walking on gives their buffers to the
    // pages ahead.
    EXPECT_EQ(readVia(*f, 10, 100), original.mid(9, 100));
    EXPECT_EQ(readVia(*f, kCachePage + 10, 100), original.mid(kCachePage + 9, 100));
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), cut), 0);
    EXPECT_EQ(readVia(*f, 10, 100), original.mid(9, 100));
    for (int64_t pos : {2 * kCachePage + 7, 3 * kCachePage + 5}) {
        SCOPED_TRACE(pos);
        try {
            EXPECT_EQ(readVia(*f, pos, 100), QByteArray(100, '\0'));
            if (const char *s = f->span(pos, 100)) {
                EXPECT_EQ(QByteArray(s, 100), QByteArray(100, '\0'));
            }
            PageWindow window;
            f->hold(pos, window);
            if (const char *s = window.find(pos, 100)) {
                EXPECT_EQ(QByteArray(s, 100), QByteArray(100, '\0'));
            }
        } catch (const zz::ZError &) {
            // Refusing the read is as good.
        }
    }
    EXPECT_EQ(readVia(*f, cut - 200, 100), original.mid(cut - 201, 100));
}
