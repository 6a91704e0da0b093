// Reads through the map of the catalogue: what they see is the store's view
// (changes in the cache not yet written, a rolled-back change), and a file
// cut shorter under the map, by the store itself or by another program,
// never kills the process.

#include "StoreTestSupport.h"

#include "store/FileMap.h"
#include "store/StoreErrors.h"

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

using namespace zz::test;
using zz::store::CatalogFile;
using zz::store::FileMap;
using zz::store::PageWindow;

namespace {

// The cache's page: a read across two of them needs the map.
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

class MapTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Whether or not it pays on this machine.
        CatalogFile::setMapUse(CatalogFile::MapUse::Always);
        original = patternBytes(3 * kCachePage + 1000);
        writeBytes(original);
    }
    void TearDown() override
    {
        CatalogFile::setMapUse(CatalogFile::MapUse::Never);
        StoreTest::TearDown();
    }
    QByteArray original;
};

} // namespace

// The guard of the maps: a page the file lost reads as zeros and the map
// says it was cut, while a fault outside every map still ends the process.
TEST(FileMap, AFileCutUnderTheMapReadsZerosAndSaysSo)
{
    SandboxDir sandbox;
    const QByteArray path = QFile::encodeName(sandbox.file(QStringLiteral("cut.bin")));
    const long page = ::sysconf(_SC_PAGESIZE);
    {
        QFile f(QString::fromLocal8Bit(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(patternBytes(3 * page));
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    FileMap map;
    ASSERT_TRUE(map.map(fd, int64_t(1) << 30));
    const volatile char *b = map.base();
    EXPECT_EQ(b[2 * page + 5], byteAt(2 * page + 5));
    EXPECT_FALSE(map.cut());
    ASSERT_EQ(::truncate(path.constData(), page), 0);
    EXPECT_EQ(b[2 * page + 5], 0);
    EXPECT_EQ(b[page + 1], 0);
    EXPECT_TRUE(map.cut());
    EXPECT_EQ(b[5], byteAt(5));
    map.unmap();
    ::close(fd);
    EXPECT_EXIT(::raise(SIGBUS), ::testing::KilledBySignal(SIGBUS), "");
}

// Clean bytes come from the map, in one piece across the cache's pages;
// without the map the same calls give the same bytes.
TEST_F(MapTest, ReadsGiveTheFilesBytesWithAndWithoutTheMap)
{
    for (bool mapUse : {true, false}) {
        CatalogFile::setMapUse(mapUse ? CatalogFile::MapUse::Always : CatalogFile::MapUse::Never);
        auto f = CatalogFile::openReadOnly(path);
        for (int64_t pos : {int64_t(1), kCachePage - 10, 2 * kCachePage + 3, int64_t(original.size()) - 99}) {
            EXPECT_EQ(readVia(*f, pos, 100), original.mid(pos - 1, 100)) << pos << " map " << mapUse;
            const char *s = f->span(pos, 100);
            const bool across = (pos - 1) / kCachePage != (pos + 98) / kCachePage;
            if (across && !mapUse) {
                EXPECT_EQ(s, nullptr);
            } else {
                ASSERT_NE(s, nullptr) << pos << " map " << mapUse;
                EXPECT_EQ(QByteArray(s, 100), original.mid(pos - 1, 100));
            }
        }
        EXPECT_EQ(f->span(int64_t(original.size()) - 50, 100), nullptr);
        EXPECT_THROW(readVia(*f, int64_t(original.size()) - 50, 100), zz::ZError);
    }
}

// A change still in the cache is what reads see, by every way in, and a
// window held onto the map before it is void after it.
TEST_F(MapTest, AChangeNotYetWrittenIsWhatReadsSee)
{
    bool created = false;
    auto f = CatalogFile::open(path, created);
    const int64_t pos = kCachePage + 500;
    PageWindow window;
    f->hold(pos, window);
    ASSERT_NE(window.find(pos, 8), nullptr);
    EXPECT_EQ(QByteArray(window.find(pos, 8), 8), original.mid(pos - 1, 8));
    f->begin();
    f->write(pos, "CHANGED!", 8);
    EXPECT_EQ(window.find(pos, 8), nullptr);
    EXPECT_EQ(readVia(*f, pos, 8), QByteArray("CHANGED!"));
    EXPECT_EQ(QByteArray(f->span(pos, 8), 8), QByteArray("CHANGED!"));
    EXPECT_EQ(f->readText(pos, 8), QStringLiteral("CHANGED!"));
    f->hold(pos, window);
    ASSERT_NE(window.find(pos, 8), nullptr);
    EXPECT_EQ(QByteArray(window.find(pos, 8), 8), QByteArray("CHANGED!"));
    // A read across the changed page's end into one only the map holds.
    const int64_t edge = 2 * kCachePage - 3;
    f->write(edge, "EDGE", 4);
    const QByteArray across = QByteArray("EDGE") + original.mid(edge + 3, 4);
    EXPECT_EQ(readVia(*f, edge, 8), across);
    if (const char *s = f->span(edge, 8)) {
        EXPECT_EQ(QByteArray(s, 8), across);
    }
    EXPECT_EQ(f->readText(edge, 4), QStringLiteral("EDGE"));
    // Still unwritten: the disk has the old bytes.
    QFile disk(path);
    ASSERT_TRUE(disk.open(QIODevice::ReadOnly));
    ASSERT_TRUE(disk.seek(pos - 1));
    EXPECT_EQ(disk.read(8), original.mid(pos - 1, 8));
    f->rollback();
    EXPECT_EQ(readVia(*f, pos, 8), original.mid(pos - 1, 8));
}

// A rollback cuts the file back on disk after a change larger than the
// cache went to it: reads of the old bytes see them, reads past the old end
// are refused, and a window onto what the change appended is void.
TEST_F(MapTest, ARollbackThatCutsTheFileLeavesReadsSound)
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
    // The file grows again under the same map.
    f->begin();
    f->append("tail", 4);
    f->commit();
    EXPECT_EQ(readVia(*f, oldLength + 1, 4), QByteArray("tail"));
}

// Another program cuts the file while it is open: the bytes it kept read as
// before, and reads of what it lost, in a page already read through the map
// and in another, do not kill the process.
TEST_F(MapTest, AFileCutByAnotherProgramDoesNotKillTheProcess)
{
    auto f = CatalogFile::openReadOnly(path);
    EXPECT_EQ(readVia(*f, 10, 100), original.mid(9, 100));
    const int64_t cut = 100 * 1024;
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), cut), 0);
    EXPECT_EQ(readVia(*f, 10, 100), original.mid(9, 100));
    for (int64_t pos : {cut + 5000, 2 * kCachePage + 7, cut - 50}) {
        try {
            (void)readVia(*f, pos, 100);
            (void)f->span(pos, 100);
        } catch (const zz::ZError &) {
        }
    }
    EXPECT_EQ(readVia(*f, cut - 200, 100), original.mid(cut - 201, 100));
}

