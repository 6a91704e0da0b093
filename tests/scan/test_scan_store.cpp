// A scan written into a real catalogue and read back through the store's
// cursors: the medium chain, directories in pre-order with their totals,
// files, zip entries and MP3 fields, rescan notes and a cancelled rescan.

#include "MemoryCatalog.h"
#include "ScanFixtures.h"
#include "support/TestSupport.h"

#include "platform/ZError.h"
#include "scan/ScanEngine.h"
#include "scan/StoreScanCatalog.h"
#include "store/ClassFile.h"
#include "store/StoreHost.h"
#include "store/basDatabase.h"
#include "store/classCd.h"
#include "store/classData.h"
#include "store/classDir.h"
#include "store/classZip.h"

#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

using namespace zz::scan;
using scanfix::makeDir;
using scanfix::writeFile;

namespace
{

// Builds a small disc in a sandbox (nested folders, a zip and a tagged MP3), scans it into a real
// catalogue file, and reads it back through classData's cursors. The tests check records,
// directory pre-order and totals, zip entries and MP3 fields, notes carried through a rescan, and
// that a cancelled or failing scan leaves the medium chain and the file's length as they were.
// SetUp must name the catalogue before any scan or cursor runs, and TearDown clears that name
// again. scan() drives one ScanEngine per call, and chain() lists medium ids in cursor order.
class ScanStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Neither the scans nor the classData cursors below are given a path, so this global picks
        // the catalogue for the whole test.
        zz::CatalogPath = box.file("Zozivo.cd");
        vol.root = box.path();
        base = box.file("disc");
        makeDir(base + "/docs/old");
        makeDir(base + "/music");
        writeFile(base + "/readme.txt", "hello");
        writeFile(base + "/docs/a.txt", "aa");
        writeFile(base + "/docs/old/b.txt", "bbb");
        scanfix::makeZip(base + "/docs/pack.zip", { { "in/", {} }, { "in/x.txt", "x" }, { "y.txt", "yy" } });
        // 200 filler bytes plus a 128-byte ID3v1 tag make the 328 bytes counted in the root's
        // size.
        writeFile(base + "/music/song.mp3",
            QByteArray(200, 'm') + scanfix::id3Tag("Song", "Band", "Record", "2001", "", 1));
    }
    void TearDown() override { zz::CatalogPath.clear(); }

    // Into the catalogue through `through` when given, else the store's.
    int32_t scan(int32_t rescanId = 0, std::function<void(ScanEngine &)> tweak = {}, IScanCatalog *through = nullptr)
    {
        StoreScanCatalog cat;
        // When `through` is given, it replaces the local StoreScanCatalog, which then goes unused.
        ScanEngine e(through ? *through : cat, vol);
        ScanOptions o;
        // A nonzero id makes this a rescan of that medium; zero makes a new one.
        o.nCdId = rescanId;
        o.strPath = base + "/";
        o.strLabel = "Disc";
        o.strFileInclude = "*.*";
        o.lScanZip = true;
        o.lScanMp3 = true;
        e.SetVars(o);
        // Runs after SetVars and before ScanCd, so hooks installed here are active for the whole
        // scan.
        if (tweak)
            tweak(e);
        return e.ScanCd();
    }
    std::vector<int32_t> chain()
    {
        classData d;
        std::vector<int32_t> ids;
        for (classCd *cd = &d.GetCdFirst(); !d.GetCdEof(); cd = &d.GetCdNext())
            ids.push_back(cd->GetCdId());
        return ids;
    }

    zz::test::SandboxDir box;
    scanfix::FakeVolume vol;
    QString base;
};

} // namespace

TEST_F(ScanStoreTest, ScanReadsBackRecordForRecord)
{
    const int32_t id = scan();
    ASSERT_GT(id, 0);
    EXPECT_EQ(chain(), std::vector<int32_t> { id });

    classData d;
    classCd &cd = d.GetCdGoto(id);
    EXPECT_EQ(cd.GetCdName(), "Disc");
    EXPECT_EQ(cd.GetCdBasepath(), base);
    // The five files are readme.txt, a.txt, b.txt, pack.zip and song.mp3; the three subfolders are
    // docs, old and music.
    EXPECT_EQ(cd.GetCdNumOfFiles(), 5);
    EXPECT_EQ(cd.GetCdNumOfSubdirs(), 3);
    EXPECT_EQ(cd.GetCdIconKey(), "i_0003");

    QStringList dirs;
    int32_t rootDirs = -1;
    QString mp3Extra;
    QStringList zipEntries;
    for (classDir *dir = &cd.GetDirFirst(); !cd.GetDirEof(); dir = &cd.GetDirNext()) {
        dirs << dir->GetDirPath(false) + "|" + dir->GetDirName();
        if (dir->GetDirName() == "disc") {
            rootDirs = dir->GetDirCountOfDirs();
            EXPECT_EQ(
                dir->GetDirSize(), -(5 + 2 + 3.0 + double(QFileInfo(base + "/docs/pack.zip").size()) + 328));
            EXPECT_EQ(dir->GetDirCountOfFiles(), 5);
            // Only readme.txt sits directly in the root.
            EXPECT_EQ(dir->GetDirCountOfFilesDirect(), 1);
        }
        for (ClassFile *f = &dir->GetFileFirst(); !dir->GetFileEof(); f = &dir->GetFileNext()) {
            if (f->GetFileName() == "song.mp3")
                mp3Extra = f->GetFileExtra();
            if (f->GetFileName() == "pack.zip")
                for (classZip *z = &f->GetZipFirst(); !f->GetZipEof(); z = &f->GetZipNext())
                    zipEntries << z->GetZipPath() + "|" + z->GetZipName();
        }
    }
    EXPECT_EQ(rootDirs, 3);
    ASSERT_EQ(dirs.size(), 4) << dirs.join(" ").toStdString();
    // The root is stored with path "\\" and its own folder name.
    EXPECT_EQ(dirs[0], "\\|disc");
    // Pre-order: docs\old comes right after docs.
    // Stored paths drop their leading "\\".
    const qsizetype docs = dirs.indexOf("disc\\|docs");
    ASSERT_GE(docs, 1) << dirs.join(" ").toStdString();
    EXPECT_EQ(dirs[docs + 1], "disc\\docs\\|old");
    // Each field is a two-letter key followed by its value, joined by "|`|". The empty fifth tag
    // argument gives no field.
    EXPECT_EQ(mp3Extra, "MARecord|`|MRBand|`|MTSong|`|MY2001");
    // The zip's "in/" folder entry gets no record; x.txt is stored under path "in" and y.txt with
    // an empty path.
    EXPECT_EQ(zipEntries, (QStringList { "in|x.txt", "|y.txt" }));
}

