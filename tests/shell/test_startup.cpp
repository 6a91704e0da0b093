#include "shell/StartUp.h"

#include "platform/MsgBox.h"
#include "platform/Settings.h"
#include "services/ModalRunner.h"
#include "services/MsgBoxService.h"
#include "shell/StoreHostImpl.h"
#include "store/StoreHost.h"
#include "shellbase/CatalogueHold.h"
#include "shellbase/ShellGlobals.h"
#include "shellbase/WindowFunctions.h"
#include "store/CatalogFile.h"
#include "store/StoreNotice.h"
#include "store/classData.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using basCommon::CatalogChoice;

namespace {

CatalogChoice choiceWith(const QSet<QString> &files, const QSet<QString> &keptReadOnly = {},
                         const QString &reason = {})
{
    CatalogChoice c;
    c.defaultCatalog = "/prog/Zozivo.cd";
    c.programFolder = "/prog";
    c.fileExists = [files](const QString &p) { return files.contains(p); };
    c.ensureWritable = [files, keptReadOnly, reason](const QString &p) {
        basApiFile::DataFileCheck check;
        if (files.contains(p))
            check.access = keptReadOnly.contains(p) ? basApiFile::DataFileAccess::ReadOnly
                                                    : basApiFile::DataFileAccess::Writable;
        if (keptReadOnly.contains(p))
            check.reason = reason;
        return check;
    };
    // A tree without links: "." and ".." go as their text says.
    c.realPath = [](const QString &p) { return QDir::cleanPath(p); };
    return c;
}

} // namespace

TEST(StartUp, CatalogueChoice)
{
    const QSet<QString> files{"/home/ann/my cats/music.cd", "/prog/mycat.cd", "/prog/Zozivo.cd", "/home/ann/recent.cd"};
    const struct {
        const char *commandLine;
        const char *history;
        const char *expected;
    } cases[] = {
        {"/home/ann/my cats/music.cd", "/home/ann/recent.cd", "/home/ann/my cats/music.cd"}, // blanks kept
        {"mycat.cd", "/home/ann/recent.cd", "/prog/mycat.cd"},          // bare name beside the program
        {"\"/home/ann/my cats/music.cd\"", "/home/ann/recent.cd", "/home/ann/recent.cd"}, // quotes stay
        {"/Scan /home/ann/photos", "/home/ann/recent.cd", "/home/ann/recent.cd"},
        {"", "", "/prog/Zozivo.cd"},
        {"", "/home/ann/gone.cd", "/prog/Zozivo.cd"},
    };
    for (const auto &c : cases) {
        CatalogChoice ch = choiceWith(files);
        ch.commandLine = c.commandLine;
        ch.historyFirst = c.history;
        EXPECT_EQ(basCommon::ChooseCatalogPath(ch), c.expected) << c.commandLine;
    }
}

TEST(StartUp, CommandLineThatCannotBeUsedIsIgnoredWithANotice)
{
    const QSet<QString> files{"/prog/Zozivo.cd", "/home/ann/recent.cd", "/home/ann/photo.jpg", "/home/ann/old.cd"};
    const struct {
        const char *commandLine;
        const char *history;
        const char *expected;
        const char *notice; // part of the notice; empty: none
    } cases[] = {
        {"/home/ann/photo.jpg", "/home/ann/recent.cd", "/home/ann/recent.cd", "is not a Zozivo catalog"},
        {"/home/ann/photos", "/home/ann/recent.cd", "/home/ann/recent.cd", "is a folder"},
        {"/home/ann/gone.cd", "/home/ann/recent.cd", "/home/ann/recent.cd", "was not found"},
        {"/Scan /home/ann/photos", "/home/ann/recent.cd", "/home/ann/recent.cd", ""},
        {"/pelk_debug", "/home/ann/recent.cd", "/home/ann/recent.cd", ""},
        {"/home/ann/old.cd", "/home/ann/recent.cd", "/home/ann/old.cd", ""},
        // A recent file that is no catalogue is passed over quietly.
        {"", "/home/ann/photo.jpg", "/prog/Zozivo.cd", ""},
    };
    for (const auto &c : cases) {
        CatalogChoice ch = choiceWith(files);
        ch.commandLine = c.commandLine;
        ch.historyFirst = c.history;
        ch.isFolder = [](const QString &p) { return p == "/home/ann/photos"; };
        ch.refusal = [](const QString &p) { return p.endsWith(".jpg") ? QString("x is not a Zozivo catalog") : QString(); };
        QString notice;
        EXPECT_EQ(basCommon::ChooseCatalogPath(ch, &notice), c.expected) << c.commandLine;
        if (*c.notice)
            EXPECT_TRUE(notice.contains(c.notice)) << c.commandLine << " " << notice.toStdString();
        else
            EXPECT_TRUE(notice.isEmpty()) << c.commandLine;
    }
}

