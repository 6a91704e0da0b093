// The scan engine over a fixture tree: pre-order appends, selection lists,
// totals, directories-only mode, cancel, rescan carry-over, zip and MP3
// contents, audio CDs, and the odd entries a Linux tree can hold.

#include "MemoryCatalog.h"
#include "ScanFixtures.h"
#include "support/TestSupport.h"

#include "platform/ZError.h"
#include "platform/OleTypes.h"
#include "platform/ProgramEnd.h"
#include "platform/Volumes.h"
#include "scan/DirReader.h"
#include "scan/ScanEngine.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

using namespace zz::scan;
using scanfix::makeDir;
using scanfix::writeFile;

namespace
{

struct Fixture {
    zz::test::SandboxDir box;
    scanfix::MemoryCatalog cat;
    scanfix::FakeVolume vol;
    QString base;

    Fixture()
    {
        base = box.file("tree");
        vol.root = box.path();
    }
    // tree/ a.txt(3) b.doc(5) .hidden x.TMP(7) | sub/ c.txt(11) | sub/deep/ d.txt(13) | empty/ | .git/ e.txt
    void buildTree()
    {
        makeDir(base + "/sub/deep");
        makeDir(base + "/empty");
        makeDir(base + "/.git");
        writeFile(base + "/a.txt", "abc");
        writeFile(base + "/b.doc", "12345");
        writeFile(base + "/.hidden", "h");
        writeFile(base + "/x.TMP", "1234567");
        writeFile(base + "/sub/c.txt", QByteArray(11, 'c'));
        writeFile(base + "/sub/deep/d.txt", QByteArray(13, 'd'));
        writeFile(base + "/.git/e.txt", "e");
    }
    ScanOptions options(const QString &include = "*.*", const QString &exclude = "")
    {
        ScanOptions o;
        o.strPath = base + "/";
        o.strLabel = "My Disc";
        o.strNotes = "disc notes";
        o.strLabelInternal = "VOL1";
        o.nCategoryId = 4;
        o.strFileInclude = include;
        o.strFileExclude = exclude;
        return o;
    }
    int32_t scan(const ScanOptions &o, ScanEngine::Host host = {})
    {
        ScanEngine e(cat, vol);
        e.setHost(std::move(host));
        e.SetVars(o);
        return e.ScanCd();
    }
    QStringList fileNames(int32_t cdId) const
    {
        QStringList r;
        for (const auto &f : cat.files)
            if (f.v.CdId == cdId)
                r << f.v.Name;
        r.sort();
        return r;
    }
    const scanfix::MemDir *dirNamed(int32_t cdId, const QString &name) const
    {
        for (const auto *d : cat.dirsOf(cdId))
            if (d->v.Name == name)
                return d;
        return nullptr;
    }
};

} // namespace

TEST(ScanEngine, PatternListsAreStoredAsTheDialogGaveThem)
{
    EXPECT_EQ(ScanEngine::storedPatternList("*.txt ;*.doc"), "*.txt;*.doc;");
    EXPECT_EQ(ScanEngine::storedPatternList("*.txt ; *.doc"), "*.txt; *.doc;");
    EXPECT_EQ(ScanEngine::storedPatternList("*.*"), "*.*;");
    EXPECT_EQ(ScanEngine::storedPatternList("*.a  "), "*.a;");
    EXPECT_EQ(ScanEngine::storedPatternList(""), ";");
}

TEST(ScanEngine, AppendsInPreOrderWithFieldsAndTotals)
{
    Fixture fx;
    fx.buildTree();
    const int32_t id = fx.scan(fx.options());
    ASSERT_GT(id, 0);
    EXPECT_EQ(fx.cat.chain, std::vector<int32_t> { id });
    EXPECT_EQ(fx.cat.order.front(), "C" + std::to_string(id));

    // Pre-order: every directory before its files and its subdirectories.
    const auto dirs = fx.cat.dirsOf(id);
    ASSERT_EQ(dirs.size(), 4u);
    const auto *root = dirs[0];
    EXPECT_EQ(root->v.Name, "tree");
    EXPECT_EQ(root->v.Path, "\\");
    const auto *sub = fx.dirNamed(id, "sub");
    const auto *deep = fx.dirNamed(id, "deep");
    ASSERT_TRUE(sub && deep && fx.dirNamed(id, "empty"));
    EXPECT_EQ(sub->v.Path, "\\tree\\");
    EXPECT_EQ(deep->v.Path, "\\tree\\sub\\");
    EXPECT_LT(sub->id, deep->id);
    for (const auto *d : dirs)
        for (int32_t f : d->fileIds)
            EXPECT_GT(f, d->id);
    EXPECT_EQ(fx.cat.dir(root->id).fileIds.size(), 3u); // a.txt b.doc x.TMP
    // Every file of the root comes before the first subdirectory.
    for (int32_t f : root->fileIds)
        EXPECT_LT(f, sub->id);

    EXPECT_EQ(fx.fileNames(id), (QStringList { "a.txt", "b.doc", "c.txt", "d.txt", "x.TMP" }));
    const auto *a = fx.cat.file(id, "a.txt");
    EXPECT_EQ(a->v.Size, 3.0);
    EXPECT_EQ(a->v.DirId, root->id);
    EXPECT_EQ(a->v.Attr & 16, 0);
    EXPECT_GT(a->v.Date, 40000.0);
    EXPECT_EQ(sub->v.Attr & 16, 16);

    // Totals: negated size, directories and files below, files directly in.
    EXPECT_EQ(root->size, -(3 + 5 + 7 + 11 + 13.0));
    EXPECT_EQ(root->dirs, 3);
    EXPECT_EQ(root->files, 5);
    EXPECT_EQ(root->direct, 3);
    EXPECT_EQ(sub->size, -24.0);
    EXPECT_EQ(sub->dirs, 1);
    EXPECT_EQ(sub->files, 2);
    EXPECT_EQ(sub->direct, 1);
    EXPECT_EQ(fx.dirNamed(id, "empty")->size, 0.0);
    EXPECT_EQ(int(root->dirs), int(dirs.size()) - 1);

    const CdValues &cd = fx.cat.cds.at(id);
    EXPECT_EQ(cd.Name, "My Disc");
    EXPECT_EQ(cd.Notes, "disc notes");
    EXPECT_EQ(cd.Label, "VOL1");
    EXPECT_EQ(cd.BasePath, fx.base);
    EXPECT_EQ(cd.Category, 4);
    EXPECT_EQ(cd.TotalSize, 39.0);
    EXPECT_EQ(cd.NumOfFiles, 5);
    EXPECT_EQ(cd.NumOfSubdirs, 3);
    EXPECT_EQ(cd.FreeSpace, 12345.0);
    EXPECT_EQ(cd.DiskId, 77);
    EXPECT_EQ(cd.MediaType, 3);
    EXPECT_EQ(cd.IconKey, "i_0003");
    EXPECT_EQ(cd.Extra, "");
    EXPECT_FALSE(zz::lScanInProgress);
    EXPECT_EQ(fx.cat.openDir, 0);
}

