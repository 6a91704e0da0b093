/*
 * Loads the program-wide ProgramSettings record from the settings store, mostly its "Switches"
 * section plus the background switches in the ini file, and writes it back. Each single-value read
 * or write runs inside basError::trap or its own catch, so one failing value is logged or
 * defaulted while the rest still load. Whole numbers are kept as text and converted by toWhole,
 * which rounds half to even and rejects values out of range. Loading and saving both end by adding
 * or removing the start-menu entry through the settings host; loading also has the host load the
 * background tile. Window sizes use the "Defaults" section instead.
 */
#include "shellbase/ProgramSettings.h"

#include "platform/Folders.h"
#include "platform/MsgBox.h"
#include "platform/OleTypes.h"
#include "platform/ProgramEnd.h"
#include "platform/Settings.h"
#include "platform/basApiFile.h"
#include "platform/basError.h"

#include <cmath>
#include <limits>

namespace zz {

// Holds its member defaults until GetProgramSettings runs.
ProgramSettingsRecord ProgramSettings;

namespace {
// While null, settingsHost hands out the fallback.
ISettingsHost *g_settingsHost = nullptr;
} // namespace

void setSettingsHost(ISettingsHost *host)
{
    g_settingsHost = host;
}

ISettingsHost &settingsHost()
{
    // A plain ISettingsHost whose methods do nothing; being static, the returned reference stays
    // valid.
    static ISettingsHost fallback;
    return g_settingsHost ? *g_settingsHost : fallback;
}

QString iniFilePath()
{
    return folders::readPath(QStringLiteral("Zozivo.ini"));
}

} // namespace zz

namespace basCommon {

namespace {

// The section for every stored value here except window sizes.
const QString kSwitches = QStringLiteral("Switches");
// Used both when the first start stores a skin name and when the stored one is missing.
const QString kDefaultSkin = QStringLiteral("____2222____");

// A whole number as the runtime converts text: blanks allowed, halves to
// even, out of range or not a number is an error.
template <class Int>
Int toWhole(const QString &text, const char *key)
{
    bool ok = false;
    // A 0.5 margin lets values that round into range pass: for int16_t, "32767.4" gives 32767,
    // "32767.5" is rejected, and "-32768.5" passes and rounds to the even -32768. "2.5" gives 2
    // and "3.5" gives 4.
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < double(std::numeric_limits<Int>::min()) - 0.5
        || v >= double(std::numeric_limits<Int>::max()) + 0.5)
        throw zz::ZError(13, QStringLiteral("Type mismatch: %1 = \"%2\"").arg(QLatin1String(key), text));
    return static_cast<Int>(zz::roundHalfEven(v));
}

// One numeric field: a bad stored value is logged and leaves the default.
template <class Int>
void readWhole(Int &field, const char *key, Int def)
{
    // The default goes in as number text, so a missing key converts back to def; a failed read
    // gives empty text, which fails conversion and ends at def too.
    const QString text = GetStringFromReg(QLatin1String(key), QString::number(def), kSwitches);
    try {
        field = toWhole<Int>(text, key);
    } catch (const zz::ZError &e) {
        // On error the field is set back to def instead of keeping any earlier value.
        field = def;
        // Caught here, so the remaining fields still load after the error is handled.
        basError::HandleError(e, QStringLiteral("basCommon.GetProgramSettings"), zz::LogOnly, QString());
    }
}

void readSwitch(bool &field, const char *key, bool def)
{
    field = GetSwitchFromReg(QLatin1String(key), def);
}

void readText(QString &field, const char *key, const QString &def = QString())
{
    field = GetStringFromReg(QLatin1String(key), def, kSwitches);
}

void saveSwitch(bool value, const char *key)
{
    SetSwitchInReg(QLatin1String(key), value);
}

void saveText(const QString &value, const char *key)
{
    SetStringInReg(QLatin1String(key), value, kSwitches);
}

void followShellIntegration(bool on)
{
    // The fallback host does nothing for either call.
    if (on)
        zz::settingsHost().addToStartMenu();
    else
        zz::settingsHost().removeFromStartMenu();
}

} // namespace

