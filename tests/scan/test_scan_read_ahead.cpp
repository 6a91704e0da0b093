// Folders read ahead by worker threads must leave the catalogue exactly as a
// walk on one thread writes it: the same records in the same order, the same
// bytes. The fixture holds what makes a walk differ: nested and empty
// folders, zips, MP3 tags, odd names, links, a FIFO, an unreadable folder, a
// chain deeper than the walk keeps folders open for, and enough folders that
// the workers really run ahead of the appends.

#include "MemoryCatalog.h"
#include "ScanFixtures.h"
#include "support/TestSupport.h"

#include "platform/ZError.h"
#include "scan/FolderReadAhead.h"
#include "scan/ScanEngine.h"
#include "scan/StoreScanCatalog.h"
#include "store/StoreHost.h"
#include "store/classData.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QtEndian>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <utility>
#include <vector>

using namespace zz::scan;
using scanfix::makeDir;
using scanfix::writeFile;

namespace
{

// The catalogue's bytes with the clock's fields blanked (the header's dates,
// each medium's scan date).
QByteArray blankedCatalogue(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray b = f.readAll();
    auto blank = [&](qsizetype at, qsizetype n) {
        if (at >= 0 && at + n <= b.size())
            b.replace(at, n, QByteArray(n, '\0'));
    };
    auto i32 = [&](qsizetype at) {
        return at + 4 <= b.size() ? qFromLittleEndian<int32_t>(b.constData() + at) : 0;
    };
    blank(10, 8);
    blank(42, 8);
    blank(50, 16); // the stamp every change leaves
    const int32_t last = i32(22);
    int guard = 0;
    for (int32_t id = i32(18); id > 0 && ++guard < 100; id = i32(id - 1 + 4)) {
        blank(id - 1 + 96, 8);
        if (id == last)
            break;
    }
    return b;
}

struct Tree {
    zz::test::SandboxDir box;
    QString base;
    QString closed; // made unreadable where permissions apply
    scanfix::FakeVolume vol;

    Tree()
    {
        base = box.file("disc");
        vol.root = box.path();
        // Enough folders, some wide and some deep, that the read-ahead
        // runs well before the appends and takes them out of order.
        for (int a = 0; a < 6; ++a)
            for (int b = 0; b < 7; ++b) {
                const QString dir = base + QStringLiteral("/top %1/mid %2").arg(a).arg(b);
                makeDir(dir + (b % 3 == 0 ? "/low/lower" : "/low"));
                for (int f = 0; f < (a + b) % 5; ++f)
                    writeFile(dir + QStringLiteral("/f%1.txt").arg(f), QByteArray(f * 7 + a, 'x'));
                writeFile(dir + "/low/deep.dat", QByteArray(b, 'd'));
            }
        makeDir(base + "/empty");
        writeFile(base + "/readme.txt", "hello");
        scanfix::makeZip(base + "/top 1/pack.zip", { { "in/", {} }, { "in/x.txt", "x" }, { "y.txt", "yy" } });
        writeFile(base + "/top 2/fake.zip", "not an archive");
        writeFile(base + "/top 3/tagged.mp3",
            QByteArray(300, 'x') + scanfix::id3Tag("Title", "Artist", "Album", "1999", "", 5));
        writeFile(base + "/top 3/plain.mp3", QByteArray(40, 'x'));
        writeFile(base + "/back\\slash.txt", "b");
        makeDir(base + "/dir\\name");
        writeFile(base + "/dir\\name/in.txt", "i");
        writeFile(base + "/  padded.txt ", "p");
        // A name in Windows-1252, not UTF-8.
        const int fd = ::open(QFile::encodeName(base + "/top 4/caf").append("\xe9 latin1.txt").constData(),
            O_CREAT | O_WRONLY, 0644);
        if (fd >= 0)
            ::close(fd);
        ::symlink("..", QFile::encodeName(base + "/top 0/up").constData());
        ::symlink("../readme.txt", QFile::encodeName(base + "/top 0/link.txt").constData());
        ::symlink("nowhere", QFile::encodeName(base + "/top 0/dangling").constData());
        ::mkfifo(QFile::encodeName(base + "/top 5/pipe.mp3").constData(), 0600);
        // Deeper than the walk keeps its folders open: the rest goes by path.
        QString deep = base + "/chain";
        for (size_t i = 0; i < ScanEngine::kHeldDepth + 20; ++i)
            deep += "/c";
        makeDir(deep);
        writeFile(deep + "/bottom.txt", "bottom");
        closed = base + "/top 5/closed";
        makeDir(closed);
        writeFile(closed + "/secret.txt", "s");
        ::chmod(QFile::encodeName(closed).constData(), 0);
    }
    ~Tree() { ::chmod(QFile::encodeName(closed).constData(), 0700); }

    ScanOptions options() const
    {
        ScanOptions o;
        o.strPath = base + "/";
        o.strLabel = "Disc";
        o.strFileInclude = "*.*";
        o.lScanZip = true;
        o.lScanMp3 = true;
        return o;
    }

