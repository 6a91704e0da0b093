// The Options dialog's model: result bits, what OK stores, Defaults, the
// rules between controls, validation and the remembered size. No widgets.
#include "platform/Settings.h"
#include "services/ImageSupport.h"
#include "services/ServiceHooks.h"
#include "shell/StartUp.h"
#include "shell/frmOptionsModel.h"
#include "shellbase/ProgramSettings.h"
#include "store/StoreHost.h"
#include "support/TestSupport.h"

#include <QtCore/QHash>
#include <QtGui/QFontInfo>
#include <QtGui/QGuiApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace zz;

namespace
{

const QString kSw = QStringLiteral("Switches");

struct QuietSettingsHost : ISettingsHost {
    QuietSettingsHost() { setSettingsHost(this); }
    ~QuietSettingsHost() override { setSettingsHost(nullptr); }
};

// Fonts and pictures of a small made-up system.
struct FakeOptionsHost : IOptionsHost {
    FakeOptionsHost() { setOptionsHost(this); }
    ~FakeOptionsHost() override { setOptionsHost(nullptr); }
    QStringList screenFonts() override { return fonts; }
    bool isFontValid(const QString &name) override
    {
        return std::any_of(fonts.begin(), fonts.end(),
            [&](const QString &f) { return f.compare(name, Qt::CaseInsensitive) == 0; });
    }
    QString selectValidFont() override { return fonts.value(0); }
    QString fontInUse(const QString &name) override { return drawnWith.value(name); }
    QImage backgroundImage(int16_t n) override
    {
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(QColor(n * 20, 0, 0));
        return img;
    }
    void forcePaint() override { painted = true; }
    QStringList fonts = { "Tahoma", "DejaVu Sans", "arial", "Zapf Chancery" };
    // The family a font name is drawn with; "" stands for the application's font.
    QHash<QString, QString> drawnWith;
    bool painted = false;
};

// A sandboxed program with settings loaded and a fresh, prepared dialog model.
struct OptionsFixture : ::testing::Test {
    test::SandboxDir sandbox;
    test::ScriptedMsgBox box;
    QuietSettingsHost settingsHost;
    FakeOptionsHost host;
    OptionsModel model;

    void SetUp() override
    {
        settings().save(kSw, "SkinName", "____2222____");
        settings().save(kSw, "SkinSupportEnabled", "False");
    }
    // Every case of a table starts from the same store.
    void fresh()
    {
        settings().remove(kSw);
        SetUp();
        open();
    }
    void open()
    {
        ProgramSettings = ProgramSettingsRecord {};
        basCommon::GetProgramSettings();
        reopen();
    }
    // The next ShowOptions of the same run: a fresh window, the same record.
    void reopen()
    {
        model = OptionsModel();
        model.formLoad();
        model.formPrepare();
        model.clearFlags();
    }
    int16_t ok()
    {
        EXPECT_TRUE(model.btnOk_Click());
        return model.result();
    }
    QString stored(const char *key) { return settings().get(kSw, QLatin1String(key)); }
};

} // namespace

TEST_F(OptionsFixture, ResultBitsFollowWhatWasDoneBeforeOk)
{
    // Defaults asks the first-start skin question again.
    auto defaults = [this](OptionsModel &m, int32_t skinAnswer) {
        box.answer(skinAnswer);
        m.btnRestoreDefaults_Click();
    };
    const struct {
        const char *name;
        std::function<void(OptionsModel &)> act;
        bool pressOk;
        int16_t result;
    } cases[] = {
        { "ok untouched", [](OptionsModel &) {}, true, 1 },
        { "cancel", [](OptionsModel &) {}, false, 256 },
        { "defaults then ok", [&](OptionsModel &m) { defaults(m, ResultNo); }, true, 3 },
        { "defaults turning skins on", [&](OptionsModel &m) { defaults(m, ResultYes); }, true, 11 },
        { "defaults then cancel", [&](OptionsModel &m) { defaults(m, ResultNo); }, false, 256 },
        { "other background", [](OptionsModel &m) { m.cboBackground_Click(2); }, true, 5 },
        { "other background and back",
            [](OptionsModel &m) {
                m.cboBackground_Click(2);
                m.cboBackground_Click(0);
            },
            true, 1 },
        { "skin on", [](OptionsModel &m) { m.labelClick(OptionBox::SkinSupport); }, true, 9 },
        { "skin on and off",
            [](OptionsModel &m) {
                m.labelClick(OptionBox::SkinSupport);
                m.setValue(OptionBox::SkinSupport, 0);
            },
            true, 1 },
        { "background forgotten by defaults",
            [&](OptionsModel &m) {
                m.cboBackground_Click(4);
                defaults(m, ResultNo); // the rule runs again against the reloaded value
            },
            true, 3 },
        { "everything",
            [&](OptionsModel &m) {
                defaults(m, ResultNo);
                m.cboBackground_Click(4);
                m.labelClick(OptionBox::SkinSupport);
            },
            true, 15 },
        { "everything cancelled", [](OptionsModel &m) { m.labelClick(OptionBox::SkinSupport); }, false, 256 },
    };
    for (const auto &c : cases) {
        fresh();
        c.act(model);
        if (c.pressOk) {
            EXPECT_TRUE(model.btnOk_Click()) << c.name;
        }
        EXPECT_EQ(model.result(), c.result) << c.name;
    }
}

