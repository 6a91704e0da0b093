// links: zz_export zz_store
// The catalogue export against a fair baseline measured in the same run:
//  - CSV and XML export of a catalogue of many files, against walking the
//    same records through the store reading the same fields plus writing
//    the same number of bytes through one buffered stream (goal: at most 2x);
//    peak memory before and after, which should not grow with the catalogue;
//  - the Excel export of a smaller catalogue: its time and peak memory.

#include "export/ExcelExport.h"
#include "export/LineWriter.h"
#include "export/TextExport.h"
#include "store/CatalogFile.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

namespace
{

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

long peakKb()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

std::vector<int32_t> build(const QString &path, int dirs, int filesPerDir)
{
    zz::CatalogPath = path;
    classData data;
    CdTransfer cd;
    cd.Name = QStringLiteral("Benchmark disc");
    cd.MediaType = 5;
    cd.TypeExt = 5;
    const int32_t cdId = basClasses::recCdAppend(data, cd);
    DirTransfer root;
    root.Path = QStringLiteral("\\");
    basClasses::recDirAppend(data, root);
    int k = 0;
    for (int d = 0; d < dirs; ++d) {
        DirTransfer dt;
        dt.Name = QStringLiteral("Folder %1").arg(d);
        dt.Path = QStringLiteral("\\Set %1\\").arg(d / 10);
        dt.Date = 45000.5 + d;
        dt.Attr = 16;
        basClasses::recDirAppend(data, dt);
        classDir &dir = data.GetCdGoto(0).GetDirGoto(0);
        dir.GetFileAppendStart();
        for (int f = 0; f < filesPerDir; ++f, ++k) {
            FileTransfer ft;
            ft.Name = QStringLiteral("photo, %1 caf\u00e9.jpg").arg(k);
            ft.Size = 1000.0 + k * 13;
            ft.Date = 44000.25 + k * 1e-3;
            ft.Attr = 32;
            if (k % 50 == 0)
                ft.Notes = QStringLiteral("note <%1> & more").arg(k);
            basClasses::recFileAppend(data, ft);
        }
        dir.GetFileAppendFinish();
        dir.updateDirSize(1000.0 * filesPerDir, 0, filesPerDir, filesPerDir);
    }
    data.GetCdCommit(cdId);
    return { cdId };
}

// The store walk reading what a CSV row needs.
double walk(uint64_t &sum)
{
    const auto t0 = Clock::now();
    classData data;
    for (classCd &cd = data.GetCdFirst(); !cd.isEof(); data.GetCdNext()) {
        sum += uint64_t(cd.GetCdName().size() + cd.GetCdNotes().size());
        for (classDir &dir = cd.GetDirFirst(); !dir.isEof(); dir.MoveNext()) {
            const QString full = dir.GetDirFullName(false);
            sum += uint64_t(dir.GetDirName().size() + full.size() + dir.GetDirNotes().size())
                + uint64_t(dir.GetDirSize());
            for (ClassFile &f = dir.GetFileFirst(); !f.isEof(); f.MoveNext())
                sum += uint64_t(
                           f.GetFileName().size() + f.GetFileFullName(full).size() + f.GetFileNotes().size())
                    + uint64_t(f.GetFileSize()) + uint64_t(f.GetFileDate()) + uint64_t(f.GetFileAttr());
        }
    }
    return seconds(t0, Clock::now());
}

double writeBytes(const QString &path, int64_t bytes)
{
    std::vector<char> line(80, 'x');
    const auto t0 = Clock::now();
    FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
    for (int64_t left = bytes; left > 0; left -= int64_t(line.size()))
        std::fwrite(line.data(), 1, size_t(std::min<int64_t>(left, int64_t(line.size()))), f);
    std::fclose(f);
    return seconds(t0, Clock::now());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool tiny = qEnvironmentVariableIntValue("ZZ_BENCH_TINY") == 1;
    const int dirs = tiny ? 20 : 1000, filesPerDir = tiny ? 50 : 1000;
    const int rounds = tiny ? 1 : 3;
    QTemporaryDir tmp;
    const std::vector<int32_t> ids = build(tmp.filePath(QStringLiteral("big.cd")), dirs, filesPerDir);
    zz::store::CatalogFile::flushAll();
    const long peakBuilt = peakKb();

    bool ok = true;
    for (const int32_t type : { zz::exp::ExportCsv, zz::exp::ExportXml }) {
        const QString out = tmp.filePath(
            type == zz::exp::ExportCsv ? QStringLiteral("out.csv") : QStringLiteral("out.xml"));
        double tExport = 1e9, tBase = 1e9;
        int64_t bytes = 0;
        for (int r = 0; r < rounds; ++r) {
            zz::exp::TextExportJob job;
            job.folder = tmp.path();
            job.fileName = out;
            job.type = type;
            job.cdIds = ids;
            job.stylesheetTemplate = QStringLiteral(ZZ_XSX);
            const auto t0 = Clock::now();
            zz::exp::ExportToText(job, zz::exp::nullProgress());
            tExport = std::min(tExport, seconds(t0, Clock::now()));
            bytes = QFile(out).size();
            uint64_t sum = 0;
            const double tw = walk(sum);
            const double tb = writeBytes(tmp.filePath(QStringLiteral("plain.bin")), bytes);
            tBase = std::min(tBase, tw + tb);
            ok = ok && sum > 0;
        }
        std::printf("%s export of %d files (%lld bytes): %.3f s; store walk + buffered write %.3f s; ratio "
                    "%.2f (goal <= 2)\n",
            type == zz::exp::ExportCsv ? "CSV" : "XML", dirs * filesPerDir, (long long)bytes, tExport, tBase,
            tExport / tBase);
    }
    std::printf("peak memory: after building %ld KB, after the text exports %ld KB (goal: flat)\n", peakBuilt,
        peakKb());

    // Excel: a smaller catalogue (the sheet model is held in memory).
    const int xDirs = tiny ? 10 : 200, xFiles = tiny ? 20 : 1000;
    const std::vector<int32_t> xIds = build(tmp.filePath(QStringLiteral("excel.cd")), xDirs, xFiles);
    zz::store::CatalogFile::flushAll();
    const long before = peakKb();
    const auto t0 = Clock::now();
    ok = zz::exp::ExportToExcel(tmp.filePath(QStringLiteral("out.xlsx")), xIds, 1, zz::exp::nullProgress())
        && ok;
    const double tx = seconds(t0, Clock::now());
    std::printf("Excel export of %d files: %.3f s, %lld bytes; peak memory %ld KB -> %ld KB\n",
        xDirs * xFiles, tx, (long long)QFile(tmp.filePath(QStringLiteral("out.xlsx"))).size(), before,
        peakKb());
    zz::CatalogPath.clear();
    return ok ? 0 : 1;
}
