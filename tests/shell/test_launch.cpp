#include "shellbase/basLaunch.h"

#include "platform/Volumes.h"
#include "store/ExtraParts.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"
#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct RecordingHost : zz::ILaunchHost
{
    QList<QUrl> opened;
    QList<int32_t> zips;
    QStringList asked;
    QString answerDrive;
    bool openResult = true;
    QString AskNewCd(const QString &prompt, const QString &current) override
    {
        asked << current;
        const QString a = answerDrive;
        answerDrive.clear(); // the second time the user gives up
        return a;
    }
    void ShowZip(int32_t id) override { zips << id; }
    bool openUrl(const QUrl &url, const std::function<void(const zz::LaunchFailure &)> &failedLater) override
    {
        opened << url;
        later = failedLater;
        return openResult;
    }
    std::function<void(const zz::LaunchFailure &)> later; // the opener's failure after it started
};

// An environment variable set while alive, as it was afterwards.
struct ScopedEnv
{
    const char *name;
    bool was;
    QByteArray value;
    ScopedEnv(const char *n, const QByteArray &v) : name(n), was(qEnvironmentVariableIsSet(n)), value(qgetenv(n))
    {
        qputenv(name, v);
    }
    ~ScopedEnv() { was ? qputenv(name, value) : qunsetenv(name); }
};

// One medium scanned at <sandbox>/medium on a fake root file system, with
// one folder and the given files in it.
struct LaunchFixture : ::testing::Test
{
    zz::test::SandboxDir box;
    zz::test::ScriptedMsgBox msg;
    RecordingHost host;
    QString medium;
    int32_t dirId = 0;
    QList<int32_t> fileIds;

    void SetUp() override
    {
        zz::volumes().setMountInfoText("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
        zz::setLaunchHost(&host);
        zz::CatalogPath = box.file("Zozivo.cd");
        medium = box.file("medium");
        QDir().mkpath(medium + "/docs");
    }
    void TearDown() override
    {
        zz::setLaunchHost(nullptr);
        zz::volumes().reset();
        zz::CatalogPath.clear();
    }

    void catalogue(int32_t mediaType, int32_t typeExt, const QStringList &names, const QString &extra = {})
    {
        classData d;
        CdTransfer cd;
        cd.Name = "My Medium";
        cd.BasePath = medium;
        cd.MediaType = mediaType;
        cd.TypeExt = typeExt;
        const int32_t cdId = basClasses::recCdAppend(d, cd);
        DirTransfer dir;
        QString stored = medium;
        stored.replace('/', '\\');
        dir.Path = stored;       // the folder's path below the mount point
        dir.Name = "docs";
        dirId = basClasses::recDirAppend(d, dir);
        classDir &dc = d.GetCdGoto(0).GetDirGoto(0);
        dc.GetFileAppendStart();
        for (const QString &n : names) {
            FileTransfer f;
            f.Name = n;
            f.Extra = extra;
            fileIds << basClasses::recFileAppend(d, f);
        }
        dc.GetFileAppendFinish();
        d.GetCdCommit(cdId);
    }
};

} // namespace

TEST(LaunchPaths, StoredNamesStayOnTheirMedium)
{
    EXPECT_EQ(zz::NativeItemPath("/media/cdrom/", "\\Music\\a b.mp3"), "/media/cdrom/Music/a b.mp3");
    EXPECT_EQ(zz::NativeItemPath("/", "\\home\\ann\\x.txt"), "/home/ann/x.txt");
    EXPECT_EQ(zz::NativeItemPath("/m", QString("\\a") + QChar(0xFF3C) + "b"), "/m/a\\b");
    EXPECT_EQ(zz::NativeItemPath("/m", "\\..\\etc\\passwd"), "");
    EXPECT_EQ(zz::NativeItemPath("/m", "\\a\\..\\..\\x"), "");
    EXPECT_EQ(zz::NativeItemPath("/m", "\\a/..\\x"), "");
}

TEST_F(LaunchFixture, OpensAnExistingFileThroughTheDesktop)
{
    QFile(medium + "/docs/read me.txt").open(QIODevice::WriteOnly);
    catalogue(3, 3, {"read me.txt"});
    basCommon::ExecuteFile(fileIds[0]);
    ASSERT_EQ(host.opened.size(), 1);
    EXPECT_EQ(host.opened[0].toLocalFile(), medium + "/docs/read me.txt");
    EXPECT_TRUE(msg.asked.empty());
}

