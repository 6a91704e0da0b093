/*
 * Builds a fresh catalogue file for each test. SetUp points CatalogPath into the test's sandbox,
 * and constructing classData there creates the catalogue. The helpers then add categories, and
 * media with their directories, files and zip entries, through the basClasses append calls. The
 * ids these calls return are kept in dirIds and fileIds in append order, and TearDown clears
 * CatalogPath. fillerTerms supplies terms that no fixture name contains.
 */
#pragma once
// A small catalogue for search tests: categories with a sub-category, media
// inside and outside them, directories, files, zip entries and an audio CD.

#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"
#include "support/TestSupport.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zz::test {

struct FixtureFile
{
    QString name;
    QString notes;
    // A non-empty list makes addMedium append one zip record per name under this file.
    std::vector<QString> zipEntries;
    QString extra;
    double date = 44100.75;
};

struct FixtureDir
{
    QString name;
    QString path;
    std::vector<FixtureFile> files;
};

// 1,200 three-letter terms ("qaa", "qab" …) that no test name holds: the
// rest of a long "or" around the terms a case is about.
inline QStringList fillerTerms()
{
    // Each first letter gives at most 26 × 26 = 676 terms. So "q" gives all 676, and "w" stops at
    // 524 more, ending at "wud" for 1,200 in all.
    QStringList out;
    for (const char first : {'q', 'w'})
        for (char a = 'a'; a <= 'z'; ++a)
            for (char b = 'a'; b <= 'z' && out.size() < 1200; ++b)
                out << QString::fromLatin1(std::string{first, a, b});
    return out;
}

class SearchCatalogueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zz::CatalogPath = sandbox.file(QStringLiteral("Zozivo.cd"));
        classData d; // creates the catalogue
    }
    void TearDown() override { zz::CatalogPath.clear(); }

    // Returns the id that recCatAppend gives. A parent of 0 is the default, and every category
    // gets the same icon key.
    int32_t addCategory(const QString &name, int32_t parent = 0)
    {
        classData d;
        CategoryTransfer c;
        c.Name = name;
        c.ParentId = parent;
        c.IconKey = QStringLiteral("i_0003");
        return basClasses::recCatAppend(d, c);
    }

    // Returns the medium id; dirs are appended in order (root first).
    int32_t addMedium(const QString &name, int32_t category, const std::vector<FixtureDir> &dirs, bool audio = false,
                      const QString &extra = QString())
    {
        classData d;
        CdTransfer cd;
        cd.Name = name;
        cd.Label = name.toUpper();
        cd.BasePath = QStringLiteral("/media/") + name;
        cd.Category = category;
        cd.MediaType = audio ? 5 : 3;
        cd.TypeExt = audio ? 105 : 3;
        cd.LastScanned = 45000.5;
        cd.TotalSize = 4096;
        cd.Extra = extra;
        // NumOfFiles totals the files in every directory, and NumOfSubdirs counts every directory,
        // the root included.
        int32_t files = 0;
        for (const FixtureDir &fd : dirs)
            files += int32_t(fd.files.size());
        cd.NumOfFiles = files;
        cd.NumOfSubdirs = int32_t(dirs.size());
        const int32_t cdId = basClasses::recCdAppend(d, cd);
        for (const FixtureDir &fd : dirs) {
            DirTransfer dt;
            dt.Name = fd.name;
            dt.Path = fd.path;
            dt.Date = 44000.25;
            dirIds.push_back(basClasses::recDirAppend(d, dt));
            // Files are appended to the directory reached through GetCdGoto(0).GetDirGoto(0),
            // between GetFileAppendStart and GetFileAppendFinish. Zip records go in between
            // GetZipAppendStart and GetZipAppendFinish on GetFileGoto(0).
            classDir &dir = d.GetCdGoto(0).GetDirGoto(0);
            dir.GetFileAppendStart();
            for (const FixtureFile &ff : fd.files) {
                FileTransfer ft;
                ft.Name = ff.name;
                ft.Notes = ff.notes;
                ft.Extra = ff.extra;
                ft.Size = 1234;
                ft.Date = ff.date;
                ft.Attr = 32;
                fileIds.push_back(basClasses::recFileAppend(d, ft));
                // The zip append pair is called only for files that have entries.
                if (!ff.zipEntries.empty()) {
                    ClassFile &file = dir.GetFileGoto(0);
                    file.GetZipAppendStart();
                    for (const QString &z : ff.zipEntries) {
                        ZipTransfer zt;
                        zt.Name = z;
                        zt.SizeActual = 77;
                        zt.Date = 44200;
                        basClasses::recZipAppend(d, zt);
                    }
                    file.GetZipAppendFinish();
                }
            }
            dir.GetFileAppendFinish();
        }
        // The medium is committed only after all of its directories, files and zip entries are
        // appended.
        d.GetCdCommit(cdId);
        return cdId;
    }

    SandboxDir sandbox;
    // These lists accumulate across every addMedium call in a test, in the order the records were
    // appended.
    std::vector<int32_t> dirIds;
    std::vector<int32_t> fileIds;
};

} // namespace zz::test