// The forms of the command line: a catalogue, "/Scan <folder>" (the file
// manager's folder command, into the catalogue that opens anyway), and both
// with the catalogue first; the debug switch beside any of them. A notice
// names only what was taken as the catalogue.
TEST(StartUp, CommandLineForms)
{
    const QSet<QString> files{"/prog/Zozivo.cd", "/prog/mycat.cd", "/home/ann/recent.cd", "/home/ann/cat.cd",
                              "/home/ann/my cats/music.cd", "/home/ann/a /Scan b.cd", "/home/ann/photo.jpg"};
    const QSet<QString> folders{"/home/ann/photos", "/home/ann/my photos", "/home/ann/dir.cd"};
    const struct {
        const char *commandLine;
        const char *opens;
        const char *scans;  // the folder catalogued once the window is up
        const char *notice; // part of the notice; empty: none
        const char *notInNotice = "";
    } cases[] = {
        {"/home/ann/cat.cd", "/home/ann/cat.cd", "", ""},
        {"/Scan /home/ann/photos", "/home/ann/recent.cd", "/home/ann/photos", ""},
        {"/Scan /home/ann/my photos", "/home/ann/recent.cd", "/home/ann/my photos", ""},
        {"/home/ann/cat.cd /Scan /home/ann/photos", "/home/ann/cat.cd", "/home/ann/photos", ""},
        {"/home/ann/my cats/music.cd /Scan /home/ann/my photos", "/home/ann/my cats/music.cd",
         "/home/ann/my photos", ""},
        {"mycat.cd /Scan /home/ann/photos", "/prog/mycat.cd", "/home/ann/photos", ""},
        // A file whose whole name holds the switch is that file.
        {"/home/ann/a /Scan b.cd", "/home/ann/a /Scan b.cd", "", ""},
        {"/home/ann/cat.cd /pelk_debug", "/home/ann/cat.cd", "", ""},
        {"/pelk_debug /Scan /home/ann/photos", "/home/ann/recent.cd", "/home/ann/photos", ""},
        {"/pelk_debug", "/home/ann/recent.cd", "", ""},
        // A catalogue named for the scan that cannot be opened: nothing is
        // added to another one.
        {"/home/ann/gone.cd /Scan /home/ann/photos", "/home/ann/recent.cd", "",
         "The catalog \"/home/ann/gone.cd\" given on the command line was not found.", "/Scan"},
        {"/home/ann/dir.cd /Scan /home/ann/photos", "/home/ann/recent.cd", "",
         "\"/home/ann/dir.cd\" given on the command line is a folder", "/Scan"},
        {"/home/ann/photo.jpg /Scan /home/ann/photos", "/home/ann/recent.cd", "", "is not a Zozivo catalog",
         "/Scan"},
        // The catalogue after the folder reads as part of the folder's name.
        {"/Scan /home/ann/photos /home/ann/cat.cd", "/home/ann/recent.cd", "",
         "zozivo [catalog] /Scan <folder>"},
        {"/home/ann/cat.cd /Scan", "/home/ann/cat.cd", "", "zozivo [catalog] /Scan <folder>"},
        {"/home/ann/gone.cd", "/home/ann/recent.cd", "",
         "The catalog \"/home/ann/gone.cd\" given on the command line was not found."},
    };
    for (const auto &c : cases) {
        CatalogChoice ch = choiceWith(files);
        ch.commandLine = c.commandLine;
        ch.historyFirst = "/home/ann/recent.cd";
        ch.isFolder = [folders](const QString &p) { return folders.contains(p); };
        ch.refusal = [](const QString &p) { return p.endsWith(".jpg") ? QString("x is not a Zozivo catalog") : QString(); };
        QString notice, scans;
        SCOPED_TRACE(c.commandLine);
        EXPECT_EQ(basCommon::ChooseCatalogPath(ch, &notice, nullptr, &scans), QString(c.opens));
        EXPECT_EQ(scans, QString(c.scans));
        if (*c.notice) {
            EXPECT_TRUE(notice.contains(c.notice)) << notice.toStdString();
        } else {
            EXPECT_TRUE(notice.isEmpty()) << notice.toStdString();
        }
        if (*c.notInNotice) {
            EXPECT_FALSE(notice.contains(c.notInNotice)) << notice.toStdString();
        }
    }
}