// Another program cuts the file while it is open, with the map or without:
// what the file lost reads as zeros (or the read is refused), never as bytes
// an earlier read left in the store's reused page buffers.
TEST_F(MapTest, BytesACutFileLostNeverReadAsAnotherPagesBytes)
{
    const int64_t cut = 100 * 1024;
    for (auto use : {CatalogFile::MapUse::Never, CatalogFile::MapUse::Always}) {
        const bool mapUse = use == CatalogFile::MapUse::Always;
        writeBytes(original);
        CatalogFile::setMapUse(use);
        auto f = CatalogFile::openReadOnly(path);
        // The first two pages read; walking on gives their buffers to the
        // pages ahead.
        EXPECT_EQ(readVia(*f, 10, 100), original.mid(9, 100));
        EXPECT_EQ(readVia(*f, kCachePage + 10, 100), original.mid(kCachePage + 9, 100));
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), cut), 0);
        for (int64_t pos : {2 * kCachePage + 7, 3 * kCachePage + 5}) {
            try {
                EXPECT_EQ(readVia(*f, pos, 100), QByteArray(100, '\0')) << pos << " map " << mapUse;
                if (const char *s = f->span(pos, 100)) {
                    EXPECT_EQ(QByteArray(s, 100), QByteArray(100, '\0')) << pos << " map " << mapUse;
                }
                PageWindow window;
                f->hold(pos, window);
                if (const char *s = window.find(pos, 100)) {
                    EXPECT_EQ(QByteArray(s, 100), QByteArray(100, '\0')) << pos << " map " << mapUse;
                }
            } catch (const zz::ZError &) {
                // Refusing the read is as good.
            }
        }
        // What the file kept reads as before.
        EXPECT_EQ(readVia(*f, cut - 200, 100), original.mid(cut - 201, 100)) << " map " << mapUse;
    }
}
