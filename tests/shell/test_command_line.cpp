// The real program started from a shell with paths relative to the folder
// it is started in: the catalogue it opens is the one named, remembered by
// its absolute path, a folder after /Scan is scanned by its absolute path,
// a path gone up from through a link names what the kernel opens, and a
// folder after /Scan with no catalogue to go into is told so.

#include "platform/basError.h"
#include "store/ClassFile.h"
#include "store/FileLocks.h"
#include "store/StoreHost.h"
#include "store/classCd.h"
#include "store/classData.h"
#include "store/classDir.h"
#include "support/TestSupport.h"
#include "RealProgram.h"
#include "RealProgramHome.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <unistd.h>

#include <utility>
#include <vector>

namespace {

// The program started in `folder` with `arguments`, driven through its
// standard input; where lock calls fail (the shim) unless `locksWork`, so
// that the lock file beside a catalogue tells which one it opened.
class Started
{
public:
    Started(const QString &home, const QString &folder, const QStringList &arguments, bool locksWork = false)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LD_PRELOAD"), locksWork ? QStringLiteral(ZZ_PROGRAM_DRIVER)
                                                           : QStringLiteral(ZZ_NOLOCKS_SHIM " " ZZ_PROGRAM_DRIVER));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(folder);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(home + QStringLiteral("/prog/zozivo"), arguments);
        m_process.waitForStarted();
    }
    ~Started()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // The line the driver answers a step with; empty when none came.
    QByteArray ask(const QByteArray &what)
    {
        step(what);
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(60000))
                return {};
        return m_process.readLine().trimmed();
    }
    void step(const QByteArray &what)
    {
        m_process.write(what + '\n');
        m_process.waitForBytesWritten();
    }
    bool exits()
    {
        step("exit");
        return m_process.waitForFinished(60000) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

// A catalogue's media as base path and the names of their files, read
// back through the store once the program has ended.
std::vector<std::pair<QString, QStringList>> mediaOf(const QString &catalogue)
{
    std::vector<std::pair<QString, QStringList>> media;
    zz::CatalogPath = catalogue;
    {
        classData d;
        EXPECT_EQ(d.GetError(), 0);
        for (classCd *cd = &d.GetCdFirst(); !d.GetCdEof(); cd = &d.GetCdNext()) {
            QStringList files;
            for (classDir *dir = &cd->GetDirFirst(); !cd->GetDirEof(); dir = &cd->GetDirNext())
                for (ClassFile *f = &dir->GetFileFirst(); !dir->GetFileEof(); f = &dir->GetFileNext())
                    files << f->GetFileName();
            files.sort();
            media.emplace_back(cd->GetCdBasepath(), files);
        }
    }
    zz::CatalogPath.clear();
    return media;
}

// The process whose lock file stands beside the catalogue; 0 for none.
qint64 openedBy(const QString &catalogue)
{
    QFile f(zz::store::WriterLock::lockFileFor(catalogue));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("pid "))
            return line.mid(4).toLongLong();
    return -1;
}

// The first recent file as the program stored it.
QString firstRecent(const QString &home)
{
    QFile conf(home + QStringLiteral("/.config/Zozivo/Zozivo.conf"));
    if (!conf.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpression entry(QStringLiteral("^HistoryMenu1=(.*)$"), QRegularExpression::MultilineOption);
    return entry.match(QString::fromUtf8(conf.readAll())).captured(1).trimmed();
}

} // namespace

