#pragma once
// A fresh catalogue path per test, and raw access to its bytes.

#include "store/CatalogFile.h"
#include <QtCore/QFileInfo>
#include "store/StoreHost.h"
#include "support/TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QtEndian>

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zz::test {

class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = sandbox.file(QStringLiteral("Zozivo.cd"));
        zz::CatalogPath = path;
    }
    void TearDown() override { zz::CatalogPath.clear(); }

    QByteArray bytes() const
    {
        zz::store::CatalogFile::flushAll();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    void writeBytes(const QByteArray &b) const
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(b);
    }
    static int32_t i32(const QByteArray &b, int offset) { return qFromLittleEndian<int32_t>(b.constData() + offset); }

    SandboxDir sandbox;
    QString path;
};

// The outcome a forked child tells its parent through a pipe as it ends:
// its exit status is no witness under valgrind run with --error-exitcode,
// where a child inherits the errors its parent reported before the fork and
// exits with that code whatever it asked for.
class ChildOutcome
{
public:
    ChildOutcome()
    {
        if (::pipe2(m_pipe, O_CLOEXEC) != 0)
            m_pipe[0] = m_pipe[1] = -1;
        s_report = m_pipe[1];
    }
    ~ChildOutcome()
    {
        for (int fd : m_pipe)
            if (fd >= 0)
                ::close(fd);
    }
    bool ready() const { return m_pipe[0] >= 0; }
    // In the child: tells `outcome` and ends.
    [[noreturn]] static void exitWith(int outcome)
    {
        const unsigned char told = static_cast<unsigned char>(outcome);
        (void)!::write(s_report, &told, 1);
        ::_exit(outcome);
    }
    // In the parent: reaps `pid` and gives what it told once it ended by an
    // exit (no crash); -1 for nothing.
    int endOf(pid_t pid)
    {
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return told();
    }
    // In the parent, once the child is reaped: what it told; -1 for nothing.
    int told()
    {
        if (m_pipe[1] >= 0)
            ::close(std::exchange(m_pipe[1], -1));
        unsigned char outcome = 0;
        ssize_t n;
        do
            n = ::read(m_pipe[0], &outcome, 1);
        while (n < 0 && errno == EINTR);
        return n == 1 ? int(outcome) : -1;
    }

private:
    int m_pipe[2] = {-1, -1};
    static inline int s_report = -1;
};

} // namespace zz::test
