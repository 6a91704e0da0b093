#pragma once
// What the Options dialog holds and does, without widgets: the value of every
// control, the rules by which controls follow each other, and what opening,
// OK, Cancel and Defaults do to ProgramSettings and the settings store. The
// dialog (frmOptions) only mirrors this state into its widgets and reports
// the user's clicks back.

#include "shellbase/ProgramSettings.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <array>
#include <cstdint>
#include <functional>

class QWidget;

namespace zz
{

// The bits of OptionsResult.
enum OptionsResultBits : int16_t {
    OptionsFontsChanged = 1,
    OptionsDefaultsRestored = 2,
    OptionsBackgroundChanged = 4,
    OptionsSkinChanged = 8,
    OptionsCancelled = 256,
};

// The result of the last ShowOptions, read by the main window.
extern int16_t OptionsResult;

// What the dialog needs from outside the shell's settings: installed fonts,
// the built-in background pictures and the main window. The main window
// installs its own; the default asks Qt for fonts, has no pictures, and
// repaints the main window through the command-state target.
class IOptionsHost
{
public:
    virtual ~IOptionsHost() = default;
    virtual QStringList screenFonts();
    // basCommon.isFontValid and basCommon.SelectValidFont by default.
    virtual bool isFontValid(const QString &name);
    virtual QString selectValidFont();
    // The installed family the interface draws with when it asks for the font
    // of that name (the application's font for an empty name), as the font
    // list names it: a family with several foundries carries one in brackets.
    virtual QString fontInUse(const QString &name);
    // Built-in background picture n (1 to 9); a null image when there is none.
    // The default asks the background image source.
    virtual QImage backgroundImage(int16_t number);
    virtual void forcePaint();
};
void setOptionsHost(IOptionsHost *host); // nullptr restores the default
IOptionsHost &optionsHost();

// Where the default host takes built-in background n from (the main window
// sets it to its basCommon.GetBackgroundImageFromResource); empty: none.
using BackgroundImageSource = std::function<QImage(int16_t number)>;
void setBackgroundImageSource(BackgroundImageSource source);

// The skinning library as the dialog sees it. Until skins exist the default
// reports no skin and changes nothing.
class IOptionsSkin
{
public:
    virtual ~IOptionsSkin() = default;
    virtual bool skinLoaded() const { return false; }
    virtual void attach(QWidget *window) { }
    virtual void detach(QWidget *window) { }
    virtual int32_t adjustFormWidth(int32_t twips) const { return twips; }
    virtual int32_t adjustFormHeight(int32_t twips) const { return twips; }
};
void setOptionsSkin(IOptionsSkin *skin); // nullptr restores the default
IOptionsSkin &optionsSkin();

// The on/off options, in the order of the pages.
enum class OptionBox : int {
    AutoNewVersion,
    ConfirmInternetConnection,
    AutoSendError,
    ConfirmCompact,
    ConfirmBackup,
    ConfirmSaveAs,
    ConfirmUpgrade,
    ConfirmExport,
    ConfirmExport_Search,
    InteractiveSearch,
    NotifyPackGarbage,
    ShellIntegrate,
    DragDrop,
    RetainSize,
    EnableAutoInsert,
    NotifyCdChange,
    AssumeEnhancedCd,
    NotifyEnhancedCd,
    Unicode,
    SkinSupport,
    Background,
    FreeDbUse,
};
constexpr int kOptionBoxCount = int(OptionBox::FreeDbUse) + 1;

enum class OptionsPage : int { General = 1, Misc = 2, FreeDb = 3 };

struct OptionBoxInfo {
    OptionBox box;
    const char *control; // "chkDragDrop"
    const char *label; // "lblDragDrop"
    const char *caption;
    const char *tooltip;
    OptionsPage page;
    // The field the box shows and OK stores; null for chkBackground, which
    // only gives CurrentBackground its sign.
    bool ProgramSettingsRecord::*field;
    const char *key; // its key in section "Switches"; null without a field
    bool visible;
};
const std::array<OptionBoxInfo, kOptionBoxCount> &optionBoxes();
const OptionBoxInfo &optionBoxInfo(OptionBox box);

class OptionsModel
{
public:
    // Default and minimum outer size in twips; "scan" names the remembered size.
    static constexpr int16_t kDefaultWidth = 6250;
    static constexpr int16_t kDefaultHeight = 5000;
    static const QString kSizePrefix;
    static QString freeDbServiceName();

    OptionsModel();