    // Scans into a new catalogue at `catalogue` with `threads` readers.
    int32_t scanInto(const QString &catalogue, int threads)
    {
        zz::CatalogPath = catalogue;
        {
            // Made without the default texts: the stored password has random filler.
            classData d(classData::NoOpen {});
            d.OpenFiles(catalogue, false, false);
        }
        StoreScanCatalog cat;
        ScanEngine e(cat, vol);
        e.setReadThreads(threads);
        e.SetVars(options());
        const int32_t id = e.ScanCd();
        zz::CatalogPath.clear();
        return id;
    }
};

} // namespace

TEST(ScanReadAhead, WritesTheBytesOfAWalkOnOneThread)
{
    Tree tree;
    const QString one = tree.box.file("one.cd");
    ASSERT_GT(tree.scanInto(one, 0), 0);
    const QByteArray expected = blankedCatalogue(one);
    ASSERT_FALSE(expected.isEmpty());
    for (int threads : { 1, 2, 4, 8 }) {
        const QString many = tree.box.file(QStringLiteral("many%1.cd").arg(threads));
        ASSERT_GT(tree.scanInto(many, threads), 0) << threads;
        EXPECT_TRUE(blankedCatalogue(many) == expected) << threads << " threads";
    }
}

TEST(ScanReadAhead, RecordsEveryFolderAndFileOnce)
{
    // The same calls in the same order, and the walk is complete: the
    // bottom of the deep chain and the files under every folder are there.
    Tree tree;
    scanfix::MemoryCatalog single, parallel;
    for (auto [cat, threads] : { std::pair { &single, 0 }, std::pair { &parallel, 4 } }) {
        ScanEngine e(*cat, tree.vol);
        e.setReadThreads(threads);
        e.SetVars(tree.options());
        ASSERT_GT(e.ScanCd(), 0);
    }
    EXPECT_EQ(parallel.order, single.order);
    const int32_t id = parallel.chain.at(0);
    EXPECT_TRUE(parallel.file(id, "bottom.txt"));
    EXPECT_TRUE(parallel.file(id, "link.txt"));
    EXPECT_FALSE(parallel.file(id, "up"));
    EXPECT_EQ(parallel.file(id, "tagged.mp3")->v.Extra, single.file(id, "tagged.mp3")->v.Extra);
    EXPECT_EQ(parallel.file(id, "pack.zip")->zips.size(), 2u);
    // 1 base, 6 tops, 42 mids, 42 lows, 18 lowers, empty, dir＼name,
    // closed, the chain and its links.
    EXPECT_EQ(parallel.dirsOf(id).size(), size_t(1 + 6 + 42 + 42 + 18 + 3 + 1 + ScanEngine::kHeldDepth + 20));
}

TEST(ScanReadAhead, CancelStopsTheWorkersAndKeepsTheOldMedium)
{
    Tree tree;
    scanfix::MemoryCatalog cat;
    ScanEngine first(cat, tree.vol);
    first.SetVars(tree.options());
    const int32_t old = first.ScanCd();
    ASSERT_GT(old, 0);
    for (int at : { 1, 5, 40 }) {
        ScanEngine e(cat, tree.vol);
        e.setReadThreads(4);
        e.setPumpInterval(0);
        int pumps = 0;
        e.setHost({ {}, {}, [&] {
                       if (++pumps == at)
                           e.cancel();
                   } });
        ScanOptions o = tree.options();
        o.nCdId = old;
        e.SetVars(o);
        EXPECT_EQ(e.ScanCd(), 0) << at;
        EXPECT_EQ(cat.chain, std::vector<int32_t> { old }) << at;
        EXPECT_EQ(cat.openDir, 0) << at;
    }
}

TEST(ScanReadAhead, ErrorInTheCatalogueStopsTheWalk)
{
    Tree tree;
    scanfix::MemoryCatalog cat;
    cat.failDirAt = 30;
    ScanEngine e(cat, tree.vol);
    e.setReadThreads(4);
    e.SetVars(tree.options());
    EXPECT_THROW(e.ScanCd(), zz::ZError);
    EXPECT_TRUE(cat.chain.empty());
    EXPECT_EQ(cat.closes, cat.opens);
}

TEST(FolderReadAhead, ReadsAheadWithinItsWindowAndInTheWalksOrder)
{
    // However small the window, the walk gets every folder: the workers
    // wait for room, and the walk reads itself what is not read yet.
    Tree tree;
    for (size_t window : { size_t(1), size_t(3), size_t(64) }) {
        FolderReadAhead ahead(3, window, ScanEngine::kHeldDepth);
        int folders = 0, files = 0;
        std::function<void(FolderReadAhead::Folder *)> walk = [&](FolderReadAhead::Folder *f) {
            DirList *list = nullptr;
            const bool ok = ahead.take(f, list);
            ++folders;
            if (!ok)
                return;
            size_t k = 0;
            std::vector<FolderReadAhead::Folder *> subs;
            for (const DirEntry &e : list->entries) {
                if (e.isDir)
                    subs.push_back(ahead.child(f, k++));
                else
                    ++files;
            }
            for (auto *c : subs) {
                ASSERT_TRUE(c);
                walk(c);
                ahead.release(c);
            }
        };
        auto *root = ahead.start(QFile::encodeName(tree.base));
        walk(root);
        ahead.release(root);
        EXPECT_EQ(folders, int(1 + 6 + 42 + 42 + 18 + 3 + 1 + ScanEngine::kHeldDepth + 20)) << window;
        EXPECT_GT(files, 100) << window;
    }
}