TEST(ScanEngine, IncludeAndExcludeListsSelectFilesButCountAll)
{
    struct Case {
        const char *include, *exclude;
        QStringList expected;
    };
    const Case cases[] = {
        { "*.*", "", { "a.txt", "b.doc", "c.txt", "d.txt", "x.TMP" } },
        { "*.* ", "*.tmp", { "a.txt", "b.doc", "c.txt", "d.txt" } },
        { "*.txt ;*.doc", "", { "a.txt", "b.doc", "c.txt", "d.txt" } },
        { "*.txt", "*.txt", { "a.txt", "c.txt", "d.txt" } },
        { "", "", {} },
        { "*.DOC", "*.*", { "b.doc" } },
        { "*.*", "*.txt;*.doc", { "x.TMP" } },
    };
    for (const Case &c : cases) {
        Fixture fx;
        fx.buildTree();
        const int32_t id = fx.scan(fx.options(c.include, c.exclude));
        EXPECT_EQ(fx.fileNames(id), c.expected) << c.include << " / " << c.exclude;
        EXPECT_EQ(fx.cat.cds.at(id).NumOfFiles, 5) << c.include;
        EXPECT_EQ(fx.cat.cds.at(id).TotalSize, 39.0) << c.include;
    }
}

TEST(ScanEngine, DirectoriesOnlyAndEmptyFolder)
{
    Fixture fx;
    fx.buildTree();
    writeFile(fx.base + "/z.zip", "not read");
    ScanOptions o = fx.options();
    o.lScanDirOnlyIn = true;
    o.lScanZip = true;
    const int32_t id = fx.scan(o);
    EXPECT_EQ(fx.cat.fileCount(id), 0);
    EXPECT_EQ(fx.cat.dirsOf(id).size(), 4u);
    EXPECT_EQ(fx.cat.dirsOf(id)[0]->files, 6);
    EXPECT_EQ(fx.cat.cds.at(id).TotalSize, 47.0);

    Fixture empty;
    makeDir(empty.base);
    const int32_t e = empty.scan(empty.options());
    ASSERT_EQ(empty.cat.dirsOf(e).size(), 1u);
    const auto *root = empty.cat.dirsOf(e)[0];
    EXPECT_EQ(root->dirs, 0);
    EXPECT_EQ(root->files, 0);
    EXPECT_EQ(root->size, 0.0);
    EXPECT_EQ(empty.cat.cds.at(e).NumOfFiles, 0);
    EXPECT_EQ(empty.cat.cds.at(e).NumOfSubdirs, 0);
}

TEST(ScanEngine, DriveRootAndMissingFolder)
{
    Fixture fx;
    fx.buildTree();
    fx.vol.root = fx.base; // the scanned folder is the mount point
    const int32_t id = fx.scan(fx.options());
    const auto *root = fx.cat.dirsOf(id)[0];
    EXPECT_EQ(root->v.Name, "");
    EXPECT_EQ(root->v.Path, "\\");
    EXPECT_EQ(fx.dirNamed(id, "sub")->v.Path, "\\");
    EXPECT_EQ(fx.dirNamed(id, "deep")->v.Path, "\\sub\\");

    // A folder that is gone: the medium is committed without a walk.
    Fixture gone;
    ScanOptions o = gone.options();
    const int32_t g = gone.scan(o);
    EXPECT_GT(g, 0);
    EXPECT_TRUE(gone.cat.dirsOf(g).empty());
    EXPECT_EQ(gone.cat.cds.at(g).BasePath, o.strPath);
}

TEST(ScanEngine, AudioCdLabelOnADataDiscAndAutorunFallback)
{
    Fixture fx;
    fx.buildTree();
    fx.vol.type = 5;
    ScanOptions o = fx.options();
    o.strLabelInternal = "Audio CD";
    int32_t id = fx.scan(o);
    EXPECT_EQ(fx.cat.cds.at(id).MediaType, 105);
    EXPECT_EQ(fx.cat.cds.at(id).IconKey, "i_0012");
    EXPECT_FALSE(fx.cat.dirsOf(id).empty());

    o.strLabelInternal = "DATA";
    id = fx.scan(o);
    EXPECT_EQ(fx.cat.cds.at(id).MediaType, 5);
    EXPECT_EQ(fx.cat.cds.at(id).IconKey, "i_0002"); // no autorun.inf
}