    // Form_Load: fills the lists and reads the remembered size.
    void formLoad();
    // formPrepare: every control from ProgramSettings.
    void formPrepare();
    // What ShowOptions does between the preparation and showing the dialog.
    void clearFlags();
    // The result after the dialog closed.
    int16_t result() const;

    // -- controls ---------------------------------------------------------
    int16_t value(OptionBox box) const { return m_value[idx(box)]; }
    bool enabled(OptionBox box) const { return m_enabled[idx(box)]; }
    // A program step or a click on the box itself; a change runs its rule.
    void setValue(OptionBox box, int16_t value);
    // A click on the box's label: toggles an enabled box.
    void labelClick(OptionBox box);
    QString skinSupportTag() const { return m_skinTag; }

    const QStringList &fontNames() const { return m_fonts; }
    int fontIndex() const { return m_fontIndex; }
    // The user picks an entry; only a picked font is stored by OK.
    void setFontIndex(int index);
    QString fontText() const;

    // cboBackground: entries "Background 1".."Background 9", item data 1..9.
    QStringList backgroundEntries() const;
    int backgroundIndex() const { return m_backgroundIndex; }
    // The user picks an entry (always runs the rule).
    void cboBackground_Click(int index);
    bool backgroundControlsEnabled() const { return m_backgroundEnabled; }

    // freedb page: option 0 "Use Internet", 1 "Use Internal Database".
    bool freeDbOption(int index) const { return index == 0 ? m_optInternet : m_optDatabase; }
    // The user clicks an option button or its label.
    void optFreeDbIntExt_Click(int index);
    QString freeDbUrl() const { return m_url; }
    QString freeDbPath() const { return m_path; }
    QString freeDbBefore() const { return m_before; }
    QString freeDbAfter() const { return m_after; }
    // The user edits a field (or the folder picker fills the path).
    void fldFreeDbUrl_Change(const QString &text);
    void fldFreeDbPath_Change(const QString &text);
    void setFreeDbBefore(const QString &text) { m_before = text; }
    void setFreeDbAfter(const QString &text) { m_after = text; }
    // The address the CDDB server's hello carries.
    QString freeDbEmail() const { return m_email; }
    void setFreeDbEmail(const QString &text) { m_email = text; }
    // Whether the source controls of the freedb page may be used.
    bool freeDbControlsEnabled() const { return value(OptionBox::FreeDbUse) != 0; }

    // -- buttons ----------------------------------------------------------
    // OK: false when a value was refused (a message said why) and the
    // dialog stays open; else everything is stored and lOk is set.
    bool btnOk_Click();
    // Defaults: clears the stored settings and reloads the built-in ones.
    void btnRestoreDefaults_Click();

    // -- size (twips) -----------------------------------------------------
    int32_t widthTwips() const { return m_widthTwips; }
    int32_t heightTwips() const { return m_heightTwips; }
    // The window now has this size in pixels; a size the remembered twips
    // already give keeps them, so an untouched window stores nothing.
    void sizeChanged(int widthPx, int heightPx);
    void SaveSettings() const;

    // Flags, readable for tests and the dialog.
    bool lOk = false;
    bool lFontsChanged = false;
    bool lDefaultsRestored = false;
    bool lBackgroundChanged = false;
    bool lSkinChanged = false;
    bool lFreeDbUpdating = false;

    // Called after the model changed by a rule or a button, for the dialog
    // to mirror the state.
    std::function<void()> onChanged;
    // Defaults runs the window's layout once.
    std::function<void()> onLayout;

private:
    static int idx(OptionBox box) { return int(box); }
    void runRule(OptionBox box);
    void chkSkinSupport_Click();
    void selectBackground(int index); // program step: the rule runs on a change
    void backgroundRule();
    void selectFreeDbOption(int index, bool runRule);
    void freeDbSourceRule(int index);
    void prepareFreeDb();
    void prepareBackground();
    void prepareBoxes();
    void storeFont();
    // The list entry of the font the interface draws with; -1 when none.
    int findFontInUse() const;
    void storeBackgroundTile();
    void changed();

    std::array<int16_t, kOptionBoxCount> m_value {};
    std::array<bool, kOptionBoxCount> m_enabled {};
    QString m_skinTag;
    QStringList m_fonts;
    int m_fontIndex = -1;
    bool m_fontChosen = false;
    int m_backgroundIndex = -1;
    bool m_backgroundEnabled = true;
    bool m_optInternet = false;
    bool m_optDatabase = false;
    QString m_url;
    QString m_path;
    QString m_before;
    QString m_after;
    QString m_email;
    int32_t m_widthTwips = kDefaultWidth;
    int32_t m_heightTwips = kDefaultHeight;
};

} // namespace zz
