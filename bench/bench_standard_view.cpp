// links: zz_shell zz_views zz_scan zz_store
// The standard view on its two fills, each against a walk of the same store
// records in the same run, on a catalogue scanned from real-shaped trees
// (about 10 files a folder):
//  - the media list of a catalogue of many media, against walking the media
//    chain reading the texts a row shows; in a window that has shown it
//    before, in a window just opened, and from a fresh process as a user
//    meets it (the program started on the catalogue through its own start
//    until the list has painted once, offscreen) against a fresh process
//    that opens the catalogue and walks the media, both timed end to end
//    (from the start of the process to its exit, the same binary), as a
//    user meets them; the seconds inside main are shown beside;
//    as a reference (not a goal), Qt's own floor: the least Qt Widgets
//    program (a main window holding a tree view) to its first paint;
//  - one medium's tree of many directories, against walking its directory
//    records reading name, path and file count;
//  - the fit of the media list's shown columns after a fill, in a window
//    showing the list, against Qt's own measure of the same columns (as a
//    reference: both give the same widths), and how many columns the fit's
//    quick path measured (it declines where the fonts installed would make
//    its widths differ from Qt's; the fit then costs what Qt's measure does).
// Rounds interleave the timings; each ratio is formed round by round and
// shown as min and median (ZZ_BENCH_ROUNDS sets the rounds).

#include "BenchProgram.h"
#include "BenchSupport.h"
#include "BenchTree.h"
#include "shellbase/ShellGlobals.h"
#include "store/CatalogFile.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"
#include "views/StandardLogic.h"
#include "views/TreeViewBinding.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFontInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeView>

#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

using zz::bench::Clock;
using zz::bench::seconds;