TEST_F(LaunchFixture, MissingFileOfAFolderMediumAsksRetryUntilCancel)
{
    catalogue(3, 3, {"gone.txt"});
    msg.answer(zz::ResultRetry);
    msg.answer(zz::ResultCancel);
    basCommon::ExecuteFile(fileIds[0]);
    ASSERT_EQ(msg.asked.size(), 2u);
    EXPECT_EQ(msg.asked[0].prompt, "Wrong Media or\r\nFile Does Not Exist !!");
    EXPECT_EQ(msg.asked[0].style, zz::RetryCancel);
    EXPECT_TRUE(host.opened.isEmpty());
}

TEST_F(LaunchFixture, OpticalMediumAsksForTheDrive)
{
    const QString other = box.file("otherdrive");
    QDir().mkpath(other + medium + "/docs");
    QFile(other + medium + "/docs/a.txt").open(QIODevice::WriteOnly);
    catalogue(5, 5, {"a.txt"});
    host.answerDrive = other;
    basCommon::ExecuteFile(fileIds[0]);
    ASSERT_EQ(host.asked.size(), 1);
    ASSERT_EQ(host.opened.size(), 1);
    EXPECT_EQ(host.opened[0].toLocalFile(), other + medium + "/docs/a.txt");
}

TEST_F(LaunchFixture, UnknownTypeAndProgramFiles)
{
    QFile f(medium + "/docs/tool");
    f.open(QIODevice::WriteOnly);
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    f.close();
    QFile(medium + "/docs/x.unknown").open(QIODevice::WriteOnly);
    catalogue(3, 3, {"tool", "x.unknown"});

    msg.answer(zz::ResultNo);
    basCommon::ExecuteFile(fileIds[0]);
    EXPECT_TRUE(host.opened.isEmpty()); // a program is only run when the user says so
    EXPECT_TRUE(msg.asked.back().prompt.startsWith("This file is a program:"));

    host.openResult = false;
    basCommon::ExecuteFile(fileIds[1]);
    EXPECT_EQ(msg.asked.back().prompt, "Unknown File Type\r\nOr No File Association found");
}

TEST_F(LaunchFixture, ZipWithoutEntriesAsksFirst)
{
    catalogue(3, 3, {"a.zip"});
    msg.answer(zz::ResultNo);
    basCommon::ExecuteZip(fileIds[0]);
    ASSERT_EQ(msg.asked.size(), 1u);
    EXPECT_EQ(msg.asked[0].prompt, "Zip Info was not scanned!!\r\nDo You Want To Open The Zip File Anyway?");
    EXPECT_TRUE(host.zips.isEmpty());
    EXPECT_FALSE(basCommon::IsZipScanned(fileIds[0]));
}

TEST_F(LaunchFixture, FolderOpensOrAsksForTheMedium)
{
    catalogue(3, 3, {});
    basCommon::ExecuteDir(dirId);
    ASSERT_EQ(host.opened.size(), 1);
    EXPECT_EQ(host.opened[0].toLocalFile(), medium + "/docs");

    QDir(medium + "/docs").removeRecursively();
    msg.answer(zz::ResultCancel);
    basCommon::ExecuteDir(dirId);
    EXPECT_EQ(msg.asked.back().prompt, "Wrong Media or\r\nDirectory Does Not Exist !!");
    EXPECT_EQ(host.opened.size(), 1);
}

