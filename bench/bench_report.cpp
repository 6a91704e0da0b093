// links: zz_export
// The printed catalogue listing of a medium of 100,000 files: building and
// paginating the whole report (tree lines, sizes, dates, page numbers),
// against walking the same records through the store, in the same run.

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

double buildReport(int32_t cdId, int32_t &pages)
{
    const auto t0 = Clock::now();
    zz::report::PreviewDocument preview;
    preview.PrintStart(0);
    zz::report::ReportOptions options;
    options.showDirSize = options.showFileSizes = options.showFileDates = true;
    zz::report::ReportBuilder builder(preview, options);
    builder.build({cdId});
    preview.PrintEnd();
    pages = preview.doc().pageCount();
    return seconds(t0, Clock::now());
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

    const int rounds = tiny ? 1 : 3;
    double tWalk = 1e9, tReport = 1e9;
    int64_t files = 0;
    int32_t pages = 0;
    for (int r = 0; r < rounds; ++r) {
        files = 0;
        tWalk = std::min(tWalk, walkRecords(cdId, files));
        tReport = std::min(tReport, buildReport(cdId, pages));
    }
    std::printf("files %lld, pages %d, best of %d\n", (long long)files, pages, rounds);
    std::printf("report build+paginate %.3f s, store walk %.3f s, ratio %.2f (goal <= 3)\n", tReport, tWalk,
                tReport / tWalk);
    zz::CatalogPath.clear();
    return files == int64_t(dirs) * filesPerDir && pages > 0 ? 0 : 1;
}
