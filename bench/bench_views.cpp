// links: zz_shell zz_views zz_scan zz_store
// The explorer view on a catalogue of a million files (media scanned from a
// real-shaped tree, about 10 files a folder), each figure against
// the store walk of the same records in the same run:
//  - opening the catalogue and showing the tree (root, categories, media and
//    their placeholders, the root's list), against walking the category and
//    media chains alone;
//  - the same from a fresh process, as a user meets it: the program started
//    on the catalogue through its own start (settings, fonts, icons, the
//    main window and the explorer view) until the tree has painted once
//    (offscreen), against a fresh process that opens it and walks the same
//    chains, both timed end to end (from the start of the process to its
//    exit, the same binary), as a user meets them; the seconds inside main
//    are shown beside;
//    as a reference (not a goal), Qt's own floor: the least Qt Widgets
//    program (a main window holding a tree view) to its first paint, so the
//    part of the gap that is Qt's start shows apart from the program's own;
//  - expanding one medium and listing a directory of 100,000 files, against
//    walking that medium's directories and those files through the cursors:
//    in this process, round after round (a reference: each round's new view
//    lands on whatever memory the last one left, and a heap that kept it
//    warm hides the pages a fill first touches), and in a fresh process
//    each, as a user first opens such a folder. The goal is judged there
//    against a fresh walk that keeps every text the list shows (what any
//    list of those files must hold): the bare walk reads through the
//    store's few reused buffers and touches a handful of fresh pages, so a
//    ratio to it measures what a fresh page costs the machine, not the list;
//    and the same directory listed again in the same view (a refill: what
//    a folder costs once the window has shown it).

#include "platform/NodeKeys.h"
#include "shellbase/ShellGlobals.h"
#include "store/CatalogFile.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"
#include "views/ExplorerLogic.h"
#include "views/TreeViewBinding.h"
#include "views/basTreeFunctions.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTreeView>

#include "BenchProgram.h"
#include "BenchSupport.h"
#include "BenchTree.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Sizes
{
    int media, dirsPerMedium, filesPerDir, categories, bigFiles;
};