TEST_F(OptionsFixture, OkStoresEveryBoxUnderItsKey)
{
    open();
    const struct {
        OptionBox box;
        const char *key;
        const char *stored; // after the box was turned to the opposite of its default
    } cases[] = {
        { OptionBox::AutoNewVersion, "lNotifyNewVersion", "True" },
        { OptionBox::ConfirmInternetConnection, "lNotifyNoInternet", "False" },
        { OptionBox::AutoSendError, "lNotifyErrorSend", "False" },
        { OptionBox::ConfirmCompact, "lNotifyCompact", "False" },
        { OptionBox::ConfirmBackup, "lNotifyBackup", "False" },
        { OptionBox::ConfirmSaveAs, "lNotifySaveAs", "False" },
        { OptionBox::ConfirmUpgrade, "lNotifyUpgrade", "False" },
        { OptionBox::ConfirmExport, "lNotifyExport", "False" },
        { OptionBox::ConfirmExport_Search, "lNotifyExport_Search", "False" },
        { OptionBox::InteractiveSearch, "lInteractiveSearch", "True" },
        { OptionBox::NotifyPackGarbage, "lNotifyPackGarbage", "True" },
        { OptionBox::ShellIntegrate, "lShellIntegration", "False" },
        { OptionBox::DragDrop, "lDragDrop", "False" },
        { OptionBox::RetainSize, "RetainSize", "False" },
        { OptionBox::EnableAutoInsert, "lEnableAutoInsert", "False" },
        { OptionBox::NotifyCdChange, "lNotifyCdChange", "False" },
        { OptionBox::AssumeEnhancedCd, "lAssumeEnhancedCd", "True" },
        { OptionBox::NotifyEnhancedCd, "lNotifyEnhancedCd", "False" },
        { OptionBox::Unicode, "UnicodeEnabled", "False" },
        { OptionBox::SkinSupport, "SkinSupportEnabled", "True" },
        { OptionBox::FreeDbUse, "FreeDbEnabled", "True" },
    };
    for (const auto &c : cases) {
        ASSERT_EQ(QString::fromLatin1(optionBoxInfo(c.box).key), QString::fromLatin1(c.key));
        EXPECT_NE(stored(c.key), QLatin1String(c.stored)) << c.key << " before OK";
        model.setValue(c.box, model.value(c.box) ? 0 : 1);
    }
    ok();
    for (const auto &c : cases) {
        EXPECT_EQ(stored(c.key), QLatin1String(c.stored)) << c.key;
        EXPECT_EQ(ProgramSettings.*optionBoxInfo(c.box).field, QLatin1String(c.stored) == "True") << c.key;
    }
    // Skin support is stored twice; the untouched fields keep their values.
    EXPECT_EQ(stored("lEnableSkinSupport"), "True");
    EXPECT_EQ(stored("StartupDriveSelect"), "2");
    EXPECT_EQ(stored("htmlColor3"), "16711680");
}

