// A second program on a catalogue, for the store's tests: it does what
// another window or process of the program would (a long change, many small
// ones, walks while the file changes) and tells the test where it stands on
// its output, one line at a time; a line on its input lets it go on.
//
//   StoreHelper scan <catalogue> <media> <pauseAfter> [stop]
//       adds media of 200 files each in one change; after `pauseAfter` of
//       them (the journal is on disk by then) prints "paused" and waits
//       (with "stop": stops itself, as a debugger or a frozen desktop would,
//       until SIGCONT)
//   StoreHelper hold <catalogue>
//       keeps the catalogue open as the program's window does: prints
//       "changes" or "viewing" (and the lock file that says so, if one
//       does, or "second name" when the file has one where locks fail),
//       then waits
//   StoreHelper holdedit <catalogue>
//       holds the catalogue as "hold" does and says so; after a line, adds
//       a category by that name as the window's next change does: prints
//       "committed", "busy <text>" or "failed <text>", then waits
//   StoreHelper edits <catalogue> <count>
//       adds a category and renames it, `count` times, each its own change
//       on a root object of its own; prints "done <added> <refused> <other>"
//   StoreHelper addmedia <catalogue> <count> <gapMs>
//       adds `count` media of 50 files, "added 0", "added 1", ..., each its
//       own change, `gapMs` apart, as a window scanning disc after disc;
//       prints "done <added> <refused> <other>" and the first error
//   StoreHelper deletecd <catalogue> <name>
//       deletes the medium of that name in a change of its own: prints
//       "deleted", "none" or "failed <text>"
//   StoreHelper walks <catalogue> <passes>
//       walks every medium read-only `passes` times, the file kept open
//       between them as a viewing window keeps it; prints "done <errors>"
//       and the first error (a pass refused while a change is being written
//       is no error)
//   StoreHelper view <catalogue>
//       keeps a view open, as a search keeps its root object: prints
//       "viewing" and waits; then lets go of the views' locks as a window
//       running its events does, prints "paused" and waits; then takes them
//       back and prints "resumed changed|same" (or "busy <text>") and
//       "media <count>"
//   StoreHelper viewwrite <catalogue>
//       walks the catalogue read-only and keeps that view, then opens it for
//       changes and adds a category: prints "committed" or "failed <text>"
//   StoreHelper waitedit <catalogue>
//       adds a category in a change of its own; when views elsewhere keep
//       it waiting, prints "waiting" once it holds the pending byte and
//       waits for a line before it goes on waiting for them; then prints
//       "committed", "busy <text>" or "failed <text>"
//   StoreHelper cross <viewed> <own>
//       keeps a view of <viewed>, prints "viewing" and waits; then adds a
//       category to <own>: prints "committed", "busy <text>" or
//       "failed <text>", and waits before it lets go of the view
//   StoreHelper compact <catalogue>
//       holds the catalogue as the writing window does and compacts it as
//       its File > Compact does (the copy written beside it and renamed
//       into its place): prints "compacted" or "failed <text>"
//   StoreHelper search <catalogue> <text> <rounds> [view]
//       holds the catalogue as the program's window does (for viewing when
//       another has it; with "view": for viewing, as a second window does
//       whoever holds it) and runs the window's search `rounds` times, each
//       a run of its own: prints "found <hits>" for a run that ended, else
//       "<outcome> <hits> <message>", and "said <text>" for a box it shows;
//       then "done"
//   StoreHelper window <catalogue> compact|backup|saveas|upgrade [target]
//       the program's window on the catalogue (held as it holds it) runs
//       its own File > Compact, Backup or Save As (into target), or the
//       upgrade of an older-format catalogue, every
//       question answered Yes or OK: prints "said <text>" for each box it
//       shows (its lines joined by " / "), then "done"
//
// Options of "window", before it: "-slowsync" holds the operation in the
// sync of its work file before the rename (prints "syncing" and waits for
// a line), as a large file on a slow disk does; "-killatop <kind> <n>"
// kills it at the n-th file operation of that kind (sync, exchange, keep,
// rename, remove, syncDir), before it is made; "-noexchange" plays a file
// system where two names cannot be exchanged in one step (EINVAL).
//
// A first argument "-nolocks" fails every lock call with ENOLCK, as a file
// system whose lock manager cannot be reached does; "-nosetlock" fails only
// the setting call, and the asking call answers as the system's does.
// "-noids" after it plays a disk that keeps neither lasting inode numbers
// nor birth times (FAT or exFAT through FUSE).
// "-killatwrite <n>" after it kills the program at the store's n-th page
// write, before it is made; "compact" then prints "writes <count>" after
// "compacted" when it was never reached.
//
// What the store tells the user comes out as a line "notice <text>".

