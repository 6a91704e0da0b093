#include "Openings.h"

#include "maintenance/basBackup.h"
#include "platform/MsgBox.h"
#include "platform/Settings.h"
#include "platform/Folders.h"
#include "platform/ZError.h"
#include "platform/basApiFile.h"
#include "shell/StartUp.h"
#include "shellbase/CatalogueHold.h"
#include "store/CatalogFile.h"
#include "store/FileLocks.h"
#include "store/Journal.h"
#include "store/StoreHost.h"
#include "store/StoreErrors.h"
#include "store/StoreNotice.h"
#include "store/Transaction.h"
#include "store/WorkNames.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QTextStream>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zz::storemodel {

namespace {

// ---- the steps ---------------------------------------------------------------

const char *const kNames[] = {"from", "mv",        "cp",        "cp-a",     "cp-pair",     "put-older",
                              "put-other", "put-text", "rm", "lose-header", "open", "lose-marker"};

// The names a catalogue's files take: its own, two beside it, a work file's
// (a writer long gone), and two in another folder.
constexpr int kSlots = 6;

bool s_atOnce = true;
OpeningsTally s_tally;
constexpr int kElsewhere = 4;

// An opening's c: odd, at once with the next from a second program; else
// with kKilled, the second program opens it, holds it and is killed, with a
// change under way (kMidChange) or not, and this one opens it after, by
// the store's call alone where kAgainByTheStore, else the door. Where the
// lock file kept that opening out, the user removes it by hand
// (kLockRemoved, always after a change under way) and it opens again.
// kMovedAfter: with no change under way, the file is renamed in its folder
// after the kill, and opened under its new name.
constexpr uint32_t kKilled = 2, kMidChange = 4, kLockRemoved = 8, kAgainByTheStore = 16, kMovedAfter = 32;

QString goneWritersWorkName()
{
    // This boot's key, a process number no kernel gives (pid_max is 2^22).
    const QString host = zz::store::workFileIdentity().section(u'-', 0, 0);
    return QStringLiteral("~Temp_cd.%1-4194305-1-0badc0de.~~~").arg(host);
}

QString slotName(int i)
{
    switch (i % kSlots) {
    case 0: return QStringLiteral("Zozivo.cd");
    case 1: return QStringLiteral("z.cd");
    case 2: return QStringLiteral("b.cd");
    case 3: return goneWritersWorkName();
    case 4: return QStringLiteral("Zozivo.cd");
    default: return QStringLiteral("z.cd");
    }
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether `now` is `was` with an opening's date written into it and nothing
// else: the header's date of the last opening (the 8 bytes before the
// stamp) and a light stamp of the same count on the same line.
bool onlyAnOpeningsDate(const QByteArray &was, const QByteArray &now)
{
    namespace j = zz::store::journal;
    constexpr int dateAt = j::kStampAt - 8, stampEnd = j::kStampAt + j::kStampSize;
    if (was.size() != now.size() || now.size() < j::kHeaderSize
        || !j::stampedLight(now.constData(), j::kHeaderSize)
        || j::stampCount(now.constData(), j::kHeaderSize) != j::stampCount(was.constData(), j::kHeaderSize))
        return false;
    if (j::stamped(was.constData(), j::kHeaderSize)
        && j::stampLine(was.constData(), j::kHeaderSize) != j::stampLine(now.constData(), j::kHeaderSize))
        return false;
    return was.left(dateAt) == now.left(dateAt) && was.mid(stampEnd) == now.mid(stampEnd);
}

// Writes `bytes` into the file at `path`: in place where it is there (as
// `cp` or `>` onto an existing file: the same file), else a new one.
bool writeInPlace(const QString &path, const QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += n;
    }
    ::close(fd);
    return true;
}

// A new file with `bytes` put under the name (an editor's save, a restore
// from a backup tool): renamed over whatever was there.
bool writeAsNew(const QString &path, const QByteArray &bytes)
{
    const QString tmp = QFileInfo(path).absolutePath() + QStringLiteral("/.restore.tmp");
    return writeInPlace(tmp, bytes) && ::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) == 0;
}

// The user's files in `folder` by name: markers and lock files say where to
// look and who writes, the store's own, holding nothing of the user's.
QMap<QString, QByteArray> userFilesIn(const QString &folder)
{
    QMap<QString, QByteArray> out;
    for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (fi.isSymLink() || zz::store::isJournalMarkerName(fi.fileName())
            || fi.fileName().endsWith(QLatin1String("-lock")))
            continue;
        out.insert(fi.absoluteFilePath(), bytesOf(fi.absoluteFilePath()));
    }
    return out;
}

// ---- the program's own way in ------------------------------------------------

struct Outcome
{
    enum What { Nothing, Opened, Viewing, Refused } what = Nothing;
    QString words;
    bool fault = false; // an error to send, not a refusal
    bool damaged = false; // refused as a damaged file
    // Through the door, once it took the catalogue: the files of its folder
    // as the door found them, and as they stood when it had answered, before
    // the window let go of them. What the door said is judged by those, not
    // by what a later opening finds.
    bool answered = false;
    QMap<QString, QByteArray> atStart, atAnswer;
};

const char *whatName(Outcome::What w)
{
    static const char *names[] = {"nothing", "opened", "viewing", "refused"};
    return names[w];
}

// The way the command line, File > Open and the start-up's last catalogue
// open a catalogue: the check before the store, the writability question,
// the window's hold (which opens it for changes), then what the window reads
// before it shows anything (frmMenu::verifyCatalogue: the version through a
// reading opening, and the integrity walk), and the opening's date.
using WhileHeld = std::function<void(const Outcome &)>;

// Into `o`, which the window's hold and its release write last, as they
// let go.
void throughTheDoorInto(Outcome &o, const QString &path, const WhileHeld &whileHeld)
{
    // The window keeps what it opened while `whileHeld` runs, whatever came
    // of the opening (refused before it held anything too).
    struct Held
    {
        const WhileHeld &call;
        const Outcome &o;
        bool ran = false;
        void run()
        {
            if (call && !ran) {
                ran = true;
                call(o);
            }
        }
        ~Held() { run(); }
    } held{whileHeld, o};
    zz::installCatalogueTexts();
    const QString refusal = basCommon::CatalogRefusal(path);
    if (!refusal.isEmpty()) {
        o.what = Outcome::Refused;
        o.words = refusal;
        return;
    }
    const basApiFile::DataFileCheck access = basApiFile::CheckDataFileWritable(path);
    if (access.access == basApiFile::DataFileAccess::Missing)
        return;
    const QString folder = QFileInfo(path).absolutePath();
    o.atStart = userFilesIn(folder);
    const bool viewing = basCommon::OpensForViewing(path, access.access == basApiFile::DataFileAccess::ReadOnly);
    const QString saved = zz::CatalogPath;
    zz::CatalogPath = path;
    zz::CatalogReadOnly = viewing;
    struct Restore
    {
        QString saved;
        Held &held;
        Outcome &o;
        QString folder;
        ~Restore()
        {
            o.atAnswer = userFilesIn(folder);
            o.answered = true;
            held.run();
            zz::releaseCatalogue();
            zz::CatalogReadOnly = false;
            zz::CatalogPath = saved;
            zz::store::CatalogFile::flushAll();
        }
    } restore{saved, held, o, folder};
    try {
        classData data{classData::NoOpen{}};
        data.OpenReadOnly(path);
    } catch (const ZError &e) {
        o.what = Outcome::Refused;
        o.words = zz::userErrorText(e);
        o.fault = !zz::isStoreRefusal(e);
        return;
    }
    if (!basBackup::VerifyDataIntegrity()) {
        o.what = Outcome::Refused;
        o.words = QStringLiteral("Recovery Cancelled!! Nothing To Display?");
        return;
    }
    // The opening's date, once the window's checks have passed.
    basCommon::StampOwedDate();
    o.what = viewing ? Outcome::Viewing : Outcome::Opened;
}

Outcome throughTheDoor(const QString &path, const WhileHeld &whileHeld)
{
    Outcome o;
    throughTheDoorInto(o, path, whileHeld);
    return o;
}

