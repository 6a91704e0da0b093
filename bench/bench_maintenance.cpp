// links: zz_maintenance
// The whole-file operations on a catalogue of 1,000,000 files (100,000
// directories of 10), each against plain file work on the same bytes in the
// same run, in interleaved rounds (ZZ_BENCH_ROUNDS, 5 by default):
//  - compaction, backup and save as, with their progress window showing,
//    against `cp` of the catalogue to a fresh file plus fsync of the copy;
//  - the integrity check, against a sequential read of the catalogue, also
//    as a user meets it: a fresh process (application, open, check) against
//    a fresh process reading the whole file;
//  - the upgrade of the same files in the older format, against a
//    sequential read of the older file and against its cp + fsync.
// ZZ_BENCH_TINY=1 uses a small catalogue.

#include "BenchCatalogue.h"
#include "BenchSupport.h"

#include "../tests/maintenance/V11Fixture.h"

#include "maintenance/basBackup.h"
#include "platform/Folders.h"
#include "platform/MsgBox.h"
#include "services/CommonDialogs.h"
#include "shellbase/ProgramSettings.h"
#include "store/CatalogFile.h"
#include "store/StoreHost.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

extern char **environ;

namespace
{

using namespace zz::bench;

// Every question answered yes (compact?) or OK (what the upgrade could not
// carry over).
class YesToAll : public zz::IMsgBoxService
{
public:
    int32_t show(zz::MsgBoxRequest &) override { return zz::ResultYes; }
};

// The save dialogs answer with one path.
class SaveTo : public zz::ICommonDialogs
{
public:
    bool getFileName(const zz::FileDialogRequest &, zz::FileDialogAnswer &a) override
    {
        a.files = { path };
        return true;
    }
    bool chooseColor(const zz::ColorDialogRequest &, std::array<uint32_t, 16> &, uint32_t &) override
    {
        return false;
    }
    bool chooseFont(zz::FontChoice &, QWidget *) override { return false; }
    bool print(zz::PrintChoice &, QWidget *) override { return false; }
    bool pageSetup(zz::PageSetupChoice &, QWidget *) override { return false; }
    bool showHelp(const QString &, int32_t) override { return false; }
    QString path;
};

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

// The same medium in the older format.
QByteArray olderCatalogue(int dirs, int filesPerDir, const std::vector<QString> &names)
{
    zz::test::V11Builder b;
    zz::test::V11Builder::Cd cd;
    cd.name = QStringLiteral("Benchmark disc");
    cd.basePath = QStringLiteral("/media/cdrom");
    cd.subdirs = dirs;
    cd.files = dirs * filesPerDir;
    b.addCd(cd);
    int k = 0;
    for (int d = 0; d < dirs; ++d) {
        zz::test::V11Builder::Dir dir;
        dir.name = QStringLiteral("Folder %1").arg(d);
        dir.path = QStringLiteral("Data\\Set %1").arg(d / 10);
        dir.date = 45000.5 + d;
        dir.countOfFiles = dir.countOfFilesDirect = filesPerDir;
        b.addDir(dir);
        for (int f = 0; f < filesPerDir; ++f, ++k)
            b.addFile(names[size_t(k)], QString(), 1000.0 + k * 13, 44000.25 + k * 1e-3, 32);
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

// The fresh processes of the integrity check as a user meets it, each
// timed from the start of main to its result (the seconds printed): the
// whole check (application, open, check) and a read of the whole file.
int child(int argc, char **argv)
{
    const auto t0 = zz::bench::Clock::now();
    if (argc != 3)
        return 2;
    const std::string mode = argv[1];
    bool ok = true;
    if (mode == "--child-read") {
        ok = readSequential(QString::fromLocal8Bit(argv[2])) >= 0;
    } else if (mode == "--child-check") {
        QApplication app(argc, argv);
        YesToAll yes;
        zz::setMsgBoxService(&yes);
        zz::CatalogPath = QString::fromLocal8Bit(argv[2]);
        ok = basBackup::VerifyDataIntegrity();
        zz::setMsgBoxService(nullptr);
        zz::CatalogPath.clear();
    } else {
        return 2;
    }
    std::printf("%.9f\n", zz::bench::seconds(t0, zz::bench::Clock::now()));
    return ok ? 0 : 1;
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
    const int dirs = tiny ? 200 : 100000, filesPerDir = 10;
    const int rounds = zz::bench::rounds(tiny, 5);

    QTemporaryDir tmp;
    zz::folders::setOverride({ tmp.path() }, tmp.path());
    zz::ProgramSettings = zz::ProgramSettingsRecord();
    zz::ProgramSettings.lNotifyCompact = zz::ProgramSettings.lNotifyBackup = zz::ProgramSettings.lNotifySaveAs
        = zz::ProgramSettings.lNotifyUpgrade = false;
    YesToAll yes;
    zz::setMsgBoxService(&yes);
    SaveTo dialogs;
    zz::setCommonDialogs(&dialogs);

    std::vector<QString> names = makeNames(dirs * filesPerDir);
    const QString catalogue = tmp.filePath(QStringLiteral("bench.cd"));
    const QString copy = tmp.filePath(QStringLiteral("copy.cd"));
    const QString saved = tmp.filePath(QStringLiteral("saved.cd"));
    const QString older = tmp.filePath(QStringLiteral("older.cd"));
    const QString olderKept = tmp.filePath(QStringLiteral("older.orig"));
    appendCatalogue(catalogue, dirs, filesPerDir, names);
    const qint64 olderSize = [&] {
        const QByteArray bytes = olderCatalogue(dirs, filesPerDir, names);
        writeFile(olderKept, bytes);
        return bytes.size();
    }();
    names = {};
    ::malloc_trim(0); // the names' memory goes back to the system
    settle();
    // The peak printed is the operations', not the making of their input.
    const bool peakReset = resetPeakMemory();
    const double rssBefore = statusKb("VmRSS") / 1024.0;

    printLoad();
    Samples tCp, tCompact, tBackup, tSaveAs, tRead, tCheck, tReadOld, tUpgrade, tCpOld;
    Samples rCompact, rBackup, rSaveAs, rCheck, rUpgrade, rUpgradeCp;
    Samples tFreshCheck, tFreshRead, rFreshCheck;
    bool ok = true;
    for (int r = 0; r < rounds; ++r) {
        // The catalogue's own operations.
        zz::CatalogPath = catalogue;
        QFile::remove(saved);
        settle();
        const double cp = cpAndSync(catalogue, copy);
        settle();
        const double compact = timed([] { basBackup::CompactDataFiles(); });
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
        // The fresh processes, turned about each round.
        const auto fresh = [&](const char *mode) {
            std::string out;
            double inside = -1;
            ok = zz::bench::timeFreshProcess({ mode, native(catalogue).toStdString() }, &out) > 0
                && std::sscanf(out.c_str(), "%lf", &inside) == 1 && ok;
            return inside;
        };
        double freshCheck = 0, freshRead = 0;
        if (r % 2) {
            freshRead = fresh("--child-read");
            freshCheck = fresh("--child-check");
        } else {
            freshCheck = fresh("--child-check");
            freshRead = fresh("--child-read");
        }
        tFreshCheck.add(freshCheck);
        tFreshRead.add(freshRead);
        rFreshCheck.add(freshCheck / freshRead);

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
        rBackup.add(backup / cp);
        rSaveAs.add(saveAs / cp);
        rCheck.add(check / read);
        rUpgrade.add(upgrade / readOld);
        rUpgradeCp.add(upgrade / cpOld);
    }

    std::printf("catalogue: %d files in %d directories, %lld bytes; older format %lld bytes; %d rounds\n",
        dirs * filesPerDir, dirs, static_cast<long long>(QFileInfo(catalogue).size()),
        static_cast<long long>(olderSize), rounds);
    printTime("cp + fsync of the catalogue", tCp);
    printTime("compaction", tCompact);
    printTime("backup", tBackup);
    printTime("save as", tSaveAs);
    printTime("sequential read of the catalogue", tRead);
    printTime("integrity check", tCheck);
    printTime("fresh process: the whole integrity check", tFreshCheck);
    printTime("fresh process: read of the whole file", tFreshRead);
    printTime("sequential read of the older file", tReadOld);
    printTime("cp + fsync of the older file", tCpOld);
    printTime("upgrade", tUpgrade);
    printRatio("compaction / cp + fsync", rCompact, 3);
    printRatio("backup / cp + fsync", rBackup, 3);
    printRatio("save as / cp + fsync", rSaveAs, 3);
    printRatio("integrity check / sequential read", rCheck, 3);
    printRatio("fresh: whole integrity check / file read", rFreshCheck, 3);
    std::printf("  (the check reads the category chain only, not the media, folders and files: a small\n"
                "   ratio here says nothing of how fast a check of the whole catalogue would be)\n");
    printRatio("upgrade / sequential read of the older file", rUpgrade, 3);
    // The upgrade writes and flushes a whole new file, which a read never
    // does: against the copy of the older file it is weighed like the others.
    printRatio("upgrade / cp + fsync of the older file", rUpgradeCp, 3);
    std::printf("peak memory of the operations: %.1f MB%s (resident before %.1f MB)\n", peakMemoryMb(),
        peakReset ? "" : " (whole process: the peak could not be reset)", rssBefore);
    printLoad();

    zz::setMsgBoxService(nullptr);
    zz::setCommonDialogs(nullptr);
    zz::CatalogPath.clear();
    return ok ? 0 : 1;
}