#include "maintenance/BackupSupport.h"
#include "maintenance/MaintenanceHost.h"
#include "search/SearchRun.h"
#include "maintenance/basBackup.h"
#include "platform/Folders.h"
#include "platform/MsgBox.h"
#include "platform/Settings.h"
#include "services/CommonDialogs.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/ShellGlobals.h"
#include "shellbase/CatalogueHold.h"
#include "store/CatalogFile.h"
#include "store/FileLocks.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"
#include "store/ViewPause.h"
#include "store/Transaction.h"
#include "store/basClasses.h"
#include "store/classData.h"
#include "platform/ZError.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>
#include <QtCore/QString>
#include <QtCore/QThread>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/uio.h>

namespace {

void say(const std::string &line)
{
    std::cout << line << std::endl;
}

// What the store tells the user, on the output as it is told.
void waitForGo()
{
    std::string line;
    std::getline(std::cin, line);
}

struct PrintedNotices : zz::store::IStoreHost
{
    void notice(const zz::store::StoreNotice &n) override { say("notice " + zz::noticeText(n).toStdString()); }
    void waitingFor(const QString &) override
    {
        if (!holdWhenWaiting)
            return;
        say("waiting");
        waitForGo();
    }
    bool holdWhenWaiting = false;
};

void addMedium(classData &d, const QString &name, int files)
{
    CdTransfer t;
    t.Name = name;
    const int32_t id = basClasses::recCdAppend(d, t);
    DirTransfer dt;
    dt.Name = name + QStringLiteral(" folder");
    basClasses::recDirAppend(d, dt);
    classDir &dir = d.GetCdGoto(0).GetDirGoto(0);
    dir.GetFileAppendStart();
    for (int i = 0; i < files; ++i) {
        FileTransfer ft;
        ft.Name = QStringLiteral("file %1 of %2, with a name long enough to fill pages.txt").arg(i).arg(name);
        basClasses::recFileAppend(d, ft);
    }
    dir.GetFileAppendFinish();
    d.GetCdCommit(id);
}

int scan(const QString &path, int media, int pauseAfter, bool stop)
{
    try {
        classData d{classData::NoOpen{}};
        if (!d.OpenFiles(path))
            return say("refused"), 1;
        zz::store::Transaction tx(d);
        for (int i = 0; i < media; ++i) {
            if (i == pauseAfter) {
                say("paused");
                if (stop)
                    std::raise(SIGSTOP);
                else
                    waitForGo();
            }
            addMedium(d, QStringLiteral("scanned %1").arg(i), 200);
        }
        tx.commit();
        say("committed");
        return 0;
    } catch (const zz::ZError &e) {
        say("failed " + e.description().toStdString());
        return 1;
    }
}

int noLockCall(int, int, struct flock *)
{
    errno = ENOLCK;
    return -1;
}

int g_writes = 0;
int g_killAtWrite = 0;
ssize_t killingWrite(int fd, const iovec *iov, int count, off_t offset)
{
    if (++g_writes == g_killAtWrite)
        std::raise(SIGKILL);
    return ::pwritev(fd, iov, count, offset);
}

// Killed just after the store's `g_killAfterRemove`th removal of a file (a
// journal gone, its marker not yet).
int g_removes = 0;
int g_killAfterRemove = 0;
int killingRemove(const char *path)
{
    const int r = ::unlink(path);
    if (++g_removes == g_killAfterRemove)
        std::raise(SIGKILL);
    return r;
}

int noSetLockCall(int fd, int cmd, struct flock *lock)
{
    if (cmd == F_OFD_GETLK)
        return ::fcntl(fd, cmd, lock);
    errno = ENOLCK;
    return -1;
}

int hold(const QString &path)
{
    QString lockFile;
    zz::store::Held why = zz::store::Held::None;
    const bool changes = zz::holdCatalogue(path, &lockFile, &why) != zz::CatalogueHold::ForViewing;
    say(changes                                  ? "changes"
        : why == zz::store::Held::SecondName ? "viewing second name"
                                             : "viewing " + lockFile.toStdString());
    waitForGo();
    zz::releaseCatalogue();
    return 0;
}

std::string addCategory(const QString &path);

int holdEdit(const QString &path)
{
    const bool changes = zz::holdCatalogue(path) == zz::CatalogueHold::ForChanges;
    say(changes ? "changes" : "viewing");
    waitForGo();
    say(addCategory(path));
    waitForGo();
    zz::releaseCatalogue();
    return 0;
}

int edits(const QString &path, int count)
{
    int added = 0, refused = 0, other = 0;
    std::string first;
    for (int i = 0; i < count; ++i) {
        try {
            int32_t id = 0;
            {
                classData d{classData::NoOpen{}};
                d.OpenFiles(path);
                CategoryTransfer c;
                c.Name = QStringLiteral("category %1 of %2").arg(i).arg(QCoreApplication::applicationPid());
                zz::store::Transaction tx(d);
                id = basClasses::recCatAppend(d, c);
                tx.commit();
            }
            ++added;
            classData d{classData::NoOpen{}};
            d.OpenFiles(path);
            zz::store::Transaction tx(d);
            d.GetCatGoto(id).SetCatName(QStringLiteral("renamed %1").arg(i), true);
            tx.commit();
        } catch (const zz::ZError &e) {
            if (zz::store::heldReason(e) == zz::store::Held::ForChanges) {
                ++refused;
            } else {
                ++other;
                if (first.empty())
                    first = e.description().toStdString();
            }
        }
    }
    say("done " + std::to_string(added) + " " + std::to_string(refused) + " " + std::to_string(other) + " " + first);
    return 0;
}

int addMedia(const QString &path, int count, int gapMs)
{
    int added = 0, refused = 0, other = 0;
    std::string first;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            QThread::msleep(gapMs);
        try {
            classData d{classData::NoOpen{}};
            if (!d.OpenFiles(path))
                throw zz::ZError(1, QStringLiteral("not opened"), QStringLiteral("addmedia"));
            zz::store::Transaction tx(d);
            addMedium(d, QStringLiteral("added %1").arg(added), 50);
            tx.commit();
            ++added;
        } catch (const zz::ZError &e) {
            if (e.number() == zz::err::CatalogBusy) {
                ++refused;
            } else {
                ++other;
                if (first.empty())
                    first = e.description().toStdString();
            }
        }
    }
    say("done " + std::to_string(added) + " " + std::to_string(refused) + " " + std::to_string(other) + " " + first);
    return 0;
}