// Relative paths of the command line are read from the folder the program
// starts in, and the catalogue is known by its absolute path from then on
// (the recent files keep that); a bare catalogue name is still looked for
// beside the program. A folder to catalog with no catalogue to go into is
// told so.
TEST(StartUp, CommandLinePathsAreMadeAbsoluteFromTheCurrentFolder)
{
    const QSet<QString> files{"/prog/Zozivo.cd", "/prog/mycat.cd", "/home/ann/recent.cd", "/home/ann/work/rel.cd",
                              "/home/ann/cats/x.cd"};
    const QSet<QString> folders{"/home/ann/work/photos", "/home/ann/photos", "/home/ann/work"};
    const struct {
        const char *commandLine;
        const char *history;
        const char *opens;
        const char *scans;
        const char *notice = "";
    } cases[] = {
        {"./rel.cd", "/home/ann/recent.cd", "/home/ann/work/rel.cd", ""},
        {"../cats/x.cd", "/home/ann/recent.cd", "/home/ann/cats/x.cd", ""},
        {"mycat.cd", "/home/ann/recent.cd", "/prog/mycat.cd", ""},
        {"./rel.cd /Scan photos", "/home/ann/recent.cd", "/home/ann/work/rel.cd", "/home/ann/work/photos"},
        {"/Scan ./photos", "/home/ann/recent.cd", "/home/ann/recent.cd", "/home/ann/work/photos"},
        {"/Scan ../photos/", "/home/ann/recent.cd", "/home/ann/recent.cd", "/home/ann/photos"},
        {"/Scan .", "/home/ann/recent.cd", "/home/ann/recent.cd", "/home/ann/work"},
        {"./gone.cd", "/home/ann/recent.cd", "/home/ann/recent.cd", "",
         "The catalog \"/home/ann/work/gone.cd\" given on the command line was not found."},
        {"/Scan nowhere", "/home/ann/recent.cd", "/home/ann/recent.cd", "",
         "The folder \"/home/ann/work/nowhere\" given after /Scan"},
        // A recent file kept by its relative path names a file of whatever
        // folder the program starts in.
        {"", "./rel.cd", "/prog/Zozivo.cd", ""},
        {"", "rel.cd", "/prog/Zozivo.cd", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.commandLine);
        CatalogChoice ch = choiceWith(files);
        ch.commandLine = c.commandLine;
        ch.historyFirst = c.history;
        ch.currentFolder = "/home/ann/work";
        ch.isFolder = [folders](const QString &p) { return folders.contains(p); };
        QString notice, scans;
        EXPECT_EQ(basCommon::ChooseCatalogPath(ch, &notice, nullptr, &scans), QString(c.opens));
        EXPECT_EQ(scans, QString(c.scans));
        if (*c.notice)
            EXPECT_TRUE(notice.contains(c.notice)) << notice.toStdString();
        else
            EXPECT_TRUE(notice.isEmpty()) << notice.toStdString();
    }
    // A new profile: no catalogue at all, and a folder to catalog.
    for (const char *line : {"/Scan /home/ann/photos", "/Scan photos"}) {
        SCOPED_TRACE(line);
        CatalogChoice ch = choiceWith({});
        ch.commandLine = line;
        ch.currentFolder = "/home/ann/work";
        ch.isFolder = [folders](const QString &p) { return folders.contains(p); };
        QString notice, scans;
        EXPECT_EQ(basCommon::ChooseCatalogPath(ch, &notice, nullptr, &scans), QString());
        EXPECT_EQ(scans, QString());
        EXPECT_TRUE(notice.contains("was not catalogued")) << notice.toStdString();
        EXPECT_TRUE(notice.contains("File > New")) << notice.toStdString();
    }
}

