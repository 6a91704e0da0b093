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
//    the replay into a catalogue that keeps nothing is printed beside it (what
//    of the time is the replay's own), and both sides are timed again in a
//    fresh process each, as a user meets a scan: the child records the scan
//    of the tree first (untimed), then times its first append + commit; the
//    other child times its write + fdatasync;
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
#include <cstdlib>
#include <cstring>
#include <string>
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

// Takes every call and keeps nothing: the replay's own cost.
class NullCatalogue : public zz::scan::IScanCatalog
{
public:
    void open() override { }
    void close() override { }
    int32_t appendCd(const zz::scan::CdValues &) override { return ++m_ids; }
    int32_t appendDir(const zz::scan::DirValues &) override { return ++m_ids; }
    void fileAppendStart(int32_t, int32_t) override { }
    int32_t appendFile(const zz::scan::FileValues &f) override
    {
        m_sum += uint64_t(f.Name.size());
        return ++m_ids;
    }
    void fileAppendFinish(int32_t, int32_t) override { }
    void zipAppendStart() override { }
    void appendZip(const zz::scan::ZipValues &) override { }
    void zipAppendFinish() override { }
    void updateDirSize(int32_t, int32_t, double, int32_t, int32_t, int32_t) override { }
    void setFileExtra(int32_t, const QString &) override { }
    void commitCd(int32_t) override { }
    void putCd(const zz::scan::CdValues &) override { }
    void deleteCd(int32_t) override { }
    void forEachNote(int32_t, const NotesSink &) override { }
    uint64_t sum() const { return m_sum + uint64_t(m_ids); }

private:
    int32_t m_ids = 0;
    uint64_t m_sum = 0;
};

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

// The fresh-process sides, run as children of the benchmark:
//   --child-append <tree> <catalogue>: records the scan of the tree, then
//     prints the seconds of its replay into a new catalogue and the commit;
//   --child-write <file> <bytes>: prints the seconds of writing as many bytes
//     to a new file + fdatasync.
int child(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::string mode = argv[1];
    if (mode == "--child-append" && argc == 4) {
        ScanRecording scan;
        if (!recordScan(QString::fromLocal8Bit(argv[2]), scan))
            return 1;
        const QString catalogue = QString::fromLocal8Bit(argv[3]);
        QFile::remove(catalogue);
        ::sync();
        zz::CatalogPath = catalogue;
        const double t = timed([&] {
            zz::scan::StoreScanCatalog store;
            scan.replay(store);
            zz::store::CatalogFile::flushAll();
        });
        zz::CatalogPath.clear();
        std::printf("%.6f\n", t);
        return 0;
    }
    if (mode == "--child-write" && argc == 4) {
        const int64_t bytes = std::atoll(argv[3]);
        ::sync();
        std::printf("%.6f\n", writeSequential(QString::fromLocal8Bit(argv[2]), bytes, true));
        return 0;
    }
    return 2;
}

// The seconds a child printed, negative when it failed.
double childSeconds(const std::vector<std::string> &args)
{
    std::string out;
    return timeFreshProcess(args, &out) < 0 ? -1 : std::atof(out.c_str());
}

int main(int argc, char **argv)
{
    if (argc > 1)
        return child(argc, argv);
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

    printLoad();
    Samples tReplay, tAppend, tWrite, tWriteDurable, tWalk, tWalkCpu, tRead, tWalkStrings, rAppend,
        rAppendBuffered, rWalk, rWalkStrings;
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
        NullCatalogue null;
        tReplay.add(timed([&] { scan.replay(null); }));
        checksum += null.sum();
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

    // Each side in a fresh process of its own, the catalogue's side first in
    // even rounds.
    Samples tFreshAppend, tFreshWrite, rFresh;
    const std::string treeArg = QFile::encodeName(tree).toStdString();
    const std::string catArg = QFile::encodeName(catalogue).toStdString();
    const std::string plainArg = QFile::encodeName(plain).toStdString();
    for (int r = 0; r < rounds; ++r) {
        double a = 0, w = 0;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == (r % 2 == 0))
                a = childSeconds({ "--child-append", treeArg, catArg });
            else
                w = childSeconds({ "--child-write", plainArg, std::to_string(bytes) });
        }
        if (a <= 0 || w <= 0) {
            std::printf("a fresh-process child failed\n");
            return 1;
        }
        tFreshAppend.add(a);
        tFreshWrite.add(w);
        rFresh.add(a / w);
    }
    QDir(tree).removeRecursively();

    std::printf("files %lld (about 10 a folder), catalogue %lld bytes, %d interleaved rounds\n", (long long)files,
        (long long)bytes, rounds);
    printTime("append + commit", tAppend);
    printTime("the replay alone (no store)", tReplay);
    printTime("sequential write of a new file", tWrite);
    printTime("the same write + fdatasync", tWriteDurable);
    printTime("walk, names in place (wall)", tWalk);
    printTime("walk, names in place (processor time)", tWalkCpu);
    printTime("walk, a string per name", tWalkStrings);
    printTime("sequential read", tRead);
    printTime("fresh process: append + commit", tFreshAppend);
    printTime("fresh process: write + fdatasync", tFreshWrite);
    printRatio("append + commit / write + fdatasync", rAppend, 2);
    printRatio("the same, each in a fresh process", rFresh, 2);
    std::printf("  %-44s min %6.2fx  median %6.2fx  (no sync in the write)\n", "append + commit / sequential write",
        rAppendBuffered.min(), rAppendBuffered.median());
    // A reference, not a goal: how far a walk of the records is from
    // reading their bytes.
    std::printf("  %-44s min %6.2fx  median %6.2fx  (reference)\n", "walk, names in place / sequential read",
        rWalk.min(), rWalk.median());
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
