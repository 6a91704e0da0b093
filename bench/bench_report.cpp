// links: zz_export zz_scan zz_store
// The printed catalogue listing of a medium of 100,000 files scanned from a
// real-shaped tree (BenchTree.h, about 10 files a folder; ZZ_BENCH_FILES),
// against walking the same records through the store, in the same run. The goal's figure is
// the time until the preview's first page is ready to paint: the walk of the
// whole medium, the document ended, page 1 laid out with its items and its
// stamp. Its page count is then provisional (estimated from the lines laid
// out so far); the exact count follows when the rest is laid out, which the
// preview does in slices after showing page 1. The time to lay out every page
// (tree lines, sizes, dates, page numbers) is printed as well.

#include "BenchSupport.h"
#include "BenchTree.h"

#include "export/report/PreviewDocument.h"
#include "export/report/ReportBuilder.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classCd.h"
#include "store/classData.h"
#include "store/classDir.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The baseline: every directory and file of the medium with the fields the
// report shows.
double walkRecords(int32_t cdId, int64_t &files)
{
    const auto t0 = Clock::now();
    uint64_t sum = 0;
    {
        classData data;
        classCd &cd = data.GetCdGoto(cdId);
        for (classDir *dir = &cd.GetDirFirst(); !cd.GetDirEof(); dir = &cd.GetDirNext()) {
            sum += uint64_t(dir->GetDirName().size()) + uint64_t(dir->GetDirSize());
            for (ClassFile &f = dir->GetFileFirst(); !f.isEof(); f.MoveNext()) {
                sum += uint64_t(f.GetFileName().size()) + uint64_t(f.GetFileSize()) + uint64_t(f.GetFileDate());
                ++files;
            }
        }
    }
    const double t = seconds(t0, Clock::now());
    if (sum == 42)
        std::printf(" ");
    return t;
}

struct ReportTimes {
    double firstPage = 0; // build, end, page 1 ready
    double allPages = 0;  // build, end, every page laid out
    int32_t provisionalPages = 0;
    int32_t pages = 0;
};

// With firstPageOnly, stops once page 1 is ready, as the preview shows it.
ReportTimes buildReport(int32_t cdId, bool firstPageOnly = false)
{
    ReportTimes out;
    const auto t0 = Clock::now();
    zz::report::PreviewDocument preview;
    preview.PrintStart(0);
    zz::report::ReportOptions options;
    options.showDirSize = options.showFileSizes = options.showFileDates = true;
    zz::report::ReportBuilder builder(preview, options);
    builder.build({cdId});
    preview.PrintEnd();
    if (!preview.preparePage(0))
        return out;
    out.provisionalPages = preview.knownPageCount();
    out.firstPage = seconds(t0, Clock::now());
    if (firstPageOnly)
        return out;
    out.pages = preview.doc().pageCount();
    out.allPages = seconds(t0, Clock::now());
    return out;
}

// The fresh processes, each timed from the start of main to its result (the
// seconds printed; the loading of shared libraries, the same for both, left
// out): the first page of the report, and its baseline, the walk.
int child(int argc, char **argv)
{
    const auto t0 = Clock::now();
    if (argc != 4)
        return 2;
    const std::string mode = argv[1];
    zz::CatalogPath = QString::fromLocal8Bit(argv[2]);
    const int32_t cdId = int32_t(std::atoi(argv[3]));
    int64_t files = 0;
    bool ok = false;
    if (mode == "--child-report") {
        QGuiApplication app(argc, argv);
        ok = buildReport(cdId, true).firstPage > 0;
    } else if (mode == "--child-walk") {
        walkRecords(cdId, files);
        ok = files > 0;
    } else {
        return 2;
    }
    std::printf("%.9f\n", seconds(t0, Clock::now()));
    zz::CatalogPath.clear();
    return ok ? 0 : 1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1)
        return child(argc, argv);
    QGuiApplication app(argc, argv);
    const bool tiny = qEnvironmentVariableIntValue("ZZ_BENCH_TINY") == 1;
    QTemporaryDir tmp;
    zz::CatalogPath = tmp.filePath(QStringLiteral("bench.cd"));
    const QString tree = tmp.filePath(QStringLiteral("tree"));
    const int64_t written = zz::bench::writeTree(tree, zz::bench::benchFiles(tiny, 200, 100000));
    const int32_t cdId = zz::bench::scanTree(tree);

    const int rounds = zz::bench::rounds(tiny, 7);
    zz::bench::Samples ratio, tFreshReport, tFreshWalk, rFresh;
    const std::string catalogue = QFile::encodeName(zz::CatalogPath).toStdString();
    bool freshOk = true;
    const auto fresh = [&](const char *mode) {
        std::string out;
        double inside = -1;
        freshOk = zz::bench::timeFreshProcess({ mode, catalogue, std::to_string(cdId) }, &out) > 0
            && std::sscanf(out.c_str(), "%lf", &inside) == 1 && freshOk;
        return inside;
    };
    std::vector<double> tWalk, tFirst, tAll;
    int64_t files = 0;
    ReportTimes last;
    for (int r = 0; r < rounds; ++r) { // interleaved
        files = 0;
        tWalk.push_back(walkRecords(cdId, files));
        last = buildReport(cdId);
        tFirst.push_back(last.firstPage);
        tAll.push_back(last.allPages);
        ratio.add(last.firstPage / tWalk.back());
        double report = 0, walk = 0; // turned about each round
        if (r % 2) {
            walk = fresh("--child-walk");
            report = fresh("--child-report");
        } else {
            report = fresh("--child-report");
            walk = fresh("--child-walk");
        }
        tFreshReport.add(report);
        tFreshWalk.add(walk);
        rFresh.add(report / walk);
    }
    const double walkMin = *std::min_element(tWalk.begin(), tWalk.end());
    const double firstMin = *std::min_element(tFirst.begin(), tFirst.end());
    const double allMin = *std::min_element(tAll.begin(), tAll.end());
    std::printf("files %lld, pages %d (page 1 first said %d), %d rounds, min / median\n", (long long)files,
                last.pages, last.provisionalPages, rounds);
    std::printf("store walk %.4f / %.4f s\n", walkMin, median(tWalk));
    std::printf("preview's first page ready (page count provisional) %.4f / %.4f s (round 1: %.4f s)\n", firstMin,
                median(tFirst), tFirst.front());
    std::printf("every page laid out (for information) %.3f / %.3f s\n", allMin, median(tAll));
    zz::bench::printRatio("first page / store walk, round by round", ratio, 3);
    zz::bench::printTime("fresh process: open, first page ready", tFreshReport);
    zz::bench::printTime("fresh process: open + store walk", tFreshWalk);
    zz::bench::printRatio("fresh: first page / walk", rFresh, 3);
    if (!freshOk)
        std::printf("a fresh process failed\n");
    zz::bench::printLoad();
    zz::CatalogPath.clear();
    return cdId > 0 && files == written && last.pages > 0 && freshOk ? 0 : 1;
}
