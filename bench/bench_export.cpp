// links: zz_export zz_scan zz_store
// The catalogue export against a fair baseline measured in the same run:
//  - CSV and XML export of a catalogue scanned from a real-shaped tree
//    (BenchTree.h; ZZ_BENCH_FILES, ZZ_BENCH_ROUNDS), against walking the
//    same records through the store reading the same fields (no file's
//    full name built: both exports write the folder's and the name's text
//    one after the other) plus writing the export's bytes to
//    a fresh file 64 KiB at a time, synced as the export's save is
//    (goal: at most 2x, min and median of interleaved rounds);
//    peak memory before and after, which should not grow with the catalogue;
//  - both as a user meets them: a fresh process that opens the catalogue and
//    exports, against a fresh process that opens it, walks the same records
//    and writes as many bytes the fair way;
//  - the Excel export of a smaller catalogue: its time and peak memory;
//    the check of the finished workbook alone, and the speed of its XML
//    reader on the largest sheet against QXmlStreamReader's.

#include "BenchSupport.h"
#include "BenchTree.h"

#include "export/ExcelExport.h"
#include "export/LineWriter.h"
#include "export/TextExport.h"
#include "export/XmlCheck.h"
#include "store/CatalogFile.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QXmlStreamReader>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <vector>

#include <sys/resource.h>
#include <zip.h>

namespace
{

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// A catalogue scanned from a real-shaped tree of about `files` files.
std::vector<int32_t> build(const QString &root, const QString &path, int64_t files)
{
    zz::CatalogPath = path;
    const QString tree = root + QStringLiteral("/tree");
    zz::bench::writeTree(tree, files);
    const int32_t id = zz::bench::scanTree(tree);
    QDir(tree).removeRecursively();
    return { id };
}

// The store walk reading what a row needs.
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
                sum += uint64_t(f.fileNameView().size() + f.GetFileNotes().size()) + uint64_t(f.GetFileSize())
                    + uint64_t(f.GetFileDate()) + uint64_t(f.GetFileAttr());
        }
    }
    return seconds(t0, Clock::now());
}

// A fair writer of `size` bytes (from `bytes`, else a buffer reused): a
// fresh work file written 64 KiB at a time, synced and renamed into place,
// as the export's save does.
double writeBytes(const QString &path, const QByteArray &bytes, qint64 size)
{
    const QByteArray work = QFile::encodeName(path + QStringLiteral(".work"));
    const QByteArray target = QFile::encodeName(path);
    constexpr qsizetype chunk = 64 * 1024;
    const QByteArray filler = bytes.isEmpty() ? QByteArray(chunk, 'x') : QByteArray();
    return zz::bench::timed([&] {
        const int fd = ::open(work.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        for (qint64 at = 0; at < size; at += chunk) {
            const char *from = bytes.isEmpty() ? filler.constData() : bytes.constData() + at;
            if (::write(fd, from, size_t(std::min<qint64>(chunk, size - at))) < 0)
                break;
        }
        ::fdatasync(fd);
        ::close(fd);
        ::rename(work.constData(), target.constData());
    });
}

// The largest XML part of a workbook, and the time to inflate it 64 KiB at
// a time into the same buffer, as the workbook check reads it.
QByteArray largestSheet(const QString &workbook, double &inflating)
{
    QByteArray part;
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(workbook).constData(), ZIP_RDONLY, &err);
    zip_stat_t largest {};
    for (zip_int64_t i = 0; z && i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        if (zip_stat_index(z, zip_uint64_t(i), 0, &st) == 0 && QByteArrayView(st.name).endsWith(".xml")
            && st.size > largest.size)
            largest = st;
    }
    const auto read = [&](bool keep) {
        zip_file_t *f = zip_fopen_index(z, largest.index, 0);
        QByteArray chunk(65536, Qt::Uninitialized);
        zip_int64_t got = 0;
        while (f && (got = zip_fread(f, chunk.data(), zip_uint64_t(chunk.size()))) > 0)
            if (keep)
                part.append(chunk.constData(), qsizetype(got));
        if (f)
            zip_fclose(f);
    };
    if (largest.size > 0) {
        inflating = zz::bench::timed([&] { read(false); });
        part.reserve(qsizetype(largest.size));
        read(true);
    }
    if (z)
        zip_close(z);
    return part;
}