// The store's own opening for changes, as a window's change makes it: of
// the window's catalogue, refused in the store's words.
Outcome throughTheStore(const QString &path, const WhileHeld &whileHeld)
{
    Outcome o;
    struct Restore
    {
        QString path = zz::CatalogPath;
        bool readOnly = zz::CatalogReadOnly;
        ~Restore()
        {
            zz::CatalogPath = path;
            zz::CatalogReadOnly = readOnly;
        }
    } restore;
    zz::CatalogPath = path;
    zz::CatalogReadOnly = false;
    bool held = false;
    try {
        classData d;
        o.what = Outcome::Opened;
        held = true;
        if (whileHeld)
            whileHeld(o);
    } catch (const ZError &e) {
        o.what = Outcome::Refused;
        o.words = zz::userErrorText(e);
        // A file that reads as no catalogue is told in a box, as the
        // window's views tell it, not sent: judged by what the file holds.
        o.damaged = zz::store::refusedReason(e) == zz::store::Refused::Damaged;
        o.fault = !zz::isStoreRefusal(e) && !o.damaged;
    }
    if (!held && whileHeld)
        whileHeld(o);
    zz::store::CatalogFile::flushAll();
    return o;
}

// `whileHeld`, when given, runs while what the opening took is still held
// (a window that has its catalogue, a change under way).
Outcome openHere(const QString &path, bool door, const WhileHeld &whileHeld = {})
{
    return door ? throughTheDoor(path, whileHeld) : throughTheStore(path, whileHeld);
}

// How one process's lock calls answer: the setting call failing (ENOLCK,
// NFS without its lock manager), the asking call failing (ENOLCK beside a
// failing setting call, else EIO and ENOLCK in turn), each call interrupted
// by a signal (EINTR) once before it answers.
enum LockCallFlags : uint8_t { kSetFails = 1, kAskFails = 2, kInterrupted = 4 };
constexpr uint8_t kLocksWork = 0, kLocksFail = kSetFails | kAskFails;

struct LockSides
{
    uint8_t here, there; // this process's, the second program's
};

LockSides lockSides(const Settings &s)
{
    // The side whose calls fail: this process where noLocks is set.
    const auto one = [&](uint8_t failing) {
        return s.noLocks ? LockSides{failing, kLocksWork} : LockSides{kLocksWork, failing};
    };
    switch (s.lockMix) {
    case LockMix::OneFails: return one(kLocksFail);
    case LockMix::OneFailsAsking: return one(kSetFails);
    case LockMix::OneFailsInterrupted: return one(kSetFails | kInterrupted);
    case LockMix::AskFails: return one(kAskFails);
    case LockMix::Interrupted: {
        const uint8_t both = kInterrupted | (s.noLocks ? kLocksFail : kLocksWork);
        return {both, both};
    }
    default: return s.noLocks ? LockSides{kLocksFail, kLocksFail} : LockSides{kLocksWork, kLocksWork};
    }
}

QString lockCallsWords(uint8_t f)
{
    QStringList w;
    w << ((f & kSetFails) ? QStringLiteral("failing") : QStringLiteral("working"));
    if ((f & kAskFails) && !(f & kSetFails))
        w << QStringLiteral("the asking call failing");
    if ((f & kSetFails) && !(f & kAskFails))
        w << QStringLiteral("the asking call answering");
    if (f & kInterrupted)
        w << QStringLiteral("interrupted once each");
    return w.join(QStringLiteral(", "));
}

uint8_t s_lockFlags = 0;
bool s_interrupted = false; // the call before was
bool s_askIo = true;

int modelLockCall(int fd, int cmd, ::flock *lock)
{
    if (s_lockFlags & kInterrupted) {
        s_interrupted = !s_interrupted;
        if (s_interrupted) {
            errno = EINTR;
            return -1;
        }
    }
    const bool asking = cmd == F_OFD_GETLK;
    if (asking ? (s_lockFlags & kAskFails) : (s_lockFlags & kSetFails)) {
        s_askIo = !s_askIo;
        errno = asking && !(s_lockFlags & kSetFails) && s_askIo ? EIO : ENOLCK;
        return -1;
    }
    return ::fcntl(fd, cmd, lock);
}

// This process's lock calls answering as `flags` say, for as long as it lives.
struct LockCalls
{
    bool on;
    explicit LockCalls(uint8_t flags) : on(flags != kLocksWork)
    {
        if (!on)
            return;
        s_lockFlags = flags;
        s_interrupted = false;
        zz::store::setLockCall(modelLockCall);
    }
    ~LockCalls()
    {
        if (on)
            zz::store::setLockCall(nullptr);
    }
    LockCalls(const LockCalls &) = delete;
    LockCalls &operator=(const LockCalls &) = delete;
};

// ---- the second program --------------------------------------------------------

// How the second program ends while it holds what it opened: as told, or
// killed there (SIGKILL), with a change of the catalogue under way or not.
enum class Killed { No, Holding, MidChange };

// The same test program, asked to open one file as another Zozivo would, at
// the moment the parent says; where it `holds`, it keeps what it opened
// until the parent says so, or until it is killed.
class SecondOpening
{
public:
    SecondOpening(const QString &path, bool door, bool holds, const Settings &s, const QString &scratch,
                  Killed killed = Killed::No)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZZ_MODEL_OPEN"), path);
        env.insert(QStringLiteral("ZZ_MODEL_OPEN_DOOR"), door ? QStringLiteral("1") : QStringLiteral("0"));
        env.insert(QStringLiteral("ZZ_MODEL_OPEN_DIR"), scratch);
        env.insert(QStringLiteral("ZZ_MODEL_NOIDS"), s.noLastingIds ? QStringLiteral("1") : QStringLiteral("0"));
        env.insert(QStringLiteral("ZZ_MODEL_LOCKS"), QString::number(lockSides(s).there));
        env.insert(QStringLiteral("ZZ_MODEL_OPEN_HOLD"), holds ? QStringLiteral("1") : QStringLiteral("0"));
        env.insert(QStringLiteral("ZZ_MODEL_OPEN_KILLED"), QString::number(int(killed)));
        env.remove(QStringLiteral("GTEST_OUTPUT"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch);
        QFile::setPermissions(scratch, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_out = scratch + QStringLiteral("/second.txt");
        m_held = scratch + QStringLiteral("/second.held");
        m_startedFrom = scratch + QStringLiteral("/second.before");
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=StoreModel.TheSecondProgramOfTwoOpeningsAtOnce")});
        m_process.waitForStarted();
        // Ready once its program is set up: the opening itself waits for go.
        while (waitLine() != QLatin1String("zz-ready") && m_process.state() != QProcess::NotRunning) {
        }
    }
    ~SecondOpening()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    void go() { m_process.write("go\n"); }
    // Once it has opened and holds what it opened.
    void opened()
    {
        while (waitLine() != QLatin1String("zz-opened") && m_process.state() != QProcess::NotRunning) {
        }
    }
    // It lets go and ends.
    void end() { m_process.write("end\n"); }
    // Killed where it is, nothing of its own ending run (no destructor, no
    // exit handler): what came of its opening.
    Outcome killed()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process.processId()), SIGKILL);
            m_process.waitForFinished(300000);
        }
        return result();
    }
    // The catalogue's bytes as it held them before its change; empty where
    // it made none.
    QByteArray startedFrom() const { return bytesOf(m_startedFrom); }
    Outcome result()
    {
        m_process.waitForFinished(300000);
        Outcome o;
        QFile f(m_out);
        if (!f.open(QIODevice::ReadOnly)) {
            o.what = Outcome::Refused;
            o.fault = true;
            o.words = QStringLiteral("(the second program ended without a word: %1, exit code %2)")
                          .arg(m_process.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed")
                                                                             : QStringLiteral("ended"))
                          .arg(m_process.exitCode());
            return o;
        }
        const QString all = QString::fromUtf8(f.readAll());
        const QString head = all.section(u'\n', 0, 0);
        for (int w = 0; w < 4; ++w)
            if (head.startsWith(QLatin1String(whatName(Outcome::What(w)))))
                o.what = Outcome::What(w);
        o.fault = head.endsWith(QLatin1String(" fault"));
        o.words = all.section(u'\n', 1);
        QFile held(m_held);
        if (held.open(QIODevice::ReadOnly)) {
            QDataStream from(&held);
            from >> o.answered >> o.atStart >> o.atAnswer;
            if (from.status() != QDataStream::Ok)
                o.answered = false;
        }
        return o;
    }