TEST(ScanEngine, CancelCommitsNothingAndKeepsTheOldMedium)
{
    Fixture fx;
    fx.buildTree();
    const int32_t first = fx.scan(fx.options());

    ScanEngine e(fx.cat, fx.vol);
    e.setPumpInterval(0);
    int pumps = 0;
    e.setHost({ {}, {}, [&] {
                   if (++pumps == 3)
                       e.cancel();
               } });
    ScanOptions o = fx.options();
    o.nCdId = first;
    e.SetVars(o);
    EXPECT_EQ(e.ScanCd(), 0);
    EXPECT_EQ(fx.cat.chain, std::vector<int32_t> { first });
    EXPECT_EQ(fx.cat.openDir, 0); // sequences closed on the way out
    EXPECT_FALSE(zz::lScanInProgress);
    // Every directory appended before the cancel still got its totals.
    for (const auto *d : fx.cat.dirsOf(e.nNewCdId()))
        EXPECT_GE(d->dirs, 0);
}

// The end of the program whose signal comes while the walk lets no events
// in (here with the root's totals, after its last yield): no window turn
// carries the Stop, yet the rescan keeps nothing and the old medium stays.
// The committing hook runs before anything is kept, and an end asked in it
// still counts.
TEST(ScanEngine, AnEndAskedWhileNoEventsRunStopsTheScanAsItsStopDoes)
{
    struct EndingCatalog : scanfix::MemoryCatalog {
        int32_t oldCd = 0;    // set: the first folder of another medium (its root) ends
        int32_t endAtDir = 0; // the folder whose totals come with the end
        int32_t appendDir(const zz::scan::DirValues &d) override
        {
            const int32_t id = MemoryCatalog::appendDir(d);
            if (oldCd && !endAtDir && d.CdId != oldCd)
                endAtDir = id;
            return id;
        }
        void updateDirSize(
            int32_t cdId, int32_t dirId, double size, int32_t d, int32_t f, int32_t direct) override
        {
            MemoryCatalog::updateDirSize(cdId, dirId, size, d, f, direct);
            if (dirId == endAtDir)
                zz::setProgramEnding();
        }
    };
    for (const bool inTheHook : { false, true }) {
        SCOPED_TRACE(inTheHook ? "asked in the committing hook" : "asked with the root's totals");
        Fixture fx;
        fx.buildTree();
        EndingCatalog cat;
        ScanEngine first(cat, fx.vol);
        first.SetVars(fx.options());
        const int32_t old = first.ScanCd();
        ASSERT_GT(old, 0);

        ScanEngine e(cat, fx.vol);
        e.setPumpInterval(1000000);
        int pumps = 0;
        e.setHost({ {}, {}, [&] { ++pumps; } });
        std::vector<int32_t> chainInHook;
        bool hookRan = false;
        e.setCommitting([&] {
            hookRan = true;
            chainInHook = cat.chain;
            if (inTheHook)
                zz::setProgramEnding();
        });
        if (!inTheHook)
            cat.oldCd = old;
        ScanOptions o = fx.options();
        o.nCdId = old;
        e.SetVars(o);
        const int32_t id = e.ScanCd();
        zz::setProgramEnding(false);
        EXPECT_EQ(id, 0);
        EXPECT_TRUE(e.lCancelScan());
        EXPECT_EQ(cat.chain, std::vector<int32_t> { old });
        EXPECT_EQ(cat.cds.at(old).Name, "My Disc");
        // The walk ended whole: only the last check saw the end.
        EXPECT_TRUE(hookRan);
        EXPECT_EQ(chainInHook, std::vector<int32_t> { old });
        EXPECT_FALSE(zz::lScanInProgress);
    }
}

TEST(ScanEngine, RescanCarriesNotesOverByPath)
{
    Fixture fx;
    fx.buildTree();
    makeDir(fx.base + "/B");
    makeDir(fx.base + "/A/X");
    writeFile(fx.base + "/B/f.txt", "f");
    writeFile(fx.base + "/A/X/g.txt", "g");
    const int32_t first = fx.scan(fx.options());
    for (auto &d : fx.cat.dirs)
        if (d.v.CdId == first)
            d.v.Notes = "note of " + d.v.Name;
    for (auto &f : fx.cat.files)
        if (f.v.CdId == first)
            f.v.Notes = "note of " + f.v.Name;
    fx.cat.cds[first].Extra = "T1old";

    ScanOptions o = fx.options();
    o.nCdId = first;
    o.strNotes = "new notes";
    const int32_t second = fx.scan(o);
    ASSERT_GT(second, first);
    EXPECT_EQ(fx.cat.chain, std::vector<int32_t> { second });
    EXPECT_EQ(fx.cat.cds.at(second).Extra, "");
    EXPECT_EQ(fx.cat.cds.at(second).Notes, "new notes");
    for (const auto *d : fx.cat.dirsOf(second))
        EXPECT_EQ(d->v.Notes, "note of " + d->v.Name);
    for (const auto &f : fx.cat.files)
        if (f.v.CdId == second) {
            EXPECT_EQ(f.v.Notes, "note of " + f.v.Name) << f.v.Name.toStdString();
        }

    // A new scan reads no notes.
    const int32_t fresh = fx.scan(fx.options());
    for (const auto *d : fx.cat.dirsOf(fresh))
        EXPECT_EQ(d->v.Notes, "");
}