// A path read as the kernel reads it: "link/.." is the folder above the
// link's target; "." and a trailing "/" stand for a folder only; what the
// file system cannot follow is kept as written; a link not gone up from is
// kept. Each path the kernel opens is the same file as the path given back.
TEST(StartUp, PathsFromTheCurrentFolderAreReadAsTheKernelReadsThem)
{
    zz::test::SandboxDir sandbox;
    const QString s = QDir(sandbox.path()).canonicalPath();
    for (const char *folder : {"/work/sub", "/other/target"})
        ASSERT_TRUE(QDir().mkpath(s + folder));
    for (const char *file : {"/work/sub/c.cd", "/other/c.cd", "/work/file.cd"}) {
        QFile f(s + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(s + "/other/target", s + "/work/sub/link"));
    ASSERT_TRUE(QFile::link(s + "/other", s + "/work/plink"));
    const QString work = s + "/work";
    const struct {
        QString path, expected;
    } cases[] = {
        {"sub/link/../c.cd", s + "/other/c.cd"},
        {"sub/link/../../work/file.cd", s + "/work/file.cd"},
        {work + "/sub/link/../c.cd", s + "/other/c.cd"},
        {"../other/c.cd", s + "/other/c.cd"},
        {"./sub/c.cd", s + "/work/sub/c.cd"},
        {"sub/./c.cd", s + "/work/sub/c.cd"},
        {"sub//c.cd", s + "/work/sub/c.cd"},
        {".", work},
        {"sub/", s + "/work/sub"},
        // Links not gone up from stay as written.
        {"sub/link/", s + "/work/sub/link"},
        {"plink/c.cd", s + "/work/plink/c.cd"},
        {"plink/./c.cd", s + "/work/plink/c.cd"},
        // What the kernel would not follow either.
        {"file.cd/../c.cd", s + "/work/file.cd/../c.cd"},
        {"file.cd/", s + "/work/file.cd/"},
        {"file.cd/.", s + "/work/file.cd/."},
        {"gone/../file.cd", s + "/work/gone/../file.cd"},
        {s + "/gone/x.cd", s + "/gone/x.cd"},
        {"/..", "/"},
        {"/", "/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QString got = basCommon::AbsoluteFromFolder(c.path, work);
        EXPECT_EQ(got.toStdString(), c.expected.toStdString());
        const QString given = QDir::isAbsolutePath(c.path) ? c.path : work + "/" + c.path;
        struct stat kernels {}, ours {};
        if (::stat(QFile::encodeName(given).constData(), &kernels) == 0) {
            ASSERT_EQ(::stat(QFile::encodeName(got).constData(), &ours), 0);
            EXPECT_EQ(ours.st_dev, kernels.st_dev);
            EXPECT_EQ(ours.st_ino, kernels.st_ino);
        }
    }
    // Without a folder, a relative path is left as it is.
    EXPECT_EQ(basCommon::AbsoluteFromFolder("sub/link/../c.cd", QString()), "sub/link/../c.cd");
}

// A catalogue named with a "/" after it is no file to the kernel, whatever
// a check that drops the "/" says: the command line names nothing usable.
TEST(StartUp, ACatalogueNamedAsAFolderIsNotFound)
{
    zz::test::SandboxDir sandbox;
    const QString s = QDir(sandbox.path()).canonicalPath();
    for (const char *file : {"/c.cd", "/Zozivo.cd"}) {
        QFile f(s + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    for (const QString &line : {QString("c.cd/"), QString("./c.cd/"), s + "/c.cd/", s + "/c.cd/."}) {
        SCOPED_TRACE(line.toStdString());
        CatalogChoice ch;
        ch.commandLine = line;
        ch.defaultCatalog = s + "/Zozivo.cd";
        ch.programFolder = s;
        ch.currentFolder = s;
        ch.fileExists = [](const QString &p) { return basApiFile::isFileExist(p); };
        ch.ensureWritable = [](const QString &p) {
            basApiFile::DataFileCheck check;
            check.access = QFileInfo(p).isFile() ? basApiFile::DataFileAccess::Writable
                                                 : basApiFile::DataFileAccess::Missing;
            return check;
        };
        ch.isFolder = [](const QString &p) { return QFileInfo(p).isDir(); };
        QString notice;
        EXPECT_EQ(basCommon::ChooseCatalogPath(ch, &notice), s + "/Zozivo.cd");
        EXPECT_TRUE(notice.contains("was not found")) << notice.toStdString();
    }
}

// The same forms through the program's start, as the file manager and a
// user's shell pass them (a name with blanks arrives as one argument): the
// catalogue that opens, the folder handed to the window to catalog, and the
// notice.
TEST(StartUp, CommandLineFormsThroughTheStart)
{
    zz::test::SandboxDir box;
    const QString cat = box.file("my cats.cd"), recent = box.file("recent.cd"), gone = box.file("gone.cd");
    const QString photos = box.file("my photos");
    ASSERT_TRUE(QDir().mkpath(photos));
    for (const QString &path : {cat, recent}) {
        zz::CatalogPath = path;
        classData created;
    }
    zz::store::CatalogFile::flushAll();
    zz::settings().save("History", "HistoryMenu1", recent);
    // Started in the sandbox, as a user's shell starts it there.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(box.path()));
    const QString here = QDir::currentPath();
    const struct {
        QStringList args;
        QString opens, scans, notice;
    } cases[] = {
        {{"zozivo", cat}, cat, "", ""},
        {{"zozivo", "./my cats.cd", "/Scan", "my photos"}, here + "/my cats.cd", here + "/my photos", ""},
        {{"zozivo", "/Scan", photos}, recent, photos, ""},
        {{"zozivo", cat, "/Scan", photos}, cat, photos, ""},
        {{"zozivo", gone, "/Scan", photos}, recent, "",
         "The catalog \"" + gone + "\" given on the command line was not found.\r\n\r\nThe folder \"" + photos
             + "\" was not catalogued."},
        {{"zozivo", "/Scan", photos, cat}, recent, "",
         "The folder \"" + photos + " " + cat + "\" given after /Scan on the command line was not found.\r\n\r\n"
             + "The command line's form is: zozivo [catalog] /Scan <folder>, the catalog first when one is given."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        zz::test::ScriptedMsgBox msg;
        QString scans = "(not started)";
        basCommon::MainWindowStart start;
        start.menuStart = [&](const QString &folder) { scans = folder; };
        ASSERT_TRUE(basCommon::main(c.args, start));
        EXPECT_EQ(zz::CatalogPath, c.opens);
        EXPECT_FALSE(zz::CatalogReadOnly);
        EXPECT_EQ(scans, c.scans);
        QStringList notices;
        for (const auto &asked : msg.asked) {
            if (asked.prompt.contains("command line"))
                notices << asked.prompt;
        }
        EXPECT_EQ(notices, c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
        zz::releaseCatalogue();
    }
    QDir::setCurrent(before);
    zz::CatalogPath.clear();
}

// A catalogue the user may not read, given on the command line: whether it
// can be read is asked first, so one box says so (never an offer to make it
// read-write, nor a window that could only view it), the file's mode stays
// as it was, whatever the questions are answered, and the recent catalogue
// opens. Run by CI as an ordinary user (scripts/unprivileged): the
// superuser reads any file.
TEST(StartUp, AnUnreadableCatalogueOnTheCommandLineIsOneBoxAndItsModeStays)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads any file (shell_unprivileged runs this)";
    zz::test::SandboxDir box;
    const QString recent = box.file("recent.cd");
    for (const QString &path : {recent, box.file("locked.cd")}) {
        zz::CatalogPath = path;
        classData created;
    }
    zz::store::CatalogFile::flushAll();
    const QString locked = box.file("locked.cd");
    for (const mode_t mode : {mode_t(0000), mode_t(0200)}) {
        SCOPED_TRACE(mode);
        zz::settings().save("History", "HistoryMenu1", recent);
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), mode), 0);
        zz::test::ScriptedMsgBox msg;
        for (int i = 0; i < 5; ++i)
            msg.answer(zz::ResultYes);
        ASSERT_TRUE(basCommon::main({"zozivo", locked}, basCommon::MainWindowStart()));
        // Every box about the file, or about reading or writing a catalogue
        // (a first start asks of other things too).
        QStringList said;
        for (const auto &asked : msg.asked)
            if (asked.prompt.contains("locked.cd") || asked.prompt.contains("read-")
                || asked.prompt.contains("view"))
                said << asked.prompt;
        ASSERT_EQ(said.size(), 1) << said.join("\n---\n").toStdString();
        EXPECT_EQ(said[0].toStdString(),
                  ("The file \"" + locked + "\" cannot be read: " + QString::fromLocal8Bit(std::strerror(EACCES))
                   + ".\r\n\r\nIt was left as it is.")
                      .toStdString());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(locked).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(zz::CatalogPath, recent);
        EXPECT_FALSE(zz::CatalogReadOnly);
        zz::releaseCatalogue();
    }
    zz::CatalogPath.clear();
}

TEST(StartUp, CatalogRefusalByContents)
{
    zz::test::SandboxDir box;
    auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(box.file(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return box.file(name);
    };
    auto header = [](int16_t major, int16_t minor) {
        QByteArray b("PELK");
        b.append(char(major)).append('\0').append(char(minor)).append('\0');
        return b + QByteArray(200, '\0');
    };
    const struct {
        QString path;
        bool refused;
    } cases[] = {
        {write("empty.cd", {}), true},
        {write("random.cd", QByteArray(600, 'x')), true},
        {write("short.cd", "PELK"), true},
        {write("current.cd", header(2, 1)), false},
        {write("older.cd", header(1, 1)), false},
        {write("future.cd", header(3, 0)), true},
        {box.path(), true},               // a folder
        {box.file("missing.cd"), false},  // created on open
    };
    for (const auto &c : cases)
        EXPECT_EQ(!basCommon::CatalogRefusal(c.path).isEmpty(), c.refused) << c.path.toStdString();
    EXPECT_TRUE(basCommon::CatalogRefusal(box.file("future.cd")).contains("version 3.0"));
}

TEST(StartUp, VeryOldMeansTwoYearsAfterTheBuild)
{
    const QDate built(2026, 3, 10);
    EXPECT_FALSE(basCommon::IsVeryOld(built, built));
    EXPECT_FALSE(basCommon::IsVeryOld(built, QDate(2028, 3, 10)));
    EXPECT_TRUE(basCommon::IsVeryOld(built, QDate(2028, 3, 11)));
    EXPECT_FALSE(basCommon::IsVeryOld(QDate(), QDate(2099, 1, 1)));
    // A fresh build is not old.
    EXPECT_TRUE(basCommon::BuildDate().isValid());
    EXPECT_FALSE(basCommon::IsVeryOld(basCommon::BuildDate(), QDate::currentDate()));
}

TEST(StartUp, NoQuestionSitsUnderTheSplash)
{
    zz::test::SandboxDir box;
    zz::IMsgBoxService *previous = zz::msgBoxService();
    zz::installQtMsgBoxService();
    int asked = 0, underSplash = 0;
    zz::ScopedModalDriver driver([&](QDialog &d) {
        ++asked;
        for (QWidget *w : QApplication::topLevelWidgets())
            underSplash += w->objectName() == "frmSplash" && w->isVisible();
        d.reject();
    });
    // First start: the skins question comes while the program prepares,
    // and a command line naming no catalogue is answered with a notice.
    ASSERT_TRUE(basCommon::main({"zozivo", box.file("gone.cd")}, basCommon::MainWindowStart()));
    EXPECT_GE(asked, 2);
    EXPECT_EQ(underSplash, 0);
    zz::setMsgBoxService(previous);
    zz::CatalogPath.clear();
}

TEST(StartUp, NoUsableCatalogueGivesEmptyPath)
{
    CatalogChoice none = choiceWith({});
    basApiFile::DataFileCheck access;
    EXPECT_EQ(basCommon::ChooseCatalogPath(none, nullptr, &access), "");
    EXPECT_EQ(access.access, basApiFile::DataFileAccess::Missing);
}

TEST(StartUp, ACatalogueThatStaysReadOnlyIsChosenForViewing)
{
    const QSet<QString> files{"/prog/Zozivo.cd", "/home/ann/recent.cd"};
    for (const QString &reason : {QString(), QStringLiteral("Read-only file system")}) {
        CatalogChoice ch = choiceWith(files, {"/home/ann/recent.cd"}, reason);
        ch.historyFirst = "/home/ann/recent.cd";
        basApiFile::DataFileCheck access;
        EXPECT_EQ(basCommon::ChooseCatalogPath(ch, nullptr, &access), "/home/ann/recent.cd");
        EXPECT_EQ(access.access, basApiFile::DataFileAccess::ReadOnly);
        EXPECT_EQ(access.reason, reason);
    }
}

TEST(StartUp, CommandLineIsJoinedBack)
{
    EXPECT_EQ(basCommon::JoinCommandLine({"zozivo", "/home/ann/my", "cats/music.cd"}), "/home/ann/my cats/music.cd");
    EXPECT_EQ(basCommon::JoinCommandLine({"zozivo"}), "");
}

TEST(StartUp, VeryOldNoticeOncePerVersion)
{
    zz::test::SandboxDir box;
    zz::test::ScriptedMsgBox msg;
    const QDate late = basCommon::BuildDate().addYears(3);
    basCommon::ShowVeryOldNotice(); // a fresh build is not old
    EXPECT_TRUE(msg.asked.empty());
    msg.answer(zz::ResultOk); // closed with the box still ticked
    basCommon::ShowVeryOldNotice(late);
    ASSERT_EQ(msg.asked.size(), 1u);
    EXPECT_TRUE(msg.asked[0].prompt.contains(") is very old!!"));
    EXPECT_EQ(msg.asked[0].checkCaption, zz::DontShowAgainCaption);
    EXPECT_TRUE(msg.asked[0].checkValue);
    basCommon::ShowVeryOldNotice(late);
    EXPECT_EQ(msg.asked.size(), 1u);

    zz::settings().remove("Switches");
    msg.answerChecked(zz::ResultOk, false); // unticked: comes again
    basCommon::ShowVeryOldNotice(late);
    basCommon::ShowVeryOldNotice(late);
    EXPECT_EQ(msg.asked.size(), 3u);
}

TEST(StartUp, FontFallback)
{
    EXPECT_FALSE(basCommon::isFontValid("No Such Font 12345"));
    const QString f = basCommon::SelectValidFont();
    EXPECT_FALSE(f.isEmpty());
    // An installed family, never a generic name the next start would reject.
    EXPECT_TRUE(basCommon::isFontValid(f)) << f.toStdString();
}

TEST(StartUp, ACatalogueBesideALaterVersionsJournalOpensForViewingAndSaysWhy)
{
    zz::test::SandboxDir box;
    zz::test::ScriptedMsgBox boxes;
    zz::installCatalogueTexts();
    const QString path = box.file(QStringLiteral("Shelf.cd"));
    zz::CatalogPath = path;
    zz::CatalogReadOnly = false;
    {
        classData d;
        ASSERT_EQ(d.GetError(), 0);
    }
    zz::store::CatalogFile::flushAll();
    auto read = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray catalogue = read(path);
    // The journal of a change a later version cut off: a mark this version
    // does not know.
    const QString journal = path + QStringLiteral("-journal");
    const QByteArray later = QByteArray("ZZJOURN7") + QByteArray(400, 'x');
    {
        QFile f(journal);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(later);
    }
    EXPECT_TRUE(basCommon::OpensForViewing(path, false));
    ASSERT_EQ(boxes.asked.size(), 1u);
    const QString said = boxes.asked[0].prompt;
    EXPECT_TRUE(said.contains(journal) && said.contains(QLatin1String("a newer version of Zozivo"))
                && said.contains(QLatin1String("opens for viewing only")))
        << said.toStdString();
    EXPECT_EQ(read(path), catalogue);
    EXPECT_EQ(read(journal), later);
    EXPECT_FALSE(QFile::exists(journal + QStringLiteral(".kept")));
    // Once that version has finished with it, it opens for changes again.
    ASSERT_TRUE(QFile::remove(journal));
    EXPECT_FALSE(basCommon::OpensForViewing(path, false));
    EXPECT_EQ(boxes.asked.size(), 1u);
    zz::releaseCatalogue();
    zz::CatalogPath.clear();
}

// What the store tells (a change undone, another program's file) and what
// the start tells of the catalogue (opened for viewing, and why) come one
// box at a time, whichever is told while the other's box is open, and the
// same words still waiting are told once. A real box runs the events while
// it waits for the user: each here lets through every call queued before.
TEST(StartUp, TheStoresNoticesAndTheStartsBoxesComeInTurnNeverOneOverAnother)
{
    struct Face : zz::IMainWindowFace
    {
        void setPanelText(const QString &, int) override {}
        bool mainWindowVisible() const override { return true; }
    } face;
    zz::IMainWindowFace *const before = zz::mainWindowFace();
    zz::setMainWindowFace(&face);
    zz::installStoreHost();
    const auto letQueuedCallsThrough = [] {
        bool reached = false;
        QTimer::singleShot(0, qApp, [&reached] { reached = true; });
        while (!reached)
            QCoreApplication::processEvents();
    };
    const auto storeTells = [&](const QString &path) {
        zz::store::host().notice(zz::store::StoreNotice(zz::store::StoreNotice::Kind::JournalUndone, path));
        letQueuedCallsThrough();
    };
    const QString undone = zz::store::StoreNotice(zz::store::StoreNotice::Kind::JournalUndone, "/d/shelf.cd")
                               .description();
    const QString viewing = QStringLiteral("shelf.cd is open for changes in another Zozivo window, so it opens here "
                                           "for viewing.");
    const struct {
        const char *name;
        std::function<void()> first;  // tells what opens the first box
        std::function<void()> during; // while that box is open
        QStringList told;
    } cases[] = {
        {"the store tells while the start's box is open", [&] { basCommon::tellOnceTheWindowIsUp(viewing); },
         [&] { storeTells("/d/shelf.cd"); }, {viewing, undone}},
        {"the start tells while the store's box is open", [&] { storeTells("/d/shelf.cd"); },
         [&] { basCommon::tellOnceTheWindowIsUp(viewing); }, {undone, viewing}},
        {"the store tells the same twice while the start's box is open",
         [&] { basCommon::tellOnceTheWindowIsUp(viewing); },
         [&] {
             storeTells("/d/shelf.cd");
             storeTells("/d/shelf.cd");
         },
         {viewing, undone}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        struct Boxes : zz::IMsgBoxService
        {
            std::function<void()> during;
            int open = 0, mostOpen = 0;
            QStringList asked;
            int32_t show(zz::MsgBoxRequest &request) override
            {
                asked << request.prompt;
                mostOpen = std::max(mostOpen, ++open);
                if (const auto now = std::exchange(during, nullptr))
                    now();
                --open;
                return zz::ResultOk;
            }
        } boxes;
        boxes.during = c.during;
        zz::IMsgBoxService *const previous = zz::msgBoxService();
        zz::setMsgBoxService(&boxes);
        c.first();
        letQueuedCallsThrough();
        zz::setMsgBoxService(previous);
        EXPECT_EQ(boxes.asked.join(u'\n').toStdString(), c.told.join(u'\n').toStdString());
        EXPECT_EQ(boxes.mostOpen, 1);
    }
    zz::store::setHost(nullptr);
    zz::setMainWindowFace(before);
}
