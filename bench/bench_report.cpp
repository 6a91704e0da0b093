// links: zz_export
// The printed catalogue listing of a medium of 100,000 files, against walking
// the same records through the store, in the same run. The goal's figure is
// the time until the preview's first page is ready to paint: the walk of the
// whole medium, the document ended, page 1 laid out with its items and its
// stamp. Its page count is then provisional (estimated from the lines laid
// out so far); the exact count follows when the rest is laid out, which the
// preview does in slices after showing page 1. The time to lay out every page
// (tree lines, sizes, dates, page numbers) is printed as well.

#include "export/report/PreviewDocument.h"
#include "export/report/ReportBuilder.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classCd.h"
#include "store/classData.h"
#include "store/classDir.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

int32_t makeMedium(int dirs, int filesPerDir)
{
    classData data;
    CdTransfer cd;
    cd.Name = QStringLiteral("Benchmark disc");
    cd.BasePath = QStringLiteral("/media/cdrom");
    cd.MediaType = 5;
    cd.TypeExt = 5;
    const int32_t cdId = basClasses::recCdAppend(data, cd);
    int k = 0;
    for (int d = -1; d < dirs; ++d) {
        DirTransfer dt;
        dt.Path = QStringLiteral("\\");
        dt.Name = d < 0 ? QString() : QStringLiteral("Folder %1").arg(d, 4, 10, QLatin1Char('0'));
        dt.Attr = 0x10;
        dt.Date = 45000.5 + d;
        const int n = d < 0 ? 0 : filesPerDir;
        dt.CountOfFilesDirect = n;
        basClasses::recDirAppend(data, dt);
        classDir &dir = data.GetCdGoto(0).GetDirGoto(0);
        dir.GetFileAppendStart();
        double total = 0;
        for (int f = 0; f < n; ++f, ++k) {
            FileTransfer ft;
            ft.Name = QStringLiteral("holiday photo %1.jpg").arg(k);
            ft.Size = 1000.0 + k * 13;
            ft.Date = 44000.25 + k * 1e-3;
            ft.Attr = 32;
            total += ft.Size;
            basClasses::recFileAppend(data, ft);
        }
        dir.GetFileAppendFinish();
        dir.updateDirSize(total, 0, n, n);
    }
    data.GetCdCommit(cdId);
    return cdId;
}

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

ReportTimes buildReport(int32_t cdId)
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
    out.pages = preview.doc().pageCount();
    out.allPages = seconds(t0, Clock::now());
    return out;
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
    QGuiApplication app(argc, argv);
    const bool tiny = qEnvironmentVariableIntValue("ZZ_BENCH_TINY") == 1;
    const int dirs = tiny ? 10 : 100;
    const int filesPerDir = tiny ? 20 : 1000;
    QTemporaryDir tmp;
    zz::CatalogPath = tmp.filePath(QStringLiteral("bench.cd"));
    const int32_t cdId = makeMedium(dirs, filesPerDir);

    const int rounds = tiny ? 1 : 7;
    std::vector<double> tWalk, tFirst, tAll;
    int64_t files = 0;
    ReportTimes last;
    for (int r = 0; r < rounds; ++r) { // interleaved
        files = 0;
        tWalk.push_back(walkRecords(cdId, files));
        last = buildReport(cdId);
        tFirst.push_back(last.firstPage);
        tAll.push_back(last.allPages);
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
    std::printf("ratio first page / store walk %.2f min, %.2f median (goal <= 3)\n", firstMin / walkMin,
                median(tFirst) / median(tWalk));
    zz::CatalogPath.clear();
    return files == int64_t(dirs) * filesPerDir && last.pages > 0 ? 0 : 1;
}