TEST(ScanEngine, ErrorInTheWalkLeavesTheOldMediumAndPassesOn)
{
    Fixture fx;
    fx.buildTree();
    const int32_t first = fx.scan(fx.options());
    fx.cat.failDirAt = int(fx.cat.dirs.size()) + 2;
    ScanOptions o = fx.options();
    o.nCdId = first;
    try {
        fx.scan(o);
        FAIL() << "no error";
    } catch (const zz::ZError &e) {
        EXPECT_EQ(e.source(), "frmAnimation.ScanCd");
        EXPECT_EQ(e.description(), "disk trouble");
    }
    EXPECT_EQ(fx.cat.chain, std::vector<int32_t> { first });
    EXPECT_FALSE(zz::lScanInProgress);
    EXPECT_EQ(fx.cat.closes, fx.cat.opens);
}

TEST(ScanEngine, ZipAndMp3Contents)
{
    Fixture fx;
    makeDir(fx.base);
    scanfix::makeZip(fx.base + "/ARCHIVE.ZIP",
        { { "d1/", {} }, { "d1/one.txt", "1" }, { "d1/d2/two.txt", "22" }, { "three.txt", "333" } });
    // libzip writes no file for an archive without entries: the bare end record.
    writeFile(fx.base + "/empty.zip", QByteArray("PK\x05\x06") + QByteArray(18, '\0'));
    writeFile(fx.base + "/fake.zip", "not an archive");
    writeFile(
        fx.base + "/tagged.mp3", QByteArray(300, 'x') + scanfix::id3Tag("Title", "Artist", "", "", "", 5));
    writeFile(fx.base + "/full.mp3", QByteArray(10, 'x') + scanfix::id3Tag("T", "R", "A", "1999", "C", 5));
    writeFile(fx.base + "/blank.mp3", QByteArray(10, 'x') + scanfix::id3Tag("", "", "", "", "", 5));
    writeFile(fx.base + "/plain.mp3", QByteArray(400, 'x'));
    ASSERT_EQ(mkfifo(QFile::encodeName(fx.base + "/pipe.mp3").constData(), 0600), 0);
    ASSERT_EQ(mkfifo(QFile::encodeName(fx.base + "/pipe.zip").constData(), 0600), 0);

    ScanOptions o = fx.options();
    o.lScanZip = true;
    o.lScanMp3 = true;
    const int32_t id = fx.scan(o);

    const auto *zip = fx.cat.file(id, "ARCHIVE.ZIP");
    ASSERT_TRUE(zip);
    ASSERT_EQ(zip->zips.size(), 3u);
    EXPECT_TRUE(zip->zipsLinked);
    EXPECT_EQ(zip->zips[0].Name, "one.txt");
    EXPECT_EQ(zip->zips[0].Path, "d1");
    EXPECT_EQ(zip->zips[1].Path, "d1\\d2");
    EXPECT_EQ(zip->zips[2].Path, "");
    EXPECT_EQ(zip->zips[2].SizeActual, 3.0);
    EXPECT_EQ(zip->zips[0].FileId, zip->id);
    EXPECT_EQ(zip->zips[0].DirId, zip->v.DirId);
    EXPECT_EQ(zip->zips[0].CdId, id);
    for (const char *name : { "empty.zip", "fake.zip", "pipe.zip" }) {
        const auto *f = fx.cat.file(id, name);
        ASSERT_TRUE(f) << name;
        EXPECT_TRUE(f->zips.empty()) << name;
    }

    EXPECT_EQ(fx.cat.file(id, "tagged.mp3")->v.Extra, "MRArtist|`|MTTitle");
    EXPECT_EQ(fx.cat.file(id, "full.mp3")->v.Extra, "MAA|`|MRR|`|MTT|`|MY1999|`|MCC");
    EXPECT_EQ(fx.cat.file(id, "blank.mp3")->v.Extra, "");
    EXPECT_EQ(fx.cat.file(id, "plain.mp3")->v.Extra, "");
    EXPECT_EQ(fx.cat.file(id, "pipe.mp3")->v.Size, 0.0);

    // Off by option, or excluded by the lists: nothing is read.
    Fixture off;
    makeDir(off.base);
    scanfix::makeZip(off.base + "/a.zip", { { "x.txt", "x" } });
    ScanOptions o2 = off.options("*.*", "*.zip");
    o2.lScanZip = true;
    EXPECT_EQ(off.cat.fileCount(off.scan(o2)), 0);
    const int32_t n = off.scan(off.options());
    EXPECT_TRUE(off.cat.file(n, "a.zip")->zips.empty());
}

