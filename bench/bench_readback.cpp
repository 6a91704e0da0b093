// links: zz_maintenance zz_scan
// What reading back costs: a change is done only once what it wrote reads
// back after its sync, and a compaction's copy is put in place only once
// every block of it reads back. On a catalogue scanned from a real-shaped
// tree (BenchTree.h: about 10 files a folder; 200,000 files, or
// ZZ_BENCH_FILES), each round times a scan of one more medium of 20,000
// files (a change of its own) and a compaction of the whole catalogue, and
// beside each the time its reads of the file for those checks took (the
// reads the store judges the file by: its read-backs, its checks before
// each write). Rounds: ZZ_BENCH_ROUNDS (5 by default); ZZ_BENCH_TINY=1
// makes it small.

#include "BenchAnswers.h"
#include "BenchSupport.h"
#include "BenchTree.h"

#include "maintenance/basBackup.h"
#include "platform/Folders.h"
#include "shellbase/ProgramSettings.h"
#include "store/CatalogFile.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <cstdio>

#include <unistd.h>

namespace
{

using namespace zz::bench;

// The time spent in the store's reads of the file for its checks.
double g_readSeconds = 0;
int64_t g_readBytes = 0;
ssize_t timedRead(int fd, void *buf, size_t n, off_t offset)
{
    const auto t0 = Clock::now();
    const ssize_t r = ::pread(fd, buf, n, offset);
    g_readSeconds += seconds(t0, Clock::now());
    if (r > 0)
        g_readBytes += r;
    return r;
}

void settle()
{
    zz::store::CatalogFile::flushAll();
    ::sync();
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
    printLoad();
    Samples tScan, tScanRead, tCompact, tCompactRead;
    int64_t scanRead = 0, compactRead = 0;
    for (int r = 0; r < rounds; ++r) {
        settle();
        g_readSeconds = 0;
        g_readBytes = 0;
        tScan.add(timed([&] { scanTree(small, QStringLiteral("Medium %1").arg(r)); }));
        tScanRead.add(g_readSeconds);
        scanRead = g_readBytes;
        settle();
        g_readSeconds = 0;
        g_readBytes = 0;
        tCompact.add(timed([] { basBackup::CompactDataFiles(); }));
        tCompactRead.add(g_readSeconds);
        compactRead = g_readBytes;
        QFile::remove(tmp.filePath(QStringLiteral("bench.bak")));
    }
    zz::store::CatalogFile::setReadCall(nullptr);
    std::printf("catalogue: %lld bytes; a scan of %lld files; %d rounds\n",
        static_cast<long long>(QFileInfo(catalogue).size()), static_cast<long long>(medium), rounds);
    printMs("scan of one medium, whole", tScan);
    printMs("  of it, the store's reads for its checks", tScanRead);
    std::printf("  (%lld bytes read for them)\n", static_cast<long long>(scanRead));
    printMs("compaction, whole", tCompact);
    printMs("  of it, the store's reads for its checks", tCompactRead);
    std::printf("  (%lld bytes read for them)\n", static_cast<long long>(compactRead));
    zz::setMsgBoxService(nullptr);
    zz::CatalogPath.clear();
    return 0;
}