void GetProgramSettings()
{
    basError::trap("basCommon.GetProgramSettings", zz::LogOnly, {}, [] {
        zz::ProgramSettingsRecord &s = zz::ProgramSettings;
        s.BackgroundList = GetSwitchFromIni(QStringLiteral("BackgroundList"), true);
        s.BackgroundTree = GetSwitchFromIni(QStringLiteral("BackgroundTree"), true);
        s.BackgroundDetails = GetSwitchFromIni(QStringLiteral("BackgroundDetails"), true);
        // The master "Background" switch, when false, turns all three off whatever they say.
        if (!GetSwitchFromIni(QStringLiteral("Background"), true))
            s.BackgroundList = s.BackgroundTree = s.BackgroundDetails = false;

        readSwitch(s.FreeDbEnabled, "FreeDbEnabled", false);
        readSwitch(s.FreeDbUseDatabase, "FreeDbUseDatabase", false);
        readSwitch(s.FreeDbUseUrl, "FreeDbUseUrl", false);
        readText(s.FreedbDatabasePath, "FreedbDatabasePath");
        readText(s.FreeDbUrl, "FreeDbUrl");
        readText(s.FreeDbArtistAfterIf, "FreeDbArtistAfterIf");
        readText(s.FreeDbArtistBeforeIf, "FreeDbArtistBeforeIf");
        readText(s.FreeDbEmail, "FreeDbEmail");

        readWhole<int16_t>(s.CurrentBackground, "CurrentBackground", 1);
        readSwitch(s.lEnableSkinSupport, "lEnableSkinSupport", true);
        // Only a lower bound is applied here: a stored 0 or -3 becomes 1.
        if (s.CurrentBackground < 1)
            s.CurrentBackground = 1;

        readText(s.DefaultFont, "DefaultFont", QStringLiteral("Arial"));
        readWhole<int32_t>(s.htmlColor1, "htmlColor1", 0);
        readWhole<int32_t>(s.htmlColor2, "htmlColor2", 255);
        readWhole<int32_t>(s.htmlColor3, "htmlColor3", 16711680);
        readWhole<int32_t>(s.htmlColor4, "htmlColor4", 65280);

        readSwitch(s.lDragDrop, "lDragDrop", true);
        readSwitch(s.lNotifyNoInternet, "lNotifyNoInternet", true);
        readSwitch(s.lNotifyConnectFreedb, "lNotifyConnectFreedb", true);
        readSwitch(s.lNotifyConnectFreedbAction, "lNotifyConnectFreedbAction", true);
        readSwitch(s.lNotifyBackup, "lNotifyBackup", true);
        readSwitch(s.lNotifySaveAs, "lNotifySaveAs", true);
        readSwitch(s.lNotifyCdChange, "lNotifyCdChange", true);
        readSwitch(s.lNotifyCompact, "lNotifyCompact", true);
        readSwitch(s.lNotifyUpgrade, "lNotifyUpgrade", true);
        readSwitch(s.lNotifyErrorSend, "lNotifyErrorSend", true);
        readSwitch(s.lNotifyExport, "lNotifyExport", true);
        readSwitch(s.lNotifyExport_Search, "lNotifyExport_Search", true);
        readSwitch(s.lNotifyNewVersion, "lNotifyNewVersion", false);
        readSwitch(s.lNotifyPackGarbage, "lNotifyPackGarbage", false);
        readSwitch(s.lShellIntegration, "lShellIntegration", true);
        readSwitch(s.RetainSize, "RetainSize", true);
        readSwitch(s.UnicodeEnabled, "UnicodeEnabled", true);

        readWhole<int16_t>(s.StartupDriveSelect, "StartupDriveSelect", 2);
        readSwitch(s.lEnableAutoInsert, "lEnableAutoInsert", true);
        readSwitch(s.lNotifyEnhancedCd, "lNotifyEnhancedCd", true);
        readSwitch(s.lAssumeEnhancedCd, "lAssumeEnhancedCd", false);
        readSwitch(s.lInteractiveSearch, "lInteractiveSearch", false);

        // Empty means the key is missing or could not be read, since GetStringFromReg returns
        // empty on failure; either case is treated as a first start.
        if (GetStringFromReg(QStringLiteral("SkinName"), QString(), kSwitches).isEmpty()) {
            // First start: ask once, and keep the answer.
            const QString answer = basMsgBox::uMsgBox(QStringLiteral("Do you want to enable skins"), zz::YesNo);
            // The answer comes back as text and is compared as a number with ResultYes; unreadable
            // text gives 0.
            s.SkinSupportEnabled = answer.toInt() == zz::ResultYes;
            s.SkinName = kDefaultSkin;
            // A box the end of the program closed was not answered: the
            // next start asks again.
            if (!zz::programEnding()) {
                saveText(s.SkinName, "SkinName");
                saveSwitch(s.SkinSupportEnabled, "SkinSupportEnabled");
            }
        } else {
            // Defaults to true only when the key is missing.
            readSwitch(s.SkinSupportEnabled, "SkinSupportEnabled", true);
            readText(s.SkinName, "SkinName", kDefaultSkin);
        }

        // Loaded after the skin values are read.
        LoadPicBackTile();
        // Runs on every load, so the start-menu entry follows the stored switch.
        followShellIntegration(s.lShellIntegration);
    });
}