private:
    QString waitLine()
    {
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(120000))
                return QStringLiteral("(no answer)");
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    QProcess m_process;
    QString m_out, m_held, m_startedFrom;
};

class ChildBoxes : public zz::IMsgBoxService
{
public:
    int32_t show(zz::MsgBoxRequest &r) override
    {
        asked << r.prompt;
        return r.style == zz::OkOnly ? zz::ResultOk : zz::ResultCancel;
    }
    QStringList asked;
};

class ChildHost : public zz::store::IStoreHost
{
public:
    void notice(const zz::store::StoreNotice &n) override { told << zz::noticeText(n); }
    QStringList told;
};

void count(const Outcome &o, bool door)
{
    ++(door ? s_tally.door : s_tally.store);
    s_tally.refused += o.what == Outcome::Refused ? 1 : 0;
}

// ---- what the files hold --------------------------------------------------------

enum class Holds { Nothing, Before, After, Half, Older, Other, Text, New };

const char *holdsName(Holds h)
{
    static const char *names[] = {"nothing", "its state before", "its state after", "part of a change",
                                  "an older copy", "another catalogue", "a text file", "a new catalogue"};
    return names[int(h)];
}

struct Slot
{
    QString path;
    Holds holds = Holds::Nothing;
    QByteArray bytes; // as last looked at
    bool original = false; // the very file the journal was written for
};

class World
{
public:
    World(const Settings &s, const QString &dir, const OpeningsStart &start, const OpeningsHooks &hooks)
        : m_s(s), m_start(start), m_hooks(hooks), m_journal(start.journal)
    {
        m_here = dir + QStringLiteral("/here");
        m_there = dir + QStringLiteral("/there");
        m_scratch = dir + QStringLiteral("/scratch");
        for (const QString &d : {m_here, m_there, m_scratch})
            QDir().mkpath(d);
        for (int i = 0; i < kSlots; ++i)
            m_slots[i].path = (i < kElsewhere ? m_here : m_there) + u'/' + slotName(i);
    }

    QString begin();
    QString step(const Op &op, const Op *next, bool &tookNext);

private:
    QString journalOf(int i) const { return zz::store::journal::pathFor(m_slots[i].path); }
    QString isolatedDump(const QByteArray &bytes, QStringList &dump);
    std::vector<const QStringList *> allowed(Holds h) const;
    std::map<QString, QByteArray> files() const;
    bool journalIn(const QString &folder, QStringList *names = nullptr) const;
    // `beside`: another opening ran at the same moment, neither keeping what
    // it opened while the other opened.
    enum class Beside { None, AnotherFile, TheSameFile };
    QString judge(const std::map<QString, QByteArray> &before, int opened, const Outcome &o, bool door,
                  const QString &what, Beside beside = Beside::None);
    QString judgeTheDoorsAnswer(int opened, Holds held, const Outcome &o, Beside beside);
    QString killedWhileHeld(const Op &op, int opened, const std::map<QString, QByteArray> &before);
    void copy(int from, int to, bool keepTimes);
    QString viewAgain(int opened, const QStringList &said);

    Settings m_s;
    const OpeningsStart &m_start;
    const OpeningsHooks &m_hooks;
    QString m_here, m_there, m_scratch;
    Slot m_slots[kSlots];
    int m_isolated = 0;
    bool m_ownerOpened = false; // the step opened the journal's own file
    bool m_ownerTook = false;   // an earlier step undid it from its journal
    // The journal as it lies beside the world's file: naming that very file
    // by its lasting number, as a change of it names it.
    std::optional<QByteArray> m_journal;
};

QString World::isolatedDump(const QByteArray &bytes, QStringList &dump)
{
    // Alone in a folder of its own: no journal, no marker, nothing beside.
    const QString d = m_scratch + QStringLiteral("/i%1").arg(++m_isolated);
    QDir().mkpath(d);
    const QString p = d + QStringLiteral("/Zozivo.cd");
    writeInPlace(p, bytes);
    QString why;
    try {
        dump = m_hooks.dump(p);
    } catch (const ZError &e) {
        why = e.description();
    } catch (...) {
        why = QStringLiteral("it does not read as a catalogue");
    }
    zz::store::CatalogFile::flushAll();
    QDir(d).removeRecursively();
    return why;
}

std::vector<const QStringList *> World::allowed(Holds h) const
{
    switch (h) {
    case Holds::Before: return {&m_start.was};
    case Holds::After: return {&m_start.is};
    case Holds::Half: return {&m_start.was, &m_start.is};
    case Holds::Older: return {&m_start.olderDump};
    case Holds::Other: return {&m_start.otherDump};
    case Holds::New: return {&m_start.newDump};
    default: return {};
    }
}

std::map<QString, QByteArray> World::files() const
{
    std::map<QString, QByteArray> out;
    for (const QString &d : {m_here, m_there})
        for (const QFileInfo &fi : QDir(d).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            // Markers and lock files say where to look and who writes: the
            // store's own, holding nothing of the user's.
            if (fi.isSymLink() || zz::store::isJournalMarkerName(fi.fileName())
                || fi.fileName().endsWith(QLatin1String("-lock")))
                continue;
            out[fi.absoluteFilePath()] = bytesOf(fi.absoluteFilePath());
        }
    return out;
}

bool World::journalIn(const QString &folder, QStringList *names) const
{
    if (!m_journal)
        return false;
    bool found = false;
    for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (!fi.isSymLink() && fi.size() == m_journal->size() && bytesOf(fi.absoluteFilePath()) == *m_journal) {
            found = true;
            if (names)
                *names << fi.fileName();
        }
    return found;
}

QString World::begin()
{
    Slot &a = m_slots[0];
    writeInPlace(a.path, m_start.catalogue);
    a.bytes = m_start.catalogue;
    if (m_journal) {
        // The change named the file it was written for by its lasting
        // number: here, this file's own.
        zz::store::journal::Contents own;
        struct stat st {};
        if (zz::store::journal::parse(m_journal->constData(), m_journal->size(), own) && own.head.version >= 4
            && own.head.fileNumber != 0 && ::stat(QFile::encodeName(a.path).constData(), &st) == 0) {
            own.head.fileNumber = uint64_t(st.st_ino);
            QByteArray head;
            zz::store::journal::appendHead(head, own.head);
            m_journal->replace(0, head.size(), head);
        }
        const QString jp = journalOf(0);
        writeInPlace(jp, *m_journal);
        // Made after its file, as a change makes it: in a later step of the
        // file system's clock, which a file made in the same step is not.
        for (;;) {
            struct statx file {}, journal {};
            if (::statx(AT_FDCWD, QFile::encodeName(a.path).constData(), 0, STATX_BTIME, &file) != 0
                || ::statx(AT_FDCWD, QFile::encodeName(jp).constData(), 0, STATX_BTIME, &journal) != 0
                || !(file.stx_mask & journal.stx_mask & STATX_BTIME))
                break;
            const statx_timestamp f = file.stx_btime, j = journal.stx_btime;
            if (j.tv_sec > f.tv_sec || (j.tv_sec == f.tv_sec && j.tv_nsec > f.tv_nsec))
                break;
            QFile::remove(jp);
            writeInPlace(jp, *m_journal);
        }
        // The marker its change made before anything else, named by the
        // line of the file's stamps.
        zz::store::journal::Contents c;
        uint32_t line = 0;
        if (zz::store::journal::parse(m_journal->constData(), m_journal->size(), c))
            line = c.head.markLine;
        if (line == 0)
            line = zz::store::journal::stampLine(m_start.catalogue.constData(),
                                                 std::min<qsizetype>(m_start.catalogue.size(), zz::store::journal::kHeaderSize));
        if (line != 0) {
            const QByteArray target = QFile::encodeName(QFileInfo(jp).fileName());
            const QByteArray marker = QFile::encodeName(m_here + u'/' + zz::store::journalMarkerName(line, 0));
            if (::symlink(target.constData(), marker.constData()) != 0)
                return QStringLiteral("the test could not make the journal's marker");
        }
        a.holds = Holds::Half;
        a.original = true;
        return QString();
    }
    QStringList dump;
    const QString why = isolatedDump(m_start.catalogue, dump);
    if (!why.isEmpty())
        return QStringLiteral("the state to start from does not open: %1").arg(why);
    if (dump == m_start.was)
        a.holds = Holds::Before;
    else if (dump == m_start.is)
        a.holds = Holds::After;
    else
        return QStringLiteral("the state to start from is neither the state before nor after");
    return QString();
}

