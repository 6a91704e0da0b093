/*
 * Exercises loading and saving of ProgramSettings through basCommon, against a settings store
 * inside a sandbox directory. FakeSettingsHost registers itself for its scope and records the host
 * callbacks that loading and saving trigger: tile loading and start-menu add or remove.
 * ScriptedMsgBox returns canned answers and records each prompt, which is how the one-time skin
 * question is checked. Values are stored as text in the "Switches" section. The tests cover how
 * switches parse, how bad numbers fall back to defaults without stopping the rest of the load, and
 * when form sizes are written at all.
 */
#include "platform/Settings.h"
#include "platform/basError.h"
#include "shellbase/ProgramSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>

using namespace zz;

namespace {
const QString kSw = QStringLiteral("Switches");

struct FakeSettingsHost : ISettingsHost
{
    // Registering in the constructor and clearing in the destructor ties the host to the test's
    // scope. It is declared after the sandbox, so it is destroyed before it.
    FakeSettingsHost() { setSettingsHost(this); }
    ~FakeSettingsHost() override { setSettingsHost(nullptr); }
    void loadPicBackTile() override { calls << QStringLiteral("tile"); }
    void addToStartMenu() override { calls << QStringLiteral("add"); }
    void removeFromStartMenu() override { calls << QStringLiteral("remove"); }
    QStringList calls;
};

// ASSERT_TRUE in a void helper only returns from the helper on failure; the calling test keeps
// running.
void writeIni(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}
} // namespace

TEST(ProgramSettings, FirstStartAsksForSkinsOnceAndUsesDefaults)
{
    test::SandboxDir sandbox;
    test::ScriptedMsgBox box;
    FakeSettingsHost host;
    ProgramSettings = ProgramSettingsRecord{};
    // Set to false so the check below proves the loader wrote the default true instead of keeping
    // the old value.
    ProgramSettings.lNotifyBackup = false; // must be reloaded, not kept
    // The single skin prompt is answered No, so skins stay off and "False" is stored.
    box.answer(ResultNo);
    basCommon::GetProgramSettings();

    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(box.asked[0].prompt, QStringLiteral("Do you want to enable skins"));
    EXPECT_EQ(box.asked[0].style, YesNo);
    const ProgramSettingsRecord &s = ProgramSettings;
    EXPECT_FALSE(s.SkinSupportEnabled);
    EXPECT_EQ(s.SkinName, QStringLiteral("____2222____"));
    EXPECT_EQ(settings().get(kSw, QStringLiteral("SkinName")), QStringLiteral("____2222____"));
    EXPECT_EQ(settings().get(kSw, QStringLiteral("SkinSupportEnabled")), QStringLiteral("False"));
    EXPECT_TRUE(s.lNotifyBackup);
    EXPECT_FALSE(s.lNotifyNewVersion);
    EXPECT_TRUE(s.BackgroundList && s.BackgroundTree && s.BackgroundDetails);
    EXPECT_EQ(s.CurrentBackground, 1);
    EXPECT_EQ(s.StartupDriveSelect, 2);
    EXPECT_EQ(s.htmlColor3, 16711680);
    EXPECT_EQ(s.DefaultFont, QStringLiteral("Arial"));
    // The first load asks for the tile first and then for the start-menu add.
    EXPECT_EQ(host.calls, QStringList({QStringLiteral("tile"), QStringLiteral("add")}));

    // The second start does not ask again.
    basCommon::GetProgramSettings();
    // The second load reads the values stored by the first load and asks nothing.
    EXPECT_EQ(box.asked.size(), 1u);
    EXPECT_FALSE(ProgramSettings.SkinSupportEnabled);
}

TEST(ProgramSettings, SwitchesAndNumbersAsStored)
{
    test::SandboxDir sandbox;
    test::ScriptedMsgBox box;
    FakeSettingsHost host;
    // Only "true" in any letter case reads as true; "1", "yes" and the empty string read as false.
    // A key that was never stored yields the default passed in.
    const struct { const char *stored; bool value; } switches[] = {
        {"TRUE", true}, {"tRuE", true}, {"False", false}, {"1", false}, {"yes", false}, {"", false},
    };
    for (const auto &c : switches) {
        settings().save(kSw, QStringLiteral("lDragDrop"), QString::fromLatin1(c.stored));
        EXPECT_EQ(basCommon::GetSwitchFromReg(QStringLiteral("lDragDrop"), true), c.value) << c.stored;
    }
    EXPECT_TRUE(basCommon::GetSwitchFromReg(QStringLiteral("NeverStored"), true));

    // 0, -3, "abc" and 99999 (too large for the int16_t field) all fall back to 1. The padded " 4
    // " is accepted as 4.
    const struct { const char *stored; int16_t value; } backgrounds[] = {
        {"0", 1}, {"-3", 1}, {"12", 12}, {" 4 ", 4}, {"abc", 1}, {"99999", 1},
    };
    settings().save(kSw, QStringLiteral("SkinName"), QStringLiteral("MySkin"));
    for (const auto &c : backgrounds) {
        settings().save(kSw, QStringLiteral("CurrentBackground"), QString::fromLatin1(c.stored));
        // Fields after a bad number still load.
        settings().save(kSw, QStringLiteral("htmlColor2"), QStringLiteral("143"));
        settings().save(kSw, QStringLiteral("lInteractiveSearch"), QStringLiteral("True"));
        // Reset each round so the checks see values that were loaded, not values kept from the
        // last round.
        ProgramSettings = ProgramSettingsRecord{};
        basCommon::GetProgramSettings();
        EXPECT_EQ(ProgramSettings.CurrentBackground, c.value) << c.stored;
        EXPECT_EQ(ProgramSettings.htmlColor2, 143) << c.stored;
        EXPECT_TRUE(ProgramSettings.lInteractiveSearch) << c.stored;
        EXPECT_EQ(ProgramSettings.SkinName, QStringLiteral("MySkin"));
    }
    EXPECT_TRUE(box.asked.empty());
    // The bad values were logged, not shown.
    EXPECT_TRUE(QFile::exists(errorLogPath()));
}