// Which files the desktop has a program for, by the lists it keeps: a type
// or a type it derives from, named with a program; removed or empty
// associations do not count.
TEST(DesktopAssociations, AFileOpensOnlyWhereSomeProgramTakesItsType)
{
    zz::test::SandboxDir box;
    auto write = [&](const QString &name, const QByteArray &text) {
        QDir().mkpath(QFileInfo(box.file(name)).path());
        QFile f(box.file(name));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return box.file(name);
    };
    zz::DesktopAssociations where;
    where.listFiles << write("config/mimeapps.list", "[Default Applications]\nimage/png=viewer.desktop\n"
                                                     "image/gif=\n[Removed Associations]\naudio/mpeg=player.desktop\n")
                    << write("data/applications/mimeinfo.cache", "[MIME Cache]\ntext/plain=editor.desktop;\n");
    where.desktopDirs << QFileInfo(write("data/applications/reader.desktop",
                                         "[Desktop Entry]\nName=Reader\nMimeType=application/pdf;\n"))
                             .path();
    where.mailcaps << write("mailcap", "# comment\nvideo/*; player %s\n");
    const struct
    {
        const char *file;
        QByteArray bytes;
        bool opens;
    } cases[] = {
        {"a.png", QByteArray("\x89PNG\r\n\x1a\n", 8), true},
        {"b.txt", "plain words\n", true},
        {"c.c", "int main() { return 0; }\n", true}, // a C source is plain text too
        {"d.pdf", "%PDF-1.4\n", true},
        {"e.mp4", QByteArray(64, '\0'), true},
        {"f.gif", "GIF89a", false},
        {"g.mp3", "ID3", false},
        {"h.zzunknown", QByteArray("\x01\x02\x03\x04", 4), false},
    };
    for (const auto &c : cases) {
        const QString path = write(QStringLiteral("files/") + c.file, c.bytes);
        EXPECT_EQ(zz::desktopOpensFile(path, where), c.opens) << c.file;
    }
}

// Launching a file no program takes says why, at once, instead of handing
// it to the desktop's opener, which fails later without a word.
TEST_F(LaunchFixture, AFileWithoutAProgramForItsTypeIsReported)
{
    // The MIME database is found (once per process) before the folders that
    // hold the associations are emptied.
    ASSERT_TRUE(QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")).isValid());
    const ScopedEnv data("XDG_DATA_DIRS", box.file("no-data").toUtf8());
    const ScopedEnv config("XDG_CONFIG_DIRS", box.file("no-config").toUtf8());
    zz::setLaunchHost(nullptr); // the program's own opener
    {
        QFile f(medium + "/docs/blob.zzunknown");
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray("\x01\x02\x03\x04", 4));
    }
    catalogue(3, 3, {"blob.zzunknown"});
    basCommon::ExecuteFile(fileIds[0]);
    ASSERT_EQ(msg.asked.size(), 1u);
    EXPECT_EQ(msg.asked[0].prompt, "Unknown File Type\r\nOr No File Association found");
}

// The desktop's opener may start and then fail: it found no program for the
// file, or the program it found could not run (a terminal program with no
// terminal). Only the first blames the file's type; the second says the
// program could not be started, and why when the opener said.
TEST_F(LaunchFixture, AnOpenerThatFailsAfterStartingIsReported)
{
    QFile(medium + "/docs/a.txt").open(QIODevice::WriteOnly);
    catalogue(3, 3, {"a.txt"});
    const struct
    {
        int exitCode;
        const char *reason;
        const char *told;
    } cases[] = {
        {3, "no method available for opening 'a.txt'", "Unknown File Type\r\nOr No File Association found"},
        {4, "x-terminal-emulator: not found",
         "The Program For This File\r\nCould Not Be Started\r\n\r\nx-terminal-emulator: not found"},
        {4, "", "The Program For This File\r\nCould Not Be Started"},
        {1, "", "The Program For This File\r\nCould Not Be Started"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exitCode);
        msg.asked.clear();
        host.later = nullptr;
        basCommon::ExecuteFile(fileIds[0]);
        ASSERT_TRUE(host.later);
        EXPECT_TRUE(msg.asked.empty());
        host.later({c.exitCode, QString::fromUtf8(c.reason)});
        ASSERT_EQ(msg.asked.size(), 1u);
        EXPECT_EQ(msg.asked[0].prompt, c.told);
    }

    msg.asked.clear();
    basCommon::ExecuteDir(dirId);
    ASSERT_TRUE(host.later);
    host.later({4, {}});
    ASSERT_EQ(msg.asked.size(), 1u);
    EXPECT_EQ(msg.asked[0].prompt, "Unknown Error\r\nOr No Directory found");
}