// Media scanned from a real-shaped tree of dirsPerMedium x filesPerDir files
// (BenchTree.h: the scan recorded once, replayed per medium under its own
// name), in a few categories; then one medium whose one directory holds
// bigFiles files.
int32_t build(const QString &root, const QString &path, const Sizes &s, int32_t &bigDirId)
{
    zz::CatalogPath = path;
    std::vector<int32_t> cats;
    {
        classData d;
        for (int c = 0; c < s.categories; ++c) {
            CategoryTransfer t;
            t.Name = QStringLiteral("Category %1").arg(c);
            t.ParentId = c % 3 == 2 ? cats.back() : 0;
            cats.push_back(basClasses::recCatAppend(d, t));
        }
    }
    {
        const QString tree = root + QStringLiteral("/tree");
        zz::bench::writeTree(tree, int64_t(s.dirsPerMedium) * s.filesPerDir);
        zz::bench::ScanRecording scan;
        zz::bench::recordScan(tree, scan);
        QDir(tree).removeRecursively();
        for (int m = 0; m < s.media; ++m) {
            zz::scan::StoreScanCatalog store;
            scan.replay(store, [&](zz::scan::CdValues &cd) {
                cd.Name = QStringLiteral("Medium %1").arg(m);
                cd.Category = cats[size_t(m % s.categories)];
            });
        }
        zz::store::CatalogFile::flushAll();
    }
    classData d;
    int32_t bigCd = 0;
    for (int m = s.media; m <= s.media; ++m) {
        const bool big = m == s.media;
        CdTransfer cd;
        cd.Name = big ? QStringLiteral("Big medium") : QStringLiteral("Medium %1").arg(m);
        cd.Category = cats[size_t(m % s.categories)];
        cd.MediaType = 5;
        cd.TypeExt = 5;
        cd.NumOfSubdirs = s.dirsPerMedium;
        const int32_t id = basClasses::recCdAppend(d, cd);
        auto addDir = [&](const QString &parent, const QString &name, int files) {
            DirTransfer dt;
            dt.Name = name;
            dt.Path = parent;
            dt.Date = 45000.5;
            basClasses::recDirAppend(d, dt);
            classDir &dir = d.GetCdGoto(0).GetDirGoto(0);
            dir.GetFileAppendStart();
            for (int f = 0; f < files; ++f) {
                FileTransfer ft;
                ft.Name = QStringLiteral("file %1.jpg").arg(f);
                ft.Size = 1000.0 + f;
                ft.Date = 44000.25 + f * 1e-3;
                ft.Attr = 32;
                basClasses::recFileAppend(d, ft);
            }
            dir.GetFileAppendFinish();
            dir.updateDirSize(1000.0 * files, 0, files, files); // as the scan leaves it
            return dir.GetDirId();
        };
        addDir(QStringLiteral("\\"), QString(), 0);
        const int groups = std::max(1, s.dirsPerMedium / 50);
        int made = 0;
        for (int g = 0; g < groups && made < s.dirsPerMedium; ++g) {
            const QString group = QStringLiteral("Group %1").arg(g);
            addDir(QStringLiteral("\\"), group, big ? 0 : s.filesPerDir);
            ++made;
            for (int k = 0; k < 49 && made < s.dirsPerMedium; ++k, ++made) {
                const bool theBigOne = big && made == s.dirsPerMedium / 2 + 1;
                const int32_t dirId = addDir(QStringLiteral("\\") + group + QStringLiteral("\\"),
                                             QStringLiteral("Folder %1").arg(k),
                                             theBigOne ? s.bigFiles : (big ? 0 : s.filesPerDir));
                if (theBigOne)
                    bigDirId = dirId;
            }
        }
        d.GetCdCommit(id);
        if (big)
            bigCd = id;
    }
    return bigCd;
}

// What the tree shows of the chains, read straight from the store.
double walkChains(int64_t &sum)
{
    const auto t0 = Clock::now();
    classData d;
    for (classCat &c = d.GetCatFirst(); !c.isEof(); d.GetCatNext())
        sum += c.GetCatId() + c.GetCatParentId() + c.GetCatName().size() + c.GetCatIconKey().size();
    for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext())
        sum += cd.GetCdId() + cd.GetCdCategory() + cd.GetCdTypeExt() + cd.GetCdName(false).size()
            + cd.GetCdIconKey().size() + cd.GetCdNumOfSubdirs();
    return seconds(t0, Clock::now());
}

double showTree(zz::views::ExplorerLogic &view)
{
    const auto t0 = Clock::now();
    zz::lRefillBrowse2 = true;
    view.RefillListCds(0, 0);
    return seconds(t0, Clock::now());
}

// A tree view's first layout and paint of what was built, apart: it costs
// the same whatever the catalogue holds.
double paintTree(QTreeView &tree)
{
    const auto t0 = Clock::now();
    tree.viewport()->repaint();
    return seconds(t0, Clock::now());
}

// The medium's directories and the big directory's files, as the view reads them.
double walkMedium(int32_t cdId, int32_t dirId, int64_t &sum)
{
    const auto t0 = Clock::now();
    classData d;
    classCd &cd = d.GetCdGoto(cdId);
    for (classDir &dir = cd.GetDirFirst(); !dir.isEof(); dir.MoveNext())
        sum += dir.GetDirId() + dir.GetDirName().size() + dir.GetDirFullName(true).size()
            + dir.GetDirPath(false).size() + dir.GetDirIconKey().size();
    classDir &dir = d.GetCdGoto(0).GetDirGoto(dirId);
    for (ClassFile &f = dir.GetFileFirst(); !f.isEof(); f.MoveNext())
        sum += f.GetFileId() + f.GetFileName().size() + f.GetFileNotes().size() + int64_t(f.GetFileSize())
            + int64_t(f.GetFileDate()) + f.GetFileAttr();
    return seconds(t0, Clock::now());
}