TEST(ProgramSettings, IniBackgroundSwitchTurnsOffAllThree)
{
    test::SandboxDir sandbox;
    test::ScriptedMsgBox box;
    // The master "Background=false" overrides BackgroundList=true and turns all three background
    // switches off.
    writeIni(sandbox.file("Zozivo.ini"), "[Switches]\r\nBackgroundList=true\r\nBackground=false\r\n");
    basCommon::GetProgramSettings();
    EXPECT_FALSE(ProgramSettings.BackgroundList);
    EXPECT_FALSE(ProgramSettings.BackgroundTree);
    EXPECT_FALSE(ProgramSettings.BackgroundDetails);

    // Without the master key, only the named switch goes off and the other two keep their default
    // of true.
    writeIni(sandbox.file("Zozivo.ini"), "[Switches]\r\nBackgroundTree=FALSE\r\n");
    basCommon::GetProgramSettings();
    EXPECT_TRUE(ProgramSettings.BackgroundList);
    EXPECT_FALSE(ProgramSettings.BackgroundTree);
}

TEST(ProgramSettings, SaveAndLoadRoundTrip)
{
    test::SandboxDir sandbox;
    test::ScriptedMsgBox box;
    FakeSettingsHost host;
    box.answer(ResultYes);
    basCommon::GetProgramSettings();
    ProgramSettingsRecord &s = ProgramSettings;
    s.lEnableSkinSupport = false;
    // With shell integration off, saving ends with removeFromStartMenu, as the next check shows.
    s.lShellIntegration = false;
    s.FreeDbUrl = QStringLiteral("http://cddb.example/~cddb/cddb.cgi");
    s.FreeDbArtistBeforeIf = QStringLiteral("The, A");
    s.FreeDbEmail = QStringLiteral("ann@example.org");
    s.htmlColor4 = 0x123456;
    s.StartupDriveSelect = 3;
    s.CurrentBackground = 7;
    s.DefaultFont = QStringLiteral("Tahoma");
    s.SkinName = QStringLiteral("Blue");
    basCommon::SaveProgramSettings();
    EXPECT_EQ(host.calls.last(), QStringLiteral("remove"));
    EXPECT_EQ(settings().get(kSw, QStringLiteral("lEnableSkinSupport")), QStringLiteral("False"));

    // s refers to ProgramSettings itself, so the checks below read the reloaded values.
    ProgramSettings = ProgramSettingsRecord{};
    basCommon::GetProgramSettings();
    EXPECT_FALSE(s.lEnableSkinSupport);
    EXPECT_FALSE(s.lShellIntegration);
    // True because the earlier Yes answer was stored and reloaded; the prompt count of 1 shows it
    // was not asked again.
    EXPECT_TRUE(s.SkinSupportEnabled);
    EXPECT_EQ(s.FreeDbUrl, QStringLiteral("http://cddb.example/~cddb/cddb.cgi"));
    EXPECT_EQ(s.FreeDbArtistBeforeIf, QStringLiteral("The, A"));
    EXPECT_EQ(s.FreeDbEmail, QStringLiteral("ann@example.org"));
    EXPECT_EQ(s.htmlColor4, 0x123456);
    EXPECT_EQ(s.StartupDriveSelect, 3);
    EXPECT_EQ(s.CurrentBackground, 7);
    EXPECT_EQ(s.DefaultFont, QStringLiteral("Tahoma"));
    EXPECT_EQ(s.SkinName, QStringLiteral("Blue"));
    EXPECT_EQ(box.asked.size(), 1u);
}

TEST(ProgramSettings, FormSizes)
{
    test::SandboxDir sandbox;
    // Sizes equal to the defaults are not written at all.
    basCommon::SaveFormSizeSettings(QStringLiteral("frmSearch"), 9000, 6000, 9000, 6000);
    EXPECT_FALSE(settings().contains(QStringLiteral("Defaults"), QStringLiteral("frmSearch_width")));
    EXPECT_FALSE(settings().contains(QStringLiteral("Defaults"), QStringLiteral("frmSearch_height")));
    basCommon::SaveFormSizeSettings(QStringLiteral("frmSearch"), 9500, 6000, 9000, 6000);
    EXPECT_EQ(settings().get(QStringLiteral("Defaults"), QStringLiteral("frmSearch_width")), QStringLiteral("9500"));
    // The width comes back from storage; the height key was never written, so it falls back to the
    // default 6000.
    const basCommon::FormSize size = basCommon::GetFormSizeSettings(QStringLiteral("frmSearch"), 9000, 6000);
    EXPECT_EQ(size.width, 9500.0f);
    EXPECT_EQ(size.height, 6000.0f);
    // Back at the default: the stored value stays.
    basCommon::SaveFormSizeSettings(QStringLiteral("frmSearch"), 9000, 6000, 9000, 6000);
    EXPECT_EQ(settings().get(QStringLiteral("Defaults"), QStringLiteral("frmSearch_width")), QStringLiteral("9500"));
    settings().save(QStringLiteral("Defaults"), QStringLiteral("frmX_width"), QStringLiteral("wide"));
    // A stored width that is not a number falls back to the default 4000.
    EXPECT_EQ(basCommon::GetFormSizeSettings(QStringLiteral("frmX"), 4000, 3000).width, 4000.0f);
}