void SaveProgramSettings()
{
    basError::trap("basCommon.SaveProgramSettings", zz::LogOnly, {}, [] {
        // Writes every stored field; the Background switches from the ini and the run-time skin
        // fields (SkinLoaded, border sizes) are not written.
        const zz::ProgramSettingsRecord &s = zz::ProgramSettings;
        saveSwitch(s.FreeDbEnabled, "FreeDbEnabled");
        saveSwitch(s.FreeDbUseDatabase, "FreeDbUseDatabase");
        saveSwitch(s.FreeDbUseUrl, "FreeDbUseUrl");
        saveText(s.FreedbDatabasePath, "FreedbDatabasePath");
        saveText(s.FreeDbUrl, "FreeDbUrl");
        saveText(s.FreeDbArtistAfterIf, "FreeDbArtistAfterIf");
        saveText(s.FreeDbArtistBeforeIf, "FreeDbArtistBeforeIf");
        saveText(s.FreeDbEmail, "FreeDbEmail");
        // Numbers are stored as decimal text, which readWhole converts back.
        saveText(QString::number(s.CurrentBackground), "CurrentBackground");
        saveText(s.DefaultFont, "DefaultFont");
        saveText(QString::number(s.htmlColor1), "htmlColor1");
        saveText(QString::number(s.htmlColor2), "htmlColor2");
        saveText(QString::number(s.htmlColor3), "htmlColor3");
        saveText(QString::number(s.htmlColor4), "htmlColor4");
        saveSwitch(s.lDragDrop, "lDragDrop");
        saveSwitch(s.lNotifyNoInternet, "lNotifyNoInternet");
        saveSwitch(s.lNotifyConnectFreedb, "lNotifyConnectFreedb");
        saveSwitch(s.lNotifyConnectFreedbAction, "lNotifyConnectFreedbAction");
        saveSwitch(s.lNotifyBackup, "lNotifyBackup");
        saveSwitch(s.lNotifySaveAs, "lNotifySaveAs");
        saveSwitch(s.lNotifyCdChange, "lNotifyCdChange");
        saveSwitch(s.lNotifyCompact, "lNotifyCompact");
        saveSwitch(s.lNotifyUpgrade, "lNotifyUpgrade");
        saveSwitch(s.lNotifyErrorSend, "lNotifyErrorSend");
        saveSwitch(s.lNotifyExport, "lNotifyExport");
        saveSwitch(s.lNotifyExport_Search, "lNotifyExport_Search");
        saveSwitch(s.lNotifyNewVersion, "lNotifyNewVersion");
        saveSwitch(s.lNotifyPackGarbage, "lNotifyPackGarbage");
        saveSwitch(s.lShellIntegration, "lShellIntegration");
        saveSwitch(s.lEnableSkinSupport, "lEnableSkinSupport");
        saveSwitch(s.RetainSize, "RetainSize");
        saveSwitch(s.UnicodeEnabled, "UnicodeEnabled");
        saveText(QString::number(s.StartupDriveSelect), "StartupDriveSelect");
        saveSwitch(s.lEnableAutoInsert, "lEnableAutoInsert");
        saveSwitch(s.lNotifyEnhancedCd, "lNotifyEnhancedCd");
        saveSwitch(s.lAssumeEnhancedCd, "lAssumeEnhancedCd");
        saveSwitch(s.lInteractiveSearch, "lInteractiveSearch");
        saveSwitch(s.SkinSupportEnabled, "SkinSupportEnabled");
        saveText(s.SkinName, "SkinName");
        // Saving re-applies the switch, so a change made in the Options dialog takes effect at
        // once.
        followShellIntegration(s.lShellIntegration);
    });
}