int deleteCd(const QString &path, const QString &name)
{
    try {
        classData d{classData::NoOpen{}};
        if (!d.OpenFiles(path))
            return say("failed not opened"), 1;
        int32_t id = 0;
        for (classCd &cd = d.GetCdFirst(); !cd.isEof() && id == 0; d.GetCdNext())
            if (cd.GetCdName(false) == name)
                id = cd.GetCdId();
        if (id == 0)
            return say("none"), 1;
        zz::store::Transaction tx(d);
        d.GetCdDelete(id);
        tx.commit();
        say("deleted");
        return 0;
    } catch (const zz::ZError &e) {
        say("failed " + e.description().toStdString());
        return 1;
    }
}

int walks(const QString &path, int passes)
{
    // The program's viewing window keeps the file open between operations.
    std::shared_ptr<zz::store::CatalogFile> kept;
    while (!kept) {
        try {
            kept = zz::store::CatalogFile::openReadOnly(path);
        } catch (const zz::ZError &e) {
            if (e.number() != zz::err::CatalogBusy)
                throw;
        }
    }
    int errors = 0;
    std::string first;
    for (int p = 0; p < passes; ++p) {
        try {
            classData d{classData::NoOpen{}};
            if (!d.OpenReadOnly(path))
                throw zz::ZError(1, QStringLiteral("not opened"), QStringLiteral("walks"));
            int media = 0;
            for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext()) {
                const int32_t cdId = cd.GetCdId();
                ++media;
                for (classDir &dir = d.GetCdGoto(cdId).GetDirFirst(); !dir.isEof(); d.GetCdGoto(cdId).GetDirNext())
                    for (ClassFile &f = dir.GetFileFirst(); !f.isEof(); dir.GetFileNext())
                        f.GetFileName();
            }
            if (media != d.GetCdCount())
                throw zz::ZError(1, QStringLiteral("the header counts %1 media, the chain %2")
                                        .arg(d.GetCdCount())
                                        .arg(media),
                                 QStringLiteral("walks"));
        } catch (const zz::ZError &e) {
            if (e.number() == zz::err::CatalogBusy)
                continue;
            ++errors;
            if (first.empty())
                first = e.description().toStdString();
        }
    }
    say("done " + std::to_string(errors) + " " + first);
    return 0;
}

