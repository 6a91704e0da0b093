// links: zz_maintenance zz_scan
// The whole-file operations on a catalogue scanned from a real-shaped tree
// (BenchTree.h: about 10 files a folder; 1,000,000 files, or ZZ_BENCH_FILES),
// each against plain file work on the same bytes in the same run, in
// interleaved rounds (ZZ_BENCH_ROUNDS, 5 by default), min and median:
//  - compaction, backup and save as, with their progress window showing,
//    against `cp` of the catalogue to a fresh file plus fsync of the copy;
//    also as a user meets them: a fresh process that opens the catalogue and
//    runs the operation to its end (flushed, renamed into place) against a
//    fresh cp + fsync, with the whole process (start to exit) beside it;
//  - the integrity check, against a sequential read of the catalogue, also
//    in a fresh process (open, check; and with the application's start)
//    against a fresh process reading the whole file;
//  - the upgrade of the same media in the older format, against a
//    sequential read of the older file and against its cp + fsync;
//  - the map the compaction hands the views, alone: as many records as
//    the catalogue holds, added as a walk of media out of their order in
//    the file meets them, against the compaction.
// ZZ_BENCH_TINY=1 uses a small catalogue.

#include "BenchAnswers.h"
#include "BenchSupport.h"
#include "BenchTree.h"

#include "../tests/maintenance/V11Fixture.h"

#include "maintenance/basBackup.h"
#include "platform/Folders.h"
#include "platform/MsgBox.h"
#include "services/CommonDialogs.h"
#include "shellbase/ProgramSettings.h"
#include "store/CatalogFile.h"
#include "store/RecordMoves.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QApplication>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

extern char **environ;