TEST(ScanEngine, ALinkToAFileIsRecordedAsItselfNotAsItsTarget)
{
    // Totals must agree with what the medium holds (as du counts it): a link
    // carries its own few bytes and date, and no archive listing of its target.
    Fixture fx;
    makeDir(fx.base);
    writeFile(fx.base + "/big.bin", QByteArray(1000, 'b'));
    scanfix::makeZip(fx.base + "/a.zip", { { "in.txt", "1" } });
    const double zipSize = double(QFileInfo(fx.base + "/a.zip").size());
    ASSERT_EQ(symlink("big.bin", QFile::encodeName(fx.base + "/big.lnk").constData()), 0);
    ASSERT_EQ(symlink("a.zip", QFile::encodeName(fx.base + "/l.zip").constData()), 0);
    const struct timespec old[2] = { { 1000000000, 0 }, { 1000000000, 0 } }; // 2001-09-09
    ASSERT_EQ(
        utimensat(AT_FDCWD, QFile::encodeName(fx.base + "/big.lnk").constData(), old, AT_SYMLINK_NOFOLLOW),
        0);

    ScanOptions o = fx.options();
    o.lScanZip = true;
    const int32_t id = fx.scan(o);

    const auto *link = fx.cat.file(id, "big.lnk");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->v.Size, 7.0); // "big.bin"
    EXPECT_LT(link->v.Date, 37200.0);
    EXPECT_GT(fx.cat.file(id, "big.bin")->v.Date, 40000.0);
    const auto *zipLink = fx.cat.file(id, "l.zip");
    ASSERT_TRUE(zipLink);
    EXPECT_EQ(zipLink->v.Size, 5.0);
    EXPECT_TRUE(zipLink->zips.empty());
    EXPECT_EQ(fx.cat.file(id, "a.zip")->zips.size(), 1u);

    const double total = 1000 + zipSize + 7 + 5;
    EXPECT_EQ(fx.cat.cds.at(id).TotalSize, total);
    EXPECT_EQ(fx.cat.dirsOf(id)[0]->size, -total);
}

TEST(ScanEngine, OddEntriesOfALinuxTree)
{
    Fixture fx;
    makeDir(fx.base + "/real");
    writeFile(fx.base + "/real/r.txt", "r");
    writeFile(fx.base + "/back\\slash.txt", "b");
    makeDir(fx.base + "/dir\\name");
    writeFile(fx.base + "/dir\\name/in.txt", "i");
    writeFile(fx.base + "/  padded.txt ", "p");
    // A link back up (a loop if followed), a link to a file, a dangling link.
    ASSERT_EQ(symlink("..", QFile::encodeName(fx.base + "/real/up").constData()), 0);
    ASSERT_EQ(symlink("r.txt", QFile::encodeName(fx.base + "/real/link.txt").constData()), 0);
    ASSERT_EQ(symlink("nowhere", QFile::encodeName(fx.base + "/real/dangling").constData()), 0);
    // A sparse file above 4 GiB keeps its exact size.
    const int fd = ::open(QFile::encodeName(fx.base + "/big.bin").constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    const off_t big = (off_t(5) << 30) + 7;
    ASSERT_EQ(ftruncate(fd, big), 0);
    ::close(fd);

    const int32_t id = fx.scan(fx.options());
    EXPECT_EQ(fx.cat.file(id, "big.bin")->v.Size, double(big));
    EXPECT_TRUE(fx.cat.file(id, "link.txt"));
    EXPECT_FALSE(fx.cat.file(id, "up"));
    EXPECT_FALSE(fx.cat.file(id, "dangling"));
    EXPECT_EQ(fx.cat.dirsOf(id).size(), 3u); // tree, real, dir＼name

    // A "\" in a name would split the stored path: it is kept as U+FF3C.
    const QString bs = QString(QChar(0xFF3C));
    EXPECT_TRUE(fx.cat.file(id, "back" + bs + "slash.txt"));
    const auto *odd = fx.dirNamed(id, "dir" + bs + "name");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->v.Path, "\\tree\\");
    EXPECT_EQ(odd->fileIds.size(), 1u);
    EXPECT_TRUE(fx.cat.file(id, "padded.txt"));
}

// A listing's order: as NTFS keeps a folder, case-insensitive (each UTF-16
// unit upper-cased, whatever the locale), then by bytes; no number is read
// as a number. Each pair is in order.
TEST(ScanEngine, NameOrderIsCaseInsensitiveThenBytes)
{
    const std::pair<const char *, const char *> inOrder[] = {
        { "apple", "Banana" },
        { "Banana", "cherry" },
        { "README", "readme" }, // the same but for case: by bytes
        { "a", "a.txt" },
        { "a b", "a.b" },
        { "10 - Ten.mp3", "9 - Nine.mp3" },
        { "zeta", "_under" }, // "_" comes after the upper-case letters
        { "aB", "a_b" },
        { "zoo", "\xC3\xA9" "cole" }, // é after every ASCII letter
        { "\xC3\x89" "a", "\xC3\xA9" "b" }, // Éa, éb: case-insensitive beyond ASCII
        { "\xE9", "\xC3\xA9z" }, // é in Windows-1252 bytes, then éz in UTF-8
    };
    for (const auto &[a, b] : inOrder) {
        EXPECT_TRUE(nameOrderBefore(a, b)) << a << " before " << b;
        EXPECT_FALSE(nameOrderBefore(b, a)) << b << " not before " << a;
    }
    EXPECT_FALSE(nameOrderBefore("same", "same"));
}

// A file's name is stored without the blanks at its ends and takes its place
// among the others as stored; a folder keeps its blanks, and its place.
// Names stored alike go by their whole names.
TEST(ScanEngine, NamesWithOuterBlanksAreOrderedAsStored)
{
    Fixture fx;
    makeDir(fx.base);
    for (const char *name : { "  Mango.txt", "banana.txt", "zebra  ", " apple", "same", " same" })
        writeFile(fx.base + "/" + name, "x");
    for (const char *name : { " yak", "kiwi" })
        makeDir(fx.base + "/" + name);
    for (const int threads : { 0, 4 }) {
        SCOPED_TRACE(threads);
        ScanEngine e(fx.cat, fx.vol);
        e.setReadThreads(threads);
        e.SetVars(fx.options());
        const int32_t id = e.ScanCd();
        ASSERT_GT(id, 0);
        const auto dirs = fx.cat.dirsOf(id);
        QStringList dirNames, fileNames;
        for (const auto *d : dirs)
            dirNames << d->v.Name;
        for (const int32_t f : dirs[0]->fileIds)
            for (const auto &file : fx.cat.files)
                if (file.id == f)
                    fileNames << file.v.Name;
        EXPECT_EQ(dirNames.join(" | ").toStdString(), "tree |  yak | kiwi");
        EXPECT_EQ(fileNames.join(" | ").toStdString(), "apple | banana.txt | Mango.txt | same | same | zebra");
    }
}

