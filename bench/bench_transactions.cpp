// links: zz_scan zz_store
// What making every change durable costs an interactive edit: a rename of a
// medium, a file's note and the delete of a medium, each as the program does
// it (its own root object, one change, while the window keeps the writer's
// lock of the catalogue as it does between operations), timed with its syncs on the disk of
// the temporary folder, beside the time of one fdatasync of a small write on
// that disk. The catalogue holds media scanned from a generated tree of real
// shape (BenchTree.h: about 10 files a folder; the scan is recorded once and
// replayed as each medium). Prints min and median of each edit, its syncs
// counted (goal: at most 4: the journal's, its folder's, the catalogue's,
// and the folder's once the journal is gone, so that a change reported done
// survives a power cut; the journal's marker is a symbolic link, made whole
// with its name, which the journal's folder sync makes last; where the disk
// makes no links (FAT) it is a small file synced before it takes its name,
// 5 syncs) and its writes, and the edit's median in fdatasyncs
// of a small write (the syncs of the journal's folder and of the catalogue
// cost more than that one), beside what the last of them costs alone; what
// opening the catalogue costs (the date of the last opening written, no
// sync) and what making a new catalogue costs (its first content in one
// write of one sector, one sync, no journal: a cut leaves the file empty or
// whole); an edit without the window's hold (an opening for changes each)
// and an opening, in the folder as it is and among ZZ_BENCH_CROWD (100,000)
// other files; then a rename as a user meets it, in a fresh process of its own,
// beside a fresh process that makes one small write durable.
// Rounds: ZZ_BENCH_ROUNDS (5 by default) of 20 edits each; ZZ_BENCH_TINY=1
// makes it small.

#include "BenchSupport.h"
#include "BenchTree.h"

#include "store/CatalogFile.h"
#include "store/FileLocks.h"
#include "store/Journal.h"
#include "store/StoreHost.h"
#include "store/basDatabase.h"
#include "store/classData.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace
{

using namespace zz::bench;

int g_syncs = 0, g_writes = 0, g_largestWrite = 0, g_journalWrites = 0;
// While set, writes to the file of this name count as the journal's.
std::string g_journal;
int countedSync(int fd)
{
    ++g_syncs;
    return ::fdatasync(fd);
}
ssize_t countedWrite(int fd, const iovec *iov, int count, off_t offset)
{
    ++g_writes;
    size_t bytes = 0;
    for (int i = 0; i < count; ++i)
        bytes += iov[i].iov_len;
    g_largestWrite = std::max(g_largestWrite, int(bytes));
    if (!g_journal.empty()) {
        char name[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), name, sizeof name);
        if (n > 0 && std::string(name, size_t(n)) == g_journal)
            ++g_journalWrites;
    }
    return ::pwritev(fd, iov, count, offset);
}
void resetCounts()
{
    g_syncs = g_writes = g_largestWrite = g_journalWrites = 0;
}

// One small write and its fdatasync, as a journal's is.
void smallDurableWrite(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    char block[4096] = {};
    (void)!::pwrite(fd, block, sizeof block, 0);
    ::fdatasync(fd);
    ::close(fd);
}

double oneSync(const QString &path)
{
    return timed([&] { smallDurableWrite(path); });
}

// The sync of a folder after a file in it was removed, as the commit's last.
double folderSyncAfterRemoval(const QString &path)
{
    smallDurableWrite(path);
    ::unlink(QFile::encodeName(path).constData());
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    return timed([&] {
        const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(fd);
        ::close(fd);
    });
}

struct Edit {
    const char *name;
    Samples time;
    int syncs = 0, writes = 0, journalWrites = 0, runs = 0;
};

// Syncs and writes of one kind of call, summed over its runs.
struct Cost {
    Samples time;
    int syncs = 0, writes = 0, largest = 0, journalWrites = 0, runs = 0;
    void add(double t)
    {
        time.add(t);
        syncs += g_syncs;
        writes += g_writes;
        journalWrites += g_journalWrites;
        largest = std::max(largest, g_largestWrite);
        ++runs;
    }
    double each(int n) const { return runs ? double(n) / runs : 0.0; }
};