TEST_F(OptionsFixture, OkStoresTextsFontAndBackground)
{
    open();
    model.labelClick(OptionBox::FreeDbUse);
    model.fldFreeDbPath_Change(QStringLiteral("/srv/cddb"));
    model.setFreeDbBefore(QStringLiteral("Live"));
    model.setFreeDbAfter(QStringLiteral("Remix"));
    model.setFontIndex(model.fontNames().indexOf("Zapf Chancery"));
    model.cboBackground_Click(2);
    model.labelClick(OptionBox::Background);
    ok();

    const struct {
        const char *section;
        const char *key;
        const char *value;
    } table[] = {
        { "Switches", "FreedbDatabasePath", "/srv/cddb/" },
        { "Switches", "FreeDbUrl", "" },
        { "Switches", "FreeDbUseDatabase", "True" },
        { "Switches", "FreeDbUseUrl", "False" },
        { "Switches", "FreeDbEnabled", "True" },
        { "Switches", "FreeDbArtistBeforeIf", "Live" },
        { "Switches", "FreeDbArtistAfterIf", "Remix" },
        { "Switches", "DefaultFont", "Zapf Chancery" },
        { "Switches", "CurrentBackground", "-3" },
        { "Fonts", "Default", "Zapf Chancery" },
    };
    for (const auto &t : table)
        EXPECT_EQ(settings().get(QLatin1String(t.section), QLatin1String(t.key), "<missing>"),
            QLatin1String(t.value))
            << t.section << "/" << t.key;
    EXPECT_EQ(UiFontName, "Zapf Chancery");
    EXPECT_EQ(services::uiFontName(), "Zapf Chancery");

    // Opened again in the same run: the third entry, box unchecked, and any
    // entry counts as a change while the stored value is negative.
    reopen();
    EXPECT_EQ(model.backgroundIndex(), 2);
    EXPECT_EQ(model.value(OptionBox::Background), 0);
    model.cboBackground_Click(2);
    EXPECT_TRUE(model.lBackgroundChanged);
    // The next start reads it as 1.
    basCommon::GetProgramSettings();
    EXPECT_EQ(ProgramSettings.CurrentBackground, 1);
}

TEST_F(OptionsFixture, UninstalledFontFallsBackForTheInterfaceOnly)
{
    host.fonts = { "Tahoma", "Courier" };
    UiFontName = QStringLiteral("Nowhere Sans");
    open();
    // Neither "Arial" nor the interface's font is among the fonts: the first
    // entry is selected.
    EXPECT_EQ(model.fontText(), "Courier");
    model.setFontIndex(model.fontIndex()); // and picked
    host.fonts = { "Tahoma" }; // the font went away while the dialog was open
    ok();
    EXPECT_EQ(UiFontName, "Tahoma");
    EXPECT_EQ(settings().get("Fonts", "Default"), "Tahoma");
    EXPECT_EQ(ProgramSettings.DefaultFont, "Courier");
}

TEST_F(OptionsFixture, FontIsFoundWithoutRegardToCase)
{
    open();
    EXPECT_EQ(model.fontNames(), QStringList({ "arial", "DejaVu Sans", "Tahoma", "Zapf Chancery" }));
    EXPECT_EQ(model.fontText(), "arial");
}

// Family names as a desktop with a CJK font and several foundries lists them.
TEST_F(OptionsFixture, TheFontInUseIsFoundUnderTheNameTheListGivesIt)
{
    host.fonts = { "C059 [UKWN]", "C059 [urw]", "DejaVu Sans", "Nimbus Sans [urw]", "Nimbus Sans [UKWN]",
        "Noto Sans CJK JP", "Sans Serif" };
    host.drawnWith = { { "", "DejaVu Sans" }, { "Nimbus Sans", "Nimbus Sans [urw]" }, { "Tahoma", "DejaVu Sans" } };
    const struct {
        const char *uiFont;
        const char *selected;
    } cases[] = {
        { "", "DejaVu Sans" }, // a catalogue without a font of its own: the application's
        { "Nimbus Sans", "Nimbus Sans [urw]" },
        { "Tahoma", "DejaVu Sans" }, // not installed: what stands in for it
        { "noto sans cjk jp", "Noto Sans CJK JP" },
        { "Sans Serif", "Sans Serif" },
    };
    for (const auto &c : cases) {
        UiFontName = QLatin1String(c.uiFont);
        open();
        EXPECT_EQ(model.fontText(), QLatin1String(c.selected)) << c.uiFont;
    }
}

