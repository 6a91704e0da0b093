// Writes the catalogue seeds of the fuzz targets (the text seeds are kept
// as they are): scripts/fuzz --make-seeds runs it; the files it writes are
// kept in fuzz/seeds.
#include "FuzzSupport.h"

#include "../tests/maintenance/V11Fixture.h"
#include "store/StoreHost.h"
#include "store/ExtraParts.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <QtCore/QFile>

#include <cstdio>
#include <limits>

namespace {

// QFile does not create folders, so the seeds folder and its catalog, integrity and v11 subfolders
// must already exist.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// A small catalogue with an item of every kind and a password.
void makeCatalogue(const QString &path, bool loop)
{
    // The old seed is removed and CatalogPath is set before the classData is built, so each run
    // starts again from the same state.
    QFile::remove(path);
    zz::CatalogPath = path;
    classData d;
    CategoryTransfer music;
    music.Name = QStringLiteral("Music");
    music.Notes = QStringLiteral("notes");
    const int32_t top = basClasses::recCatAppend(d, music);
    CategoryTransfer rock;
    rock.Name = QStringLiteral("Rock");
    rock.ParentId = top;
    const int32_t child = basClasses::recCatAppend(d, rock);
    // Making the top category the child of its own child turns Music and Rock into each other's
    // parents, a cycle for the integrity seed.
    if (loop)
        d.GetCatGoto(top).SetCatParentId(child, true);
    CdTransfer t;
    t.Name = QStringLiteral("Disc");
    t.Category = child;
    basCommon::PutExtraPart(t.Extra, epAudioArtist, QStringLiteral("Artist"));
    const int32_t cd = basClasses::recCdAppend(d, t);
    DirTransfer dt;
    dt.Name = QStringLiteral("songs");
    dt.Path = QStringLiteral("\\");
    basClasses::recDirAppend(d, dt);
    // All the file and zip appends below go through this reference to the first folder of medium
    // 0.
    classDir &dir = d.GetCdGoto(0).GetDirGoto(0);
    dir.GetFileAppendStart();
    // Each pass appends one file named songN.zip with a track number, then adds one zip entry
    // between the Start and Finish calls.
    for (int i = 0; i < 2; ++i) {
        FileTransfer ft;
        ft.Name = QStringLiteral("song%1.zip").arg(i);
        basCommon::PutExtraPart(ft.Extra, epTrackNumber, QString::number(i + 1));
        basClasses::recFileAppend(d, ft);
        ClassFile &f = dir.GetFileGoto(0);
        f.GetZipAppendStart();
        classZip &z = f.GetZipAppend();
        z.SetZipName(QStringLiteral("inner.txt"));
        z.SetZipPath(QStringLiteral("sub\\"));
        z.uRecordUpdate();
        f.GetZipAppendFinish();
    }
    dir.GetFileAppendFinish();
    // The medium is committed only after its folder's file appends are finished, and the password
    // is set after the commit.
    d.GetCdCommit(cd);
    d.SetDataPassword(QStringLiteral("secret"));
}

// Counts and lengths past what 32 bits hold, which sums used to overflow.
void makeImpossibleCounts(const QString &path)
{
    QFile::remove(path);
    zz::CatalogPath = path;
    std::vector<int32_t> media;
    int32_t cat = 0;
    {
        classData d;
        CategoryTransfer c;
        c.Name = QStringLiteral("c");
        cat = basClasses::recCatAppend(d, c);
        for (const char *name : {"a", "b"}) {
            CdTransfer t;
            t.Name = QLatin1String(name);
            t.Notes = QStringLiteral("n");
            t.Category = cat;
            const int32_t id = basClasses::recCdAppend(d, t);
            d.GetCdCommit(id);
            media.push_back(id);
        }
    }
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QByteArray b = f.readAll();
    f.close();
    // This writes a little-endian int32 at byte `at` with no bounds check, so every offset used
    // here must fall inside the file.
    auto put = [&](int64_t at, int32_t v) { qToLittleEndian<int32_t>(v, b.data() + at); };
    for (int32_t id : media) {
        // The patch takes id - 1 as the record's byte position. For example, a medium with id 101
        // gets INT32_MAX written at bytes 188 and 192.
        put(id - 1 + 88, INT32_MAX); // NumOfSubdirs
        put(id - 1 + 92, INT32_MAX); // NumOfFiles
    }
    put(cat - 1 + 25, INT32_MAX);        // the category name's length
    put(media[0] - 1 + 32, INT32_MIN);   // the first medium's notes' length
    writeFile(path, b);
}

// Dates that are no dates (NaN, infinities, beyond any calendar), as a
// catalogue someone else wrote may hold them.
void makeOddDates(const QString &path)
{
    QFile::remove(path);
    zz::CatalogPath = path;
    classData d;
    CdTransfer t;
    t.Name = QStringLiteral("Disc");
    const int32_t cd = basClasses::recCdAppend(d, t);
    DirTransfer dt;
    dt.Name = QStringLiteral("d");
    dt.Path = QStringLiteral("\\");
    dt.Date = std::numeric_limits<double>::quiet_NaN();
    basClasses::recDirAppend(d, dt);
    classDir &dir = d.GetCdGoto(0).GetDirGoto(0);
    dir.GetFileAppendStart();
    // Each of the three files gets one of these values as its date.
    for (const double date : {std::numeric_limits<double>::infinity(), -1e19, 6666666666.0}) {
        FileTransfer ft;
        ft.Name = QStringLiteral("f.zip");
        ft.Date = date;
        basClasses::recFileAppend(d, ft);
    }
    ClassFile &f = dir.GetFileGoto(0);
    f.GetZipAppendStart();
    classZip &z = f.GetZipAppend();
    z.SetZipName(QStringLiteral("z"));
    // The zip entry, added to the first file, gets negative infinity.
    z.SetZipDate(-std::numeric_limits<double>::infinity());
    z.uRecordUpdate();
    f.GetZipAppendFinish();
    dir.GetFileAppendFinish();
    d.GetCdCommit(cd);
}

} // namespace

