#include "shell/StartUp.h"

#include "platform/Settings.h"
#include "shellbase/ShellGlobals.h"
#include "support/TestSupport.h"

#include <QtCore/QSet>
#include <QtGui/QFontDatabase>

#include <gtest/gtest.h>

using basCommon::CatalogChoice;

namespace {

CatalogChoice choiceWith(const QSet<QString> &files, const QSet<QString> &readOnlyRefused = {})
{
    CatalogChoice c;
    c.defaultCatalog = "/prog/Zozivo.cd";
    c.programFolder = "/prog";
    c.fileExists = [files](const QString &p) { return files.contains(p); };
    c.ensureWritable = [files, readOnlyRefused](const QString &p) {
        return files.contains(p) && !readOnlyRefused.contains(p);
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

TEST(StartUp, NoUsableCatalogueGivesEmptyPath)
{
    CatalogChoice none = choiceWith({});
    EXPECT_EQ(basCommon::ChooseCatalogPath(none), "");
    CatalogChoice declined = choiceWith({"/prog/Zozivo.cd"}, {"/prog/Zozivo.cd"});
    EXPECT_EQ(basCommon::ChooseCatalogPath(declined), "");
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
    msg.answer(zz::ResultOk); // closed with the box still ticked
    basCommon::ShowVeryOldNotice();
    ASSERT_EQ(msg.asked.size(), 1u);
    EXPECT_TRUE(msg.asked[0].prompt.contains(") is very old!!"));
    EXPECT_EQ(msg.asked[0].checkCaption, zz::DontShowAgainCaption);
    EXPECT_TRUE(msg.asked[0].checkValue);
    basCommon::ShowVeryOldNotice();
    EXPECT_EQ(msg.asked.size(), 1u);

    zz::settings().remove("Switches");
    msg.answerChecked(zz::ResultOk, false); // unticked: comes again
    basCommon::ShowVeryOldNotice();
    basCommon::ShowVeryOldNotice();
    EXPECT_EQ(msg.asked.size(), 3u);
}

TEST(StartUp, FontFallback)
{
    EXPECT_FALSE(basCommon::isFontValid("No Such Font 12345"));
    const QString f = basCommon::SelectValidFont();
    EXPECT_FALSE(f.isEmpty());
    EXPECT_TRUE(basCommon::isFontValid(f) || f == QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
}