// OK after a change on the freedb page alone stores no font, whatever the
// list shows; a font the user picks is stored.
TEST_F(OptionsFixture, OkStoresAFontOnlyWhenOneWasPicked)
{
    host.fonts = { "C059 [UKWN]", "DejaVu Sans" };
    UiFontName = QStringLiteral("Nowhere Sans");
    open();
    ASSERT_EQ(model.fontText(), "C059 [UKWN]");
    model.labelClick(OptionBox::FreeDbUse);
    ok();
    EXPECT_TRUE(ProgramSettings.FreeDbEnabled);
    EXPECT_FALSE(settings().contains("Fonts", "Default"));
    EXPECT_EQ(settings().get(kSw, "DefaultFont", "<missing>"), "Arial");
    EXPECT_EQ(UiFontName, "Nowhere Sans");

    // Defaults forgets a pick made before it.
    model.setFontIndex(1);
    box.answer(ResultNo);
    model.btnRestoreDefaults_Click();
    ok();
    EXPECT_FALSE(settings().contains("Fonts", "Default"));

    model.setFontIndex(1);
    ok();
    EXPECT_EQ(settings().get("Fonts", "Default"), "DejaVu Sans");
    EXPECT_EQ(ProgramSettings.DefaultFont, "DejaVu Sans");
}

TEST_F(OptionsFixture, DataPathGetsOneTrailingSeparatorAndEmptyStaysEmpty)
{
    for (const auto &[typed, kept] : { std::pair<QString, QString> { "/srv/cddb", "/srv/cddb/" },
             { "/srv/cddb/", "/srv/cddb/" }, { "", "" } }) {
        open();
        model.labelClick(OptionBox::FreeDbUse);
        model.fldFreeDbPath_Change(typed);
        ok();
        EXPECT_EQ(stored("FreedbDatabasePath"), kept) << typed.toStdString();
    }
}

TEST_F(OptionsFixture, DefaultsDeletesTheFourSectionsAndReloads)
{
    settings().save("Defaults", "scan_width", "9000");
    settings().save("Options", "Show Tips at Startup", "0");
    settings().save("Fonts", "Default", "Tahoma");
    settings().save(kSw, "lNotifyBackup", "False");
    settings().save(kSw, "CurrentBackground", "4");
    settings().save("Recent", "File1", "/tmp/a.cd");
    open();
    EXPECT_EQ(model.value(OptionBox::ConfirmBackup), 0);
    box.asked.clear();
    box.answer(ResultYes); // the skin question comes again

    model.btnRestoreDefaults_Click();

    for (const char *section : { "Defaults", "Options", "Fonts" })
        EXPECT_TRUE(settings().keys(QLatin1String(section)).isEmpty()) << section;
    EXPECT_EQ(settings().get("Recent", "File1"), "/tmp/a.cd");
    ASSERT_EQ(box.asked.size(), 2u);
    EXPECT_EQ(box.asked[0].prompt, "Do you want to enable skins");
    EXPECT_EQ(box.asked[1].prompt, "Factory Defaults Restored!!");
    EXPECT_EQ(box.asked[1].style, OkOnly);
    EXPECT_EQ(box.asked[1].fontSize, 14);
    EXPECT_TRUE(host.painted);
    EXPECT_TRUE(model.lDefaultsRestored);
    EXPECT_EQ(model.value(OptionBox::ConfirmBackup), 1);
    EXPECT_EQ(model.backgroundIndex(), 0);
    EXPECT_EQ(model.value(OptionBox::SkinSupport), 1);
    EXPECT_FALSE(model.backgroundControlsEnabled());
    EXPECT_TRUE(ProgramSettings.lNotifyBackup);
    // Cancel afterwards: the defaults stay.
    EXPECT_EQ(model.result(), OptionsCancelled);
    EXPECT_EQ(stored("CurrentBackground"), "");

    // With nothing stored at all it still works and says so.
    box.asked.clear();
    model.btnRestoreDefaults_Click();
    ASSERT_FALSE(box.asked.empty());
    EXPECT_EQ(box.asked.back().prompt, "Factory Defaults Restored!!");
}

