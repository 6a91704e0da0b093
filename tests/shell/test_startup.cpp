#include "shell/StartUp.h"

#include "platform/Settings.h"
#include "services/ModalRunner.h"
#include "services/MsgBoxService.h"
#include "store/StoreHost.h"
#include "shellbase/ShellGlobals.h"
#include "support/TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include <gtest/gtest.h>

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
