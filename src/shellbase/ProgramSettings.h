#pragma once
// The program-wide settings record, loaded once at start and saved by the
// Options dialog, and the single-value operations every part uses. Values
// live in the settings store, section "Switches", under the field's name; a
// few expert switches come from "Zozivo.ini" beside the program.

#include <QtCore/QString>

#include <cstdint>

namespace zz {

struct ProgramSettingsRecord
{
    bool FreeDbEnabled = false;
    bool FreeDbUseUrl = false;
    bool FreeDbUseDatabase = false;
    QString FreeDbUrl;
    QString FreedbDatabasePath;
    QString FreeDbArtistBeforeIf;
    QString FreeDbArtistAfterIf;
    // The owner's address, which a CDDB server asks for in every request.
    QString FreeDbEmail;
    bool RetainSize = true;
    bool BackgroundList = true;
    bool BackgroundTree = true;
    bool BackgroundDetails = true;
    bool lDragDrop = true;
    bool lNotifyCdChange = true;
    // Ask before an audio CD's table of contents first goes to the CDDB
    // server; off once the owner agreed, on again when the server changes.
    bool lNotifyConnectFreedb = true;
    bool lNotifyConnectFreedbAction = true;
    bool lNotifyNoInternet = true;
    bool lNotifyBackup = true;
    bool lNotifySaveAs = true;
    bool lNotifyCompact = true;
    bool lNotifyUpgrade = true;
    bool lNotifyExport = true;
    bool lNotifyExport_Search = true;
    bool lNotifyNewVersion = false;
    bool lNotifyErrorSend = true;
    bool lNotifyPackGarbage = false;
    bool lShellIntegration = true;
    bool lEnableSkinSupport = true;
    bool lInteractiveSearch = false;
    bool lEnableAutoInsert = true;
    bool lNotifyEnhancedCd = true;
    bool lAssumeEnhancedCd = false;
    int16_t StartupDriveSelect = 2;
    bool UnicodeEnabled = true;
    int32_t htmlColor1 = 0;
    int32_t htmlColor2 = 255;
    int32_t htmlColor3 = 16711680;
    int32_t htmlColor4 = 65280;
    QString SkinName = QStringLiteral("____2222____");
    // Run-time skin state: not stored. The skin object and the background
    // tile belong to the skinning library, which keeps them itself.
    bool SkinLoaded = false;
    int32_t SkinBorderWidth = 0;
    int32_t SkinBorderHeight = 0;
    bool SkinSupportEnabled = true;
    QString DefaultFont = QStringLiteral("Arial");
    int16_t CurrentBackground = 1; // 1 to 9: a built-in background
};

// The program-wide record.
extern ProgramSettingsRecord ProgramSettings;

// What loading the settings asks of the libraries above: the background
// tile and the folder context-menu entry. The shell installs its own.
class ISettingsHost
{
public:
    virtual ~ISettingsHost() = default;
    virtual void loadPicBackTile() {}
    virtual void addToStartMenu() {}
    virtual void removeFromStartMenu() {}
};
void setSettingsHost(ISettingsHost *host); // nullptr restores the default
ISettingsHost &settingsHost();

// The ini file of the expert switches.
QString iniFilePath();

} // namespace zz

namespace basCommon {

// Fills ProgramSettings. A value that is not a number leaves that field at
// its default; the rest still load.
void GetProgramSettings();
void SaveProgramSettings();

bool GetSwitchFromIni(const QString &key, bool def);
QString GetStringFromReg(const QString &key, const QString &def, const QString &section);
bool GetSwitchFromReg(const QString &key, bool def);
void SetStringInReg(const QString &key, const QString &value, const QString &section);
void SetSwitchInReg(const QString &key, bool value);

// A window's stored size in twips, section "Defaults", keys prefix + "_width"
// and prefix + "_height".
struct FormSize
{
    float width = 0;
    float height = 0;
};
FormSize GetFormSizeSettings(const QString &prefix, int16_t defaultWidth, int16_t defaultHeight);
// Stores each size that differs from its default; a size at its default
// leaves the stored value alone.
void SaveFormSizeSettings(const QString &prefix, float width, float height, int16_t defaultWidth,
                          int16_t defaultHeight);

// Registered or removed with the lShellIntegration switch.
void LoadPicBackTile();

} // namespace basCommon
