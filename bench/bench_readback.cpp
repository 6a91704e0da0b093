// links: zz_maintenance zz_scan
// What reading back costs: a change is done only once what it wrote reads
// back after its sync, and a compaction's copy is put in place only once
// every block of it reads back. On a catalogue scanned from a real-shaped
// tree (BenchTree.h: about 10 files a folder; 200,000 files, or
// ZZ_BENCH_FILES), each round times a scan of one more medium of 20,000
// files (a change of its own) and a compaction of the whole catalogue, and
// beside each the time its reads of the file for those checks took (the
// reads the store judges the file by: its read-backs, its checks before
// each write). Beside the scan, a baseline in the same run: the scan's
// writes, syncs and journal removals, recorded as the store made them, are
// made again with plain calls on a copy of the catalogue as it was before
// the scan, once as they are and once with each write read back at once
// into a buffer and compared (those reads timed on their own, as the
// difference of the two replays is mostly the syncs' spread), and the
// store's digest of each block written is timed on the same bytes. Rounds:
// ZZ_BENCH_ROUNDS (5 by default); ZZ_BENCH_TINY=1 makes it small.

#include "BenchAnswers.h"
#include "BenchSupport.h"
#include "BenchTree.h"

#include "maintenance/basBackup.h"
#include "platform/Folders.h"
#include "shellbase/ProgramSettings.h"
#include "store/CatalogFile.h"
#include "store/CatalogFileInternal.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace
{

using namespace zz::bench;

// The time spent in the store's reads of the file for its checks.
double g_readSeconds = 0;
int64_t g_readBytes = 0, g_readCalls = 0;
ssize_t timedRead(int fd, void *buf, size_t n, off_t offset)
{
    const auto t0 = Clock::now();
    const ssize_t r = ::pread(fd, buf, n, offset);
    g_readSeconds += seconds(t0, Clock::now());
    ++g_readCalls;
    if (r > 0)
        g_readBytes += r;
    return r;
}

void settle()
{
    zz::store::CatalogFile::flushAll();
    ::sync();
}

// The store's writes, syncs and removals during a scan, in order, each of
// the file it was made on (an index into g_files: the catalogue, its
// journal, its folder, the markers), for the plain replay.
struct Op {
    enum Kind { Write, Sync, Remove } kind;
    int file;
    int64_t at = 0;
    QByteArray bytes;
};
std::vector<Op> g_ops;
std::vector<std::string> g_files;
bool g_tracing = false;
double g_writeSeconds = 0, g_syncSeconds = 0;
int64_t g_writeBytes = 0;

int fileIndex(const std::string &path)
{
    for (size_t i = 0; i < g_files.size(); ++i)
        if (g_files[i] == path)
            return int(i);
    g_files.push_back(path);
    return int(g_files.size() - 1);
}

int fileOf(int fd)
{
    char name[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name, sizeof name);
    return fileIndex(n > 0 ? std::string(name, size_t(n)) : std::string());
}

ssize_t timedWrite(int fd, const iovec *iov, int count, off_t offset)
{
    const auto t0 = Clock::now();
    const ssize_t r = ::pwritev(fd, iov, count, offset);
    g_writeSeconds += seconds(t0, Clock::now());
    if (r > 0) {
        g_writeBytes += r;
        if (g_tracing) {
            Op op{Op::Write, fileOf(fd), int64_t(offset), QByteArray()};
            op.bytes.reserve(qsizetype(r));
            ssize_t left = r;
            for (int i = 0; i < count && left > 0; ++i) {
                const ssize_t n = std::min<ssize_t>(left, ssize_t(iov[i].iov_len));
                op.bytes.append(static_cast<const char *>(iov[i].iov_base), qsizetype(n));
                left -= n;
            }
            g_ops.push_back(std::move(op));
        }
    }
    return r;
}

// As the store syncs without the hook: a file's data, a folder whole.
int syncAsTheStore(int fd)
{
    struct stat st {
    };
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? ::fsync(fd) : ::fdatasync(fd);
}

int timedSync(int fd)
{
    const auto t0 = Clock::now();
    const int r = syncAsTheStore(fd);
    g_syncSeconds += seconds(t0, Clock::now());
    if (g_tracing)
        g_ops.push_back({Op::Sync, fileOf(fd), 0, QByteArray()});
    return r;
}

int tracedRemove(const char *path)
{
    if (g_tracing)
        g_ops.push_back({Op::Remove, fileIndex(path), 0, QByteArray()});
    return ::unlink(path);
}

// Makes the recorded operations again with plain calls, each file of the
// trace standing for one under `scratch` (the catalogue for the copy
// `catalogueCopy`, its folder for the scratch folder): pwrite, fdatasync
// (fsync for the folder), unlink. With `readBack`, each write is read back
// at once with pread and compared, and `readBackSeconds` gets the time
// those reads and compares took. Returns the seconds taken.
double replay(const std::string &catalogue, const QString &scratch, const QString &catalogueCopy, bool readBack,
    double *readBackSeconds = nullptr)
{
    const std::string folder = QFileInfo(QString::fromStdString(catalogue)).absolutePath().toStdString();
    std::vector<std::string> paths(g_files.size());
    for (size_t i = 0; i < g_files.size(); ++i) {
        if (g_files[i] == catalogue)
            paths[i] = catalogueCopy.toStdString();
        else if (g_files[i] == folder)
            paths[i] = scratch.toStdString();
        else
            paths[i] = (scratch + QStringLiteral("/f%1").arg(i)).toStdString();
    }
    std::vector<int> fds(g_files.size(), -1);
    const auto fdOf = [&](int i) {
        if (fds[size_t(i)] < 0)
            fds[size_t(i)] = paths[size_t(i)] == scratch.toStdString()
                ? ::open(paths[size_t(i)].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                : ::open(paths[size_t(i)].c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        return fds[size_t(i)];
    };
    std::vector<char> back;
    bool same = true;
    double reading = 0;
    const double t = timed([&] {
        for (const Op &op : g_ops) {
            switch (op.kind) {
            case Op::Write: {
                const int fd = fdOf(op.file);
                if (::pwrite(fd, op.bytes.constData(), size_t(op.bytes.size()), off_t(op.at)) != op.bytes.size())
                    same = false;
                if (readBack) {
                    const auto t0 = Clock::now();
                    back.resize(size_t(op.bytes.size()));
                    same = ::pread(fd, back.data(), back.size(), off_t(op.at)) == op.bytes.size()
                        && std::memcmp(back.data(), op.bytes.constData(), back.size()) == 0 && same;
                    reading += seconds(t0, Clock::now());
                }
                break;
            }
            case Op::Sync:
                (void)syncAsTheStore(fdOf(op.file));
                break;
            case Op::Remove:
                if (fds[size_t(op.file)] >= 0)
                    ::close(std::exchange(fds[size_t(op.file)], -1));
                ::unlink(paths[size_t(op.file)].c_str());
                break;
            }
        }
    });
    for (int fd : fds)
        if (fd >= 0)
            ::close(fd);
    if (!same)
        std::printf("  (the plain replay's writes or reads fell short or differed)\n");
    if (readBackSeconds)
        *readBackSeconds = reading;
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool tiny = qEnvironmentVariableIntValue("ZZ_BENCH_TINY") == 1;
    const int64_t wanted = benchFiles(tiny, 2000, 200000);
    const int64_t medium = tiny ? 500 : 20000;
    const int rounds = zz::bench::rounds(tiny, 5);

    QTemporaryDir tmp;
    YesToAll yes;
    zz::folders::setOverride({ tmp.path() }, tmp.path());
    zz::ProgramSettings = zz::ProgramSettingsRecord();
    zz::ProgramSettings.lNotifyCompact = false;
    zz::setMsgBoxService(&yes);

    const QString catalogue = tmp.filePath(QStringLiteral("bench.cd"));
    const QString tree = tmp.filePath(QStringLiteral("tree"));
    const QString small = tmp.filePath(QStringLiteral("medium"));
    writeTree(tree, wanted);
    writeTree(small, medium);
    zz::CatalogPath = catalogue;
    if (scanTree(tree) <= 0) {
        std::printf("the scan of the generated tree failed\n");
        return 1;
    }
    QDir(tree).removeRecursively();
    zz::store::CatalogFile::setReadCall(&timedRead);
    zz::store::CatalogFile::setWriteCall(&timedWrite);
    zz::store::CatalogFile::setSyncCall(&timedSync);
    zz::store::CatalogFile::setRemoveCall(&tracedRemove);
    printLoad();
    Samples tScan, tScanRead, tScanWrite, tScanSync, tCompact, tCompactRead, tPlain, tPlainBack, tPlainRead,
        tPlainDiff, tDigest;
    int64_t scanRead = 0, scanReadCalls = 0, scanWritten = 0, compactRead = 0;
    const QString before = tmp.filePath(QStringLiteral("before.cd"));
    const QString scratch = tmp.filePath(QStringLiteral("scratch"));
    const std::string catalogueReal = QFileInfo(catalogue).canonicalFilePath().toStdString();
    for (int r = 0; r < rounds; ++r) {
        QFile::remove(before);
        QFile::copy(catalogue, before);
        settle();
        g_readSeconds = 0;
        g_readBytes = g_readCalls = 0;
        g_writeSeconds = g_syncSeconds = 0;
        g_writeBytes = 0;
        g_ops.clear();
        g_files.clear();
        g_tracing = true;
        tScan.add(timed([&] { scanTree(small, QStringLiteral("Medium %1").arg(r)); }));
        g_tracing = false;
        tScanRead.add(g_readSeconds);
        tScanWrite.add(g_writeSeconds);
        tScanSync.add(g_syncSeconds);
        scanRead = g_readBytes;
        scanReadCalls = g_readCalls;
        scanWritten = g_writeBytes;
        // The baseline: the same operations with plain calls, without and
        // with a read-back of each write, in turn from round to round.
        double plain = 0, plainBack = 0, plainReading = 0;
        const auto run = [&](bool readBack) {
            QDir(scratch).removeRecursively();
            QDir().mkpath(scratch);
            const QString copy = scratch + QStringLiteral("/catalogue.cd");
            QFile::copy(before, copy);
            settle();
            (readBack ? plainBack : plain)
                = replay(catalogueReal, scratch, copy, readBack, readBack ? &plainReading : nullptr);
        };
        inTurn(r, {[&] { run(false); }, [&] { run(true); }});
        tPlain.add(plain);
        tPlainBack.add(plainBack);
        tPlainRead.add(plainReading);
        // The store's digest of each block written, taken with the plain
        // function as it takes it: once at the write, once at the check.
        size_t sink = 0;
        tDigest.add(timed([&] {
            for (const Op &op : g_ops)
                if (op.kind == Op::Write)
                    for (qsizetype b = 0; b < op.bytes.size(); b += 4096)
                        sink += zz::store::catalog_io::blockDigest(
                            op.bytes.constData() + b, std::min<qsizetype>(4096, op.bytes.size() - b));
        }));
        if (sink == 1)
            std::printf(" ");
        tPlainDiff.add(plainBack - plain);
        QDir(scratch).removeRecursively();
        settle();
        g_readSeconds = 0;
        g_readBytes = 0;
        tCompact.add(timed([] { basBackup::CompactDataFiles(); }));
        tCompactRead.add(g_readSeconds);
        compactRead = g_readBytes;
        QFile::remove(tmp.filePath(QStringLiteral("bench.bak")));
    }
    zz::store::CatalogFile::setReadCall(nullptr);
    zz::store::CatalogFile::setWriteCall(nullptr);
    zz::store::CatalogFile::setSyncCall(nullptr);
    zz::store::CatalogFile::setRemoveCall(nullptr);
    std::printf("catalogue: %lld bytes; a scan of %lld files; %d rounds\n",
        static_cast<long long>(QFileInfo(catalogue).size()), static_cast<long long>(medium), rounds);
    printMs("scan of one medium, whole", tScan);
    printMs("  of it, the store's reads for its checks", tScanRead);
    std::printf("  (%lld bytes read for them)\n", static_cast<long long>(scanRead));
    printMs("  of it, the store's writes", tScanWrite);
    std::printf("  (%lld bytes written)\n", static_cast<long long>(scanWritten));
    printMs("  of it, the store's syncs", tScanSync);
    printMs("baseline: the same writes, syncs, plain", tPlain);
    printMs("baseline: the same, each write read back", tPlainBack);
    printMs("  of it, its reads and compares", tPlainRead);
    printMs("  the second less the first", tPlainDiff);
    printMs("a digest of each block the scan wrote", tDigest);
    std::printf("  (%lld read calls for the checks)\n", static_cast<long long>(scanReadCalls));
    printMs("compaction, whole", tCompact);
    printMs("  of it, the store's reads for its checks", tCompactRead);
    std::printf("  (%lld bytes read for them)\n", static_cast<long long>(compactRead));
    zz::setMsgBoxService(nullptr);
    zz::CatalogPath.clear();
    return 0;
}