// Each folder's files and subfolders are stored in name order whatever order
// the file system keeps them in (ext4: a hash of the name), with the read-
// ahead and without it, and again in a rescan. They are made here in reverse.
TEST(ScanEngine, StoresEachFolderInNameOrder)
{
    Fixture fx;
    const QStringList rootFiles { "01 - Track 1.mp3", "02 - Track 2.mp3", "03 - Track 3.mp3",
        "04 - Track 4.mp3", "10 - Ten.mp3", "9 - Nine.mp3", "apple.txt", "Banana.txt", "README", "readme",
        "zeta", "_under", "\u00C9b.txt", "\u00E9cole.txt" };
    const QStringList folders { "alpha", "Beta", "beta2", "Zeta" };
    const QStringList alphaFiles { "A", "b", "C" };
    makeDir(fx.base);
    for (qsizetype i = folders.size() - 1; i >= 0; --i)
        makeDir(fx.base + "/" + folders[i]);
    for (qsizetype i = rootFiles.size() - 1; i >= 0; --i)
        writeFile(fx.base + "/" + rootFiles[i], "x");
    for (qsizetype i = alphaFiles.size() - 1; i >= 0; --i)
        writeFile(fx.base + "/alpha/" + alphaFiles[i], "x");

    auto stored = [&](int32_t id, const QStringList &wantRoot, const QStringList &wantFolders) {
        const auto dirs = fx.cat.dirsOf(id);
        QStringList dirNames;
        for (const auto *d : dirs)
            dirNames << d->v.Name;
        EXPECT_EQ(dirNames.join(" | ").toStdString(), (QStringList { "tree" } + wantFolders).join(" | ").toStdString());
        auto filesOf = [&](const scanfix::MemDir *d) {
            QStringList names;
            for (const int32_t f : d->fileIds)
                for (const auto &file : fx.cat.files)
                    if (file.id == f)
                        names << file.v.Name;
            return names;
        };
        EXPECT_EQ(filesOf(dirs[0]).join(" | ").toStdString(), wantRoot.join(" | ").toStdString());
        EXPECT_EQ(filesOf(fx.dirNamed(id, "alpha")).join(" | ").toStdString(), alphaFiles.join(" | ").toStdString());
    };
    for (const int threads : { 0, 4 }) {
        SCOPED_TRACE(threads);
        ScanEngine e(fx.cat, fx.vol);
        e.setReadThreads(threads);
        e.SetVars(fx.options());
        const int32_t id = e.ScanCd();
        ASSERT_GT(id, 0);
        stored(id, rootFiles, folders);
    }

    // A rescan orders what was added since with the rest.
    const int32_t first = fx.cat.chain.back();
    writeFile(fx.base + "/05 - Track 5.mp3", "x");
    makeDir(fx.base + "/Alpha0");
    ScanOptions o = fx.options();
    o.nCdId = first;
    const int32_t again = fx.scan(o);
    ASSERT_GT(again, first);
    QStringList root = rootFiles;
    root.insert(4, "05 - Track 5.mp3");
    stored(again, root, { "alpha", "Alpha0", "Beta", "beta2", "Zeta" });
}

TEST(ScanEngine, UnreadableDirectoryIsRecordedAndSkipped)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not apply to root";
    Fixture fx;
    makeDir(fx.base + "/closed");
    makeDir(fx.base + "/open");
    writeFile(fx.base + "/closed/secret.txt", "s");
    writeFile(fx.base + "/open/o.txt", "o");
    ASSERT_EQ(chmod(QFile::encodeName(fx.base + "/closed").constData(), 0), 0);
    const int32_t id = fx.scan(fx.options());
    chmod(QFile::encodeName(fx.base + "/closed").constData(), 0700);
    const auto *closed = fx.dirNamed(id, "closed");
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->files, 0);
    EXPECT_TRUE(fx.cat.file(id, "o.txt"));
}

