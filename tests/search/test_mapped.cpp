// A search reads the catalogue in place through its map: over a catalogue
// scanned from a tree, larger than several pages of the store's cache, its
// hits and their order are those of the same search reading every record
// through the cache.

#include "scan/ScanEngine.h"
#include "scan/StoreScanCatalog.h"
#include "search/SearchRun.h"
#include "store/CatalogFile.h"
#include "store/StoreHost.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace {

// Writes each hit as one line of its row text, medium name, path, ids and size, so two runs
// compare on every field they report and in the order they report them.
struct AllHits : zz::search::ISearchSink
{
    void hit(zz::search::SearchHit &&h) override
    {
        rows << QStringLiteral("%1|%2|%3|%4/%5/%6/%7/%8|%9")
                    .arg(h.rowText, h.cdName, h.path)
                    .arg(h.catId)
                    .arg(h.cdId)
                    .arg(h.dirId)
                    .arg(h.fileId)
                    .arg(h.zipId)
                    .arg(h.size);
    }
    QStringList rows;
};

class MappedSearchTest : public ::testing::Test
{
protected:
    // Builds 800 folders, two levels deep, named "<word> <d / 80>/<word> <d>"; folder 13, for
    // example, is "needle 0/photo 13" and holds 5 + 13 % 11 = 7 files.
    void SetUp() override
    {
        // The size check at the end of SetUp reads this same path once the scan has been flushed.
        zz::CatalogPath = sandbox.file(QStringLiteral("Zozivo.cd"));
        const QString tree = sandbox.file(QStringLiteral("tree"));
        // Folders of about ten files, names of mixed scripts and lengths.
        const QStringList words = {QStringLiteral("photo"), QStringLiteral("Résumé"), QStringLiteral("café"),
                                   QStringLiteral("日本語"), QStringLiteral("Report"), QStringLiteral("needle"),
                                   QStringLiteral("Straße"), QStringLiteral("backup copy of the final draft")};
        for (int d = 0; d < 800; ++d) {
            const QString dir = QStringLiteral("%1/%2 %3/%4 %5")
                                    .arg(tree, words[d % 8])
                                    .arg(d / 80)
                                    .arg(words[(d * 3 + 1) % 8])
                                    .arg(d);
            QDir().mkpath(dir);
            // Between 5 and 15 files per folder; every third file, starting with f = 0, gets the
            // upper-case "JPG" extension, so case matters for the ".jpg" cases.
            for (int f = 0; f < 5 + d % 11; ++f) {
                QFile file(QStringLiteral("%1/%2 %3 %4.%5")
                               .arg(dir, words[(d + f) % 8], words[(f * 5) % 8])
                               .arg(f)
                               .arg(f % 3 ? QStringLiteral("txt") : QStringLiteral("JPG")));
                // Opening for writing creates an empty file, and QFile closes it when it leaves
                // scope; only the name is searched.
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            }
        }
        zz::scan::StoreScanCatalog catalog;
        zz::scan::ScanEngine engine(catalog);
        zz::scan::ScanOptions o;
        o.strPath = tree + QLatin1Char('/');
        o.strLabel = QStringLiteral("Disc");
        o.strFileInclude = QStringLiteral("*.*");
        engine.SetVars(o);
        ASSERT_GT(engine.ScanCd(), 0);
        // Flushed before the size is read, so the file on disk holds what the scan wrote.
        zz::store::CatalogFile::flushAll();
        // Several pages of the cache, so that reads cross their edges.
        ASSERT_GT(QFileInfo(zz::CatalogPath).size(), 3 * 256 * 1024);
    }
    void TearDown() override
    {
        // The map setting is static on CatalogFile, and hits() leaves it at Always or Never, so it
        // is reset here to keep it from reaching later tests.
        zz::store::CatalogFile::setMapUse(zz::store::CatalogFile::MapUse::Never);
        zz::CatalogPath.clear();
    }

    // A run that does not complete records a failure but still returns the rows gathered so far,
    // so the comparison that follows still reports the difference.
    QStringList hits(const zz::search::SearchCriteria &c, bool mapUse)
    {
        using zz::store::CatalogFile;
        CatalogFile::setMapUse(mapUse ? CatalogFile::MapUse::Always : CatalogFile::MapUse::Never);
        AllHits sink;
        zz::search::SearchRun run;
        EXPECT_EQ(run.run(c, sink), zz::search::SearchRun::Outcome::Completed);
        return sink.rows;
    }

    zz::test::SandboxDir sandbox;
};

} // namespace

TEST_F(MappedSearchTest, HitsAreTheSameReadInPlaceOrThroughTheCache)
{
    struct Case
    {
        const char *text;
        int32_t mode;
        bool caseSensitive;
    };
    const Case cases[] = {
        {"needle", 2, false},        {"PHOTO", 2, true},    {"photo", 2, true},      {"é", 2, false},
        {"7.txt", 2, false},         {"Report", 1, false},  {"café 3", 1, false},    {"x", 0, false},
        {"*.jpg and *café*", 2, false}, {"*日本語*", 2, false}, {"needle or Straße", 2, false},
    };
    for (const Case &k : cases) {
        zz::search::SearchCriteria c;
        c.text = QString::fromUtf8(k.text);
        c.matchMode = k.mode;
        c.caseSensitive = k.caseSensitive;
        c.categoryText = QStringLiteral("All");
        // Both runs use the same criteria, and their rows must match line for line, so the order
        // of hits counts as well as the hits themselves.
        const QStringList mapped = hits(c, true);
        const QStringList cached = hits(c, false);
        EXPECT_EQ(mapped, cached) << k.text;
        // The words hold "photo" only in lower case, so a case-sensitive "PHOTO" finds nothing;
        // "x" is also not required to find anything.
        if (std::string(k.text) != "x" && std::string(k.text) != "PHOTO") {
            EXPECT_FALSE(mapped.isEmpty()) << k.text;
        }
    }
}