int mediaOf(classData &d)
{
    int media = 0;
    for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext()) {
        const int32_t cdId = cd.GetCdId();
        ++media;
        for (classDir &dir = d.GetCdGoto(cdId).GetDirFirst(); !dir.isEof(); d.GetCdGoto(cdId).GetDirNext())
            for (ClassFile &f = dir.GetFileFirst(); !f.isEof(); dir.GetFileNext())
                f.GetFileName();
    }
    return media;
}

int view(const QString &path)
{
    classData d{classData::NoOpen{}};
    if (!d.OpenReadOnly(path))
        return say("unreadable"), 1;
    mediaOf(d);
    say("viewing");
    waitForGo();
    const uint64_t mark = d.file()->generation();
    {
        zz::store::ViewPause pause;
        say("paused");
        waitForGo();
        try {
            pause.resume();
        } catch (const zz::ZError &e) {
            say("busy " + e.description().toStdString());
            return 0;
        }
    }
    say(d.file()->generation() != mark ? "resumed changed" : "resumed same");
    say("media " + std::to_string(mediaOf(d)));
    return 0;
}

// Adds a category to the catalogue at `path` in a change of its own.
std::string addCategory(const QString &path)
{
    try {
        classData d{classData::NoOpen{}};
        if (!d.OpenFiles(path))
            return "failed not opened";
        CategoryTransfer c;
        c.Name = QStringLiteral("category of %1").arg(QCoreApplication::applicationPid());
        zz::store::Transaction tx(d);
        basClasses::recCatAppend(d, c);
        tx.commit();
        return "committed";
    } catch (const zz::ZError &e) {
        return (e.number() == zz::err::CatalogBusy ? "busy " : "failed ") + e.description().toStdString();
    }
}

int viewWrite(const QString &path)
{
    classData viewer{classData::NoOpen{}};
    if (!viewer.OpenReadOnly(path))
        return say("unreadable"), 1;
    mediaOf(viewer);
    say(addCategory(path));
    return 0;
}

int cross(const QString &viewed, const QString &own)
{
    classData viewer{classData::NoOpen{}};
    if (!viewer.OpenReadOnly(viewed))
        return say("unreadable"), 1;
    mediaOf(viewer);
    say("viewing");
    waitForGo();
    say(addCategory(own));
    waitForGo();
    return 0;
}

int compact(const QString &path)
{
    namespace m = zz::maint::detail;
    if (zz::holdCatalogue(path) != zz::CatalogueHold::ForChanges)
        return say("refused"), 1;
    try {
        bool changed = false;
        if (m::compactCatalogue(path, changed).isEmpty())
            return say(changed ? "failed changed" : "failed cancelled"), 1;
        zz::store::CatalogFile::flushAll();
        say("compacted");
        if (g_killAtWrite > 0)
            say("writes " + std::to_string(g_writes));
    } catch (const zz::ZError &e) {
        say("failed " + e.description().toStdString());
        return 1;
    }
    zz::releaseCatalogue();
    return 0;
}

// The boxes of the window: each said on the output, answered Yes or OK.
struct SaidBoxes : zz::IMsgBoxService
{
    SaidBoxes() { zz::setMsgBoxService(this); }
    ~SaidBoxes() override { zz::setMsgBoxService(nullptr); }
    int32_t show(zz::MsgBoxRequest &r) override
    {
        QString text = r.prompt;
        for (const zz::MsgBoxLine &l : r.lines)
            text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + l.text;
        say("said " + text.replace(QLatin1Char('\n'), QStringLiteral(" / ")).toStdString());
        return r.style == zz::YesNo || r.style == zz::YesNoCancel ? zz::ResultYes : zz::ResultOk;
    }
};