bool GetSwitchFromIni(const QString &key, bool def)
{
    return basError::trap("basCommon.GetSwitchFromIni", zz::LogOnly, {}, [&] {
        // The comparison ignores case, so "TRUE" counts as true and anything else as false.
        const QString v = basIniFiles::GetIniString(kSwitches, key, zz::iniFilePath(), zz::boolText(def));
        return v.toLower() == QLatin1String("true");
    });
}

QString GetStringFromReg(const QString &key, const QString &def, const QString &section)
{
    try {
        return zz::settings().get(section, key, def);
    } catch (...) {
        // Returns empty, not def, so callers cannot tell a failed read from an empty stored value.
        return QString(); // a failing read is no error here
    }
}

bool GetSwitchFromReg(const QString &key, bool def)
{
    return basError::trap("basCommon.GetSwitchFromReg", zz::LogOnly, {}, [&] {
        // Same rule as the ini switch: only "true", in any case, reads as true.
        return GetStringFromReg(key, zz::boolText(def), kSwitches).toLower() == QLatin1String("true");
    });
}

void SetStringInReg(const QString &key, const QString &value, const QString &section)
{
    basError::trap("basCommon.SetStringInReg", zz::LogOnly, {}, [&] { zz::settings().save(section, key, value); });
}

void SetSwitchInReg(const QString &key, bool value)
{
    basError::trap("basCommon.SetSwitchInReg", zz::LogOnly, {}, [&] {
        zz::settings().save(kSwitches, key, zz::boolText(value));
    });
}

FormSize GetFormSizeSettings(const QString &prefix, int16_t defaultWidth, int16_t defaultHeight)
{
    return basError::trap("basCommon.GetFormSizeSettings", zz::LogOnly, {}, [&] {
        const QString section = QStringLiteral("Defaults");
        auto read = [&](const QString &key, int16_t def) {
            bool ok = false;
            const float v = GetStringFromReg(prefix + key, QString::number(def), section).trimmed().toFloat(&ok);
            // Example: "1200.5" gives 1200.5; "abc", "inf" or a failed read falls back to the
            // default.
            return ok && std::isfinite(v) ? v : float(def);
        };
        return FormSize{read(QStringLiteral("_width"), defaultWidth), read(QStringLiteral("_height"), defaultHeight)};
    });
}

void SaveFormSizeSettings(const QString &prefix, float width, float height, int16_t defaultWidth,
                          int16_t defaultHeight)
{
    basError::trap("basCommon.SaveFormSizeSettings", zz::LogOnly, {}, [&] {
        const QString section = QStringLiteral("Defaults");
        // An exact comparison: prefix "frmMain", width 7500, default 9000 writes "frmMain_width" =
        // "7500" in "Defaults", while 9000 writes nothing.
        if (width != float(defaultWidth))
            SetStringInReg(prefix + QStringLiteral("_width"), QString::number(width), section);
        if (height != float(defaultHeight))
            SetStringInReg(prefix + QStringLiteral("_height"), QString::number(height), section);
    });
}

void LoadPicBackTile()
{
    // Unlike the other traps in this file, this one uses LogAndPassOn.
    basError::trap("basCommon.LoadPicBackTile", zz::LogAndPassOn, {}, [] { zz::settingsHost().loadPicBackTile(); });
}

} // namespace basCommon