// The walk keeping what any list of those files must hold: every name and
// note as a text of its own, and the size, date and attributes beside it.
double walkMediumKeeping(int32_t cdId, int32_t dirId, int64_t &sum)
{
    struct Kept
    {
        QString name, notes;
        double size, date;
        int32_t attr, id;
    };
    const auto t0 = Clock::now();
    std::vector<Kept> kept;
    classData d;
    classCd &cd = d.GetCdGoto(cdId);
    for (classDir &dir = cd.GetDirFirst(); !dir.isEof(); dir.MoveNext())
        sum += dir.GetDirId() + dir.GetDirName().size();
    classDir &dir = d.GetCdGoto(0).GetDirGoto(dirId);
    for (ClassFile &f = dir.GetFileFirst(); !f.isEof(); f.MoveNext())
        kept.push_back({f.GetFileName(), f.GetFileNotes(), f.GetFileSize(), f.GetFileDate(), f.GetFileAttr(),
                        f.GetFileId()});
    const double s = seconds(t0, Clock::now());
    for (const Kept &k : kept)
        sum += k.name.size() + k.notes.size() + k.id;
    return s;
}

double expandAndList(zz::views::ExplorerLogic &view, int32_t cdId, int32_t dirId, int &rows)
{
    zz::views::TreeControl &t = view.tree();
    zz::views::TreeNode *medium = t.find(zz::NodeCd, cdId);
    const auto t0 = Clock::now();
    view.TreeView1_Expand(medium);
    view.FillList(t.find(zz::NodeDirectory, dirId));
    QCoreApplication::processEvents();
    const double s = seconds(t0, Clock::now());
    rows = view.list().count();
    return s;
}