TEST_F(OptionsFixture, ServerNameIsCheckedBeforeAnythingIsStored)
{
    const struct {
        const char *server;
        bool accepted;
    } cases[] = {
        { "gnudb.gnudb.org", true },
        { "cddb.example.net:8880", true },
        { "", true },
        { "http://gnudb.gnudb.org", false },
        { "host/~cddb/evil?cmd=", false },
        { " gnudb.gnudb.org", false },
        { "a b", false },
    };
    for (const auto &c : cases) {
        fresh();
        box.asked.clear();
        model.labelClick(OptionBox::DragDrop);
        model.fldFreeDbUrl_Change(QLatin1String(c.server));
        EXPECT_EQ(model.btnOk_Click(), c.accepted) << c.server;
        EXPECT_EQ(model.lOk, c.accepted) << c.server;
        EXPECT_EQ(stored("lDragDrop") == "False", c.accepted) << c.server;
        if (c.accepted) {
            EXPECT_TRUE(box.asked.empty()) << c.server;
        } else {
            ASSERT_EQ(box.asked.size(), 1u) << c.server;
            EXPECT_TRUE(box.asked[0].prompt.contains("is not a valid server name")) << c.server;
            EXPECT_EQ(model.result(), OptionsCancelled);
        }
    }
    // A value stored earlier that the user did not touch passes unchanged.
    settings().save(kSw, "FreeDbUrl", "legacy host");
    open();
    EXPECT_EQ(ok(), OptionsFontsChanged);
    EXPECT_EQ(stored("FreeDbUrl"), "legacy host");
}

TEST_F(OptionsFixture, FreeDbSourceKeepsOnlyOneFieldFilled)
{
    open();
    model.labelClick(OptionBox::FreeDbUse);
    // The server option with an empty server: the program has no server of
    // its own to fill in.
    model.fldFreeDbPath_Change("/srv/cddb");
    EXPECT_TRUE(model.freeDbOption(1));
    model.optFreeDbIntExt_Click(0);
    EXPECT_TRUE(model.freeDbOption(0));
    EXPECT_FALSE(model.freeDbOption(1));
    EXPECT_EQ(model.freeDbUrl(), "");
    EXPECT_EQ(model.freeDbPath(), "");
    // A typed server stays; the path goes.
    model.fldFreeDbUrl_Change("my.server.org");
    model.fldFreeDbPath_Change("/data");
    EXPECT_EQ(model.freeDbUrl(), "");
    model.fldFreeDbUrl_Change("my.server.org");
    EXPECT_TRUE(model.freeDbOption(0));
    EXPECT_EQ(model.freeDbPath(), "");
    model.optFreeDbIntExt_Click(0);
    EXPECT_EQ(model.freeDbUrl(), "my.server.org");
    // "Use Internal Database" empties the server.
    model.optFreeDbIntExt_Click(1);
    EXPECT_EQ(model.freeDbUrl(), "");
    // With the service off the options take no clicks.
    model.labelClick(OptionBox::FreeDbUse);
    model.optFreeDbIntExt_Click(0);
    EXPECT_TRUE(model.freeDbOption(1));
}

TEST_F(OptionsFixture, StoredFreeDbValuesComeBackUnchanged)
{
    settings().save(kSw, "FreeDbEnabled", "True");
    settings().save(kSw, "FreeDbUseUrl", "True");
    settings().save(kSw, "FreeDbUrl", "us.freedb.org");
    settings().save(kSw, "FreedbDatabasePath", "/srv/old/");
    settings().save(kSw, "FreeDbArtistBeforeIf", "Live");
    settings().save(kSw, "FreeDbArtistAfterIf", "Mix");
    settings().save(kSw, "FreeDbEmail", "ann@example.org");
    settings().save(kSw, "lNotifyConnectFreedb", "False");
    open();
    ok();
    for (const auto &[key, value] : { std::pair<const char *, const char *> { "FreeDbEnabled", "True" },
             { "FreeDbUseUrl", "True" }, { "FreeDbUseDatabase", "False" }, { "FreeDbUrl", "us.freedb.org" },
             { "FreedbDatabasePath", "/srv/old/" }, { "FreeDbArtistBeforeIf", "Live" },
             { "FreeDbArtistAfterIf", "Mix" }, { "FreeDbEmail", "ann@example.org" },
             { "lNotifyConnectFreedb", "False" } })
        EXPECT_EQ(stored(key), QLatin1String(value)) << key;
}