namespace
{

using namespace zz::bench;

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool fsyncFile(const QString &path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The system's cp into a fresh file (a real copy, never a shared-extent
// clone), then fsync of the copy: what a user would do by hand.
double cpAndSync(const QString &from, const QString &to)
{
    QFile::remove(to);
    const QByteArray a = native(from), b = native(to);
    char *const args[] = { const_cast<char *>("cp"), const_cast<char *>("--reflink=never"),
        const_cast<char *>(a.constData()), const_cast<char *>(b.constData()), nullptr };
    return timed([&] {
        pid_t pid = 0;
        int status = 0;
        if (::posix_spawnp(&pid, "cp", nullptr, nullptr, args, environ) == 0)
            ::waitpid(pid, &status, 0);
        fsyncFile(to);
    });
}

double readSequential(const QString &path)
{
    std::vector<char> buf(256 * 1024);
    return timed([&] {
        const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
        unsigned sum = 0;
        ssize_t n;
        while ((n = ::read(fd, buf.data(), buf.size())) > 0)
            sum += unsigned(buf[0]) + unsigned(buf[size_t(n) - 1]);
        ::close(fd);
        if (sum == 1) // keeps the loop
            std::printf(" ");
    });
}

// The catalogue's media in the older format: every folder with its files,
// walked from the scanned catalogue, so the upgrade reads the same shape.
QByteArray olderCatalogue(const QString &path)
{
    zz::CatalogPath = path;
    zz::test::V11Builder b;
    classData data;
    for (classCd &c = data.GetCdFirst(); !c.isEof(); data.GetCdNext()) {
        zz::test::V11Builder::Cd cd;
        cd.name = c.GetCdName(false);
        cd.basePath = basClasses::ReadString(c.file(), c.record().BasePath);
        cd.subdirs = c.GetCdNumOfSubdirs();
        cd.files = c.GetCdNumOfFiles();
        cd.totalSize = c.GetCdtotalSize();
        b.addCd(cd);
        for (classDir &d = c.GetDirFirst(); !d.isEof(); d.MoveNext()) {
            zz::test::V11Builder::Dir dir;
            dir.name = d.GetDirName();
            dir.path = basClasses::ReadString(d.file(), d.record().Path);
            dir.size = d.GetDirSize();
            dir.date = d.GetDirDate();
            dir.countOfFiles = d.GetDirCountOfFiles();
            dir.countOfDirs = d.GetDirCountOfDirs();
            dir.countOfFilesDirect = d.GetDirCountOfFilesDirect();
            b.addDir(dir);
            for (ClassFile &f = d.GetFileFirst(); !f.isEof(); f.MoveNext())
                b.addFile(f.GetFileName(), QString(), f.GetFileSize(), f.GetFileDate(), f.GetFileAttr());
        }
    }
    return b.bytes();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// Lets each timing start with no other's writes pending.
void settle()
{
    zz::store::CatalogFile::flushAll();
    ::sync();
    QCoreApplication::processEvents();
}

// Answers, settings and folders of a run: every question yes, the save
// dialogs answering `saveTo`, no notices, folders in `dir`.
struct Session {
    YesToAll yes;
    SaveTo dialogs;
    explicit Session(const QString &dir)
    {
        zz::folders::setOverride({ dir }, dir);
        zz::ProgramSettings = zz::ProgramSettingsRecord();
        zz::ProgramSettings.lNotifyCompact = zz::ProgramSettings.lNotifyBackup = zz::ProgramSettings.lNotifySaveAs
            = zz::ProgramSettings.lNotifyUpgrade = false;
        zz::setMsgBoxService(&yes);
        zz::setCommonDialogs(&dialogs);
    }
    ~Session()
    {
        zz::setMsgBoxService(nullptr);
        zz::setCommonDialogs(nullptr);
        zz::CatalogPath.clear();
    }
};

// The fresh processes, as a user meets the operations: each prints the
// seconds from the start of main (application made, catalogue opened,
// the operation run to its end) to its result.
//   --child-read <file>              a read of the whole file
//   --child-check <catalogue>        the integrity check
//   --child-compact <catalogue>      compaction (flushed, renamed into place)
//   --child-backup <catalogue> <to>  backup to a new file
//   --child-saveas <catalogue> <to>  save as a new file
int child(int argc, char **argv)
{
    const auto t0 = zz::bench::Clock::now();
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    const QString path = QString::fromLocal8Bit(argv[2]);
    bool ok = true;
    auto started = t0; // the application made, the operation about to begin
    if (mode == "--child-read") {
        ok = readSequential(path) >= 0;
    } else {
        QApplication app(argc, argv);
        // A user starts these from the running program, whose windows have
        // loaded the fonts already: the system's font set is read once per
        // process, before the clock of the operation starts.
        (void)QFontMetrics(QApplication::font()).height();
        Session session(QFileInfo(path).absolutePath());
        zz::CatalogPath = path;
        started = zz::bench::Clock::now();
        if (mode == "--child-check") {
            ok = basBackup::VerifyDataIntegrity();
        } else if (mode == "--child-compact") {
            basBackup::CompactDataFiles();
            // The previous file is kept beside the compacted one.
            const QFileInfo f(path);
            ok = QFileInfo::exists(f.absoluteDir().filePath(f.completeBaseName() + QStringLiteral(".bak")));
        } else if ((mode == "--child-backup" || mode == "--child-saveas") && argc == 4) {
            session.dialogs.path = QString::fromLocal8Bit(argv[3]);
            if (mode == "--child-backup")
                basBackup::BackupDataFiles();
            else
                ok = !basBackup::SaveAsDataFiles().isEmpty();
            ok = ok && QFileInfo::exists(session.dialogs.path);
        } else {
            return 2;
        }
    }
    const auto t1 = zz::bench::Clock::now();
    std::printf("%.9f %.9f\n", zz::bench::seconds(t0, t1), zz::bench::seconds(started, t1));
    return ok ? 0 : 1;
}

// The compaction's map of `records` records, of about a hundred bytes each,
// added as a walk of ten media meets them when the media lie in the file
// last first: the order no map is kept in.
double mapOutOfOrder(int64_t records)
{
    return timed([&] {
        zz::store::RecordMoves m;
        const int64_t run = std::max<int64_t>(1, records / 10);
        for (int64_t start = (records - 1) / run * run; start >= 0; start -= run)
            for (int64_t i = start; i < std::min(records, start + run); ++i)
                m.add(zz::store::RecordMoves::File, int32_t(119 + i * 100), int32_t(119 + i * 80));
        m.seal();
        if (m.to(zz::store::RecordMoves::File, 119) != 119) // keeps the work
            std::printf(" ");
    });
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1)
        return child(argc, argv);
    QApplication app(argc, argv);
    const bool tiny = qEnvironmentVariableIntValue("ZZ_BENCH_TINY") == 1;
    const int64_t wanted = benchFiles(tiny, 2000, 1000000);
    const int rounds = zz::bench::rounds(tiny, 5);

    QTemporaryDir tmp;
    Session session(tmp.path());
    SaveTo &dialogs = session.dialogs;

    const QString catalogue = tmp.filePath(QStringLiteral("bench.cd"));
    const QString copy = tmp.filePath(QStringLiteral("copy.cd"));
    const QString saved = tmp.filePath(QStringLiteral("saved.cd"));
    const QString older = tmp.filePath(QStringLiteral("older.cd"));
    const QString olderKept = tmp.filePath(QStringLiteral("older.orig"));
    {
        const QString tree = tmp.filePath(QStringLiteral("tree"));
        writeTree(tree, wanted);
        zz::CatalogPath = catalogue;
        const bool scanned = scanTree(tree) > 0;
        QDir(tree).removeRecursively();
        if (!scanned) {
            std::printf("the scan of the generated tree failed\n");
            return 1;
        }
    }
    int64_t files = 0, dirs = 0;
    {
        classData data;
        for (classCd &c = data.GetCdFirst(); !c.isEof(); data.GetCdNext()) {
            files += c.GetCdNumOfFiles();
            dirs += c.GetCdNumOfSubdirs();
        }
    }
    const qint64 olderSize = [&] {
        const QByteArray bytes = olderCatalogue(catalogue);
        writeFile(olderKept, bytes);
        return bytes.size();
    }();
    ::malloc_trim(0); // the making's memory goes back to the system
    settle();
    // The peak printed is the operations', not the making of their input.
    const bool peakReset = resetPeakMemory();
    const double rssBefore = statusKb("VmRSS") / 1024.0;

    printLoad();
    Samples tCp, tCompact, tBackup, tSaveAs, tRead, tCheck, tReadOld, tUpgrade, tCpOld;
    Samples rCompact, rBackup, rSaveAs, rCheck, rUpgrade, rUpgradeCp, tMap, rMap;
    Samples tFreshCheck, tFreshCheckApp, tFreshRead, rFreshCheck, rFreshCheckApp;
    // An operation in a fresh process beside a fresh cp + fsync taken just
    // before it: the operation from the catalogue's opening to the file in
    // place, and the whole process from its start to its exit.
    struct Fresh {
        Samples cp, op, whole, rOp, rWhole;
    } freshCompact, freshBackup, freshSaveAs;
    bool ok = true;
    // A fresh process of this program in `mode`; `times` gets what it
    // printed: the seconds from its main and from the start of the
    // operation to its result.
    const auto fresh = [&](const std::vector<std::string> &args, double times[2]) {
        std::string out;
        times[0] = times[1] = -1;
        const double t = zz::bench::timeFreshProcess(args, &out);
        ok = t > 0 && std::sscanf(out.c_str(), "%lf %lf", &times[0], &times[1]) == 2 && ok;
        return t;
    };
    const auto freshOp = [&](Fresh &f, const std::vector<std::string> &args, const QString &gone) {
        QFile::remove(gone);
        settle();
        const double cp = cpAndSync(catalogue, copy);
        settle();
        double times[2];
        const double whole = fresh(args, times);
        f.cp.add(cp);
        f.op.add(times[1]);
        f.whole.add(whole);
        f.rOp.add(times[1] / cp);
        f.rWhole.add(whole / cp);
    };
    const std::string cat = native(catalogue).toStdString(), to = native(saved).toStdString();
    for (int r = 0; r < rounds; ++r) {
        // The catalogue's own operations.
        zz::CatalogPath = catalogue;
        QFile::remove(saved);
        settle();
        const double cp = cpAndSync(catalogue, copy);
        settle();
        const double compact = timed([] { basBackup::CompactDataFiles(); });
        const double map = mapOutOfOrder(files + dirs + 1);
        settle();
        dialogs.path = saved;
        const double backup = timed([] { basBackup::BackupDataFiles(); });
        ok = ok && QFile::exists(saved);
        QFile::remove(saved);
        settle();
        const double saveAs = timed([&] { ok = !basBackup::SaveAsDataFiles().isEmpty() && ok; });
        settle();
        const double read = readSequential(catalogue);
        const double check = timed([&] { ok = basBackup::VerifyDataIntegrity() && ok; });

        // The same in fresh processes, each beside a fresh cp + fsync of
        // its own moment; the order turns each round.
        double freshCheck[2] = {}, freshRead[2] = {};
        const std::vector<std::function<void()>> cases = {
            [&] { fresh({ "--child-read", cat }, freshRead); },
            [&] { fresh({ "--child-check", cat }, freshCheck); },
            [&] { freshOp(freshCompact, { "--child-compact", cat }, tmp.filePath(QStringLiteral("bench.bak"))); },
            [&] { freshOp(freshBackup, { "--child-backup", cat, to }, saved); },
            [&] { freshOp(freshSaveAs, { "--child-saveas", cat, to }, saved); },
        };
        for (size_t k = 0; k < cases.size(); ++k)
            cases[(k + size_t(r)) % cases.size()]();
        tFreshCheck.add(freshCheck[1]);
        tFreshCheckApp.add(freshCheck[0]);
        tFreshRead.add(freshRead[0]);
        rFreshCheck.add(freshCheck[1] / freshRead[0]);
        rFreshCheckApp.add(freshCheck[0] / freshRead[0]);

        // The upgrade of the older file, put back each round.
        zz::CatalogPath = older;
        QFile::remove(tmp.filePath(QStringLiteral("older.v11")));
        QFile::remove(older);
        QFile::copy(olderKept, older);
        settle();
        const double readOld = readSequential(older);
        const double cpOld = cpAndSync(older, copy);
        settle();
        const double upgrade = timed([&] { ok = basBackup::UpgradeDataFiles(false) && ok; });

        tCp.add(cp);
        tCompact.add(compact);
        tBackup.add(backup);
        tSaveAs.add(saveAs);
        tRead.add(read);
        tCheck.add(check);
        tReadOld.add(readOld);
        tCpOld.add(cpOld);
        tUpgrade.add(upgrade);
        rCompact.add(compact / cp);
        tMap.add(map);
        rMap.add(map / compact);
        rBackup.add(backup / cp);
        rSaveAs.add(saveAs / cp);
        rCheck.add(check / read);
        rUpgrade.add(upgrade / readOld);
        rUpgradeCp.add(upgrade / cpOld);
    }

    std::printf("catalogue: %lld files in %lld folders (scanned from a generated tree), %lld bytes; older format "
                "%lld bytes; %d rounds\n",
        static_cast<long long>(files), static_cast<long long>(dirs),
        static_cast<long long>(QFileInfo(catalogue).size()), static_cast<long long>(olderSize), rounds);
    printTime("cp + fsync of the catalogue", tCp);
    printTime("compaction", tCompact);
    printMs("  its map alone, records out of file order", tMap);
    printTime("backup", tBackup);
    printTime("save as", tSaveAs);
    printTime("fresh: cp + fsync (beside compaction)", freshCompact.cp);
    printTime("fresh process: compaction", freshCompact.op);
    printTime("  the whole process (start to exit)", freshCompact.whole);
    printTime("fresh: cp + fsync (beside backup)", freshBackup.cp);
    printTime("fresh process: backup", freshBackup.op);
    printTime("  the whole process (start to exit)", freshBackup.whole);
    printTime("fresh: cp + fsync (beside save as)", freshSaveAs.cp);
    printTime("fresh process: save as", freshSaveAs.op);
    printTime("  the whole process (start to exit)", freshSaveAs.whole);
    printTime("sequential read of the catalogue", tRead);
    printTime("integrity check", tCheck);
    printTime("fresh process: integrity check (open, check)", tFreshCheck);
    printTime("  with the application's start", tFreshCheckApp);
    printTime("fresh process: read of the whole file", tFreshRead);
    printTime("sequential read of the older file", tReadOld);
    printTime("cp + fsync of the older file", tCpOld);
    printTime("upgrade", tUpgrade);
    printRatio("compaction / cp + fsync", rCompact, 3);
    printRatio("the map alone / compaction", rMap, 0.1);
    printRatio("backup / cp + fsync", rBackup, 3);
    printRatio("save as / cp + fsync", rSaveAs, 3);
    printRatio("fresh: compaction / cp + fsync", freshCompact.rOp, 3);
    printRatio("fresh: backup / cp + fsync", freshBackup.rOp, 3);
    printRatio("fresh: save as / cp + fsync", freshSaveAs.rOp, 3);
    // The process's own start (libraries, application) and end, which a
    // user who runs these from the open program does not wait for again.
    printRatio("fresh: whole process, compaction / cp", freshCompact.rWhole, 3);
    printRatio("fresh: whole process, backup / cp", freshBackup.rWhole, 3);
    printRatio("fresh: whole process, save as / cp", freshSaveAs.rWhole, 3);
    printRatio("integrity check / sequential read", rCheck, 3);
    printRatio("fresh: integrity check / file read", rFreshCheck, 3);
    printRatio("fresh: application + check / file read", rFreshCheckApp, 3);
    std::printf("  (the program's integrity check is that of the category tree, the part it can rebuild from\n"
                "   the kept older file: it reads the header and the category chain, never the media,\n"
                "   folders and files, so its time barely grows with the catalogue; in a fresh process\n"
                "   the opening is the most of it, and the application's start outweighs both)\n");
    printRatio("upgrade / sequential read of the older file", rUpgrade, 3);
    // The upgrade writes and flushes a whole new file, which a read never
    // does: against the copy of the older file it is weighed like the others.
    printRatio("upgrade / cp + fsync of the older file", rUpgradeCp, 3);
    std::printf("peak memory of the operations: %.1f MB%s (resident before %.1f MB)\n", peakMemoryMb(),
        peakReset ? "" : " (whole process: the peak could not be reset)", rssBefore);
    printLoad();
    return ok ? 0 : 1;
}
