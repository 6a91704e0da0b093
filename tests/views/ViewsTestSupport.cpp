/*
 * Builds catalogue records for view tests through basClasses' append calls, with each medium's
 * counts taken from its specs. ViewsTest points the program's catalogue path and settings at a
 * sandboxed file before each test. It flushes open catalogue files after each test, before the
 * sandbox folder is removed.
 */
#include "ViewsTestSupport.h"

#include "shellbase/ProgramSettings.h"
#include "shellbase/ShellGlobals.h"
#include "store/CatalogFile.h"
#include "store/ExtraParts.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"

namespace zz::test {

int32_t addCategory(classData &d, const QString &name, int32_t parent)
{
    CategoryTransfer t;
    t.Name = name;
    t.Notes = name + QStringLiteral(" notes");
    t.ParentId = parent;
    return basClasses::recCatAppend(d, t);
}

int32_t addMedium(classData &d, const MediumSpec &m)
{
    CdTransfer t;
    t.Name = m.name;
    t.Notes = m.notes;
    t.Extra = m.extra;
    t.Label = m.label;
    t.BasePath = QStringLiteral("/media/cdrom");
    t.TotalSize = m.totalSize;
    t.LastScanned = 45000.5;
    t.Category = m.category;
    // Stored types above 100 are split into a base type and an extension: 105 (audio CD) gives
    // MediaType 5 and TypeExt 105, while 3 gives 3 for both.
    t.MediaType = m.mediaType > 100 ? 5 : m.mediaType;
    t.TypeExt = m.mediaType > 100 ? 105 : m.mediaType;
    // Only named directories count as subdirectories, and a medium's root has an empty name. A
    // root plus two "Photos" gives NumOfSubdirs 2, with NumOfFiles summing every directory's
    // files.
    int32_t subdirs = 0, files = 0;
    for (const DirSpec &ds : m.dirs) {
        subdirs += ds.name.isEmpty() ? 0 : 1;
        files += int32_t(ds.files.size());
    }
    t.NumOfSubdirs = subdirs;
    t.NumOfFiles = files;
    const int32_t id = basClasses::recCdAppend(d, t);
    for (const DirSpec &ds : m.dirs) {
        DirTransfer dt;
        dt.Name = ds.name;
        dt.Path = ds.path;
        dt.Date = ds.date;
        dt.Size = ds.size;
        dt.Attr = 16;
        const int32_t dirId = basClasses::recDirAppend(d, dt);
        classDir &dir = d.GetCdGoto(0).GetDirGoto(0);
        // Files appended between GetFileAppendStart and GetFileAppendFinish are bracketed per
        // directory, and zip entries likewise per file.
        dir.GetFileAppendStart();
        for (const FileSpec &fs : ds.files) {
            FileTransfer ft;
            ft.Name = fs.name;
            ft.Size = fs.size;
            ft.Date = fs.date;
            ft.Attr = fs.attr;
            ft.Notes = fs.notes;
            ft.Extra = fs.extra;
            // A track length is added as an extra part on top of any extra text the spec already
            // gives.
            if (!fs.trackLength.isEmpty())
                basCommon::PutExtraPart(ft.Extra, epTrackLength, fs.trackLength);
            basClasses::recFileAppend(d, ft);
            if (!fs.zipEntries.empty()) {
                ClassFile &f = d.GetCdGoto(0).GetDirGoto(0).GetFileGoto(0);
                f.GetZipAppendStart();
                for (const auto &[folder, name] : fs.zipEntries) {
                    ZipTransfer z;
                    z.Path = folder;
                    z.Name = name;
                    z.SizeActual = 100;
                    z.SizeCompressed = 50;
                    z.Date = 45000;
                    basClasses::recZipAppend(d, z);
                }
                f.GetZipAppendFinish();
            }
        }
        dir.GetFileAppendFinish();
        // Empty directories skip updateDirSize. Otherwise the directory gets its spec size and its
        // file count, passed as both counts.
        if (!ds.files.empty()) {
            const auto n = int32_t(ds.files.size());
            d.GetCdGoto(0).GetDirGoto(dirId).updateDirSize(ds.size, 0, n, n);
        }
    }
    // The medium is committed only after all its directories, files and zip entries are appended.
    d.GetCdCommit(id);
    return id;
}

void ViewsTest::SetUp()
{
    path = sandbox.file(QStringLiteral("Views.cd"));
    zz::CatalogPath = path;
    zz::ProgramSettings = zz::ProgramSettingsRecord();
    zz::lRefillBrowse2 = true;
}

void ViewsTest::TearDown()
{
    // Runs in TearDown, before the sandbox member is destroyed, so pending writes land while the
    // folder still exists.
    zz::store::CatalogFile::flushAll();
    zz::CatalogPath.clear();
}

} // namespace zz::test