void World::copy(int from, int to, bool keepTimes)
{
    Slot &f = m_slots[from];
    Slot &t = m_slots[to];
    const QByteArray b = bytesOf(f.path);
    // Onto a file there, `cp` writes into that file: it stays what it was.
    t.original = t.original && QFileInfo::exists(t.path);
    writeInPlace(t.path, b);
    if (keepTimes) {
        struct stat st {};
        if (::stat(QFile::encodeName(f.path).constData(), &st) == 0) {
            const timespec times[2] = {st.st_atim, st.st_mtim};
            ::utimensat(AT_FDCWD, QFile::encodeName(t.path).constData(), times, 0);
            ::chmod(QFile::encodeName(t.path).constData(), st.st_mode & 07777);
        }
    }
    t.holds = f.holds;
    t.bytes = b;
}

QString World::step(const Op &op, const Op *next, bool &tookNext)
{
    tookNext = false;
    const int a = int(op.a % kSlots), b = int(op.b % kSlots);
    Slot &sa = m_slots[a];
    Slot &sb = m_slots[b];
    const bool there = QFileInfo::exists(sa.path);
    switch (op.kind) {
    case Kind::Mv:
        if (!there || a == b)
            return QString();
        if (::rename(QFile::encodeName(sa.path).constData(), QFile::encodeName(sb.path).constData()) != 0)
            return QStringLiteral("the test could not rename %1").arg(sa.path);
        sb.holds = sa.holds;
        sb.bytes = sa.bytes;
        sb.original = sa.original;
        sa.holds = Holds::Nothing;
        sa.bytes.clear();
        sa.original = false;
        return QString();
    case Kind::Cp:
    case Kind::CpA:
        if (there && a != b)
            copy(a, b, op.kind == Kind::CpA);
        return QString();
    case Kind::CpPair:
        if (there && a != b) {
            copy(a, b, true);
            if (QFileInfo::exists(journalOf(a)))
                writeInPlace(journalOf(b), bytesOf(journalOf(a)));
        }
        return QString();
    case Kind::PutOlder:
    case Kind::PutOther:
    case Kind::PutText: {
        // Under b: `cp` onto it (the same file) or a new file renamed there.
        const QByteArray bytes = op.kind == Kind::PutOlder  ? m_start.older
                                 : op.kind == Kind::PutOther ? m_start.other
                                                             : QByteArrayLiteral("My notes on the discs\nshelf 3\n");
        const int to = a;
        Slot &s = m_slots[to];
        s.original = s.original && op.b % 2 == 0 && QFileInfo::exists(s.path);
        if (!(op.b % 2 ? writeAsNew(s.path, bytes) : writeInPlace(s.path, bytes)))
            return QStringLiteral("the test could not write %1").arg(s.path);
        s.holds = op.kind == Kind::PutOlder ? Holds::Older : op.kind == Kind::PutOther ? Holds::Other : Holds::Text;
        s.bytes = bytes;
        return QString();
    }
    case Kind::Rm:
        if (there) {
            QFile::remove(sa.path);
            sa.original = false;
            sa.holds = Holds::Nothing;
            sa.bytes.clear();
        }
        return QString();
    case Kind::LoseHeader: {
        // The disk gave back zeros for the header's block the change wrote.
        if (!there || sa.holds != Holds::Half || sa.bytes.size() < zz::store::journal::kHeaderSize)
            return QString();
        QByteArray b = sa.bytes;
        std::memset(b.data(), 0, size_t(zz::store::journal::kHeaderSize));
        const int fd = ::open(QFile::encodeName(sa.path).constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0 || ::pwrite(fd, b.constData(), size_t(zz::store::journal::kHeaderSize), 0) != zz::store::journal::kHeaderSize) {
            if (fd >= 0)
                ::close(fd);
            return QStringLiteral("the test could not write %1").arg(sa.path);
        }
        ::close(fd);
        sa.bytes = b;
        return QString();
    }
    case Kind::LoseMarker: {
        // Only the markers: the journals they lead to stay where they lie.
        const QString folder = op.a % 2 ? m_there : m_here;
        for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
            if (zz::store::isJournalMarkerName(fi.fileName()) && !QFile::remove(fi.absoluteFilePath()))
                return QStringLiteral("the test could not remove the marker %1").arg(fi.absoluteFilePath());
        return QString();
    }
    case Kind::Open: {
        if (!there)
            return QString();
        const bool door = op.b % 2 == 0;
        if (!door && (sa.holds == Holds::Text))
            return QString(); // the store alone is never asked to open what the door refuses
        const auto before = files();
        m_hooks.boxes(); // what the test's own readings showed is no opening's words
        if (op.c & kKilled)
            return killedWhileHeld(op, a, before);
        // Two at once: this one from a second program, the next from here.
        if (s_atOnce && op.c % 2 == 1 && next && next->kind == Kind::Open && QFileInfo::exists(m_slots[next->a % kSlots].path)
            && (next->b % 2 == 0 || m_slots[next->a % kSlots].holds != Holds::Text)) {
            tookNext = true;
            const int n = int(next->a % kSlots);
            m_ownerOpened = sa.original || m_slots[n].original;
            const bool nextDoor = next->b % 2 == 0;
            const QString scratch = m_scratch + QStringLiteral("/second%1").arg(++m_isolated);
            QDir().mkpath(scratch);
            // One may keep what it opened while the other opens (b's
            // second bit): a window that has the catalogue, or a change
            // under way. Else both at once, neither waiting.
            const bool theyHold = (op.b & 2) != 0, iHold = !theyHold && (next->b & 2) != 0;
            SecondOpening second(sa.path, door, theyHold, m_s, scratch);
            Outcome mine;
            {
                LockCalls locks(lockSides(m_s).here);
                if (iHold) {
                    mine = openHere(m_slots[n].path, nextDoor, [&](const Outcome &) {
                        second.go();
                        second.result();
                    });
                } else {
                    second.go();
                    if (theyHold)
                        second.opened();
                    mine = openHere(m_slots[n].path, nextDoor);
                    if (theyHold)
                        second.end();
                }
            }
            const Outcome theirs = second.result();
            ++s_tally.atOnce;
            s_tally.held += (theyHold || iHold) && a == n ? 1 : 0;
            count(theirs, door);
            count(mine, nextDoor);
            const QStringList shown = m_hooks.boxes();
            mine.words = (QStringList{mine.words} + shown).join(u'\n');
            // One writer of a file at a time: the one that kept it open for
            // changes, whichever way the other's lock calls answer.
            if ((theyHold || iHold) && a == n && theirs.what == Outcome::Opened && mine.what == Outcome::Opened)
                return QStringLiteral("%1 and this program's opening of it (%2, %3) both opened it for changes, %4 "
                                      "keeping it open")
                    .arg(QStringLiteral("the second program's opening of %1 (%2)")
                             .arg(slotName(a), door ? QStringLiteral("through the program's door")
                                                    : QStringLiteral("the store's call alone")),
                         nextDoor ? QStringLiteral("through the program's door") : QStringLiteral("the store's call alone"),
                         QLatin1String(whatName(mine.what)),
                         theyHold ? QStringLiteral("the second program") : QStringLiteral("this program"));
            // Unless one kept what it opened while the other opened, the two
            // ran at the same moment: what one found and left may be the
            // other's doing.
            const Beside beside = theyHold || iHold ? Beside::None
                                  : a == n          ? Beside::TheSameFile
                                                    : Beside::AnotherFile;
            QString failure = judge(before, a, theirs, door,
                                    QStringLiteral("the second program's opening of %1").arg(slotName(a)), beside);
            if (failure.isEmpty())
                failure = judge(before, n, mine, nextDoor,
                                QStringLiteral("the opening of %1 at the same time").arg(slotName(n)), beside);
            return failure;
        }
        m_ownerOpened = sa.original;
        Outcome o;
        QStringList said;
        QString viewing;
        {
            LockCalls locks(lockSides(m_s).here);
            WhileHeld readAgain;
            if (door)
                readAgain = [&](const Outcome &now) {
                    said = m_hooks.boxes();
                    if (now.what == Outcome::Viewing)
                        viewing = viewAgain(a, said);
                };
            o = openHere(sa.path, door, readAgain);
        }
        count(o, door);
        o.words = (QStringList{o.words} + said + m_hooks.boxes()).join(u'\n');
        const QString how = QStringLiteral("the opening of %1").arg(slotName(a));
        if (!viewing.isEmpty())
            return QStringLiteral("%1 (through the program's door, viewing): %2").arg(how, viewing);
        return judge(before, a, o, door, how);
    }
    default:
        return QString();
    }
}