// The fresh-process sides, each a whole run of this program:
//   --child-rename <catalogue> <medium id> <name>: renames the medium;
//   --child-sync <file>: one small write made durable.
int child(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::string mode = argv[1];
    if (mode == "--child-rename" && argc == 5) {
        zz::CatalogPath = QString::fromLocal8Bit(argv[2]);
        basDatabase::UpdateCdInfo(std::atoi(argv[3]), QString::fromLocal8Bit(argv[4]), QString(), QString(),
            QString());
        zz::CatalogPath.clear();
        return 0;
    }
    if (mode == "--child-sync" && argc == 3) {
        smallDurableWrite(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1)
        return child(argc, argv);
    QCoreApplication app(argc, argv);
    const bool tiny = qEnvironmentVariableIntValue("ZZ_BENCH_TINY") == 1;
    const int rounds = zz::bench::rounds(tiny, 5);
    const int perRound = tiny ? 3 : 20;

    QTemporaryDir tmp;
    const QString catalogue = tmp.filePath(QStringLiteral("bench.cd"));
    const QString tree = tmp.filePath(QStringLiteral("tree"));
    const int media = tiny ? 2 * perRound + 2 : rounds * perRound + 10;
    writeTree(tree, tiny ? 200 : 2000);
    ScanRecording scan;
    if (!recordScan(tree, scan)) {
        std::printf("the scan of the generated tree failed\n");
        return 1;
    }
    QDir(tree).removeRecursively();
    zz::CatalogPath = catalogue;
    // The hold of the window that scanned the media and then edits them,
    // kept across its operations (taken when the catalogue is made).
    std::shared_ptr<zz::store::WriterLock> hold;
    for (int m = 0; m < media; ++m) {
        zz::scan::StoreScanCatalog store;
        scan.replay(store, [m](zz::scan::CdValues &cd) { cd.Name = QStringLiteral("Medium %1").arg(m); });
        if (!hold) {
            bool elsewhere = false;
            hold = zz::store::WriterLock::take(zz::store::CatalogFile::realPath(catalogue), elsewhere);
            if (!hold) {
                std::printf("the writer's lock of the catalogue cannot be taken\n");
                return 1;
            }
        }
    }
    zz::store::CatalogFile::flushAll();
    std::vector<int32_t> ids;
    int32_t fileId = 0;
    {
        classData d;
        for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext())
            ids.push_back(cd.GetCdId());
        fileId = d.GetCdGoto(ids.front()).GetDirFirst().GetFileFirst().GetFileId();
    }
    zz::store::CatalogFile::setSyncCall(&countedSync);
    zz::store::CatalogFile::setWriteCall(&countedWrite);
    g_journal = QFileInfo(zz::store::journal::pathFor(catalogue)).absoluteFilePath().toStdString();

    printLoad();
    Samples sync, folderSync;

    Edit edits[] = { { "rename of a medium" }, { "note of a file" }, { "delete of a medium" } };
    size_t next = ids.size();
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < perRound; ++i) {
            sync.add(oneSync(tmp.filePath(QStringLiteral("sync.bin"))));
            folderSync.add(folderSyncAfterRemoval(tmp.filePath(QStringLiteral("gone.bin"))));
            const int32_t cd = ids[size_t(i) % (ids.size() / 2)];
            auto run = [&](Edit &e, auto &&f) {
                resetCounts();
                e.time.add(timed(f));
                e.syncs += g_syncs;
                e.writes += g_writes;
                e.journalWrites += g_journalWrites;
                ++e.runs;
            };
            run(edits[0], [&] {
                basDatabase::UpdateCdInfo(cd, QStringLiteral("Renamed %1-%2").arg(r).arg(i), QString(), QString(),
                                          QString());
            });
            run(edits[1], [&] { basDatabase::UpdateFileNotes(fileId, QStringLiteral("Note %1-%2").arg(r).arg(i)); });
            if (next > ids.size() / 2)
                run(edits[2], [&] { basDatabase::cmdDelCd(ids[--next]); });
        }
    }
    g_journal.clear();
    hold.reset();
    // Opening the catalogue (a root object that reads and writes nothing
    // but the date of the last opening), and making a new catalogue.
    Cost open, make;
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < perRound; ++i) {
            resetCounts();
            open.add(timed([] { classData d; }));
            const QString fresh = tmp.filePath(QStringLiteral("new %1-%2.cd").arg(r).arg(i));
            g_journal = QFileInfo(zz::store::journal::pathFor(fresh)).absoluteFilePath().toStdString();
            resetCounts();
            make.add(timed([&] {
                classData d{classData::NoOpen{}};
                d.OpenFiles(fresh);
            }));
            g_journal.clear();
            QFile::remove(fresh);
        }
    }
    // An edit without the window's hold (each opens the catalogue for
    // changes again) and an opening, first in the folder as it is, then in
    // one with many other files (ZZ_BENCH_CROWD, 100,000 by default): the
    // look for a change cut off after a rename must not read them all.
    Cost unheld, crowdedUnheld, crowdedOpen;
    const int32_t unheldCd = ids.front();
    for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < perRound; ++i) {
            resetCounts();
            unheld.add(timed([&] {
                basDatabase::UpdateCdInfo(unheldCd, QStringLiteral("Unheld %1-%2").arg(r).arg(i), QString(),
                                          QString(), QString());
            }));
        }
    const int crowd = tiny ? 1000 : std::max(1, qEnvironmentVariableIntValue("ZZ_BENCH_CROWD") > 0
                                                    ? qEnvironmentVariableIntValue("ZZ_BENCH_CROWD")
                                                    : 100000);
    for (int n = 0; n < crowd; ++n) {
        const QByteArray other = QFile::encodeName(tmp.filePath(QStringLiteral("other %1.txt").arg(n)));
        const int fd = ::open(other.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < perRound; ++i) {
            resetCounts();
            crowdedUnheld.add(timed([&] {
                basDatabase::UpdateCdInfo(unheldCd, QStringLiteral("Crowded %1-%2").arg(r).arg(i), QString(),
                                          QString(), QString());
            }));
            resetCounts();
            crowdedOpen.add(timed([] { classData d; }));
        }
    // The fresh processes below meet the folder as it was.
    for (int n = 0; n < crowd; ++n)
        ::unlink(QFile::encodeName(tmp.filePath(QStringLiteral("other %1.txt").arg(n))).constData());
    zz::store::CatalogFile::setSyncCall(nullptr);
    zz::store::CatalogFile::setWriteCall(nullptr);
    zz::CatalogPath.clear();

    // A rename as a user meets it: a fresh process that opens the catalogue,
    // renames and exits, against a fresh process that makes one small write
    // durable; the order turns each round.
    Samples freshRename, freshSync, freshRatio;
    const std::string catArg = QFile::encodeName(catalogue).toStdString();
    const std::string syncArg = QFile::encodeName(tmp.filePath(QStringLiteral("sync.bin"))).toStdString();
    for (int r = 0; r < rounds; ++r) {
        double a = 0, s = 0;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == (r % 2 == 0))
                a = timeFreshProcess({ "--child-rename", catArg, std::to_string(ids.front()),
                    "Fresh " + std::to_string(r) });
            else
                s = timeFreshProcess({ "--child-sync", syncArg });
        }
        if (a <= 0 || s <= 0) {
            std::printf("a fresh-process child failed\n");
            return 1;
        }
        freshRename.add(a);
        freshSync.add(s);
        freshRatio.add(a / s);
    }

    std::printf("catalogue %lld bytes, %d media of %lld files, %d rounds of %d edits\n",
                (long long)QFile(catalogue).size(), media, (long long)scan.files(), rounds, perRound);
    printMs("one 4 KiB write + fdatasync", sync);
    printMs("one folder fsync after a removal", folderSync);
    for (const Edit &e : edits) {
        printMs(e.name, e.time);
        const double inSyncs = sync.median() > 0 ? e.time.median() / sync.median() : 0;
        const double each = e.runs ? double(e.syncs) / e.runs : 0.0;
        std::printf("  %-44s %.1f syncs each (goal <= 4: %s), %.1f writes (%.1f of the journal); its median is "
                    "%.2f small fdatasyncs\n",
                    "", each, each <= 4 ? "met" : "NOT met", e.runs ? double(e.writes) / e.runs : 0.0,
                    e.runs ? double(e.journalWrites) / e.runs : 0.0, inSyncs);
    }
    printMs("open the catalogue (a root object)", open.time);
    std::printf("  %-44s %.1f syncs, %.1f writes each\n", "", open.each(open.syncs), open.each(open.writes));
    printMs("make a new catalogue", make.time);
    std::printf("  %-44s %.1f syncs, %.1f writes each, the largest %d bytes (one sector: %s), %s\n", "",
                make.each(make.syncs), make.each(make.writes), make.largest,
                make.each(make.writes) <= 1 && make.largest <= 512 ? "yes" : "no",
                make.journalWrites ? "the journal written" : "no journal");
    printMs("edit without the window's hold", unheld.time);
    std::printf("  %-44s %.1f syncs, %.1f writes each\n", "", unheld.each(unheld.syncs), unheld.each(unheld.writes));
    std::printf("a folder of %d other files:\n", crowd);
    printMs("edit without the window's hold", crowdedUnheld.time);
    std::printf("  %-44s %.1f syncs, %.1f writes each\n", "", crowdedUnheld.each(crowdedUnheld.syncs),
                crowdedUnheld.each(crowdedUnheld.writes));
    printMs("open the catalogue (a root object)", crowdedOpen.time);
    printMs("fresh process: rename of a medium", freshRename);
    printMs("fresh process: one small write + fdatasync", freshSync);
    printShare("rename / small durable write, each fresh", freshRatio);
    printLoad();
    return 0;
}