// The file dialog of Backup and Save As, answered with the target.
struct TargetDialog : zz::ICommonDialogs
{
    explicit TargetDialog(const QString &target) : target(target) { zz::setCommonDialogs(this); }
    ~TargetDialog() override { zz::setCommonDialogs(nullptr); }
    bool getFileName(const zz::FileDialogRequest &, zz::FileDialogAnswer &a) override
    {
        a.files = {target};
        return !target.isEmpty();
    }
    bool chooseColor(const zz::ColorDialogRequest &, std::array<uint32_t, 16> &, uint32_t &) override { return false; }
    bool chooseFont(zz::FontChoice &, QWidget *) override { return false; }
    bool print(zz::PrintChoice &, QWidget *) override { return false; }
    bool pageSetup(zz::PageSetupChoice &, QWidget *) override { return false; }
    bool showHelp(const QString &, int32_t) override { return false; }
    QString target;
};

// The file operations of the window's command, held or killed on cue.
struct PacedFileOps : zz::maint::IFileOps
{
    PacedFileOps() { zz::maint::setFileOps(this); }
    ~PacedFileOps() override { zz::maint::setFileOps(nullptr); }
    void step(const char *kind)
    {
        if (killKind == QLatin1String(kind) && ++calls == killAt)
            std::raise(SIGKILL);
    }
    bool sync(const QString &p) override
    {
        step("sync");
        if (slowSync && QFileInfo(p).fileName().startsWith(QStringLiteral("~Temp_cd"))) {
            slowSync = false;
            say("syncing");
            waitForGo();
        }
        return IFileOps::sync(p);
    }
    bool keep(const QString &from, const QString &to) override { return step("keep"), IFileOps::keep(from, to); }
    bool rename(const QString &from, const QString &to) override { return step("rename"), IFileOps::rename(from, to); }
    bool exchange(const QString &a, const QString &b) override
    {
        step("exchange");
        if (noExchange) {
            errno = EINVAL;
            return false;
        }
        return IFileOps::exchange(a, b);
    }
    bool remove(const QString &p) override { return step("remove"), IFileOps::remove(p); }
    bool syncDir(const QString &f) override { return step("syncDir"), IFileOps::syncDir(f); }
    bool slowSync = false;
    bool noExchange = false;
    QString killKind;
    int killAt = 0;
    int calls = 0;
};

int window(const QString &path, const QString &what, const QString &target, PacedFileOps &ops)
{
    // The program's settings and error log beside the catalogue, as the
    // tests keep theirs.
    const QString folder = QFileInfo(path).absolutePath();
    zz::SettingsStore::instance().setFile(QDir(folder).filePath(QStringLiteral("Zozivo.conf")));
    zz::folders::setOverride({folder}, folder);
    zz::installCatalogueTexts();
    SaidBoxes boxes;
    TargetDialog dialog(target);
    zz::ProgramSettings = zz::ProgramSettingsRecord();
    zz::CatalogPath = path;
    if (zz::holdCatalogue(path) != zz::CatalogueHold::ForChanges)
        zz::CatalogReadOnly = true;
    if (what == QLatin1String("compact"))
        basBackup::CompactDataFiles();
    else if (what == QLatin1String("backup"))
        basBackup::BackupDataFiles();
    else if (what == QLatin1String("saveas"))
        basBackup::SaveAsDataFiles();
    else if (what == QLatin1String("upgrade"))
        basBackup::UpgradeDataFiles(false);
    else
        return 2;
    zz::store::CatalogFile::flushAll();
    if (g_killAtWrite > 0)
        say("writes " + std::to_string(g_writes));
    say("done");
    zz::releaseCatalogue();
    (void)ops;
    return 0;
}

struct CountingSink : zz::search::ISearchSink
{
    void hit(zz::search::SearchHit &&) override { ++hits; }
    void restarted() override { hits = 0; }
    int64_t hits = 0;
};