TEST_F(OptionsFixture, EmailAddressIsCheckedAndStored)
{
    const struct {
        const char *typed;
        bool accepted;
        const char *kept;
    } cases[] = {
        { "ann@example.org", true, "ann@example.org" },
        { "  ann@mail.example.net ", true, "ann@mail.example.net" },
        { "", true, "" },
        { "ann.example.org", false, "" },
        { "ann@example", false, "" },
        { "ann@.example.org", false, "" },
    };
    for (const auto &c : cases) {
        fresh();
        box.asked.clear();
        model.setFreeDbEmail(QLatin1String(c.typed));
        EXPECT_EQ(model.btnOk_Click(), c.accepted) << c.typed;
        EXPECT_EQ(stored("FreeDbEmail"), QLatin1String(c.kept)) << c.typed;
        if (c.accepted) {
            EXPECT_TRUE(box.asked.empty()) << c.typed;
        } else {
            ASSERT_EQ(box.asked.size(), 1u) << c.typed;
            EXPECT_EQ(box.asked[0].prompt, QStringLiteral("\"%1\" is not a valid e-mail address.").arg(c.typed));
        }
    }
}

TEST_F(OptionsFixture, AnotherServerAsksBeforeTheNextLookup)
{
    settings().save(kSw, "FreeDbUrl", "cddb.example.net");
    settings().save(kSw, "lNotifyConnectFreedb", "False");
    open();
    model.labelClick(OptionBox::FreeDbUse);
    ok();
    EXPECT_EQ(stored("lNotifyConnectFreedb"), "False") << "the same server keeps the owner's Yes";
    reopen();
    model.fldFreeDbUrl_Change("cddb.example.org:8880");
    ok();
    EXPECT_EQ(stored("FreeDbUrl"), "cddb.example.org:8880");
    EXPECT_EQ(stored("lNotifyConnectFreedb"), "True");
}

TEST_F(OptionsFixture, DependantsFollowTheirMastersAndKeepTheirValues)
{
    settings().save(kSw, "lAssumeEnhancedCd", "True");
    open();
    EXPECT_TRUE(model.enabled(OptionBox::NotifyEnhancedCd));
    EXPECT_EQ(model.value(OptionBox::NotifyEnhancedCd), 1);
    model.labelClick(OptionBox::AssumeEnhancedCd);
    EXPECT_FALSE(model.enabled(OptionBox::NotifyEnhancedCd));
    // A disabled dependant's label does nothing; OK stores its mark.
    model.labelClick(OptionBox::NotifyEnhancedCd);
    EXPECT_EQ(model.value(OptionBox::NotifyEnhancedCd), 1);
    model.labelClick(OptionBox::EnableAutoInsert);
    EXPECT_FALSE(model.enabled(OptionBox::NotifyCdChange));
    ok();
    EXPECT_EQ(stored("lNotifyEnhancedCd"), "True");
    EXPECT_EQ(stored("lNotifyCdChange"), "True");
    EXPECT_EQ(stored("lAssumeEnhancedCd"), "False");
}

TEST_F(OptionsFixture, SkinSupportLocksTheBackgroundAndKeepsTheTile)
{
    open();
    frmResources::picBackTile() = QImage();
    model.labelClick(OptionBox::SkinSupport);
    EXPECT_FALSE(model.backgroundControlsEnabled());
    EXPECT_FALSE(model.enabled(OptionBox::Background));
    model.cboBackground_Click(5); // no clicks on a disabled list
    EXPECT_EQ(model.backgroundIndex(), 0);
    model.labelClick(OptionBox::Background);
    EXPECT_EQ(model.value(OptionBox::Background), 1);
    ok();
    EXPECT_TRUE(frmResources::picBackTile().isNull());

    // With skins off OK loads the chosen built-in picture at once.
    ProgramSettings.SkinSupportEnabled = false;
    reopen();
    model.cboBackground_Click(6);
    ok();
    ASSERT_FALSE(frmResources::picBackTile().isNull());
    EXPECT_EQ(frmResources::picBackTile().pixelColor(0, 0), QColor(140, 0, 0));
    // Switched off: no picture.
    reopen();
    model.labelClick(OptionBox::Background);
    ok();
    EXPECT_TRUE(frmResources::picBackTile().isNull());
}

TEST_F(OptionsFixture, PackGarbageSwitchPassesThroughEveryOk)
{
    settings().save(kSw, "lNotifyPackGarbage", "True");
    open();
    EXPECT_FALSE(optionBoxInfo(OptionBox::NotifyPackGarbage).visible);
    model.labelClick(OptionBox::NotifyPackGarbage); // hidden: takes no clicks
    for (int i = 0; i < 3; ++i) {
        ok();
        reopen();
    }
    EXPECT_EQ(stored("lNotifyPackGarbage"), "True");
}