// The fresh processes, each timed from the start of main to its result (the
// seconds printed; the loading of shared libraries, the same for both, left
// out): the export of the catalogue, and its baseline, the walk plus the
// fair write of as many bytes as the export wrote.
int child(int argc, char **argv)
{
    const auto t0 = Clock::now();
    if (argc != 5)
        return 2;
    const std::string mode = argv[1];
    const bool csv = std::string(argv[2]) == "csv";
    zz::CatalogPath = QString::fromLocal8Bit(argv[3]);
    const QString out = QString::fromLocal8Bit(argv[4]);
    bool ok = true;
    if (mode == "--child-export") {
        classData data;
        zz::exp::TextExportJob job;
        job.folder = QFileInfo(out).path();
        job.fileName = out;
        job.type = csv ? zz::exp::ExportCsv : zz::exp::ExportXml;
        job.cdIds = { data.GetCdFirst().GetCdId() };
        job.stylesheetTemplate = QStringLiteral(ZZ_XSX);
        zz::exp::ExportToText(job, zz::exp::nullProgress());
    } else if (mode == "--child-base") {
        // The export's size is known beforehand: reading it is not the baseline's work.
        const qint64 size = QFileInfo(out).size();
        uint64_t sum = 0;
        walk(sum);
        writeBytes(out + QStringLiteral(".plain"), QByteArray(), size);
        ok = sum > 0 && size > 0;
    } else {
        return 2;
    }
    std::printf("%.9f\n", seconds(t0, Clock::now()));
    zz::CatalogPath.clear();
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace zz::bench;
    if (argc > 1)
        return child(argc, argv);
    QCoreApplication app(argc, argv);
    const bool tiny = qEnvironmentVariableIntValue("ZZ_BENCH_TINY") == 1;
    const int64_t files = benchFiles(tiny, 1000, 1000000);
    const int rounds = zz::bench::rounds(tiny, 5);
    QTemporaryDir tmp;
    const std::vector<int32_t> ids = build(tmp.path(), tmp.filePath(QStringLiteral("big.cd")), files);
    const double peakBuilt = peakMemoryMb();
    double peakExport = 0; // the exports' own peak, the baseline's buffer left out

    bool ok = ids.front() > 0;
    for (const int32_t type : { zz::exp::ExportCsv, zz::exp::ExportXml }) {
        const bool csv = type == zz::exp::ExportCsv;
        const QString out = tmp.filePath(csv ? QStringLiteral("out.csv") : QStringLiteral("out.xml"));
        Samples tExport, tWalk, tWrite, ratio, tFreshExport, tFreshBase, rFresh;
        const std::string kind = csv ? "csv" : "xml";
        const std::string catalogue = QFile::encodeName(zz::CatalogPath).toStdString();
        const std::string freshOut
            = QFile::encodeName(tmp.filePath(QStringLiteral("fresh.") + QString::fromStdString(kind)))
                  .toStdString();
        const auto fresh = [&](const char *mode) {
            std::string got;
            double inside = -1;
            ok = timeFreshProcess({ mode, kind, catalogue, freshOut }, &got) > 0
                && std::sscanf(got.c_str(), "%lf", &inside) == 1 && ok;
            return inside;
        };
        qint64 bytes = 0;
        for (int r = 0; r < rounds; ++r) {
            double te = 0, tw = 0, tb = 0;
            const auto doExport = [&] {
                zz::exp::TextExportJob job;
                job.folder = tmp.path();
                job.fileName = out;
                job.type = type;
                job.cdIds = ids;
                job.stylesheetTemplate = QStringLiteral(ZZ_XSX);
                resetPeakMemory();
                te = timed([&] { zz::exp::ExportToText(job, zz::exp::nullProgress()); });
                peakExport = std::max(peakExport, peakMemoryMb());
            };
            const auto doBase = [&] {
                QFile f(out);
                const QByteArray content = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
                bytes = content.size();
                uint64_t sum = 0;
                tw = walk(sum);
                tb = writeBytes(tmp.filePath(QStringLiteral("plain.bin")), content, content.size());
                ok = ok && sum > 0 && bytes > 0;
            };
            if (r == 0 || r % 2 == 1) { // the first round needs the export's bytes
                doExport();
                doBase();
            } else {
                doBase();
                doExport();
            }
            // The fresh processes, turned about each round; the first
            // export makes the file whose size the baseline writes.
            double fe = 0, fb = 0;
            if (r % 2 == 0) {
                fe = fresh("--child-export");
                fb = fresh("--child-base");
            } else {
                fb = fresh("--child-base");
                fe = fresh("--child-export");
            }
            tFreshExport.add(fe);
            tFreshBase.add(fb);
            rFresh.add(fe / fb);
            tExport.add(te);
            tWalk.add(tw);
            tWrite.add(tb);
            ratio.add(te / (tw + tb));
        }
        std::printf("%s export of %lld files (%lld bytes), %d interleaved rounds\n", csv ? "CSV" : "XML",
            (long long)files, (long long)bytes, rounds);
        printTime("export", tExport);
        printTime("store walk", tWalk);
        printTime("64 KiB writes of a fresh file + sync", tWrite);
        printRatio("export / (walk + write)", ratio, 2);
        printTime("fresh process: open and export", tFreshExport);
        printTime("fresh process: open, walk, write", tFreshBase);
        printRatio("fresh: export / (walk + write)", rFresh, 2);
    }
    std::printf("peak memory: building the catalogue %.1f MB, the text exports %.1f MB (goal: flat)\n", peakBuilt,
        peakExport);

    // Excel: a smaller catalogue (the sheet model is held in memory).
    const int64_t xFiles = tiny ? 200 : 200000;
    const std::vector<int32_t> xIds = build(tmp.path(), tmp.filePath(QStringLiteral("excel.cd")), xFiles);
    resetPeakMemory();
    const double before = statusKb("VmRSS") / 1024.0;
    const double tx = timed([&] {
        ok = zz::exp::ExportToExcel(tmp.filePath(QStringLiteral("out.xlsx")), xIds, 1, zz::exp::nullProgress())
            && ok;
    });
    std::printf("Excel export of %lld files: %.3f s, %lld bytes; resident %.1f MB before, peak %.1f MB (no goal)\n",
        (long long)xFiles, tx, (long long)QFile(tmp.filePath(QStringLiteral("out.xlsx"))).size(), before,
        peakMemoryMb());
    // The check the export makes of the finished workbook, and its XML
    // reader over the largest sheet held in memory, fed 64 KiB at a time as
    // the archive gives it, against QXmlStreamReader fed the same way.
    const QString xlsx = tmp.filePath(QStringLiteral("out.xlsx"));
    double tCheck = 0, tInflate = 0;
    tCheck = timed([&] { ok = zz::exp::checkWorkbook(xlsx).why.isEmpty() && ok; });
    const QByteArray sheet = largestSheet(xlsx, tInflate);
    const auto inPieces = [&](const std::function<bool(const char *, qsizetype)> &take) {
        for (qsizetype at = 0; at < sheet.size(); at += 65536)
            if (!take(sheet.constData() + at, std::min<qsizetype>(65536, sheet.size() - at)))
                return false;
        return true;
    };
    Samples tReader;
    for (int r = 0; r < std::max(rounds, 3); ++r)
        tReader.add(timed([&] {
            zz::exp::XmlCheck check;
            ok = inPieces([&](const char *p, qsizetype n) { return check.feed(p, size_t(n)); }) && check.finish()
                && ok;
        }));
    const double tQt = timed([&] {
        QXmlStreamReader xml;
        inPieces([&](const char *p, qsizetype n) {
            xml.addData(QByteArray(p, n));
            while (!xml.atEnd())
                xml.readNext();
            return true;
        });
        ok = !xml.hasError() && ok;
    });
    const double mb = double(sheet.size()) / 1e6;
    std::printf("workbook check: %.3f s; the largest sheet (%.1f MB): inflating %.0f MB/s, its XML check %.0f MB/s "
                "(median), QXmlStreamReader %.0f MB/s\n",
        tCheck, mb, mb / tInflate, mb / tReader.median(), mb / tQt);
    printLoad();
    zz::CatalogPath.clear();
    return ok ? 0 : 1;
}