int main(int argc, char **argv)
{
    // A wrong argument count returns exit status 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds SEEDS-FOLDER\n");
        return 2;
    }
    const QString seeds = QFile::decodeName(argv[1]);
    // This is called only for its side effects: settings go to the private folder and message
    // boxes answer Cancel before any catalogue is written.
    zz::fuzz::workDir();
    makeOddDates(seeds + QStringLiteral("/catalog/odd-dates.cd"));
    makeCatalogue(seeds + QStringLiteral("/catalog/small.cd"), false);
    makeCatalogue(seeds + QStringLiteral("/integrity/small.cd"), false);
    makeCatalogue(seeds + QStringLiteral("/integrity/loop.cd"), true);
    makeImpossibleCounts(seeds + QStringLiteral("/catalog/impossible-counts.cd"));
    QFile small(seeds + QStringLiteral("/catalog/small.cd"));
    small.open(QIODevice::ReadOnly);
    // The cut-header seed holds the first 60 bytes of small.cd as it was just written, or fewer if
    // that file is shorter.
    writeFile(seeds + QStringLiteral("/catalog/cut-header.cd"), small.read(60));

    // These builder calls write the v11 seed, separate from the catalogues above.
    zz::test::V11Builder v11;
    const int32_t music = v11.addCategory(QStringLiteral("Music"), QStringLiteral("n"), 0, 0);
    v11.addCategory(QStringLiteral("Rock"), QString(), 0, music);
    zz::test::V11Builder::Cd cd;
    cd.name = QStringLiteral("Disc");
    cd.label = QStringLiteral("LABEL");
    cd.category = music;
    v11.addCd(cd);
    zz::test::V11Builder::Dir dir;
    dir.name = QStringLiteral("songs");
    v11.addDir(dir);
    v11.addFile(QStringLiteral("a.mp3"), QStringLiteral("notes"), 1000, 40000, 32);
    writeFile(seeds + QStringLiteral("/v11/small.v11"), v11.bytes());
    return 0;
}