// The words a view says another program's change of its file in.
constexpr QLatin1StringView kOtherProgramsChange{"by another program; it is read again."};

int toldOtherProgram(const QStringList &said)
{
    int n = 0;
    for (const QString &s : said)
        n += s.contains(kOtherProgramsChange) ? 1 : 0;
    return n;
}

// A viewing window reads its catalogue again at each command (a refill of a
// view, a search): every medium, every folder, every file, through a view
// of its own; a refusal is the window's to say.
QString readAsAViewDoes(const QString &path, bool &refused)
{
    try {
        classData d{classData::NoOpen{}};
        if (!d.OpenReadOnly(path)) {
            refused = true;
            return QString();
        }
        for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext()) {
            const int32_t cdId = cd.GetCdId();
            for (classDir &dir = d.GetCdGoto(cdId).GetDirFirst(); !dir.isEof(); d.GetCdGoto(cdId).GetDirNext())
                for (ClassFile &f = dir.GetFileFirst(); !f.isEof(); dir.GetFileNext())
                    f.GetFileName();
        }
    } catch (const ZError &e) {
        if (!zz::isStoreRefusal(e))
            return QStringLiteral("a read of the view: an error to send: %1").arg(e.description().left(400));
        refused = true;
    }
    return QString();
}

// The window the door opened for viewing, `said` what it said so far. While
// nothing touches its file it tells no other program's change of it, at the
// opening nor at any read after, whatever it reads through (the journal of a
// change cut off too); another program's write over it is told once, and so
// is the file put back as it was.
QString World::viewAgain(int opened, const QStringList &said)
{
    const QString path = m_slots[opened].path;
    // Kept open between its reads, as the window's views keep it.
    std::shared_ptr<zz::store::CatalogFile> kept;
    try {
        kept = zz::store::CatalogFile::openReadOnly(path);
    } catch (const ZError &e) {
        if (!zz::isStoreRefusal(e))
            return QStringLiteral("kept open for viewing: an error to send: %1").arg(e.description().left(400));
        return QString();
    }
    bool refused = false;
    const auto reads = [&](int times) {
        refused = false;
        for (int i = 0; i < times; ++i)
            if (const QString fault = readAsAViewDoes(path, refused); !fault.isEmpty())
                return fault;
        return QString();
    };
    if (toldOtherProgram(said) != 0)
        return QStringLiteral("nothing touched the file and the opening said: %1").arg(said.join(u'\n').left(600));
    if (QString fault = reads(1); !fault.isEmpty())
        return fault;
    // Read again only where it changed: a stamped file whose stamp is as it
    // was is the same file still.
    const uint64_t read = kept->generation();
    if (QString fault = reads(2); !fault.isEmpty())
        return fault;
    if (const QStringList again = m_hooks.boxes(); toldOtherProgram(again) != 0)
        return QStringLiteral("nothing touched the file and its reads said: %1").arg(again.join(u'\n').left(600));
    const QByteArray head = bytesOf(path).left(zz::store::journal::kHeaderSize);
    if (!refused && zz::store::journal::stamped(head.constData(), head.size()) && kept->generation() != read)
        return QStringLiteral("nothing touched the file, which holds %1, and its reads read it afresh %2 time(s)")
            .arg(QLatin1String(holdsName(m_slots[opened].holds)))
            .arg(kept->generation() - read);
    // Another program writes another catalogue over it in place, then puts
    // back what it held: two changes, each told once (where a read was
    // refused, at most once).
    const QByteArray held = bytesOf(path);
    // Another catalogue indeed, on a line of its own: the one put under the
    // name stays itself with a window's opening date written in, and a file
    // that goes on from what the view saw is what any window's opening
    // writes, which no view tells from another program's.
    const auto lineOf = [](const QByteArray &b) { return zz::store::journal::stampLine(b.constData(), b.size()); };
    const QByteArray over
        = held == m_start.other || (lineOf(held) != 0 && lineOf(held) == lineOf(m_start.other)) ? m_start.older
                                                                                                  : m_start.other;
    struct Step
    {
        const char *what;
        QByteArray bytes;
    };
    for (const Step &step : {Step{"another catalogue written over it", over}, Step{"put back", held}}) {
        if (!writeInPlace(path, step.bytes))
            return QStringLiteral("the test could not write %1").arg(path);
        if (QString fault = reads(2); !fault.isEmpty())
            return fault;
        const QStringList told = m_hooks.boxes();
        if (toldOtherProgram(told) > 1 || (toldOtherProgram(told) == 0 && !refused))
            return QStringLiteral("%1 while it was viewed, its reads said %2 time(s) that another program "
                                  "changed it: %3")
                .arg(QLatin1String(step.what))
                .arg(toldOtherProgram(told))
                .arg(told.join(u'\n').left(600));
    }
    return QString();
}