TEST(CommandLine, ARelativeCatalogueIsRememberedByItsAbsolutePath)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QString work = sandbox.file(QStringLiteral("work")), other = sandbox.file(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(work));
    ASSERT_TRUE(QDir().mkpath(other));
    const QString named = QDir(work).canonicalPath() + QStringLiteral("/rel.cd");
    const QString namesake = QDir(other).canonicalPath() + QStringLiteral("/rel.cd");
    makeCatalogue(named);
    makeCatalogue(namesake);
    {
        Started first(home, work, {QStringLiteral("./rel.cd")});
        ASSERT_EQ(first.ask("up"), "up");
        EXPECT_EQ(openedBy(named), first.pid());
        EXPECT_TRUE(first.exits());
    }
    EXPECT_EQ(firstRecent(home), named);
    // Started again without a catalogue from another folder that holds a
    // file of the same name: the one opened before opens.
    Started next(home, other, {});
    ASSERT_EQ(next.ask("up"), "up");
    EXPECT_EQ(openedBy(named), next.pid());
    EXPECT_EQ(openedBy(namesake), 0);
    EXPECT_TRUE(next.exits());
}

TEST(CommandLine, AFolderWithNoCatalogueToGoIntoIsToldSo)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QString work = sandbox.file(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/photos")));
    Started program(home, work, {QStringLiteral("/Scan"), QStringLiteral("photos")});
    const QByteArray box = program.ask("box");
    EXPECT_TRUE(box.contains("was not catalogued")) << box.constData();
    EXPECT_TRUE(box.contains("File > New")) << box.constData();
    // The folder by its absolute path (the box may break the line in it).
    EXPECT_TRUE(box.contains(QFile::encodeName(QDir(work).canonicalPath()))) << box.constData();
    EXPECT_TRUE(box.contains("photos\"")) << box.constData();
    program.step("enter");
    ASSERT_EQ(program.ask("up"), "up");
    EXPECT_TRUE(program.exits());
}

