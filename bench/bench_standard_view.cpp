// links: zz_views
// The standard view on its two fills, each against a walk of the same store
// records in the same run:
//  - the media list of a catalogue of many media, against walking the media
//    chain reading the texts a row shows;
//  - one medium's tree of many directories, against walking its directory
//    records reading name, path and file count.
// Rounds interleave the four timings; each ratio is formed round by round
// and shown as min and median (ZZ_BENCH_ROUNDS sets the rounds).

#include "BenchSupport.h"
#include "shellbase/ShellGlobals.h"
#include "store/CatalogFile.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"
#include "views/StandardLogic.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>

#include <cstdio>

namespace {

using zz::bench::Clock;
using zz::bench::seconds;

int32_t build(int media, int dirs)
{
    classData data;
    CategoryTransfer cat;
    cat.Name = QStringLiteral("Music");
    const int32_t catId = basClasses::recCatAppend(data, cat);
    int32_t big = 0;
    for (int m = 0; m <= media; ++m) {
        const bool isBig = m == media;
        CdTransfer cd;
        // Last in title order, so the list shows a small medium first.
        cd.Name = isBig ? QStringLiteral("~ Big medium") : QStringLiteral("Disc %1").arg(m * 7919 % 100000);
        cd.Notes = (m % 3) ? QString() : QStringLiteral("notes of %1\r\nsecond line").arg(m);
        cd.Label = QStringLiteral("LABEL_%1").arg(m);
        cd.BasePath = QStringLiteral("/media/cdrom");
        cd.TotalSize = 1e6 * m;
        cd.FreeSpace = 1e3 * m;
        cd.LastScanned = 44000.25 + m;
        cd.Category = (m % 2) ? catId : 0;
        cd.MediaType = (m % 5) ? 5 : 3;
        cd.TypeExt = cd.MediaType;
        cd.NumOfSubdirs = isBig ? dirs : 0;
        const int32_t id = basClasses::recCdAppend(data, cd);
        DirTransfer root;
        root.Path = QStringLiteral("\\");
        basClasses::recDirAppend(data, root);
        for (int d = 0; isBig && d < dirs; ++d) {
            DirTransfer dt;
            // Ten top folders, each with its share of subfolders, in pre-order.
            const int top = d / (dirs / 10 + 1);
            if (d % (dirs / 10 + 1) == 0) {
                dt.Name = QStringLiteral("Set %1").arg(top);
                dt.Path = QStringLiteral("\\");
            } else {
                dt.Name = QStringLiteral("Folder %1").arg(d);
                dt.Path = QStringLiteral("\\Set %1\\").arg(top);
            }
            basClasses::recDirAppend(data, dt);
        }
        data.GetCdCommit(id);
        if (isBig)
            big = id;
    }
    return big;
}

double walkMedia(int64_t &count)
{
    const auto t0 = Clock::now();
    classData data;
    int64_t chars = 0;
    for (classCd &cd = data.GetCdFirst(); !data.GetCdEof(); data.GetCdNext()) {
        chars += cd.GetCdName(false).size() + cd.GetCdNotes().size() + cd.GetCdLabel().size()
            + cd.GetCdBasepath().size() + cd.GetCdIconKey().size();
        ++count;
    }
    count += chars & 1;
    return seconds(t0, Clock::now());
}

double walkDirs(int32_t cdId, int64_t &count)
{
    const auto t0 = Clock::now();
    classData data;
    classCd &cd = data.GetCdGoto(cdId);
    int64_t chars = 0;
    for (classDir &dir = cd.GetDirFirst(); !cd.GetDirEof(); dir.MoveNext()) {
        chars += dir.GetDirName().size() + dir.GetDirFullName(false).size() + dir.GetDirIconKey().size()
            + dir.GetDirCountOfFilesDirect();
        ++count;
    }
    count += chars & 1;
    return seconds(t0, Clock::now());
}

// Milliseconds: these fills take a few.
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const bool tiny = qEnvironmentVariableIntValue("ZZ_BENCH_TINY") == 1;
    const int media = tiny ? 100 : 10000;
    const int dirs = tiny ? 100 : 10000;
    QTemporaryDir tmp;
    zz::CatalogPath = tmp.filePath(QStringLiteral("bench.cd"));
    const int32_t big = build(media, dirs);
    zz::store::CatalogFile::flushAll();

    const int rounds = zz::bench::rounds(tiny, 11);
    zz::bench::printLoad();
    zz::bench::Samples tList, tMedia, tTree, tDirs, rList, rTree, tFirst, rFirst;
    int64_t rows = 0, nodes = 0, seenMedia = 0, seenDirs = 0;
    zz::views::StandardLogic view;
    for (int r = 0; r < rounds; ++r) {
        seenMedia = 0;
        const double media = walkMedia(seenMedia);
        zz::lRefillBrowse1 = true;
        const double list = zz::bench::timed([&] { view.RefillListCds(0); });
        rows = view.list().count();
        // The fill a user sees most: a window just opened on the catalogue,
        // with no rows to reuse and no tree to let go of.
        double first = 0;
        {
            zz::views::StandardLogic fresh;
            zz::lRefillBrowse1 = true;
            first = zz::bench::timed([&] { fresh.RefillListCds(0); });
        }

        seenDirs = 0;
        const double dirWalk = walkDirs(big, seenDirs);
        const double tree = zz::bench::timed([&] { view.ShowCd(big); });
        nodes = view.tree().count();

        // The first round sets up fonts and the file's first reads: left out
        // when there are others.
        if (r == 0 && rounds > 2)
            continue;
        tMedia.add(media);
        tList.add(list);
        rList.add(list / media);
        tFirst.add(first);
        rFirst.add(first / media);
        tDirs.add(dirWalk);
        tTree.add(tree);
        rTree.add(tree / dirWalk);
    }
    std::printf("media %lld, rows %lld; directories %lld, nodes %lld; %zu rounds\n", (long long)seenMedia,
                (long long)rows, (long long)seenDirs, (long long)nodes, tList.size());
    zz::bench::printMs("media list", tList);
    zz::bench::printMs("media walk", tMedia);
    zz::bench::printRatio("media list / media walk", rList, 2);
    zz::bench::printMs("media list, new window", tFirst);
    zz::bench::printRatio("new window's list / media walk", rFirst, 2);
    zz::bench::printMs("medium tree", tTree);
    zz::bench::printMs("directory walk", tDirs);
    zz::bench::printRatio("medium tree / directory walk", rTree, 3);
    zz::bench::printLoad();
    zz::CatalogPath.clear();
    return rows == media + 1 && nodes >= dirs ? 0 : 1;
}
