// links: zz_scan zz_store
// The catalogue store on its two hot paths, each against plain file I/O of
// the same bytes in the same run, in interleaved rounds (ZZ_BENCH_ROUNDS, 5
// by default) with the ratio formed round by round:
//  - appending a medium and committing it to a new file (one change: journal
//    and syncs), against writing as many bytes to a new file in the store's
//    own write size, made durable at the end as the commit is (the write
//    without its fdatasync is printed too); the medium is a real-shaped tree
//    (BenchTree.h, about 10 files a folder; ZZ_BENCH_FILES) whose scan is
//    recorded once and replayed into the store each round, so the store's
//    append path is timed as the scan drives it, without the walk of the tree;
//  - walking every directory and file reading name, size and date, against
//    reading the whole file sequentially. The walk reads pages ahead on a
//    second thread where one is free, so its processor time (all threads) is
//    printed beside its wall time; the first walk of the process is printed
//    on its own, and the walk that makes a string of every name (what search
//    and the views do) beside the one that reads names in place.

#include "BenchSupport.h"
#include "BenchTree.h"

#include "store/CatalogFile.h"
#include "store/StoreHost.h"
#include "store/classData.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{

using namespace zz::bench;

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

struct Walk {
    double wall = 0, cpu = 0;
    int64_t files = 0;
};

// Walks with the name as a view into the cursor's buffer, or as a new
// string per file.
Walk walkCatalogue(uint64_t &checksum, bool nameStrings)
{
    Walk w;
    uint64_t sum = 0;
    const double cpu0 = cpuSeconds();
    w.wall = timed([&] {
        classData data;
        for (classCd &cd = data.GetCdFirst(); !cd.isEof(); data.GetCdNext()) {
            for (classDir &dir = cd.GetDirFirst(); !dir.isEof(); dir.MoveNext()) {
                sum += uint64_t(dir.GetDirName().size()) + uint64_t(dir.GetDirSize()) + uint64_t(dir.GetDirDate());
                for (ClassFile &f = dir.GetFileFirst(); !f.isEof(); f.MoveNext()) {
                    const qsizetype name = nameStrings ? f.GetFileName().size() : f.fileNameView().size();
                    sum += uint64_t(name) + bits(f.GetFileSize()) + bits(f.GetFileDate());
                    ++w.files;
                }
            }
        }
    });
    w.cpu = cpuSeconds() - cpu0;
    checksum += sum;
    return w;
}

// A new file written in pieces of the store's page size (256 KiB); with
// `durable`, made durable at the end as a commit is (one fdatasync).
double writeSequential(const QString &path, int64_t bytes, bool durable = false)
{
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    std::vector<char> piece(size_t(256 * 1024), 'x');
    return timed([&] {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        int64_t left = bytes;
        while (fd >= 0 && left > 0) {
            const ssize_t n = ::write(fd, piece.data(), size_t(std::min<int64_t>(left, int64_t(piece.size()))));
            if (n <= 0)
                break;
            left -= n;
        }
        if (fd >= 0 && durable)
            ::fdatasync(fd);
        if (fd >= 0)
            ::close(fd);
    });
}