TEST(ScanEngine, AudioCdScan)
{
    Fixture fx;
    fx.vol.type = 5;
    zz::AudioCdInfo = {};
    zz::AudioCdInfo.Album = "Album";
    zz::AudioCdInfo.Artist = "";
    zz::AudioCdInfo.Time = "40:00";
    for (int i = 1; i <= 12; ++i)
        zz::AudioCdInfo.Tracks.push_back(
            { QString("Track %1").arg(i), QString("3:%1").arg(i, 2, 10, QChar('0')) });
    ScanOptions o = fx.options();
    o.cdType = 105;
    o.strPath = "/dev/cdrom/";
    const int32_t id = fx.scan(o);
    const CdValues &cd = fx.cat.cds.at(id);
    EXPECT_EQ(cd.Name, "Album");
    EXPECT_EQ(cd.MediaType, 105);
    EXPECT_EQ(cd.IconKey, "i_0012");
    EXPECT_EQ(cd.NumOfFiles, 12);
    EXPECT_EQ(cd.NumOfSubdirs, 0);
    EXPECT_EQ(cd.TotalSize, 0.0);
    EXPECT_EQ(cd.BasePath, "/dev/cdrom/");
    EXPECT_EQ(cd.Extra, "AAAlbum|`|AR|`|AC|`|AM40:00|`|AY");
    ASSERT_EQ(fx.cat.dirsOf(id).size(), 1u);
    const auto *root = fx.cat.dirsOf(id)[0];
    EXPECT_EQ(root->v.Path, "\\");
    EXPECT_EQ(root->files, 12);
    EXPECT_EQ(root->direct, 12);
    EXPECT_EQ(root->size, 0.0);
    ASSERT_EQ(root->fileIds.size(), 12u);
    EXPECT_EQ(fx.cat.file(id, "Track 12")->v.Extra, "AL3:12|`|AN12");

    // A rescan gives a new id and unlinks the old one.
    o.nCdId = id;
    const int32_t again = fx.scan(o);
    EXPECT_EQ(fx.cat.chain, std::vector<int32_t> { again });
    zz::AudioCdInfo = {};
}

TEST(ScanEngine, CachedLocalDatesEqualTheLibraryConversion)
{
    // The zone is given back however the test ends.
    struct ZoneBack {
        const QByteArray old = qgetenv("TZ");
        ~ZoneBack()
        {
            old.isNull() ? qunsetenv("TZ") : qputenv("TZ", old);
            tzset();
        }
    } zoneBack;
    for (const char *zone : {"Europe/Berlin", "America/St_Johns", "Asia/Kathmandu", "UTC"}) {
        qputenv("TZ", zone);
        tzset();
        scanfix::MemoryCatalog cat;
        ScanEngine e(cat);
        // Around a spring and an autumn change, then widely spread times.
        std::vector<int64_t> times;
        for (int64_t t = 1616886000 - 86400; t < 1616886000 + 86400; t += 599)
            times.push_back(t);
        for (int64_t t = 1635641000 - 86400; t < 1635641000 + 86400; t += 601)
            times.push_back(t);
        for (int64_t t = 315532800; t < 1900000000; t += 7777777)
            times.push_back(t);
        // Before 1970 and before 1899-12-30 too.
        for (int64_t t = -12000000000; t < 0; t += 77777777)
            times.push_back(t);
        for (int64_t t : times)
            ASSERT_EQ(e.localOleDate(t), zz::oleDateFromUnix(t)) << zone << " " << t;
    }
    // The end of local mean time, which fell on no quarter hour: every
    // second of the half hour around it, walked forward and backward (the
    // first time asked in a quarter decides what a cache would remember).
    const struct {
        const char *zone;
        int64_t end; // the first second of standard time, UTC
    } lmt[] = {
        { "Europe/Berlin", -2422054408 }, // 1893-03-31 23:06:32 UTC, +0:53:28 to +1:00
        { "America/Sao_Paulo", -1767214412 }, // 1914-01-01 03:06:28 UTC, -3:06:28 to -3:00
        { "Australia/Lord_Howe", -2364114980 }, // 1895-01-31 13:23:40 UTC, +10:36:20 to +10:00
    };
    for (const auto &z : lmt) {
        qputenv("TZ", z.zone);
        tzset();
        struct tm before {}, after {};
        const time_t b = time_t(z.end - 1), a = time_t(z.end);
        ASSERT_TRUE(localtime_r(&b, &before) && localtime_r(&a, &after));
        ASSERT_NE(before.tm_gmtoff, after.tm_gmtoff) << z.zone << ": the zone data holds no local mean time";
        for (const bool forward : { true, false }) {
            scanfix::MemoryCatalog cat;
            ScanEngine e(cat);
            for (int64_t i = 0; i <= 3600; ++i) {
                const int64_t t = forward ? z.end - 1800 + i : z.end + 1800 - i;
                ASSERT_EQ(e.localOleDate(t), zz::oleDateFromUnix(t))
                    << z.zone << " " << t << (forward ? " forward" : " backward");
            }
        }
    }
}

// A scan of "/" (or of a folder holding mounts) never walks into /proc,
// /sys or /dev: their entries are kernel state, not files.
TEST(ScanEngine, KernelFileSystemsAreNotWalked)
{
    const auto proc = zz::volumes().mountOf("/proc");
    if (!proc || proc->mountPoint != "/proc" || proc->fsType != "proc")
        GTEST_SKIP() << "/proc is not mounted here";
    zz::scan::DirList list;
    ASSERT_TRUE(zz::scan::DirReader().read("/", list));
    QStringList names;
    for (const auto &e : list.entries)
        names << QString::fromUtf8(list.name(e));
    EXPECT_FALSE(names.contains("proc"));
    const auto sys = zz::volumes().mountOf("/sys");
    if (sys && sys->mountPoint == "/sys") {
        EXPECT_FALSE(names.contains("sys"));
    }
    // Ordinary folders of the root stay.
    EXPECT_TRUE(names.contains("etc"));
    for (const char *type : {"proc", "sysfs", "devtmpfs", "cgroup2"})
        EXPECT_TRUE(zz::scan::isKernelFileSystem(type)) << type;
    for (const char *type : {"ext4", "tmpfs", "iso9660", "nfs", "fuse.sshfs"})
        EXPECT_FALSE(zz::scan::isKernelFileSystem(type)) << type;
}

