// The zip lister: entries from the central directory, folders as "\" paths,
// dates to the minute, encryption flag, and no entries for damaged input.

#include "ScanFixtures.h"
#include "support/TestSupport.h"

#include "platform/OleTypes.h"
#include "platform/ZError.h"
#include "scan/cZip.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>

using scanfix::makeZip;

namespace
{

// Builds a time_t from local calendar fields with mktime. The year is offset from 1900 and the
// month is zero-based, so localTime(2003, 7, 14, 10, 5, 42) sets tm_year 103 and tm_mon 6.
time_t localTime(int y, int mo, int d, int h, int mi, int s)
{
    struct tm t = {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    // With -1, mktime itself decides whether daylight saving applies on that date, so the
    // wall-clock time given comes back unchanged in either season.
    t.tm_isdst = -1;
    return mktime(&t);
}

} // namespace

TEST(ZipList, FoldersNamesSizesAndDates)
{
    zz::test::SandboxDir box;
    const QString path = box.file("a.zip");
    // The folder entry "docs/" is not listed. Only the three file entries count, numbered from 1
    // in archive order, which is why readme.txt is entry 1.
    makeZip(path,
        { { "docs/", {} },
            { "docs/readme.txt", QByteArray(1000, 'x'), false, localTime(2003, 7, 14, 10, 5, 42) },
            { "a/b/c.txt", "abc" }, { "top.bin", QByteArray(10, 'z') } });
    cZip z;
    z.setZipFile(path);
    z.Directory();
    ASSERT_EQ(z.fileCount(), 3);
    EXPECT_EQ(z.FileName(1), "readme.txt");
    EXPECT_EQ(z.FileDirectory(1), "docs");
    EXPECT_EQ(z.fileSize(1), 1000.0);
    EXPECT_LT(z.FilePackedSize(1), 1000.0);
    // The entry was written at 10:05:42, but the lister keeps only the minute, so the seconds are
    // expected as zero.
    EXPECT_EQ(zz::fromOleDate(z.fileDate(1)), QDateTime(QDate(2003, 7, 14), QTime(10, 5, 0)));
    EXPECT_FALSE(z.FileEncrypted(1));
    EXPECT_TRUE(z.FileSelected(1));
    EXPECT_EQ(z.FileName(2), "c.txt");
    // The zip's "a/b/" prefix comes back with backslashes, and a top-level entry has an empty
    // directory.
    EXPECT_EQ(z.FileDirectory(2), "a\\b");
    EXPECT_EQ(z.FileName(3), "top.bin");
    EXPECT_EQ(z.FileDirectory(3), "");
    // Indexes outside 1 to fileCount throw ZError, on both sides of the range.
    EXPECT_THROW(z.FileName(4), zz::ZError);
    EXPECT_THROW(z.FileName(0), zz::ZError);

    // Listing again without setting the archive doubles the list; setting it empties.
    z.Directory();
    // The second Directory call appends another three entries to the existing list, giving 6;
    // calling setZipFile again clears the list to 0.
    EXPECT_EQ(z.fileCount(), 6);
    z.setZipFile(path);
    EXPECT_EQ(z.fileCount(), 0);
}

TEST(ZipList, EncryptedEntryIsFlagged)
{
    // Skips instead of failing when the fixture reports that the libzip build cannot write
    // encrypted entries.
    if (!scanfix::zipEncryptionAvailable())
        GTEST_SKIP() << "libzip without encryption support";
    zz::test::SandboxDir box;
    const QString path = box.file("secret.zip");
    makeZip(path, { { "open.txt", "hello" }, { "locked.txt", "secret", true } });
    cZip z;
    z.setZipFile(path);
    z.Directory();
    ASSERT_EQ(z.fileCount(), 2);
    EXPECT_FALSE(z.FileEncrypted(1));
    EXPECT_TRUE(z.FileEncrypted(2));
    EXPECT_EQ(z.FileName(2), "locked.txt");
}

TEST(ZipList, DamagedOrOddInputGivesNoEntries)
{
    zz::test::SandboxDir box;
    const QString good = box.file("good.zip");
    // The 5000-byte entry makes the good archive large enough to serve as the base for the
    // truncated, head-only and garbled copies below.
    makeZip(good, { { "x.txt", QByteArray(5000, 'q') }, { "y.txt", "y" } });
    QFile g(good);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QByteArray whole = g.readAll();

    struct Case {
        const char *name;
        QByteArray data;
    };
    const Case cases[] = {
        { "empty.zip", {} },
        { "text.zip", "this is not an archive" },
        { "truncated.zip", whole.left(whole.size() - 30) },
        { "head.zip", whole.left(40) },
        { "garbled.zip", QByteArray(whole).replace(whole.size() - 60, 20, QByteArray(20, '\xff')) },
        // An entry of 1 byte whose zip64 packed size says 2^62.
        { "forged-size.zip",
            QByteArray("\x50\x4b\x03\x04\x14\x00\x00\x00\x00\x00\x00\x00\x21\x00\x83\x16\xdc\x8c\x01\x00\x00\x00"
                       "\x01\x00\x00\x00\x01\x00\x00\x00\x61\x78\x50\x4b\x01\x02\x2d\x00\x2d\x00\x00\x00\x00\x00"
                       "\x00\x00\x21\x00\x83\x16\xdc\x8c\xff\xff\xff\xff\xff\xff\xff\xff\x01\x00\x14\x00\x00\x00"
                       "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x61\x01\x00\x10\x00\x01\x00\x00\x00\x00"
                       "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x40\x50\x4b\x05\x06\x00\x00\x00\x00\x01\x00\x01"
                       "\x00\x43\x00\x00\x00\x20\x00\x00\x00\x00\x00",
                121) },
    };
    // Each case gets a fresh cZip, so no list from an earlier case can make the count nonzero.
    for (const Case &c : cases) {
        const QString p = box.file(c.name);
        scanfix::writeFile(p, c.data);
        cZip z;
        z.setZipFile(p);
        EXPECT_NO_THROW(z.Directory()) << c.name;
        EXPECT_EQ(z.fileCount(), 0) << c.name;
    }

    // A FIFO named like an archive is never opened for reading (no hang).
    const QString fifo = box.file("pipe.zip");
    // Opening a FIFO for reading blocks until a writer appears, so this case would hang if
    // Directory opened the file; with nothing written it must still list nothing.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    cZip z;
    z.setZipFile(fifo);
    z.Directory();
    EXPECT_EQ(z.fileCount(), 0);
    // The same object, reset by setZipFile, also lists nothing for a path that does not exist.
    z.setZipFile(box.file("missing.zip"));
    z.Directory();
    EXPECT_EQ(z.fileCount(), 0);
}

TEST(ZipList, EmptyArchiveAndReverseSlashes)
{
    zz::test::SandboxDir box;
    const QString path = box.file("empty.zip");
    // An archive with only a folder entry lists nothing.
    makeZip(path, { { "only/", {} } });
    cZip z;
    z.setZipFile(path);
    z.Directory();
    EXPECT_EQ(z.fileCount(), 0);
    // ReverseSlashes joins the directory and the name with "/", turning each backslash into "/";
    // an empty directory yields the name alone.
    EXPECT_EQ(cZip::ReverseSlashes("a\\b", "c.txt"), "a/b/c.txt");
    EXPECT_EQ(cZip::ReverseSlashes("", "c.txt"), "c.txt");
}