// A second program opens the file and is killed while it holds it (SIGKILL:
// nothing of its ending runs), where it opened for changes with part of a
// change in the file or none, and this one opens it after. Where lock calls
// work on both sides, the lock file the killed writer left says so and its
// lock is free: the opening takes it over and gives back the half change
// through its journal. Where either side's fail, the lock file keeps every
// writer out: the opening views (or the store refuses), writes nothing and
// names the lock file; the user's way out is to remove it, after which an
// opening opens for changes and gives the change back.
QString World::killedWhileHeld(const Op &op, int opened, const std::map<QString, QByteArray> &before)
{
    Slot &s = m_slots[opened];
    const bool door = op.b % 2 == 0, midChange = (op.c & kMidChange) != 0;
    const bool byHand = midChange || (op.c & kLockRemoved) != 0;
    const QString lockFile = s.path + QStringLiteral("-lock"), lockName = QFileInfo(lockFile).fileName();
    const QString folder = QFileInfo(s.path).absolutePath();
    const auto way = [](bool d) {
        return d ? QStringLiteral("through the program's door") : QStringLiteral("the store's call alone");
    };
    m_ownerOpened = s.original;
    const QString scratch = m_scratch + QStringLiteral("/second%1").arg(++m_isolated);
    QDir().mkpath(scratch);
    Outcome theirs;
    QByteArray startedFrom;
    {
        SecondOpening second(s.path, door, true, m_s, scratch, midChange ? Killed::MidChange : Killed::Holding);
        second.go();
        second.opened();
        theirs = second.killed();
        startedFrom = second.startedFrom();
    }
    count(theirs, door);
    const bool wrote = theirs.what == Outcome::Opened;
    const QString killedHow = QStringLiteral("the second program's opening of %1 (%2), killed holding it%3")
                                  .arg(slotName(opened), way(door),
                                       startedFrom.isEmpty() ? QString() : QStringLiteral(" with a change under way"));
    if (wrote) {
        ++s_tally.killed;
        if (!startedFrom.isEmpty() && QFileInfo::exists(journalOf(opened)) && bytesOf(s.path) != startedFrom)
            ++s_tally.killedMidChange;
    }
    // Renamed in its folder after the kill (whole, no change under way):
    // the lock file left under the old name names the file, and is found.
    int at = opened;
    const bool moved = (op.c & kMovedAfter) != 0 && startedFrom.isEmpty() && wrote;
    if (moved) {
        if (const QString failure = judge(before, opened, theirs, door, killedHow); !failure.isEmpty())
            return failure;
        at = opened < kElsewhere ? (opened == 1 ? 2 : 1) : (opened == 4 ? 5 : 4);
        bool tookNext = false;
        if (const QString failure = step(Op{Kind::Mv, uint32_t(opened), uint32_t(at), 0}, nullptr, tookNext);
            !failure.isEmpty())
            return failure;
    }
    const Slot &t = m_slots[at];
    // The store alone is never asked to open what the door refuses.
    const bool againDoor = (op.c & kAgainByTheStore) == 0 || t.holds == Holds::Text;
    const LockSides sides = lockSides(m_s);
    const bool takesOver = !(sides.here & kSetFails) && !(sides.there & kSetFails);
    const auto openAgain = [&] {
        Outcome o;
        {
            LockCalls locks(sides.here);
            o = openHere(t.path, againDoor);
        }
        count(o, againDoor);
        o.words = (QStringList{o.words} + m_hooks.boxes()).join(u'\n');
        return o;
    };
    const QString againHow = QStringLiteral("the opening of %1 (%2) after %3%4")
                                 .arg(slotName(at), way(againDoor), killedHow,
                                      moved ? QStringLiteral(" and its renaming to %1").arg(slotName(at)) : QString());
    const auto atFirst = userFilesIn(folder);
    const Outcome next = openAgain();
    const auto said = [&](const Outcome &o) {
        return QStringLiteral("%1: %2").arg(QLatin1String(whatName(o.what)), o.words.trimmed().left(400));
    };
    if (next.fault)
        return QStringLiteral("%1: an error to send: %2").arg(againHow, next.words.trimmed().left(400));
    std::optional<Outcome> last;
    if (wrote && takesOver && next.what != Outcome::Opened)
        return QStringLiteral("%1: the lock file the killed writer left was not taken over, its lock free and both "
                              "programs' lock calls working (%2)")
            .arg(againHow, said(next));
    if (wrote && !takesOver) {
        if (next.what == Outcome::Opened)
            return QStringLiteral("%1: it opened for changes past the lock file the killed writer left, lock calls "
                                  "%2")
                .arg(againHow, lockCallsText(m_s));
        if (userFilesIn(folder) != atFirst)
            return QStringLiteral("%1: kept out by the lock file, it wrote in %2").arg(againHow, folder);
        if (!next.words.contains(lockName))
            return QStringLiteral("%1: kept out, its words do not name the lock file %2 (%3)")
                .arg(againHow, lockName, said(next));
        if (byHand && QFileInfo::exists(lockFile)) {
            QFile::remove(lockFile);
            last = openAgain();
            if (last->fault || last->what != Outcome::Opened)
                return QStringLiteral("%1, once the user removed the lock file %2: %3")
                    .arg(againHow, lockName, said(*last));
        }
    }
    // Whoever opened it for changes last gave back the killed writer's
    // change, and let go of its own lock file as it let go of the file.
    const Outcome &done = last ? *last : next;
    if (wrote && done.what == Outcome::Opened) {
        for (const QString &lock : {lockFile, t.path + QStringLiteral("-lock")})
            if (QFileInfo::exists(lock))
                return QStringLiteral("%1: the lock file %2 outlived the opening that opened it for changes")
                    .arg(againHow, QFileInfo(lock).fileName());
        // Its bytes as they were (with at most the opening's date: a file
        // holding part of an earlier change, a copy taken after a crash,
        // reads as no whole state), or the same whole state.
        const QByteArray after = bytesOf(t.path);
        if (!startedFrom.isEmpty() && after != startedFrom && !onlyAnOpeningsDate(startedFrom, after)) {
            QStringList was, now;
            const QString whyWas = isolatedDump(startedFrom, was), whyNow = isolatedDump(after, now);
            if (!whyWas.isEmpty() || !whyNow.isEmpty() || was != now)
                return QStringLiteral("%1: the killed writer's change was not given back (%2)")
                    .arg(againHow, !whyNow.isEmpty()   ? whyNow
                                   : !whyWas.isEmpty() ? QStringLiteral("it started from no whole state, and the "
                                                                        "file is not as it was")
                                                       : QStringLiteral("%1 lines read, %2 before it")
                                                             .arg(now.size())
                                                             .arg(was.size()));
        }
    }
    QString failure = moved ? QString() : judge(before, opened, theirs, door, killedHow);
    // One kept out by another's half change is judged above: what the file
    // holds then is that writer's, not a state of the world's.
    if (failure.isEmpty() && !(wrote && !startedFrom.isEmpty() && next.what != Outcome::Opened))
        failure = judge(before, at, next, againDoor, againHow);
    if (failure.isEmpty() && last)
        failure = judge(before, at, *last, againDoor,
                        QStringLiteral("the opening of %1 once the user removed the lock file").arg(slotName(at)));
    return failure;
}

// What the door said, against the files as it left them when it answered:
// opened for changes, the catalogue holds a whole state of its own, or still
// the part of a change it held (with at most the opening's date) only where
// no journal of that change lies beside it (a copy taken after the crash, a
// file moved away from its journal); opened for viewing, nothing of it nor
// of a journal beside it was written. By bytes, not only by what a fresh
// opening reads: part of a change may read as a whole state. Empty where it
// holds.
QString World::judgeTheDoorsAnswer(int opened, Holds held, const Outcome &o, Beside beside)
{
    if (!o.answered || beside == Beside::TheSameFile)
        return QString();
    const Slot &s = m_slots[opened];
    const QByteArray was = o.atStart.value(s.path), now = o.atAnswer.value(s.path);
    // The journals beside it; with another opening in the folder at the
    // same moment, only those still there when it answered (the other may
    // have undone its own file from one and removed it meanwhile).
    QStringList journals;
    for (const auto *files : {&o.atStart, &o.atAnswer})
        for (auto it = files->cbegin(); it != files->cend(); ++it)
            if (m_journal && it.value() == *m_journal && !journals.contains(it.key())
                && (beside == Beside::None || files == &o.atAnswer))
                journals << it.key();
    const auto lost = [](const QMap<QString, QByteArray> &files, const QString &path) {
        return files.contains(path) ? QStringLiteral("written") : QStringLiteral("removed");
    };
    if (o.what == Outcome::Viewing) {
        if (!o.atAnswer.contains(s.path) || now != was)
            return QStringLiteral("it opened for viewing and %1 was %2").arg(s.path, lost(o.atAnswer, s.path));
        // Another opening beside in the folder may act on a journal there.
        if (beside == Beside::None)
            for (const QString &j : std::as_const(journals))
                if (o.atStart.value(j) != o.atAnswer.value(j))
                    return QStringLiteral("it opened for viewing and the journal %1 was %2")
                        .arg(j, lost(o.atAnswer, j));
        return QString();
    }
    if (o.what != Outcome::Opened)
        return QString();
    if (!o.atAnswer.contains(s.path))
        return QStringLiteral("it opened for changes and %1 was removed").arg(s.path);
    if (held == Holds::Half && (now == s.bytes || onlyAnOpeningsDate(s.bytes, now))) {
        if (journals.isEmpty())
            return QString();
        return QStringLiteral("it opened for changes while %1 held part of a change, the journal that undoes it "
                              "beside it (%2)")
            .arg(s.path, journals.join(QStringLiteral(", ")));
    }
    QStringList dump;
    const QString why = isolatedDump(now, dump);
    for (const QStringList *w : allowed(held))
        if (why.isEmpty() && dump == *w)
            return QString();
    return QStringLiteral("it opened for changes while %1, which held %2, held no whole state of it (%3)")
        .arg(s.path, QLatin1String(holdsName(held)),
             why.isEmpty() ? QStringLiteral("%1 lines read").arg(dump.size()) : why);
}

