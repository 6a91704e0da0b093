#pragma once
// Fixtures of the maintenance tests: a sandboxed current catalogue, scripted
// answers for the message box, the file dialog and the progress window's
// Cancel, file operations that fail on cue, a builder of catalogues with
// every kind of item, and a dump of a catalogue's live contents.

#include "maintenance/MaintenanceHost.h"
#include "services/CommonDialogs.h"
#include "store/CatalogFile.h"
#include "support/SecondProgram.h"
#include "support/TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include <fcntl.h>
#include <unistd.h>
#include <sys/uio.h>

class classData;

namespace zz::test
{

// Answers the file dialogs with one path (or cancels with none).
class ScriptedDialogs : public zz::ICommonDialogs
{
public:
    ScriptedDialogs() { zz::setCommonDialogs(this); }
    ~ScriptedDialogs() override { zz::setCommonDialogs(nullptr); }
    bool getFileName(const FileDialogRequest &r, FileDialogAnswer &a) override
    {
        asked.push_back(r);
        if (answer.isEmpty())
            return false;
        a.files = { answer };
        return true;
    }
    bool chooseColor(const ColorDialogRequest &, std::array<uint32_t, 16> &, uint32_t &) override
    {
        return false;
    }
    bool chooseFont(FontChoice &, QWidget *) override { return false; }
    bool print(PrintChoice &, QWidget *) override { return false; }
    bool pageSetup(PageSetupChoice &, QWidget *) override { return false; }
    bool showHelp(const QString &, int32_t) override { return false; }

    QString answer;
    std::vector<FileDialogRequest> asked;
};

// The main window and the message loop: yields at every record, counts
// the yields and presses Cancel at the yield given.
class TestHost : public zz::maint::IMaintenanceHost
{
public:
    TestHost() { zz::maint::setHost(this); }
    ~TestHost() override { zz::maint::setHost(nullptr); }
    void setMainWindowEnabled(bool enabled) override { mainEnabled = enabled; }
    void setBusy(bool) override { }
    void refillViews() override
    {
        IMaintenanceHost::refillViews();
        ++refills;
    }
    bool yieldDue() override { return true; }
    void yield() override;

    int cancelAtYield = 0; // 0: never
    int yields = 0;
    int refills = 0;
    bool mainEnabled = true;
};

// A window whose events, at the yield given (and with `every`, at each one
// after it), let another program change a catalogue (a category added and
// renamed, each its own change): what that program said last, "done 1 0 0"
// when its change went through, and how many times it changed it.
class ChangingHost : public TestHost
{
public:
    ChangingHost(const QString &catalogue, int changeAt, bool every = false)
        : m_catalogue(catalogue), m_changeAt(changeAt), m_every(every)
    {
    }
    void yield() override
    {
        TestHost::yield();
        if (m_changeAt > 0 && (yields == m_changeAt || (m_every && yields > m_changeAt))) {
            SecondProgram edits({ QStringLiteral("edits"), m_catalogue, QStringLiteral("1") });
            said = edits.line();
            ++changes;
        }
    }
    QString said;
    int changes = 0;

private:
    QString m_catalogue;
    int m_changeAt;
    bool m_every;
};

// A window whose events, at the yield given, let another program cut a
// catalogue to half its length.
class CuttingHost : public TestHost
{
public:
    CuttingHost(const QString &catalogue, int cutAt) : m_catalogue(catalogue), m_cutAt(cutAt) { }
    void yield() override
    {
        TestHost::yield();
        if (yields == m_cutAt) {
            QFile f(m_catalogue);
            cut = f.resize(f.size() / 2);
        }
    }
    bool cut = false;

private:
    QString m_catalogue;
    int m_cutAt;
};

// File operations that fail at the n-th call of one kind (with failErrno
// when set, else EIO), count the exchanges and keeps made, and
// may play a file system where names cannot be exchanged (EINVAL).
class FailingFileOps : public zz::maint::IFileOps
{
public:
    FailingFileOps() { zz::maint::setFileOps(this); }
    ~FailingFileOps() override { zz::maint::setFileOps(nullptr); }
    bool rename(const QString &from, const QString &to) override
    {
        if (failNow("rename")) {
            errno = failErrno ? failErrno : EIO;
            return false;
        }
        return IFileOps::rename(from, to);
    }
    bool exchange(const QString &a, const QString &b) override
    {
        if (noExchange || failNow("exchange")) {
            errno = noExchange ? EINVAL : failErrno ? failErrno : EIO;
            return false;
        }
        ++exchanges;
        return IFileOps::exchange(a, b);
    }
    bool sync(const QString &path) override
    {
        if (failNow("sync")) {
            errno = failErrno ? failErrno : EIO;
            return false;
        }
        return IFileOps::sync(path);
    }
    bool syncDir(const QString &folder) override
    {
        if (failNow("syncDir")) {
            errno = failErrno ? failErrno : EIO;
            return false;
        }
        return IFileOps::syncDir(folder);
    }
    bool keep(const QString &from, const QString &to) override
    {
        if (failNow("keep")) {
            errno = failErrno ? failErrno : EIO;
            return false;
        }
        ++keeps;
        return IFileOps::keep(from, to);
    }
    bool remove(const QString &path) override
    {
        if (failNow("remove")) {
            errno = failErrno ? failErrno : EIO;
            return false;
        }
        return IFileOps::remove(path);
    }
    int createNew(const QString &path) override
    {
        if (failNow("create")) {
            errno = ENOSPC;
            return -1;
        }
        return IFileOps::createNew(path);
    }