// What the opener printed last names the failure; the opener's own name and
// line number in front of it do not help the user.
TEST(LaunchFailure, TheReasonIsTheOpenersLastLineWithoutItsOwnName)
{
    const struct
    {
        QByteArray said;
        QString reason;
    } cases[] = {
        {"/usr/bin/xdg-open: 882: x-terminal-emulator: not found\n", "x-terminal-emulator: not found"},
        {"/usr/bin/xdg-open: line 882: x-terminal-emulator: command not found\n\n",
         "x-terminal-emulator: command not found"},
        {"xdg-open: no method available for opening '/m/a b.txt'\n", "no method available for opening '/m/a b.txt'"},
        {"(gedit:12): Gtk-WARNING **: cannot open display\nSegmentation fault\n", "Segmentation fault"},
        {"caf\xc3\xa9 r\xc3\xa9sum\xc3\xa9: Permission denied", "caf\u00e9 r\u00e9sum\u00e9: Permission denied"},
        {"", ""},
        {"\n  \n", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zz::openerFailureReason(c.said), c.reason) << c.said.toStdString();
    const QString chatter = zz::openerFailureReason(QByteArray(5000, 'x'));
    EXPECT_LE(chatter.size(), 200);
    EXPECT_TRUE(chatter.endsWith(QStringLiteral("...")));
}

// The program's own opener hears xdg-open's exit status: a failure is told,
// a success is not.
TEST_F(LaunchFixture, TheExitStatusOfXdgOpenIsHeard)
{
    ASSERT_TRUE(QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")).isValid());
    QDir().mkpath(box.file("bin"));
    QDir().mkpath(box.file("data/applications"));
    {
        QFile cache(box.file("data/applications/mimeinfo.cache"));
        ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
        cache.write("[MIME Cache]\ntext/plain=editor.desktop;\n");
    }
    const ScopedEnv data("XDG_DATA_DIRS", box.file("data").toUtf8());
    const ScopedEnv path("PATH", box.file("bin").toUtf8() + ':' + qgetenv("PATH"));
    QDir().mkpath(box.file("tmp"));
    const ScopedEnv tmp("TMPDIR", box.file("tmp").toUtf8());
    zz::setLaunchHost(nullptr);
    QFile(medium + "/docs/a.txt").open(QIODevice::WriteOnly);
    catalogue(3, 3, {"a.txt"});

    // The fake opener records what it was given, says what went wrong on its
    // error output as xdg-open does, then ends with the status.
    const QString said = box.file("said");
    const auto opener = [&](int status, const QString &complaint = {}) {
        QFile::remove(said);
        QFile f(box.file("bin/xdg-open"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.part' && mv '%1.part' '%1'\n"
                               "[ -z '%3' ] || echo \"$0: 804: %3\" >&2\nexit %2\n")
                    .arg(said)
                    .arg(status)
                    .arg(complaint)
                    .toUtf8());
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    };
    const auto waitFor = [](const std::function<bool()> &done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    };
    const auto readSaid = [&] {
        QFile f(said);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };

    // A success first: it has long ended when the failures below are heard,
    // and the folder's message differs from the file's.
    opener(0);
    basCommon::ExecuteFile(fileIds[0]);
    waitFor([&] { return QFileInfo::exists(said); });
    EXPECT_EQ(readSaid(), medium + "/docs/a.txt");

    opener(4); // xdg-open: the action failed
    basCommon::ExecuteDir(dirId);
    waitFor([&] { return !msg.asked.empty(); });
    ASSERT_EQ(msg.asked.size(), 1u);
    EXPECT_EQ(msg.asked[0].prompt, "Unknown Error\r\nOr No Directory found");
    EXPECT_EQ(readSaid(), medium + "/docs");

    opener(3); // xdg-open: no program found for the file
    basCommon::ExecuteFile(fileIds[0]);
    waitFor([&] { return msg.asked.size() > 1; });
    ASSERT_EQ(msg.asked.size(), 2u);
    EXPECT_EQ(msg.asked[1].prompt, "Unknown File Type\r\nOr No File Association found");

    // xdg-open: the program it chose runs in a terminal, and there is none.
    opener(4, QStringLiteral("x-terminal-emulator: not found"));
    basCommon::ExecuteFile(fileIds[0]);
    waitFor([&] { return msg.asked.size() > 2; });
    ASSERT_EQ(msg.asked.size(), 3u);
    EXPECT_EQ(msg.asked[2].prompt,
              "The Program For This File\r\nCould Not Be Started\r\n\r\nx-terminal-emulator: not found");
    // The work file that heard the opener is gone with it.
    EXPECT_TRUE(QDir(box.file("tmp")).isEmpty());
}