QString World::judge(const std::map<QString, QByteArray> &before, int opened, const Outcome &o, bool door,
                     const QString &what, Beside beside)
{
    const QString how = QStringLiteral("%1 (%2, %3)").arg(what, door ? QStringLiteral("through the program's door")
                                                                    : QStringLiteral("the store's call alone"),
                                                         QLatin1String(whatName(o.what)));
    const QString told = o.words.trimmed();
    if (o.fault)
        return QStringLiteral("%1: an error to send: %2").arg(how, told.left(400));
    if (o.what == Outcome::Refused && told.isEmpty())
        return QStringLiteral("%1: refused without words").arg(how);
    const Holds openedHeld = m_slots[opened].holds;
    if (door) {
        const QString failure = judgeTheDoorsAnswer(opened, openedHeld, o, beside);
        if (!failure.isEmpty())
            return QStringLiteral("%1: %2").arg(how, failure);
    }
    // Only a file caught in the middle of a change (its header's block
    // lost) may read as damaged.
    if (o.damaged && openedHeld != Holds::Half)
        return QStringLiteral("%1: it holds %2 and was told damaged: %3")
            .arg(how, QLatin1String(holdsName(openedHeld)), told.left(400));
    // Every file: as it was, or a whole state of its own.
    for (int i = 0; i < kSlots; ++i) {
        Slot &s = m_slots[i];
        const bool exists = QFileInfo::exists(s.path);
        if (!exists) {
            if (s.holds == Holds::Nothing)
                continue;
            // Gone: only where another file holds the same.
            bool held = false;
            for (const auto &[p, b] : files())
                held = held || b == s.bytes;
            if (!held)
                return QStringLiteral("%1: %2, which held %3, is gone").arg(how, s.path, QLatin1String(holdsName(s.holds)));
            s.holds = Holds::Nothing;
            s.bytes.clear();
            continue;
        }
        const QByteArray now = bytesOf(s.path);
        if (s.holds == Holds::Nothing) {
            if (i != opened)
                return QStringLiteral("%1: a file appeared as %2").arg(how, s.path);
            s.holds = Holds::New;
        } else if (now == s.bytes) {
            continue;
        }
        if (s.holds == Holds::Text)
            return QStringLiteral("%1: the text file %2 was written").arg(how, s.path);
        const bool journalLeft = journalIn(m_here) || journalIn(m_there);
        // A file holding part of a change whose journal went with the file
        // it was written for (a copy taken after the crash) opens as the
        // change left it: opened for changes through the door, it gets the
        // opening's date, still holding the same part of the change.
        if (i == opened && door && o.what == Outcome::Opened && s.holds == Holds::Half && !journalLeft
            && onlyAnOpeningsDate(s.bytes, now)) {
            s.bytes = now;
            continue;
        }
        QStringList dump;
        const QString why = isolatedDump(now, dump);
        bool whole = false;
        for (const QStringList *w : allowed(s.holds))
            if (why.isEmpty() && dump == *w) {
                whole = true;
                if (s.holds == Holds::Half)
                    s.holds = w == &m_start.was ? Holds::Before : Holds::After;
            }
        // Part of a change still, written or not: its journal must still be
        // there (beside it, or where it was left when the file was moved).
        if (!whole && !(s.holds == Holds::Half && journalLeft))
            return QStringLiteral("%1: %2, which held %3, now holds neither it nor a whole state of it (%4)")
                .arg(how, s.path, QLatin1String(holdsName(s.holds)),
                     why.isEmpty() ? QStringLiteral("%1 lines read").arg(dump.size()) : why);
        s.bytes = now;
    }
    // A file that holds part of a change keeps the journal that undoes it:
    // it goes only with the opening of the file it was written for, on a
    // disk that tells that file from its copies (a copy the user took of it
    // since is the user's). Where nothing tells, it stays.
    // Once it has, every copy holding part of the change is the user's, as
    // the change left it, and so is every copy of the journal.
    const bool ownerTookIt = (m_ownerOpened || m_ownerTook) && !m_s.noLastingIds;
    // Anywhere: a file moved away from its journal is led back by the user.
    const bool journalLeft = journalIn(m_here) || journalIn(m_there);
    for (const Slot &s : m_slots)
        if (s.holds == Holds::Half && !journalLeft && before.count(s.path) && m_journal) {
            // Only where its journal was there to keep.
            bool had = false;
            for (const auto &[p, b] : before)
                had = had || b == *m_journal;
            if (had && !(ownerTookIt && !s.original))
                return QStringLiteral("%1: %2 holds part of a change and no journal of it is left").arg(how, s.path);
        }
    // Nothing removed that no other file holds: a journal goes only with
    // the last file that holds part of its change.
    const auto after = files();
    for (const auto &[path, bytes] : before) {
        if (after.count(path) && after.at(path) == bytes)
            continue;
        bool slot = false;
        for (const Slot &s : m_slots)
            slot = slot || s.path == path;
        if (slot)
            continue; // judged above
        bool held = false;
        for (const auto &[p, b] : after)
            held = held || b == bytes;
        if (held)
            continue;
        const bool isJournal = m_journal && bytes == *m_journal;
        bool halfLeft = false;
        for (const Slot &s : m_slots)
            halfLeft = halfLeft || (s.holds == Holds::Half && QFileInfo(s.path).absolutePath() == QFileInfo(path).absolutePath());
        // Or with the opening of the very file it was written for, proven
        // so: a copy taken after the crash holds the change as it reached
        // the disk.
        if (isJournal && (!halfLeft || ownerTookIt))
            continue;
        return QStringLiteral("%1: %2 was %3, and no other file holds what it held")
            .arg(how, path, after.count(path) ? QStringLiteral("written") : QStringLiteral("removed"));
    }
    // The opened file: whole once opened for changes; refused, in words that
    // name the journal that undoes it.
    // Only where the journal lies beside it: a file moved away from it alone
    // is one nothing leads back from.
    const Slot &s = m_slots[opened];
    QStringList names;
    journalIn(QFileInfo(s.path).absolutePath(), &names);
    if (o.what == Outcome::Opened && !door && s.holds == Holds::Half && !names.isEmpty() && before.count(s.path)
        && s.bytes == before.at(s.path))
        return QStringLiteral("%1: it opened for changes holding part of a change").arg(how);
    if (o.what == Outcome::Refused && s.holds == Holds::Half && openedHeld == Holds::Half) {
        bool named = names.isEmpty();
        for (const QString &n : names) {
            named = named || told.contains(n);
            // Another opening at the same moment may have set it aside
            // (".kept", ".kept2", ...) once this one had named it where it
            // lay.
            const qsizetype kept = n.lastIndexOf(QLatin1String(".kept"));
            named = named || (beside != Beside::None && kept > 0 && told.contains(n.left(kept)));
        }
        if (!named)
            return QStringLiteral("%1: it holds part of a change its journal %2 undoes, and the words do not say so: %3")
                .arg(how, names.join(QStringLiteral(", ")), told.left(400));
    }
    // The journal's own file opened, a whole state now and its journal no
    // longer beside it: undone from it, which took the journal with it.
    for (const Slot &k : m_slots)
        m_ownerTook = m_ownerTook
                      || (m_ownerOpened && o.what != Outcome::Refused && k.original
                          && (k.holds == Holds::Before || k.holds == Holds::After)
                          && !journalIn(QFileInfo(k.path).absolutePath()));
    return QString();
}

} // namespace

void openingsAtOnce(bool on) { s_atOnce = on; }

QString lockCallsText(const Settings &s)
{
    const LockSides sides = lockSides(s);
    if (sides.here == sides.there)
        return lockCallsWords(sides.here);
    return QStringLiteral("%1 here, %2 in the second program").arg(lockCallsWords(sides.here), lockCallsWords(sides.there));
}

OpeningsTally openingsTally() { return s_tally; }

bool isOpeningKind(Kind k) { return k >= Kind::From && k < Kind::Count; }

bool isOpenings(const Txn &t) { return !t.ops.empty() && t.ops[0].kind == Kind::From; }

