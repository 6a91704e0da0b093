// A small catalogue for a person to look at in the real program: nested
// categories, a data CD with folders, an audio CD and a catalogued folder
// holding a listed zip file; notes of one line and of several.
// Runs only when ZZ_SAMPLE_CATALOGUE names the file (scripts/screenshot-explorer).

#include "ViewsTestSupport.h"

#include "store/CatalogFile.h"
#include "store/StoreHost.h"
#include "store/classData.h"

#include <QtCore/QFile>

using zz::test::FileSpec;
using zz::test::MediumSpec;

// Writes a fixed catalogue to the path named by ZZ_SAMPLE_CATALOGUE. When the variable is unset or
// empty, the test is skipped and writes nothing.
TEST(SampleCatalogue, Write)
{
    const QString path = qEnvironmentVariable("ZZ_SAMPLE_CATALOGUE");
    if (path.isEmpty())
        GTEST_SKIP() << "set ZZ_SAMPLE_CATALOGUE to write the catalogue";
    // Any old file is removed first, so the catalogue is built from nothing instead of being added
    // to a previous sample.
    QFile::remove(path);
    zz::CatalogPath = path;
    {
        // classData lives only in this block, so it is gone before flushAll writes the file.
        classData d;
        d.SetDataName(QStringLiteral("My Collection"));
        const int32_t music = zz::test::addCategory(d, QStringLiteral("Music"), 0);
        // Rock takes Music's id as its parent; a parent of 0 puts Music and Backups at the top
        // level.
        const int32_t rock = zz::test::addCategory(d, QStringLiteral("Rock"), music);
        const int32_t backups = zz::test::addCategory(d, QStringLiteral("Backups"), 0);

        MediumSpec cd;
        cd.name = QStringLiteral("Holiday 2004");
        cd.category = backups;
        cd.totalSize = 512345678;
        cd.notes = QStringLiteral("Photos and papers of the trip\nCopied from the camera in May");
        std::vector<FileSpec> photos;
        // For i from 1 to 24, names run from IMG_1001.JPG to IMG_1024.JPG. Sizes are 1800000 +
        // i*7919, so i = 1 gives 1807919, and the dates step by 0.01.
        for (int i = 1; i <= 24; ++i)
            photos.push_back({QStringLiteral("IMG_%1.JPG").arg(1000 + i), 1800000.0 + i * 7919, 38170.4 + i * 0.01});
        // Each folder gives its parent's path ending in a backslash, then its name; the root is
        // the empty name under "\\". Files give name, size, date, attributes and notes. Beach day
        // sits three levels deep and has no files.
        cd.dirs = {{QStringLiteral("\\"), QString(), {{QStringLiteral("autorun.inf"), 52, 38170.3}}},
                   {QStringLiteral("\\"), QStringLiteral("Docs"),
                    {{QStringLiteral("itinerary.pdf"), 84211, 38165.5, 32,
                      QStringLiteral("Flights and hotels\r\nBooked in March")},
                     {QStringLiteral("budget.xlsx"), 12011, 38166.25}}},
                   {QStringLiteral("\\"), QStringLiteral("Photos")},
                   {QStringLiteral("\\Photos\\"), QStringLiteral("2004"), photos},
                   {QStringLiteral("\\Photos\\2004\\"), QStringLiteral("Beach day"), {}, 0, 38171.6}};
        zz::test::addMedium(d, cd);

        MediumSpec audio;
        audio.name = QStringLiteral("Greatest Hits");
        audio.category = rock;
        audio.mediaType = 105;
        // Each track keeps a length text of its own beside its name.
        FileSpec t1{QStringLiteral("Track 01.cda"), 0, 38000};
        t1.trackLength = QStringLiteral("03:41");
        FileSpec t2{QStringLiteral("Track 02.cda"), 0, 38000};
        t2.trackLength = QStringLiteral("04:05");
        audio.dirs = {{QStringLiteral("\\"), QString(), {t1, t2}}};
        zz::test::addMedium(d, audio);

        MediumSpec folder;
        folder.name = QStringLiteral("Home projects");
        folder.mediaType = 3;
        folder.totalSize = 40960;
        FileSpec zip{QStringLiteral("sources.zip"), 30210, 45002.5};
        // Each zip entry gives its folder inside the archive, then its name; the empty folder is
        // the archive's root.
        zip.zipEntries = {{QString(), QStringLiteral("README.md")},
                          {QStringLiteral("src"), QStringLiteral("main.cpp")},
                          {QStringLiteral("src"), QStringLiteral("window.cpp")},
                          {QStringLiteral("docs"), QStringLiteral("manual.txt")}};
        // Both the folder's root and the zip's src folder hold a main.cpp, so the catalogue has a
        // file name that appears twice in different places.
        folder.dirs = {{QStringLiteral("\\"), QString(), {{QStringLiteral("plan.txt"), 2048, 45000.5}, zip}},
                       {QStringLiteral("\\"), QStringLiteral("src"), {{QStringLiteral("main.cpp"), 4096, 45001}}}};
        zz::test::addMedium(d, folder);
    }
    zz::store::CatalogFile::flushAll();
    // The path is cleared so nothing later in the same run writes to the sample file.
    zz::CatalogPath.clear();
    EXPECT_TRUE(QFile::exists(path));
}