TEST_F(ScanStoreTest, RescanCarriesNotesAndCancelKeepsTheOldMedium)
{
    const int32_t first = scan();
    {
        classData d;
        classCd &cd = d.GetCdGoto(first);
        for (classDir *dir = &cd.GetDirFirst(); !cd.GetDirEof(); dir = &cd.GetDirNext()) {
            // Each note embeds its record's name, so after the rescan it can be matched by name
            // alone.
            basDatabase::UpdateDirNotes(dir->GetDirId(), "dir " + dir->GetDirName());
            for (ClassFile *f = &dir->GetFileFirst(); !dir->GetFileEof(); f = &dir->GetFileNext())
                basDatabase::UpdateFileNotes(f->GetFileId(), "file " + f->GetFileName());
        }
    }
    // A cancelled rescan leaves the catalogue's media as they were.
    int pumps = 0;
    const int32_t cancelled = scan(first, [&](ScanEngine &e) {
        // An interval of 0 lets the pump callback run as often as it can, so the cancel on the
        // second pump lands early in the walk.
        e.setPumpInterval(0);
        e.setHost({ {}, {}, [&] {
                       if (++pumps == 2)
                           e.cancel();
                   } });
    });
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(chain(), std::vector<int32_t> { first });

    const int32_t second = scan(first);
    // The rescan gets a new, larger id, and that id replaces the old one in the chain.
    ASSERT_GT(second, first);
    EXPECT_EQ(chain(), std::vector<int32_t> { second });
    classData d;
    classCd &cd = d.GetCdGoto(second);
    int notes = 0;
    for (classDir *dir = &cd.GetDirFirst(); !cd.GetDirEof(); dir = &cd.GetDirNext()) {
        EXPECT_EQ(dir->GetDirNotes(), "dir " + dir->GetDirName());
        ++notes;
        for (ClassFile *f = &dir->GetFileFirst(); !dir->GetFileEof(); f = &dir->GetFileNext()) {
            EXPECT_EQ(f->GetFileNotes(), "file " + f->GetFileName());
            ++notes;
        }
    }
    // 4 directories plus 5 files, each with its note carried over.
    EXPECT_EQ(notes, 9);
}

TEST_F(ScanStoreTest, ACancelledOrFailedScanLeavesTheFileAtItsOldLength)
{
    const int32_t first = scan();
    // The length after one complete scan is the baseline both failures must keep.
    const qint64 length = QFileInfo(zz::CatalogPath).size();

    int pumps = 0;
    EXPECT_EQ(scan(0, [&](ScanEngine &e) {
        e.setPumpInterval(0);
        e.setHost({ {}, {}, [&] {
                       if (++pumps == 3)
                           e.cancel();
                   } });
    }),
        0);
    EXPECT_EQ(QFileInfo(zz::CatalogPath).size(), length);

    // Cut off between linking the new medium in and writing its details:
    // neither a nameless copy nor the records appended stay behind.
    struct DetailsFail : StoreScanCatalog {
        void putCd(const CdValues &) override { throw zz::ZError(61, "Disk full"); }
    } failing;
    // `failing` replaces the default catalogue writer, so this rescan of `first` throws partway
    // through.
    EXPECT_THROW(scan(first, {}, &failing), zz::ZError);
    EXPECT_EQ(chain(), std::vector<int32_t> { first });
    EXPECT_EQ(QFileInfo(zz::CatalogPath).size(), length);
    classData d;
    EXPECT_EQ(d.GetCdGoto(first).GetCdName(), "Disc");
    // Exactly one medium remains, and it keeps its name.
    EXPECT_EQ(d.GetCdCount(), 1);
}