int search(const QString &path, const QString &text, int rounds, bool view)
{
    SaidBoxes boxes;
    std::shared_ptr<zz::store::CatalogFile> viewed;
    if (view)
        viewed = zz::store::CatalogFile::openReadOnly(path);
    if (view || zz::holdCatalogue(path) != zz::CatalogueHold::ForChanges)
        zz::CatalogReadOnly = true;
    zz::search::SearchCriteria c;
    c.text = text;
    c.categoryText = QStringLiteral("All");
    for (int r = 0; r < rounds; ++r) {
        zz::search::SearchRun run;
        CountingSink sink;
        const auto outcome = run.run(c, sink);
        if (outcome == zz::search::SearchRun::Outcome::Completed)
            say("found " + std::to_string(sink.hits));
        else
            say(std::to_string(int(outcome)) + " " + std::to_string(sink.hits) + " " + run.message().toStdString());
    }
    say("done");
    zz::releaseCatalogue();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The window's commands show its progress window: widgets.
    bool windowed = false;
    for (int i = 1; i < argc; ++i)
        windowed = windowed || std::string(argv[i]) == "window";
    std::unique_ptr<QCoreApplication> application(windowed ? new QApplication(argc, argv)
                                                            : new QCoreApplication(argc, argv));
    QCoreApplication &app = *application;
    PacedFileOps ops;
    PrintedNotices notices;
    zz::store::setHost(&notices);
    QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("-nolocks") || args.value(1) == QLatin1String("-nosetlock"))
        zz::store::setLockCall(args.takeAt(1) == QLatin1String("-nolocks") ? noLockCall : noSetLockCall);
    if (args.value(1) == QLatin1String("-noids")) {
        zz::store::CatalogFile::setNoLastingIds(true);
        args.removeAt(1);
    }
    if (args.value(1) == QLatin1String("-killatwrite")) {
        g_killAtWrite = args.value(2).toInt();
        args.remove(1, 2);
        zz::store::CatalogFile::setWriteCall(killingWrite);
    }
    if (args.value(1) == QLatin1String("-killafterremove")) {
        g_killAfterRemove = args.value(2).toInt();
        args.remove(1, 2);
        zz::store::CatalogFile::setRemoveCall(killingRemove);
    }
    for (bool more = true; more;) {
        more = false;
        if (args.value(1) == QLatin1String("-slowsync")) {
            ops.slowSync = more = true;
            args.removeAt(1);
        }
        if (args.value(1) == QLatin1String("-noexchange")) {
            ops.noExchange = more = true;
            args.removeAt(1);
        }
        if (args.value(1) == QLatin1String("-killatop")) {
            ops.killKind = args.value(2);
            ops.killAt = args.value(3).toInt();
            args.remove(1, 3);
            more = true;
        }
    }
    if (args.size() < 3)
        return 2;
    const QString what = args[1];
    const QString path = args[2];
    zz::CatalogPath = path;
    auto number = [&](int i) { return args.size() > i ? args[i].toInt() : 0; };
    if (what == QLatin1String("scan"))
        return scan(path, number(3), number(4), args.value(5) == QLatin1String("stop"));
    if (what == QLatin1String("view"))
        return view(path);
    if (what == QLatin1String("viewwrite"))
        return viewWrite(path);
    if (what == QLatin1String("waitedit")) {
        notices.holdWhenWaiting = true;
        say(addCategory(path));
        return 0;
    }
    if (what == QLatin1String("cross"))
        return cross(path, args.value(3));
    if (what == QLatin1String("hold"))
        return hold(path);
    if (what == QLatin1String("holdedit"))
        return holdEdit(path);
    if (what == QLatin1String("edits"))
        return edits(path, number(3));
    if (what == QLatin1String("deletecd"))
        return deleteCd(path, args.value(3));
    if (what == QLatin1String("addmedia"))
        return addMedia(path, number(3), number(4));
    if (what == QLatin1String("walks"))
        return walks(path, number(3));
    if (what == QLatin1String("compact"))
        return compact(path);
    if (what == QLatin1String("search"))
        return search(path, args.value(3), number(4), args.value(5) == QLatin1String("view"));
    if (what == QLatin1String("window"))
        return window(path, args.value(3), args.value(4), ops);
    if (what == QLatin1String("opened")) {
        // A window opening the catalogue: only its date of the last opening.
        say(classData::StampLastOpened(path) ? "opened" : "not opened");
        return 0;
    }
    return 2;
}