TEST(CommandLine, ARelativeFolderAfterScanIsScannedByItsAbsolutePath)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QString work = sandbox.file(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/photos")));
    const QString photos = QDir(work).canonicalPath() + QStringLiteral("/photos");
    for (const char *name : {"a.jpg", "b.jpg", "c.png"}) {
        QFile f(photos + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    const QString catalogue = QDir(work).canonicalPath() + QStringLiteral("/rel.cd");
    makeCatalogue(catalogue);
    // "./": a bare name is looked for beside the program.
    {
        Started program(home, work, {QStringLiteral("./rel.cd"), QStringLiteral("/Scan"), QStringLiteral("photos")});
        ASSERT_EQ(program.ask("shows Start"), "shows");
        ASSERT_EQ(program.ask("press Start"), "pressed");
        ASSERT_EQ(program.ask("idle"), "idle");
        EXPECT_TRUE(program.exits());
    }
    const auto media = mediaOf(catalogue);
    ASSERT_EQ(media.size(), 1u);
    EXPECT_EQ(media.front().first.toStdString(), photos.toStdString());
    EXPECT_EQ(media.front().second.join(QLatin1Char(' ')).toStdString(), "a.jpg b.jpg c.png");
}

// "link/.." is the folder above where the link leads, as the kernel reads
// it, not the folder holding the link: the catalogue opened, the one
// remembered, and the folder after /Scan are the files the kernel names.
TEST(CommandLine, APathUpThroughALinkNamesWhatTheKernelOpens)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QString work = sandbox.file(QStringLiteral("work")), other = sandbox.file(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/sub/photos")));
    ASSERT_TRUE(QDir().mkpath(other + QStringLiteral("/target")));
    ASSERT_TRUE(QDir().mkpath(other + QStringLiteral("/photos")));
    ASSERT_TRUE(QFile::link(other + QStringLiteral("/target"), work + QStringLiteral("/sub/link")));
    const QString kernels = QDir(other).canonicalPath() + QStringLiteral("/c.cd");
    const QString namesake = QDir(work).canonicalPath() + QStringLiteral("/sub/c.cd");
    makeCatalogue(kernels);
    makeCatalogue(namesake);
    for (const auto &[folder, name] : {std::pair{work + QStringLiteral("/sub/photos"), "namesake.jpg"},
                                       std::pair{other + QStringLiteral("/photos"), "kernels.jpg"}}) {
        QFile f(folder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    {
        Started program(home, work, {QStringLiteral("sub/link/../c.cd")});
        ASSERT_EQ(program.ask("up"), "up");
        EXPECT_EQ(openedBy(kernels), program.pid());
        EXPECT_EQ(openedBy(namesake), 0);
        EXPECT_TRUE(program.exits());
    }
    EXPECT_EQ(firstRecent(home).toStdString(), kernels.toStdString());
    {
        Started program(home, work,
                        {QStringLiteral("sub/link/../c.cd"), QStringLiteral("/Scan"), QStringLiteral("sub/link/../photos")});
        ASSERT_EQ(program.ask("shows Start"), "shows");
        ASSERT_EQ(program.ask("press Start"), "pressed");
        ASSERT_EQ(program.ask("idle"), "idle");
        EXPECT_TRUE(program.exits());
    }
    const auto media = mediaOf(kernels);
    ASSERT_EQ(media.size(), 1u);
    EXPECT_EQ(media.front().first.toStdString(), (QDir(other).canonicalPath() + QStringLiteral("/photos")).toStdString());
    EXPECT_EQ(media.front().second.join(QLatin1Char(' ')).toStdString(), "kernels.jpg");
    EXPECT_TRUE(mediaOf(namesake).empty());
}

// The catalogue renamed in its folder, or moved to another, while the scan
// the command line asked for waits to be started: whether lock calls work
// or fail, the scan writes nothing by the name the catalogue left and makes
// no new catalogue there; the moved catalogue is left as it was.
TEST(CommandLine, AScanIntoACatalogueThatLeftItsNameWritesNothingByThatName)
{
    for (const bool locksWork : {true, false}) {
        for (const bool otherFolder : {false, true}) {
            SCOPED_TRACE(locksWork ? "locks work" : "lock calls fail");
            SCOPED_TRACE(otherFolder ? "moved to another folder" : "renamed in its folder");
            zz::test::SandboxDir sandbox;
            const QString home = sandbox.file(QStringLiteral("home"));
            zz::test::makeRealProgramHome(home);
            const QString work = sandbox.file(QStringLiteral("work"));
            for (int i = 0; i < 40; ++i)
                ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/photos/%1").arg(i)));
            ASSERT_TRUE(QDir().mkpath(sandbox.file(QStringLiteral("kept"))));
            QFile photo(work + QStringLiteral("/photos/a.jpg"));
            ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
            photo.close();
            const QString catalogue = QDir(work).canonicalPath() + QStringLiteral("/rel.cd");
            const QString moved = otherFolder ? QDir(sandbox.file(QStringLiteral("kept"))).canonicalPath()
                                                    + QStringLiteral("/moved.cd")
                                              : QDir(work).canonicalPath() + QStringLiteral("/moved.cd");
            makeCatalogue(catalogue);
            QByteArray before;
            {
                Started program(home, work, {QStringLiteral("./rel.cd"), QStringLiteral("/Scan"), QStringLiteral("photos")},
                                locksWork);
                // The walk waits for "go", so the catalogue certainly
                // goes during it.
                ASSERT_EQ(program.ask("hold"), "held");
                ASSERT_EQ(program.ask("shows Start"), "shows");
                // As the window's opening left it.
                QFile original(catalogue);
                ASSERT_TRUE(original.open(QIODevice::ReadOnly));
                before = original.readAll();
                original.close();
                ASSERT_EQ(program.ask("press Start"), "pressed");
                ASSERT_EQ(program.ask("scanning"), "scanning");
                ASSERT_TRUE(QFile::rename(catalogue, moved));
                program.step("go");
                // Its add is refused, and a box says so (the words are the
                // window's).
                EXPECT_FALSE(program.ask("box").isEmpty());
            }
            EXPECT_FALSE(QFile::exists(catalogue)) << "a new catalogue made under the name it left";
            QFile after(moved);
            ASSERT_TRUE(after.open(QIODevice::ReadOnly));
            EXPECT_EQ(after.readAll(), before);
        }
    }
}