// The fresh processes, each printing the seconds from the start of main to
// its result (their parents time them end to end as well): "open and show
// the tree" as a user meets it, and its baseline, open + chain walk.
int child(int argc, char **argv)
{
    const auto t0 = Clock::now();
    const std::string mode = argv[1];
    if (mode == "--child-chains" && argc == 3) {
        zz::CatalogPath = QString::fromLocal8Bit(argv[2]);
        int64_t sum = 0;
        walkChains(sum);
        zz::bench::leave(seconds(t0, Clock::now()), (long long)sum);
    }
    if (mode == "--child-floor" && argc == 3)
        return zz::bench::runQtFloorUntilPainted(argv[0], argv[2], t0);
    // The big directory listed, or walked, in a process of its own: the
    // seconds of that alone, once the catalogue is open and its tree shown,
    // and the pages it touched first (its minor faults).
    if ((mode == "--child-list" || mode == "--child-walk" || mode == "--child-keep") && argc == 5) {
        QApplication app(argc, argv);
        zz::CatalogPath = QString::fromLocal8Bit(argv[2]);
        const int32_t cdId = std::atoi(argv[3]), dirId = std::atoi(argv[4]);
        zz::views::ExplorerLogic view;
        showTree(view);
        auto faults = [] {
            rusage u{};
            ::getrusage(RUSAGE_SELF, &u);
            return (long long)u.ru_minflt;
        };
        const long long before = faults();
        int64_t sum = 0;
        int rows = 0;
        const double s = mode == "--child-walk" ? walkMedium(cdId, dirId, sum)
                         : mode == "--child-keep" ? walkMediumKeeping(cdId, dirId, sum)
                                                  : expandAndList(view, cdId, dirId, rows);
        zz::bench::leave(s, faults() - before);
    }
    if (mode != "--child-program" || argc != 4)
        return 2;
    // The explorer's tree with the catalogue in it.
    return zz::bench::runProgramUntilPainted(argv[0], argv[2], argv[3], t0, [](QWidget *w) -> long long {
        auto *tree = qobject_cast<QTreeView *>(w->parentWidget());
        if (!tree || tree->viewport() != w || tree->objectName() != QLatin1String("TreeView1")
            || !tree->window()->inherits("frmMenu") || !tree->model())
            return 0;
        return tree->model()->rowCount();
    });
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    if (argc > 1)
        return child(argc, argv);
    QApplication app(argc, argv);
    const bool tiny = qEnvironmentVariableIntValue("ZZ_BENCH_TINY") == 1;
    const Sizes s = tiny ? Sizes{4, 20, 5, 4, 500} : Sizes{100, 1000, 10, 20, 100000};

    QTemporaryDir tmp;
    int32_t bigDir = 0;
    const int32_t bigCd = build(tmp.path(), tmp.filePath(QStringLiteral("bench.cd")), s, bigDir);
    zz::store::CatalogFile::flushAll();
    ::sync();

    const int rounds = zz::bench::rounds(tiny, 11);
    zz::bench::printLoad();
    zz::bench::Samples tChains, tTree, tWalk, tList, tPaint, rTree, rList;
    {
        // Fonts, styles and the first open of the file are set up once per
        // program: not part of any round.
        zz::views::ExplorerLogic warm;
        showTree(warm);
        int64_t ignore = 0;
        walkChains(ignore);
    }
    int64_t sum = 0;
    int rows = 0;
    const std::string cat = QFile::encodeName(zz::CatalogPath).toStdString();
    zz::bench::Samples tFreshTree, tFreshChains, rFresh, tOuterTree, tOuterChains, rOuter;
    zz::bench::Samples tFloor, rFloor, rFloorOuter, tOuterFloor;
    zz::bench::Samples tFreshList, tFreshWalk, rFreshList, tRefill, nListFaults, nWalkFaults;
    zz::bench::Samples tFreshKeep, rFreshKeep, nKeepFaults;
    const std::string home = QFile::encodeName(tmp.filePath(QStringLiteral("home"))).toStdString();
    bool freshOk = zz::bench::writeProgramHome(tmp.filePath(QStringLiteral("home")), true);
    // The seconds inside main the child printed; outer, end to end.
    const auto fresh = [&](std::vector<std::string> args, double &outer) {
        std::string out;
        double inside = -1;
        outer = zz::bench::timeFreshProcess(args, &out);
        freshOk = outer > 0 && std::sscanf(out.c_str(), "%lf", &inside) == 1 && freshOk;
        return inside;
    };
    for (int r = 0; r < rounds; ++r) {
        // Turn about which fresh process goes first.
        double freshTree = 0, freshChains = 0, outerTree = 0, outerChains = 0, floor = 0, outerFloor = 0;
        const auto program = [&] { freshTree = fresh({ "--child-program", cat, home }, outerTree); };
        const auto chainsChild = [&] { freshChains = fresh({ "--child-chains", cat }, outerChains); };
        const auto floorChild = [&] { floor = fresh({ "--child-floor", home }, outerFloor); };
        zz::bench::inTurn(r, { program, chainsChild, floorChild });
        tFloor.add(floor);
        tOuterFloor.add(outerFloor);
        rFloor.add((floor + freshChains) / freshChains);
        // The least any Qt program showing what the walk read could take,
        // end to end: Qt's own start plus the walk.
        rFloorOuter.add((outerFloor + freshChains) / outerChains);
        tOuterTree.add(outerTree);
        tOuterChains.add(outerChains);
        rOuter.add(outerTree / outerChains);
        tFreshTree.add(freshTree);
        tFreshChains.add(freshChains);
        rFresh.add(freshTree / freshChains);
        const double chains = walkChains(sum);
        zz::views::ExplorerLogic view;
        QTreeView tree;
        zz::views::setUpTreeView(&tree, view.tree()); // as the explorer sets up its tree
        tree.resize(300, 600);
        tree.show();
        const double shown = showTree(view);
        tPaint.add(paintTree(tree));
        const double walk = walkMedium(bigCd, bigDir, sum);
        const double list = expandAndList(view, bigCd, bigDir, rows);
        const auto refill0 = Clock::now();
        view.FillList(view.tree().find(zz::NodeDirectory, bigDir));
        QCoreApplication::processEvents();
        tRefill.add(seconds(refill0, Clock::now()));
        tChains.add(chains);
        tTree.add(shown);
        rTree.add(shown / chains);
        tWalk.add(walk);
        tList.add(list);
        rList.add(list / walk);
        double freshList = 0, freshWalk = 0, freshKeep = 0, listFaults = 0, walkFaults = 0, keepFaults = 0;
        const std::string cdArg = std::to_string(bigCd), dirArg = std::to_string(bigDir);
        const auto side = [&](const char *mode, double &s, double &faults) {
            std::string out;
            freshOk = zz::bench::timeFreshProcess({ mode, cat, cdArg, dirArg }, &out) > 0
                && std::sscanf(out.c_str(), "%lf %lf", &s, &faults) == 2 && freshOk;
        };
        zz::bench::inTurn(r, { [&] { side("--child-list", freshList, listFaults); },
                               [&] { side("--child-walk", freshWalk, walkFaults); },
                               [&] { side("--child-keep", freshKeep, keepFaults); } });
        tFreshList.add(freshList);
        tFreshWalk.add(freshWalk);
        rFreshList.add(freshList / freshWalk);
        nListFaults.add(listFaults);
        nWalkFaults.add(walkFaults);
        tFreshKeep.add(freshKeep);
        rFreshKeep.add(freshList / freshKeep);
        nKeepFaults.add(keepFaults);
    }
    std::printf("%d media scanned from a tree of %d files (about 10 a folder); the big directory %d files; "
                "%d interleaved rounds\n",
                s.media, s.dirsPerMedium * s.filesPerDir, s.bigFiles, rounds);
    zz::bench::printMs("show the tree", tTree);
    zz::bench::printMs("walk category and media chains", tChains);
    zz::bench::printRatio("show the tree / chain walk", rTree, 1.5);
    zz::bench::printMs("  (the tree view's first paint of it)", tPaint);
    zz::bench::printMs("fresh program: start, open, tree painted", tFreshTree);
    zz::bench::printMs("fresh process: open + chain walk", tFreshChains);
    zz::bench::printShare("  inside main: program / open + walk", rFresh);
    zz::bench::printMs("  end to end: the program", tOuterTree);
    zz::bench::printMs("  end to end: open + chain walk", tOuterChains);
    zz::bench::printRatio("fresh, end to end: program / open + walk", rOuter, 1.5);
    zz::bench::printMs("Qt floor: a bare tree window painted", tFloor);
    zz::bench::printMs("  end to end: the Qt floor", tOuterFloor);
    zz::bench::printShare("  (Qt floor + open + walk) / open + walk", rFloor);
    zz::bench::printShare("  end to end: (Qt floor + walk) / open + walk", rFloorOuter);
    zz::bench::printMs("expand medium and list its directory", tList);
    zz::bench::printMs("walk its directories and files", tWalk);
    zz::bench::printShare("expand and list / walk, round after round", rList);
    zz::bench::printMs("fresh process: expand and list", tFreshList);
    zz::bench::printMs("fresh process: walk", tFreshWalk);
    zz::bench::printShare("fresh: expand and list / walk", rFreshList);
    zz::bench::printMs("fresh process: walk keeping every text", tFreshKeep);
    zz::bench::printRatio("fresh: expand and list / walk keeping", rFreshKeep, 3);
    std::printf("  %-44s list %.0f, walk %.0f, walk keeping %.0f (medians)\n", "fresh process: pages first touched",
                nListFaults.median(), nWalkFaults.median(), nKeepFaults.median());
    zz::bench::printMs("the same directory listed again", tRefill);
    zz::bench::printLoad();
    std::printf("(checksum %lld)\n", (long long)sum);
    zz::CatalogPath.clear();
    if (!freshOk)
        std::printf("a fresh process failed\n");
    return rows == s.bigFiles && freshOk ? 0 : 1;
}