    QString failKind;
    int failAt = 1;
    int failErrno = 0;
    bool noExchange = false;
    int exchanges = 0, keeps = 0; // made

private:
    bool failNow(const char *kind)
    {
        return failKind == QLatin1String(kind) && ++m_calls[QString::fromLatin1(kind)] == failAt;
    }
    std::map<QString, int> m_calls;
};

// Fails the work file of a compaction, Backup, Save As or upgrade
// (`~Temp_cd…`) with `why`: at its page writes, at its sync, or at its making.
class WorkFileFaults : public FailingFileOps
{
public:
    enum class At { Pages, Sync, Create };
    WorkFileFaults(int why, At at)
    {
        s_why = why;
        s_at = at;
        if (at == At::Create)
            failKind = QStringLiteral("create");
        else if (at == At::Pages)
            zz::store::CatalogFile::setWriteCall(failPages);
    }
    ~WorkFileFaults() override { zz::store::CatalogFile::setWriteCall(nullptr); }
    bool sync(const QString &p) override
    {
        if (s_at == At::Sync && QFileInfo(p).fileName().startsWith(QStringLiteral("~Temp_cd"))) {
            errno = s_why;
            return false;
        }
        return FailingFileOps::sync(p);
    }

private:
    static ssize_t failPages(int fd, const iovec *iov, int count, off_t at)
    {
        char name[4096] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        if (::readlink(link.c_str(), name, sizeof name - 1) > 0 && std::strstr(name, "~Temp_cd")) {
            errno = s_why;
            return -1;
        }
        return ::pwritev(fd, iov, count, at);
    }
    static inline int s_why = 0;
    static inline At s_at = At::Pages;
};

class MaintenanceTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString file(const QString &name) const { return sandbox.file(name); }
    QByteArray bytes(const QString &path) const;
    qint64 size(const QString &path) const;
    QStringList names() const; // the sandbox's file names, sorted

    SandboxDir sandbox;
    ScriptedMsgBox msg;
    ScriptedDialogs dialogs;
    TestHost host;
    QString path; // the current catalogue
};

// A catalogue with nested categories, media with directories, files and zip
// entries, extra parts, notes, an icon key the icon library does not know
// and an empty font; then deletions, edits and an uncommitted medium.
void buildRichCatalogue(const QString &path);
// Appends a medium with one directory and `files` files (each with one zip
// entry) under category; returns its id.
int32_t addMedium(classData &d, const QString &name, int32_t category, int files = 2);
int32_t addCategory(classData &d, const QString &name, int32_t parent);

// Every live item with all its stored fields and texts, ids replaced by
// names, one line each, in chain order.
QStringList dumpCatalogue(const QString &path);

// The messages asked so far, as one text each.
QStringList prompts(const ScriptedMsgBox &msg);

// Fails the test when a call made while this lives is still waiting after a
// few seconds on the FIFO at `fifo` (for a reader or a writer no program
// is), and ends that wait then: both ends are opened, so that the open
// waiting completes, and a second later the writer goes, so that a read
// waiting then ends; the reader stays until this goes (a write has room).
struct NoWaitOn
{
    static inline const char *fifo = nullptr;
    static inline volatile sig_atomic_t fired = 0;
    static inline int reader = -1, writer = -1;
    explicit NoWaitOn(const QByteArray &path)
    {
        fifo = path.constData();
        fired = 0;
        struct sigaction sa {
        };
        sa.sa_handler = [](int) {
            if (!fired) {
                fired = 1;
                reader = ::open(fifo, O_RDONLY | O_NONBLOCK);
                writer = ::open(fifo, O_WRONLY | O_NONBLOCK);
                ::alarm(1);
            } else if (writer >= 0) {
                ::close(writer);
                writer = -1;
            }
        };
        ::sigaction(SIGALRM, &sa, &m_old);
        ::alarm(5);
    }
    ~NoWaitOn()
    {
        ::alarm(0);
        ::sigaction(SIGALRM, &m_old, nullptr);
        for (int *fd : { &reader, &writer }) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }
    NoWaitOn(const NoWaitOn &) = delete;
    NoWaitOn &operator=(const NoWaitOn &) = delete;
    struct sigaction m_old {
    };
};

} // namespace zz::test
