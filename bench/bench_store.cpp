// links: zz_store
// The catalogue store on its two hot paths, each against plain file I/O of
// the same bytes in the same run:
//  - appending a medium of many files under many directories and committing
//    it, against writing as many bytes sequentially through one buffered stream;
//  - walking every directory and file reading name, size and date, against
//    reading the whole file sequentially.

#include "store/CatalogFile.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::vector<QString> makeNames(int n)
{
    static const char *const stems[] = {"IMG_", "Track ", "report-2021-", "Résumé ", "holiday photo ", "setup_",
                                        "Straße ", "invoice #", "日本 ", "backup.part"};
    static const char *const exts[] = {".JPG", ".mp3", ".docx", ".pdf", ".jpeg", ".exe", ".txt", ".xlsx", ".zip", ""};
    // The product in 64 bits: a signed 32-bit overflow would let the
    // compiler assume the loop never ends.
    std::vector<QString> names;
    names.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        names.push_back(QString::fromUtf8(stems[i % 10]) + QString::number(int64_t(i) * 7919 % 100000)
                        + QString::fromLatin1(exts[(i / 10) % 10]));
    return names;
}

double appendCatalogue(const QString &path, int dirs, int filesPerDir, const std::vector<QString> &names)
{
    zz::CatalogPath = path;
    const auto t0 = Clock::now();
    {
        classData data;
        CdTransfer cd;
        cd.Name = QStringLiteral("Benchmark disc");
        cd.BasePath = QStringLiteral("/media/cdrom");
        const int32_t cdId = basClasses::recCdAppend(data, cd);
        int k = 0;
        for (int d = 0; d < dirs; ++d) {
            DirTransfer dt;
            dt.Name = QStringLiteral("Folder %1").arg(d);
            dt.Path = QStringLiteral("Data\\Set %1").arg(d / 10);
            dt.Date = 45000.5 + d;
            basClasses::recDirAppend(data, dt);
            classDir &dir = data.GetCdGoto(0).GetDirGoto(0);
            dir.GetFileAppendStart();
            double total = 0;
            for (int f = 0; f < filesPerDir; ++f, ++k) {
                FileTransfer ft;
                ft.Name = names[size_t(k)];
                ft.Size = 1000.0 + k * 13;
                ft.Date = 44000.25 + k * 1e-3;
                ft.Attr = 32;
                total += ft.Size;
                basClasses::recFileAppend(data, ft);
            }
            dir.GetFileAppendFinish();
            dir.updateDirSize(total, 0, filesPerDir, filesPerDir);
        }
        data.GetCdCommit(cdId);
    }
    return seconds(t0, Clock::now());
}

// The walk's checksum is integer: a floating-point sum kept across the
// cursors' calls would cost a chain through memory per file, which is the
// benchmark's own work, not the store's (the sequential read's checksum is
// as light).
uint64_t bits(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Walks with the name as a view into the cursor's buffer (how browsing and
// search read names), or as a new string per file.
double walkCatalogue(int64_t &files, double &checksum, bool nameStrings)
{
    const auto t0 = Clock::now();
    uint64_t sum = 0;
    {
        classData data;
        for (classCd &cd = data.GetCdFirst(); !cd.isEof(); data.GetCdNext()) {
            for (classDir &dir = cd.GetDirFirst(); !dir.isEof(); dir.MoveNext()) {
                sum += uint64_t(dir.GetDirName().size()) + uint64_t(dir.GetDirSize()) + uint64_t(dir.GetDirDate());
                for (ClassFile &f = dir.GetFileFirst(); !f.isEof(); f.MoveNext()) {
                    const qsizetype name = nameStrings ? f.GetFileName().size() : f.fileNameView().size();
                    sum += uint64_t(name) + bits(f.GetFileSize()) + bits(f.GetFileDate());
                    ++files;
                }
            }
        }
    }
    const double t = seconds(t0, Clock::now());
    checksum += double(sum);
    return t;
}

double writeSequential(const QString &path, int64_t bytes, int pieces)
{
    std::vector<char> piece(size_t(bytes / pieces + 1), 'x');
    const auto t0 = Clock::now();
    FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
    int64_t left = bytes;
    while (left > 0) {
        const size_t n = size_t(std::min<int64_t>(left, int64_t(piece.size())));
        std::fwrite(piece.data(), 1, n, f);
        left -= int64_t(n);
    }
    std::fclose(f);
    return seconds(t0, Clock::now());
}

double readSequential(const QString &path, int64_t &sum)
{
    std::vector<unsigned char> buf(1 << 16);
    const auto t0 = Clock::now();
    FILE *f = std::fopen(QFile::encodeName(path).constData(), "rb");
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
        sum += buf[0] + buf[n - 1];
    std::fclose(f);
    return seconds(t0, Clock::now());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool tiny = qEnvironmentVariableIntValue("ZZ_BENCH_TINY") == 1;
    const int dirs = tiny ? 20 : 1000;
    const int filesPerDir = tiny ? 100 : 1000;
    const std::vector<QString> names = makeNames(dirs * filesPerDir);

    QTemporaryDir tmp;
    const QString catalogue = tmp.filePath(QStringLiteral("bench.cd"));
    const QString plain = tmp.filePath(QStringLiteral("plain.bin"));

    // Best of a few rounds: the machine is shared, and the least disturbed
    // round tells most about the code.
    const int rounds = tiny ? 1 : 5;
    double tAppend = 1e9, tWrite = 1e9, tWalk = 1e9, tRead = 1e9, tWalkStrings = 1e9;
    int64_t bytes = 0, files = 0, sum = 0;
    double checksum = 0;
    for (int r = 0; r < rounds; ++r) {
        QFile::remove(catalogue);
        tAppend = std::min(tAppend, appendCatalogue(catalogue, dirs, filesPerDir, names));
        bytes = QFile(catalogue).size();
        tWrite = std::min(tWrite, writeSequential(plain, bytes, dirs * filesPerDir));
        // The reads are timed once the writes have reached the disk, so that
        // neither pays for writing back the other's pages.
        ::sync();
        files = 0;
        tWalk = std::min(tWalk, walkCatalogue(files, checksum, false));
        tRead = std::min(tRead, readSequential(catalogue, sum));
        int64_t again = 0;
        tWalkStrings = std::min(tWalkStrings, walkCatalogue(again, checksum, true));
    }

    std::printf("files %lld, catalogue %lld bytes, best of %d\n", (long long)files, (long long)bytes, rounds);
    std::printf("append+commit %.3f s, sequential write %.3f s, ratio %.2f (goal <= 2)\n", tAppend, tWrite,
                tAppend / tWrite);
    std::printf("walk name/size/date %.3f s, sequential read %.3f s, ratio %.2f (goal <= 2)\n", tWalk, tRead,
                tWalk / tRead);
    std::printf("  (the walk with a new string per name: %.3f s, ratio %.2f)\n", tWalkStrings, tWalkStrings / tRead);
    std::printf("(checksum %.3f %lld)\n", checksum, (long long)sum);
    zz::CatalogPath.clear();
    return files == int64_t(dirs) * filesPerDir ? 0 : 1;
}