TEST_F(OptionsFixture, RememberedSizeIsWrittenOnlyWhenNotTheDefault)
{
    open();
    EXPECT_EQ(model.widthTwips(), 6250);
    model.sizeChanged(417, 333); // what 6250 x 5000 twips give
    model.SaveSettings();
    EXPECT_TRUE(settings().keys("Defaults").isEmpty());

    model.sizeChanged(600, 333);
    model.SaveSettings();
    EXPECT_EQ(settings().get("Defaults", "scan_width"), "9000");
    EXPECT_FALSE(settings().contains("Defaults", "scan_height"));
    reopen();
    EXPECT_EQ(model.widthTwips(), 9000);
    EXPECT_EQ(model.heightTwips(), 5000);
}

// The real font database: what a start takes, OK in Options without a
// change, and the next start agree; a chosen font comes back after a restart.
TEST(OptionsFontSetting, SurvivesOkAndRestart)
{
    test::SandboxDir sandbox;
    test::ScriptedMsgBox box;
    QuietSettingsHost settingsHost;
    setOptionsHost(nullptr);
    ProgramSettings = ProgramSettingsRecord {};
    basCommon::GetProgramSettings();
    UiFontName = basCommon::StartupFontName();
    const QString first = UiFontName;
    ASSERT_TRUE(basCommon::isFontValid(first)) << first.toStdString();

    auto okOnce = [](const std::function<void(OptionsModel &)> &edit) {
        OptionsModel model;
        model.formLoad();
        model.formPrepare();
        model.clearFlags();
        edit(model);
        EXPECT_TRUE(model.btnOk_Click());
        return model.fontNames();
    };
    const QStringList fonts = okOnce([](OptionsModel &) {});
    EXPECT_EQ(UiFontName, first);
    EXPECT_EQ(basCommon::StartupFontName(), first);

    ASSERT_GE(fonts.size(), 2);
    const QString chosen = fonts.last() == first ? fonts.first() : fonts.last();
    okOnce([&](OptionsModel &m) { m.setFontIndex(int(fonts.indexOf(chosen))); });
    basCommon::GetProgramSettings();
    EXPECT_EQ(basCommon::StartupFontName(), chosen);
    EXPECT_EQ(ProgramSettings.DefaultFont, chosen);
    // The next Options shows it and keeps it.
    okOnce([](OptionsModel &) {});
    EXPECT_EQ(basCommon::StartupFontName(), chosen);
}

// The real font database, with the fonts this machine carries (a desktop's
// CJK font among them, families from several foundries named with their
// foundry): whatever font the interface draws with, the list shows an entry
// that draws the same, and OK after a change on the freedb page alone keeps
// the font of the next start.
TEST(OptionsFontSetting, ListShowsTheFontInUseAndOkWithoutAPickKeepsIt)
{
    test::SandboxDir sandbox;
    test::ScriptedMsgBox box;
    QuietSettingsHost settingsHost;
    setOptionsHost(nullptr);
    ProgramSettings = ProgramSettingsRecord {};
    basCommon::GetProgramSettings();
    const QString started = basCommon::StartupFontName();
    // What a start takes, a catalogue without a font of its own, the
    // application's family by its own name.
    for (const QString &ui : { started, QString(), QFont().family() }) {
        UiFontName = ui;
        OptionsModel model;
        model.formLoad();
        model.formPrepare();
        model.clearFlags();
        const QFont drawn = ui.isEmpty() ? QGuiApplication::font() : QFont(ui);
        EXPECT_EQ(QFontInfo(QFont(model.fontText())).family(), QFontInfo(drawn).family())
            << "interface font \"" << ui.toStdString() << "\", list shows " << model.fontText().toStdString();
        model.labelClick(OptionBox::FreeDbUse);
        EXPECT_TRUE(model.btnOk_Click());
        EXPECT_FALSE(settings().contains("Fonts", "Default"));
        EXPECT_EQ(UiFontName, ui);
        basCommon::GetProgramSettings();
        EXPECT_EQ(ProgramSettings.DefaultFont, "Arial");
        EXPECT_EQ(basCommon::StartupFontName(), started);
    }
}