// `media` media, each a replay of one scan of a real-shaped tree of
// `mediumFiles` files under its own name, notes, label, category and type;
// then the big medium, a scan of a tree of `bigFiles` files (about one
// folder per ten files), last in title order so the list shows a small
// medium first. Returns the big medium's id.
int32_t build(const QString &root, int media, int64_t mediumFiles, int64_t bigFiles)
{
    int32_t catId = 0;
    {
        classData data;
        CategoryTransfer cat;
        cat.Name = QStringLiteral("Music");
        catId = basClasses::recCatAppend(data, cat);
    }
    const QString tree = root + QStringLiteral("/tree");
    zz::bench::writeTree(tree, mediumFiles);
    zz::bench::ScanRecording scan;
    zz::bench::recordScan(tree, scan);
    QDir(tree).removeRecursively();
    for (int m = 0; m < media; ++m) {
        zz::scan::StoreScanCatalog store;
        scan.replay(store, [&](zz::scan::CdValues &cd) {
            cd.Name = QStringLiteral("Disc %1").arg(m * 7919 % 100000);
            cd.Notes = (m % 3) ? QString() : QStringLiteral("notes of %1\r\nsecond line").arg(m);
            cd.Label = QStringLiteral("LABEL_%1").arg(m);
            cd.LastScanned = 44000.25 + m;
            cd.Category = (m % 2) ? catId : 0;
            cd.MediaType = (m % 5) ? 5 : 3;
            cd.TypeExt = cd.MediaType;
        });
    }
    zz::store::CatalogFile::flushAll();
    const QString bigTree = root + QStringLiteral("/big");
    zz::bench::writeTree(bigTree, bigFiles);
    const int32_t big = zz::bench::scanTree(bigTree, QStringLiteral("~ Big medium"));
    QDir(bigTree).removeRecursively();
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

// The fresh processes, each printing the seconds from the start of main to
// its result (their parents time them end to end as well): the program
// showing the media list, and its baseline, open + media walk.
int child(int argc, char **argv)
{
    const auto t0 = Clock::now();
    const std::string mode = argv[1];
    if (mode == "--child-media" && argc == 3) {
        zz::CatalogPath = QString::fromLocal8Bit(argv[2]);
        int64_t count = 0;
        walkMedia(count);
        zz::bench::leave(seconds(t0, Clock::now()), (long long)count);
    }
    if (mode == "--child-floor" && argc == 3)
        return zz::bench::runQtFloorUntilPainted(argv[0], argv[2], t0);
    if (mode != "--child-program" || argc != 4)
        return 2;
    // The standard view's media list with the media in it.
    return zz::bench::runProgramUntilPainted(argv[0], argv[2], argv[3], t0, [](QWidget *w) -> long long {
        auto *list = qobject_cast<QTreeView *>(w->parentWidget());
        if (!list || list->viewport() != w || list->objectName() != QLatin1String("ListView1") || !list->model())
            return 0;
        QWidget *form = list->parentWidget();
        while (form && !form->inherits("frmBrowseCD"))
            form = form->parentWidget();
        return form ? list->model()->rowCount() : 0;
    });
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1)
        return child(argc, argv);
    QApplication app(argc, argv);
    const bool tiny = qEnvironmentVariableIntValue("ZZ_BENCH_TINY") == 1;
    const int media = tiny ? 100 : 10000;
    const int64_t mediumFiles = tiny ? 20 : 100;
    const int64_t bigFiles = tiny ? 1000 : 100000;
    QTemporaryDir tmp;
    zz::CatalogPath = tmp.filePath(QStringLiteral("bench.cd"));
    const int32_t big = build(tmp.path(), media, mediumFiles, bigFiles);
    zz::store::CatalogFile::flushAll();
    ::sync();
    const std::string cat = QFile::encodeName(zz::CatalogPath).toStdString();
    const std::string home = QFile::encodeName(tmp.filePath(QStringLiteral("home"))).toStdString();
    bool freshOk = zz::bench::writeProgramHome(tmp.filePath(QStringLiteral("home")), false);
    const auto fresh = [&](std::vector<std::string> args, double &outer) {
        std::string out;
        double inside = -1;
        outer = zz::bench::timeFreshProcess(args, &out);
        freshOk = outer > 0 && std::sscanf(out.c_str(), "%lf", &inside) == 1 && freshOk;
        return inside;
    };

    const int rounds = zz::bench::rounds(tiny, 11);
    zz::bench::printLoad();
    zz::bench::Samples tList, tMedia, tTree, tDirs, rList, rTree, tFirst, rFirst;
    zz::bench::Samples tFreshList, tFreshMedia, rFresh, tOuterList, tOuterMedia, rOuter;
    zz::bench::Samples tFloor, rFloor, rFloorOuter, tOuterFloor;
    int64_t rows = 0, nodes = 0, seenMedia = 0, seenDirs = 0;
    zz::bench::Samples tFitQt, tFit, rFit;
    int fitColumns = 0, quickColumns = 0; // over all rounds
    bool fitSame = true;
    zz::views::StandardLogic view;
    QTreeView shown; // shows the list only while its fit is timed
    shown.resize(900, 600);
    shown.show();
    for (int r = 0; r < rounds; ++r) {
        // Turn about which fresh process goes first.
        double freshList = 0, freshMedia = 0, outerList = 0, outerMedia = 0, floor = 0, outerFloor = 0;
        const auto program = [&] { freshList = fresh({ "--child-program", cat, home }, outerList); };
        const auto mediaChild = [&] { freshMedia = fresh({ "--child-media", cat }, outerMedia); };
        const auto floorChild = [&] { floor = fresh({ "--child-floor", home }, outerFloor); };
        zz::bench::inTurn(r, { program, mediaChild, floorChild });

        seenMedia = 0;
        const double mediaWalk = walkMedia(seenMedia);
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

        // The columns a fill fits, measured both ways on the filled list (laid
        // out first: both measures would pay for that once).
        double fitQt = 0, fit = 0;
        {
            zz::views::setUpListView(&shown, view.list());
            shown.visualRect(view.list().index(0, 0));
            int sumQt = 0, sum = 0;
            QHeaderView *h = shown.header();
            const auto qtWay = [&] {
                fitQt = zz::bench::timed([&] {
                    for (int c = 0; c < h->count(); ++c)
                        if (!h->isSectionHidden(c) && h->sectionSize(c) > 0)
                            sumQt += static_cast<QAbstractItemView &>(shown).sizeHintForColumn(c);
                });
            };
            const auto ourWay = [&] {
                fit = zz::bench::timed([&] {
                    for (int c = 0; c < h->count(); ++c)
                        if (!h->isSectionHidden(c) && h->sectionSize(c) > 0) {
                            bool quick = false;
                            sum += zz::views::columnContentWidth(&shown, c, &quick);
                            ++fitColumns;
                            quickColumns += quick ? 1 : 0;
                        }
                });
            };
            zz::bench::inTurn(r, {qtWay, ourWay});
            shown.setModel(nullptr);
            fitSame = fitSame && sum == sumQt;
            if (sum != sumQt)
                std::printf("the fit's widths differ from Qt's: %d against %d\n", sum, sumQt);
        }

        seenDirs = 0;
        const double dirWalk = walkDirs(big, seenDirs);
        const double tree = zz::bench::timed([&] { view.ShowCd(big); });
        nodes = view.tree().count();

        // The first round sets up fonts and the file's first reads: left out
        // when there are others.
        if (r == 0 && rounds > 2)
            continue;
        tFitQt.add(fitQt);
        tFit.add(fit);
        rFit.add(fit / fitQt);
        tMedia.add(mediaWalk);
        tList.add(list);
        rList.add(list / mediaWalk);
        tFirst.add(first);
        rFirst.add(first / mediaWalk);
        tDirs.add(dirWalk);
        tTree.add(tree);
        rTree.add(tree / dirWalk);
        tFreshList.add(freshList);
        tFreshMedia.add(freshMedia);
        rFresh.add(freshList / freshMedia);
        tOuterList.add(outerList);
        tOuterMedia.add(outerMedia);
        rOuter.add(outerList / outerMedia);
        tFloor.add(floor);
        tOuterFloor.add(outerFloor);
        rFloor.add((floor + freshMedia) / freshMedia);
        // The least any Qt program showing what the walk read could take,
        // end to end: Qt's own start plus the walk.
        rFloorOuter.add((outerFloor + freshMedia) / outerMedia);
    }
    std::printf("media %lld (each scanned from a tree of %lld files, about 10 a folder), rows %lld; "
                "directories %lld, nodes %lld; %zu rounds\n",
                (long long)seenMedia, (long long)mediumFiles, (long long)rows, (long long)seenDirs,
                (long long)nodes, tList.size());
    zz::bench::printMs("media list", tList);
    zz::bench::printMs("media walk", tMedia);
    zz::bench::printRatio("media list / media walk", rList, 2);
    zz::bench::printMs("media list, new window", tFirst);
    zz::bench::printRatio("new window's list / media walk", rFirst, 2);
    zz::bench::printMs("fresh program: start, open, list painted", tFreshList);
    zz::bench::printMs("fresh process: open + media walk", tFreshMedia);
    zz::bench::printShare("  inside main: program / open + walk", rFresh);
    zz::bench::printMs("  end to end: the program", tOuterList);
    zz::bench::printMs("  end to end: open + media walk", tOuterMedia);
    zz::bench::printRatio("fresh, end to end: program / open + walk", rOuter, 2);
    zz::bench::printMs("Qt floor: a bare tree window painted", tFloor);
    zz::bench::printMs("  end to end: the Qt floor", tOuterFloor);
    zz::bench::printShare("  (Qt floor + open + walk) / open + walk", rFloor);
    zz::bench::printShare("  end to end: (Qt floor + walk) / open + walk", rFloorOuter);
    zz::bench::printMs("column fit after a fill", tFit);
    zz::bench::printMs("  Qt's measure of the same columns", tFitQt);
    zz::bench::printShare("  column fit / Qt's measure", rFit);
    // The fit's quick path depends on the fonts installed: where it declines,
    // the fit costs what Qt's own measure does.
    std::printf("  column fit: the quick path measured %d of %d columns (font %s)\n", quickColumns, fitColumns,
                qPrintable(QFontInfo(shown.font()).family()));
    zz::bench::printMs("medium tree", tTree);
    zz::bench::printMs("directory walk", tDirs);
    zz::bench::printRatio("medium tree / directory walk", rTree, 3);
    zz::bench::printLoad();
    zz::CatalogPath.clear();
    if (!freshOk)
        std::printf("a fresh process failed\n");
    return rows == media + 1 && nodes >= seenDirs && freshOk && fitSame ? 0 : 1;
}