const char *openingKindName(Kind k)
{
    return isOpeningKind(k) ? kNames[int(k) - int(Kind::From)] : nullptr;
}

Txn randomOpenings(const std::function<uint32_t()> &next, bool afterCrash)
{
    Txn t;
    t.outer = false;
    t.ops.push_back({Kind::From, afterCrash ? 1 + next() % 64 : 0, 0, 0});
    auto below = [&](uint32_t n) { return next() % n; };
    auto op = [&](Kind k, uint32_t a, uint32_t b = 0, uint32_t c = 0) { t.ops.push_back({k, a, b, c}); };
    // What users do, as whole habits more often than single steps.
    const int habits = 1 + int(below(3));
    for (int h = 0; h < habits; ++h) {
        switch (below(15)) {
        case 0: // kept aside, a copy tried under the name
        case 1:
            op(Kind::Mv, 0, 1);
            op(below(2) ? Kind::CpA : Kind::Cp, 1, 0);
            break;
        case 2: op(below(2) ? Kind::CpA : Kind::Cp, 0, 2); break; // a copy beside
        case 3: op(Kind::Mv, 0, 1 + below(2)); break;           // renamed
        case 4: op(below(2) ? Kind::CpPair : Kind::Cp, 0, kElsewhere + below(2)); break; // copied elsewhere
        case 5: op(Kind::Mv, 0, kElsewhere + below(2)); break; // moved elsewhere
        case 6: op(Kind::PutOlder, below(3), below(2)); break; // an older copy put back
        case 7: op(Kind::PutOther, below(2), below(2)); break;
        case 8: op(Kind::PutText, below(2), below(2)); break;
        case 9: op(Kind::Rm, below(2)); break;
        case 10: op(Kind::Cp, below(3), 3); break;                      // a copy under a work file's name
        case 11: // the disk lost the header's block, and the file is opened
            op(Kind::LoseHeader, 0);
            op(Kind::Open, 0, below(4) == 0 ? 1 : 0);
            break;
        case 12: op(below(2) ? Kind::CpA : Kind::Cp, kElsewhere + below(2), 0); break; // copied back
        case 13: op(Kind::LoseMarker, below(4) == 0 ? 1 : 0); break;    // the markers lost
        default: op(Kind::Mv, 1, 0); break;                           // renamed back
        }
    }
    // Openings of the names, in any order, some two at once.
    const int openings = 1 + int(below(4));
    for (int i = 0; i < openings; ++i) {
        static const uint32_t names[] = {0, 0, 1, 1, 2, 3, 4, 5};
        // b: through the store alone (odd), else the door, a third of
        // these keeping the catalogue while the other of a pair opens.
        const auto how = [](uint32_t r) { return r == 0 ? 1u : r == 1 ? 2u : 0u; };
        // c: a fifth at once with the next; of the rest, one in eight the
        // second program's, killed while it holds the file (the same draw,
        // so that a seed's other steps stay as they were).
        // Drawn last to first, as the arguments of this call once were.
        const uint32_t r = next(), way = how(below(4)), name = names[below(8)];
        const uint32_t killed = r / 5 % 8 == 0 ? kKilled | (r / 40 & (kMidChange | kLockRemoved | kAgainByTheStore | kMovedAfter))
                                                : 0;
        op(Kind::Open, name, way, r % 5 == 0 ? 1 : killed);
    }
    return t;
}

QString runOpenings(const Txn &t, const Settings &s, const QString &dir, const OpeningsStart &start,
                    const OpeningsHooks &hooks, const QString &when)
{
    World world(s, dir, start, hooks);
    QString failure = world.begin();
    for (size_t i = 1; failure.isEmpty() && i < t.ops.size(); ++i) {
        bool tookNext = false;
        failure = world.step(t.ops[i], i + 1 < t.ops.size() ? &t.ops[i + 1] : nullptr, tookNext);
        if (tookNext)
            ++i;
    }
    zz::store::CatalogFile::flushAll();
    zz::releaseCatalogue();
    return failure.isEmpty() ? failure : when + QStringLiteral(": ") + failure;
}

namespace {

// A change of the catalogue at `path`, the one this process holds for
// changes, larger than a cache of two pages (of 256 KiB), so that part of it reaches the
// file before its end; `meanwhile` runs before it commits (and is killed
// there). The file's bytes before it go to "second.before" in `scratch`.
void changeUnderWay(const QString &path, const QString &scratch, const std::function<void()> &meanwhile)
{
    writeInPlace(scratch + QStringLiteral("/second.before"), bytesOf(path));
    zz::store::CatalogFile::setCacheLimits(2, false);
    try {
        classData d;
        zz::store::Transaction tx(d);
        for (int i = 0; i < 300; ++i) {
            CategoryTransfer t;
            t.Name = QStringLiteral("under way %1").arg(i);
            t.Notes = QString(4000, QChar(u'a' + i % 26));
            basClasses::recCatAppend(d, t);
        }
        meanwhile();
    } catch (const ZError &) {
        // Refused: nothing under way, it is killed holding the catalogue.
        meanwhile();
    }
}

} // namespace

void openAsTheSecondProgram()
{
    const QString path = qEnvironmentVariable("ZZ_MODEL_OPEN");
    const QString scratch = qEnvironmentVariable("ZZ_MODEL_OPEN_DIR");
    const bool door = qEnvironmentVariable("ZZ_MODEL_OPEN_DOOR") == QLatin1String("1");
    zz::store::CatalogFile::setNoLastingIds(qEnvironmentVariable("ZZ_MODEL_NOIDS") == QLatin1String("1"));
    const bool holds = qEnvironmentVariable("ZZ_MODEL_OPEN_HOLD") == QLatin1String("1");
    LockCalls locks(uint8_t(qEnvironmentVariableIntValue("ZZ_MODEL_LOCKS")));
    zz::store::CatalogFile::setSyncCall([](int) { return 0; });
    zz::SettingsStore::instance().setFile(scratch + QStringLiteral("/Zozivo.conf"));
    zz::folders::setOverride({scratch}, scratch);
    ChildBoxes boxes;
    ChildHost host;
    zz::setMsgBoxService(&boxes);
    zz::store::setHost(&host);
    std::printf("zz-ready\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    const auto tell = [&](const Outcome &o) {
        QFile out(scratch + QStringLiteral("/second.txt"));
        if (out.open(QIODevice::WriteOnly)) {
            const QString head = QLatin1String(whatName(o.what)) + (o.fault ? QStringLiteral(" fault") : QString());
            out.write((head + u'\n' + (QStringList{o.words} + boxes.asked + host.told).join(u'\n')).toUtf8());
        }
        QFile held(scratch + QStringLiteral("/second.held"));
        if (held.open(QIODevice::WriteOnly)) {
            QDataStream to(&held);
            to << o.answered << o.atStart << o.atAnswer;
        }
    };
    const auto killed = Killed(qEnvironmentVariableIntValue("ZZ_MODEL_OPEN_KILLED"));
    Outcome o;
    if (holds) {
        // What came of it told while it holds what it opened; the parent
        // opens meanwhile, then says end, or kills it. (What a refused
        // opening said is in the words it gave.)
        o = openHere(path, door, [&](const Outcome &now) {
            tell(now);
            const auto waitForTheEnd = [&] {
                std::printf("zz-opened\n");
                std::fflush(stdout);
                std::getline(std::cin, line);
                // To be killed, never let go: nothing of an ending runs.
                if (killed != Killed::No)
                    ::_exit(0);
            };
            if (killed == Killed::MidChange && now.what == Outcome::Opened)
                changeUnderWay(path, scratch, waitForTheEnd);
            else
                waitForTheEnd();
        });
    } else {
        o = openHere(path, door);
    }
    tell(o);
    zz::setMsgBoxService(nullptr);
    zz::store::setHost(nullptr);
    zz::folders::setOverride({}, {});
    zz::SettingsStore::instance().setFile(QString());
    zz::store::CatalogFile::setSyncCall(nullptr);
    zz::store::CatalogFile::setNoLastingIds(false);
}

} // namespace zz::storemodel