TEST(ScanEngine, NamesDecodeFromTheirBytes)
{
    // One directory, so that each name is decoded into the storage the one
    // before it left: a short name after a long one keeps nothing of it.
    const struct {
        QByteArray bytes;
        QString name;
    } cases[] = {
        { "a-long-ascii-name-of-more-than-thirty-two-bytes.txt", "a-long-ascii-name-of-more-than-thirty-two-bytes.txt" },
        { "b.txt", "b.txt" },
        { "R\xc3\xa9sum\xc3\xa9.doc", QString::fromUtf8("Résumé.doc") },
        { "\xe6\x97\xa5\xe6\x9c\xac.txt", QString::fromUtf8("日本.txt") },
        { "smile \xf0\x9f\x98\x80.png", QString::fromUtf8("smile 😀.png") },
        { "caf\xe9 from Windows.txt", QString::fromUtf8("café from Windows.txt") },
        { "Stra\xc3\x9f" "e und eine sehr lange Zeile mit \xc3\xa4.txt",
            QString::fromUtf8("Straße und eine sehr lange Zeile mit ä.txt") },
        { "c", "c" },
    };
    Fixture fx;
    makeDir(fx.base);
    for (const auto &c : cases) {
        const QByteArray path = QFile::encodeName(fx.base) + '/' + c.bytes;
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << c.bytes.constData();
        ::close(fd);
    }
    const int32_t id = fx.scan(fx.options());
    EXPECT_EQ(fx.cat.fileCount(id), int(std::size(cases)));
    for (const auto &c : cases)
        EXPECT_TRUE(fx.cat.file(id, c.name)) << c.name.toStdString();
}

// Folders and files dated before 1899-12-30 are stored with the day counted
// back and the time of day forward, as every stored date is; a time the C
// library cannot turn into a date (tmpfs keeps times of 2^62 s either way)
// is stored as the date of a folder whose time cannot be read. Both the
// library's conversion and the cached one are used: a folder's entries
// mostly share their quarter hour.
TEST(ScanEngine, OldDatesAndTimesWithoutADate)
{
    struct statfs fs {};
    if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != TMPFS_MAGIC)
        GTEST_SKIP() << "no tmpfs at /dev/shm: other file systems keep no such times";
    QTemporaryDir shm(QStringLiteral("/dev/shm/zz-scan-dates-XXXXXX"));
    ASSERT_TRUE(shm.isValid());
    struct Utc {
        const QByteArray old = qgetenv("TZ");
        Utc() { qputenv("TZ", "UTC"), tzset(); }
        ~Utc() { old.isNull() ? qunsetenv("TZ") : qputenv("TZ", old), tzset(); }
    } utc;
    Fixture fx;
    fx.vol.root = shm.path();
    fx.base = shm.filePath("tree");
    const int64_t far = int64_t(1) << 62;
    const QDateTime none;
    const struct {
        const char *name; // a trailing "/" makes a folder
        int64_t time;
        QDateTime stored; // none: the date of a folder without a time
    } cases[] = {
        { "1850.txt", -3773779200 + 45296, QDateTime(QDate(1850, 6, 1), QTime(12, 34, 56), Qt::UTC) },
        { "1850 next.txt", -3773779200 + 45297, QDateTime(QDate(1850, 6, 1), QTime(12, 34, 57), Qt::UTC) },
        { "1899.txt", -2209248000 + 21600, QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC) },
        { "epoch.txt", -2209161600, QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC) },
        { "1899-12-31.txt", -2209161600 + 86400 + 86399, QDateTime(QDate(1899, 12, 31), QTime(23, 59, 59), Qt::UTC) },
        { "9999.txt", 253402214400 + 86399, QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC) },
        { "far.txt", far, none },
        { "far back.txt", -far, none },
        { "1600/", -11670998400 + 64800, QDateTime(QDate(1600, 2, 29), QTime(18, 0), Qt::UTC) },
        { "far/", far, none },
        { "far back/", -far, none },
    };
    makeDir(fx.base);
    for (const auto &c : cases) {
        const QString path = fx.base + "/" + c.name;
        if (path.endsWith('/'))
            makeDir(path);
        else
            writeFile(path, "x");
    }
    auto setTime = [](const QString &path, int64_t t) {
        const timespec times[2] = { { time_t(t), 0 }, { time_t(t), 0 } };
        struct stat st {};
        return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0
            && ::stat(QFile::encodeName(path).constData(), &st) == 0 && st.st_mtim.tv_sec == t;
    };
    for (const auto &c : cases)
        ASSERT_TRUE(setTime(fx.base + "/" + c.name, c.time)) << c.name;
    ASSERT_TRUE(setTime(fx.base, far)); // the scanned folder itself
    const int32_t id = fx.scan(fx.options());
    ASSERT_GT(id, 0);
    for (const auto &c : cases) {
        QString name = QString::fromUtf8(c.name);
        const bool folder = name.endsWith('/');
        name.remove('/');
        const double *date = nullptr;
        if (folder) {
            const auto *d = fx.dirNamed(id, name);
            ASSERT_TRUE(d) << c.name;
            date = &d->v.Date;
        } else {
            const auto *f = fx.cat.file(id, name);
            ASSERT_TRUE(f) << c.name;
            date = &f->v.Date;
        }
        if (c.stored.isValid())
            EXPECT_EQ(zz::fromOleDateFields(*date), c.stored) << c.name << " stored as " << *date;
        else
            EXPECT_EQ(*date, 0.0) << c.name;
    }
    EXPECT_EQ(fx.dirNamed(id, "tree")->v.Date, 0.0);
}