double readSequential(const QString &path, int64_t &sum)
{
    std::vector<unsigned char> buf(1 << 16);
    return timed([&] {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        ssize_t n;
        while (fd >= 0 && (n = ::read(fd, buf.data(), buf.size())) > 0)
            sum += buf[0] + buf[size_t(n) - 1];
        if (fd >= 0)
            ::close(fd);
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool tiny = qEnvironmentVariableIntValue("ZZ_BENCH_TINY") == 1;
    const int64_t wanted = benchFiles(tiny, 2000, 1000000);
    const int rounds = zz::bench::rounds(tiny, 5);

    QTemporaryDir tmp;
    const QString catalogue = tmp.filePath(QStringLiteral("bench.cd"));
    const QString plain = tmp.filePath(QStringLiteral("plain.bin"));
    const QString tree = tmp.filePath(QStringLiteral("tree"));
    writeTree(tree, wanted);
    ScanRecording scan;
    if (!recordScan(tree, scan)) {
        std::printf("the scan of the generated tree failed\n");
        return 1;
    }
    QDir(tree).removeRecursively();

    printLoad();
    Samples tAppend, tAppendPlain, tWrite, tWriteDurable, tWalk, tWalkCpu, tRead, tWalkStrings, rAppend, rAppendBuffered, rWalk,
        rWalkStrings;
    double firstWalk = 0, firstWalkCpu = 0, firstRead = 0;
    int64_t bytes = 0, files = 0, sum = 0;
    uint64_t checksum = 0;
    for (int r = 0; r < rounds; ++r) {
        QFile::remove(catalogue);
        ::sync();
        zz::CatalogPath = catalogue;
        const double append = timed([&] {
            zz::scan::StoreScanCatalog store;
            scan.replay(store);
            zz::store::CatalogFile::flushAll();
        });
        bytes = QFile(catalogue).size();
        // The same without journal and syncs: what making it durable costs.
        QFile::remove(catalogue);
        ::sync();
        zz::store::CatalogFile::setJournalled(false);
        tAppendPlain.add(timed([&] {
            zz::scan::StoreScanCatalog store;
            scan.replay(store);
            zz::store::CatalogFile::flushAll();
        }));
        zz::store::CatalogFile::setJournalled(true);
        ::sync();
        const double write = writeSequential(plain, bytes);
        ::sync();
        const double writeDurable = writeSequential(plain, bytes, true);
        // The reads are timed once the writes have reached the disk, so that
        // neither pays for writing back the other's pages.
        ::sync();
        // The first round walks first: the process's first walk, cold in
        // every cache of its own. Later rounds turn the order.
        Walk walk, strings;
        double read = 0;
        if (r % 2 == 0) {
            walk = walkCatalogue(checksum, false);
            read = readSequential(catalogue, sum);
            strings = walkCatalogue(checksum, true);
        } else {
            strings = walkCatalogue(checksum, true);
            read = readSequential(catalogue, sum);
            walk = walkCatalogue(checksum, false);
        }
        if (r == 0) {
            firstWalk = walk.wall;
            firstWalkCpu = walk.cpu;
            firstRead = read;
        }
        files = walk.files;
        tAppend.add(append);
        tWrite.add(write);
        tWriteDurable.add(writeDurable);
        tWalk.add(walk.wall);
        tWalkCpu.add(walk.cpu);
        tRead.add(read);
        tWalkStrings.add(strings.wall);
        rAppend.add(append / writeDurable);
        rAppendBuffered.add(append / write);
        rWalk.add(walk.wall / read);
        rWalkStrings.add(strings.wall / read);
    }

    std::printf("files %lld (about 10 a folder), catalogue %lld bytes, %d interleaved rounds\n", (long long)files,
        (long long)bytes, rounds);
    printTime("append + commit", tAppend);
    printTime("the same without journal and syncs", tAppendPlain);
    printTime("sequential write of a new file", tWrite);
    printTime("the same write + fdatasync", tWriteDurable);
    printTime("walk, names in place (wall)", tWalk);
    printTime("walk, names in place (processor time)", tWalkCpu);
    printTime("walk, a string per name", tWalkStrings);
    printTime("sequential read", tRead);
    printRatio("append + commit / write + fdatasync", rAppend, 2);
    std::printf("  %-44s min %6.2fx  median %6.2fx  (no sync in the write)\n", "append + commit / sequential write",
        rAppendBuffered.min(), rAppendBuffered.median());
    printRatio("walk, names in place / sequential read", rWalk, 2);
    // No goal of its own: a new string per name is an allocation per file,
    // which no walk can make as cheap as reading the bytes.
    std::printf("  %-44s min %6.2fx  median %6.2fx  (what search and the views pay)\n",
        "walk, a string per name / sequential read", rWalkStrings.min(), rWalkStrings.median());
    std::printf("  first walk of the process: %.3f s wall, %.3f s processor, %.2fx its round's read\n", firstWalk,
        firstWalkCpu, firstRead > 0 ? firstWalk / firstRead : 0.0);
    std::printf("(checksum %llu %lld)\n", (unsigned long long)checksum, (long long)sum);
    printLoad();
    zz::CatalogPath.clear();
    return files == scan.files() ? 0 : 1;
}
