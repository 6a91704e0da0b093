#include "shell/frmOptionsModel.h"

#include "platform/MsgBox.h"
#include "platform/OleTypes.h"
#include "platform/Settings.h"
#include "platform/basApiFile.h"
#include "platform/basError.h"
#include "scan/cd/CddbText.h"
#include "services/ImageSupport.h"
#include "services/ServiceHooks.h"
#include "shell/StartUp.h"
#include "shellbase/CommandState.h"
#include "store/StoreHost.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <QtGui/QGuiApplication>

#include <algorithm>

namespace zz
{

int16_t OptionsResult = 0;

// ---------------------------------------------------------------------------
// Hosts

QStringList IOptionsHost::screenFonts()
{
    return QFontDatabase::families();
}

bool IOptionsHost::isFontValid(const QString &name)
{
    return basCommon::isFontValid(name);
}

QString IOptionsHost::selectValidFont()
{
    return basCommon::SelectValidFont();
}

QString IOptionsHost::fontInUse(const QString &name)
{
    // An empty family would resolve to whatever sorts first, not to the
    // application's font that the windows really use.
    const QFont font = name.isEmpty() ? QGuiApplication::font() : QFont(name);
    return QFontInfo(font).family();
}

namespace
{
    BackgroundImageSource &backgroundSource()
    {
        static BackgroundImageSource source;
        return source;
    }
} // namespace

void setBackgroundImageSource(BackgroundImageSource source)
{
    backgroundSource() = std::move(source);
}

QImage IOptionsHost::backgroundImage(int16_t number)
{
    return backgroundSource() ? backgroundSource()(number) : QImage();
}

void IOptionsHost::forcePaint()
{
    if (ICommandStateTarget *target = commandStateTarget())
        target->forcePaint();
}

namespace
{
    IOptionsHost *g_host = nullptr;
    IOptionsSkin *g_skin = nullptr;
} // namespace

void setOptionsHost(IOptionsHost *host)
{
    g_host = host;
}

IOptionsHost &optionsHost()
{
    static IOptionsHost fallback;
    return g_host ? *g_host : fallback;
}

void setOptionsSkin(IOptionsSkin *skin)
{
    g_skin = skin;
}

IOptionsSkin &optionsSkin()
{
    static IOptionsSkin fallback;
    return g_skin ? *g_skin : fallback;
}

// ---------------------------------------------------------------------------
// The option boxes

namespace
{
    using R = ProgramSettingsRecord;
    constexpr auto G = OptionsPage::General;
    constexpr auto M = OptionsPage::Misc;
    constexpr auto F = OptionsPage::FreeDb;
    const char *const kExportTip = "Display a confirmation message at the end of a export operation";
} // namespace

const std::array<OptionBoxInfo, kOptionBoxCount> &optionBoxes()
{
    static const std::array<OptionBoxInfo, kOptionBoxCount> boxes = { {
        { OptionBox::AutoNewVersion, "chkAutoNewVersion", "lblAutoNewVersion",
            "Automaticaly Check For New Versions", "Check for new version of Zozivo automatically", G,
            &R::lNotifyNewVersion, "lNotifyNewVersion", true },
        { OptionBox::ConfirmInternetConnection, "chkConfirmInternetConnection",
            "lblConfirmInternetConnection",
            "Prompt if internet connection is not available when scanning an audio cd",
            "Prompt if internet connection is not available when scanning an audio cd", G,
            &R::lNotifyNoInternet, "lNotifyNoInternet", true },
        { OptionBox::AutoSendError, "chkAutoSendError", "lblAutoSendError",
            "Prompt Before Sending Error Report",
            "Ask before an error report is sent to the Zozivo support server", G, &R::lNotifyErrorSend,
            "lNotifyErrorSend", true },
        { OptionBox::ConfirmCompact, "chkConfirmCompact", "lblConfirmCompact",
            "Compact Completion Confirmation",
            "Display the confirmation box at the end of a compact and repair task", G, &R::lNotifyCompact,
            "lNotifyCompact", true },
        { OptionBox::ConfirmBackup, "chkConfirmBackup", "lblConfirmBackup", "Backup Completion Confirmation",
            "Display a confirmation message at the end of a backup operation", G, &R::lNotifyBackup,
            "lNotifyBackup", true },
        { OptionBox::ConfirmSaveAs, "chkConfirmSaveAs", "lblConfirmSaveAs", "SaveAs Completion Confirmation",
            "Display a confirmation message at the end of a save as operation", G, &R::lNotifySaveAs,
            "lNotifySaveAs", true },
        { OptionBox::ConfirmUpgrade, "chkConfirmUpgrade", "lblConfirmUpgrade",
            "Upgrade Completion Confirmation",
            "Display a confirmation message at the end of a catalog upgrade", G, &R::lNotifyUpgrade,
            "lNotifyUpgrade", true },
        { OptionBox::ConfirmExport, "chkConfirmExport", "lblConfirmExport", "Export Completion Confirmation",
            kExportTip, G, &R::lNotifyExport, "lNotifyExport", true },
        { OptionBox::ConfirmExport_Search, "chkConfirmExport_Search", "lblConfirmExport_Search",
            "Search Export Completion Confirmation", kExportTip, G, &R::lNotifyExport_Search,
            "lNotifyExport_Search", true },
        { OptionBox::InteractiveSearch, "chkInteractiveSearch", "lblInteractiveSearch",
            "Interactive Search Results (Slow Search)",
            "Show the results while the search is running (slower)", G, &R::lInteractiveSearch,
            "lInteractiveSearch", true },
        { OptionBox::NotifyPackGarbage, "chkNotifyPackGarbage", "lblNotifyPackGarbage",
            "Notify Me When Database Needs Packing", "", G, &R::lNotifyPackGarbage, "lNotifyPackGarbage",
            false },
        { OptionBox::ShellIntegrate, "chkShellIntegrate", "lblShellIntegrate",
            "Integrate Zozivo in Start Menu", "Offer \"Catalog with Zozivo\" in the context menu of folders",
            G, &R::lShellIntegration, "lShellIntegration", true },
        { OptionBox::DragDrop, "chkDragDrop", "lblDragDrop", "Allow Drag && Drop", "", M, &R::lDragDrop,
            "lDragDrop", true },
        { OptionBox::RetainSize, "chkRetainSize", "lblRetainSize", "Save Last Window Size Settings", "", M,
            &R::RetainSize, "RetainSize", true },
        { OptionBox::EnableAutoInsert, "chkEnableAutoInsert", "lblEnableAutoInsert",
            "Enable CD Auto-Insert Detection", "", M, &R::lEnableAutoInsert, "lEnableAutoInsert", true },
        { OptionBox::NotifyCdChange, "chkNotifyCdChange", "lblNotifyCdChange",
            "Notify When New CD Is Inserted", "", M, &R::lNotifyCdChange, "lNotifyCdChange", true },
        { OptionBox::AssumeEnhancedCd, "chkAssumeEnhancedCd", "lblAssumeEnhancedCd",
            "Treat Multi-Session CD as an Enhanced CD", "", M, &R::lAssumeEnhancedCd, "lAssumeEnhancedCd",
            true },
        { OptionBox::NotifyEnhancedCd, "chkNotifyEnhancedCd", "lblNotifyEnhancedCd",
            "Notify Detection of Multi-Session CDs (Enhanced CD)", "", M, &R::lNotifyEnhancedCd,
            "lNotifyEnhancedCd", true },
        { OptionBox::Unicode, "chkUnicode", "lblUnicode", "Unicode Enabled", "", M, &R::UnicodeEnabled,
            "UnicodeEnabled", true },
        { OptionBox::SkinSupport, "chkSkinSupport", "lblSkinSupport", "Enable Skin Support", "", M,
            &R::SkinSupportEnabled, "SkinSupportEnabled", true },
        { OptionBox::Background, "chkBackground", "lblBackground", "Background", "", M, nullptr, nullptr,
            true },
        { OptionBox::FreeDbUse, "chkFreeDbUse", "lblFreeDbUse", "Use FreeDB To Retrieve Audio CD Information",
            "", F, &R::FreeDbEnabled, "FreeDbEnabled", true },
    } };
    return boxes;
}

const OptionBoxInfo &optionBoxInfo(OptionBox box)
{
    return optionBoxes()[size_t(box)];
}

// ---------------------------------------------------------------------------
// The model

const QString OptionsModel::kSizePrefix = QStringLiteral("scan");

QString OptionsModel::freeDbServiceName()
{
    return QStringLiteral("FreeDB");
}

OptionsModel::OptionsModel()
{
    m_enabled.fill(true);
}

void OptionsModel::changed()
{
    if (onChanged)
        onChanged();
}

void OptionsModel::formLoad()
{
    basError::trap("frmOptions.Form_Load", LogOnly, {}, [&] {
        // The list keeps itself sorted, as a sorted list box does: without regard to case.
        QStringList fonts = optionsHost().screenFonts();
        fonts.removeDuplicates();
        std::stable_sort(fonts.begin(), fonts.end(),
            [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        m_fonts = fonts;
        m_fontIndex = -1;
        m_backgroundIndex = -1;
        m_url.clear();
    });
    basError::trap("frmOptions.Form_Load", LogOnly, {}, [&] {
        const basCommon::FormSize size
            = basCommon::GetFormSizeSettings(kSizePrefix, kDefaultWidth, kDefaultHeight);
        m_widthTwips = int32_t(size.width);
        m_heightTwips = int32_t(size.height);
    });
}

void OptionsModel::formPrepare()
{
    const ProgramSettingsRecord &s = ProgramSettings;
    basError::trap("frmOptions.formPrepare", LogOnly, {}, [&] {
        m_fontChosen = false;
        int found = -1;
        for (int i = 0; i < m_fonts.size(); ++i)
            if (m_fonts.at(i).compare(s.DefaultFont, Qt::CaseInsensitive) == 0)
                found = i; // the last equal entry wins
        // A default font that is not installed (the first start's "Arial")
        // selects the font the interface draws with, found under the name
        // the list gives it; the first entry only when that is missing too.
        if (found < 0)
            found = findFontInUse();
        if (found < 0 && !m_fonts.isEmpty())
            found = 0;
        m_fontIndex = found;
    });
    basError::trap("frmOptions.formPrepare", LogOnly, {}, [&] { prepareFreeDb(); });
    basError::trap("frmOptions.formPrepare", LogOnly, {}, [&] { prepareBackground(); });
    basError::trap("frmOptions.formPrepare", LogOnly, {}, [&] { prepareBoxes(); });
    changed();
}

void OptionsModel::prepareFreeDb()
{
    const ProgramSettingsRecord &s = ProgramSettings;
    // The options are set quietly: their rule would empty the other source
    // field, and every stored value has to come back unchanged.
    // Both stored as on cannot be shown: the later selection, the internal
    // database, clears the other as the option group does.
    m_optInternet = s.FreeDbUseUrl && !s.FreeDbUseDatabase;
    m_optDatabase = s.FreeDbUseDatabase;
    lFreeDbUpdating = true;
    m_url = s.FreeDbUrl;
    m_path = s.FreedbDatabasePath;
    m_before = s.FreeDbArtistBeforeIf;
    m_after = s.FreeDbArtistAfterIf;
    m_email = s.FreeDbEmail;
    lFreeDbUpdating = false;
    setValue(OptionBox::FreeDbUse, s.FreeDbEnabled ? 1 : 0);
}

void OptionsModel::prepareBackground()
{
    const int16_t current = ProgramSettings.CurrentBackground;
    setValue(OptionBox::Background, current > 0 ? 1 : 0);
    const int wanted = std::abs(int(current));
    if (wanted >= 1 && wanted <= 9)
        selectBackground(wanted - 1);
}

// The boxes that show a program setting, in the order the dialog loads them;
// OK stores the same ones.
constexpr OptionBox kSettingBoxes[] = {
    OptionBox::DragDrop,
    OptionBox::ConfirmInternetConnection,
    OptionBox::EnableAutoInsert,
    OptionBox::NotifyCdChange,
    OptionBox::AssumeEnhancedCd,
    OptionBox::NotifyEnhancedCd,
    OptionBox::ConfirmBackup,
    OptionBox::ConfirmSaveAs,
    OptionBox::ConfirmCompact,
    OptionBox::ConfirmUpgrade,
    OptionBox::AutoSendError,
    OptionBox::ConfirmExport,
    OptionBox::ConfirmExport_Search,
    OptionBox::AutoNewVersion,
    OptionBox::NotifyPackGarbage,
    OptionBox::ShellIntegrate,
    OptionBox::RetainSize,
    OptionBox::Unicode,
    OptionBox::InteractiveSearch,
    OptionBox::SkinSupport,
};

void OptionsModel::prepareBoxes()
{
    for (OptionBox box : kSettingBoxes)
        setValue(box, ProgramSettings.*optionBoxInfo(box).field ? 1 : 0);
    m_skinTag = QString::number(value(OptionBox::SkinSupport));
    // Dependants follow their masters even where no value changed.
    runRule(OptionBox::AssumeEnhancedCd);
    runRule(OptionBox::EnableAutoInsert);
    m_backgroundEnabled = value(OptionBox::SkinSupport) == 0;
    m_enabled[idx(OptionBox::Background)] = m_backgroundEnabled;
}

void OptionsModel::clearFlags()
{
    lOk = lFontsChanged = lDefaultsRestored = lBackgroundChanged = lSkinChanged = false;
}

int16_t OptionsModel::result() const
{
    if (!lOk)
        return OptionsCancelled;
    int16_t r = 0;
    if (lFontsChanged)
        r |= OptionsFontsChanged;
    if (lDefaultsRestored)
        r |= OptionsDefaultsRestored;
    if (lBackgroundChanged)
        r |= OptionsBackgroundChanged;
    if (lSkinChanged)
        r |= OptionsSkinChanged;
    return r;
}

// ---------------------------------------------------------------------------
// Check boxes and their rules

void OptionsModel::setValue(OptionBox box, int16_t value)
{
    value = value ? 1 : 0;
    if (m_value[idx(box)] == value)
        return;
    m_value[idx(box)] = value;
    runRule(box);
    changed();
}

void OptionsModel::labelClick(OptionBox box)
{
    if (!m_enabled[idx(box)] || !optionBoxInfo(box).visible)
        return; // a disabled or hidden label receives no clicks
    basError::trap("frmOptions.labelClick", LogOnly, {}, [&] { setValue(box, value(box) == 0 ? 1 : 0); });
}

void OptionsModel::runRule(OptionBox box)
{
    switch (box) {
    case OptionBox::AssumeEnhancedCd:
        m_enabled[idx(OptionBox::NotifyEnhancedCd)] = value(box) != 0;
        break;
    case OptionBox::EnableAutoInsert:
        m_enabled[idx(OptionBox::NotifyCdChange)] = value(box) != 0;
        break;
    case OptionBox::SkinSupport:
        chkSkinSupport_Click();
        break;
    default:
        break;
    }
}

void OptionsModel::chkSkinSupport_Click()
{
    // A skin brings its own background.
    m_backgroundEnabled = value(OptionBox::SkinSupport) == 0;
    m_enabled[idx(OptionBox::Background)] = m_backgroundEnabled;
    const int tag = m_skinTag.isEmpty() ? 0 : m_skinTag.toInt();
    lSkinChanged = tag != value(OptionBox::SkinSupport);
}

// ---------------------------------------------------------------------------
// Lists

void OptionsModel::setFontIndex(int index)
{
    if (index >= -1 && index < m_fonts.size()) {
        m_fontIndex = index;
        m_fontChosen = true;
    }
}

int OptionsModel::findFontInUse() const
{
    auto find = [this](const QString &name) -> int {
        if (name.isEmpty())
            return -1;
        for (int i = 0; i < m_fonts.size(); ++i)
            if (m_fonts.at(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    // The name as the interface has it ("DejaVu Sans"), then the family it
    // resolves to, which is how the list names a family that several
    // foundries provide ("Nimbus Sans [urw]").
    const int found = find(UiFontName);
    return found >= 0 ? found : find(optionsHost().fontInUse(UiFontName));
}

QString OptionsModel::fontText() const
{
    return m_fontIndex >= 0 && m_fontIndex < m_fonts.size() ? m_fonts.at(m_fontIndex) : QString();
}

QStringList OptionsModel::backgroundEntries() const
{
    QStringList entries;
    for (int n = 1; n <= 9; ++n)
        entries << QStringLiteral("Background %1").arg(n);
    return entries;
}

void OptionsModel::selectBackground(int index)
{
    if (index == m_backgroundIndex)
        return;
    m_backgroundIndex = index;
    backgroundRule();
}

void OptionsModel::cboBackground_Click(int index)
{
    if (index < 0 || index > 8 || !m_backgroundEnabled)
        return;
    m_backgroundIndex = index;
    backgroundRule();
    changed();
}

void OptionsModel::backgroundRule()
{
    // Signed comparison: while the stored background is switched off every
    // entry counts as a change.
    if (m_backgroundIndex >= 0)
        lBackgroundChanged = (m_backgroundIndex + 1) != ProgramSettings.CurrentBackground;
}

// ---------------------------------------------------------------------------
// freedb page

void OptionsModel::selectFreeDbOption(int index, bool rule)
{
    const bool wasSelected = freeDbOption(index);
    m_optInternet = index == 0;
    m_optDatabase = index == 1;
    if (rule || !wasSelected)
        freeDbSourceRule(index);
}

void OptionsModel::optFreeDbIntExt_Click(int index)
{
    if (index < 0 || index > 1 || !freeDbControlsEnabled())
        return;
    basError::trap("frmOptions.optFreeDbIntExt_Click", LogOnly, {}, [&] { selectFreeDbOption(index, true); });
    changed();
}

void OptionsModel::freeDbSourceRule(int index)
{
    // Only one of the server and the data path is filled at a time.
    lFreeDbUpdating = true;
    // The program knows no server of its own: the owner types one.
    if (index == 0) {
        m_path.clear();
    } else {
        m_url.clear();
    }
    lFreeDbUpdating = false;
}

void OptionsModel::fldFreeDbUrl_Change(const QString &text)
{
    m_url = text;
    if (lFreeDbUpdating)
        return;
    basError::trap("frmOptions.fldFreeDbUrl_Change", LogOnly, {}, [&] { selectFreeDbOption(0, false); });
    changed();
}

void OptionsModel::fldFreeDbPath_Change(const QString &text)
{
    m_path = text;
    if (lFreeDbUpdating)
        return;
    basError::trap("frmOptions.fldFreeDbPath_Change", LogOnly, {}, [&] { selectFreeDbOption(1, false); });
    changed();
}

// ---------------------------------------------------------------------------
// Buttons

bool OptionsModel::btnOk_Click()
{
    // The server name ends up inside the lookup URL: only a host name, with
    // an optional port, may go there. A stored value the user did not touch
    // passes as it is.
    if (!m_url.isEmpty() && m_url != ProgramSettings.FreeDbUrl && !cd::isSafeHost(m_url)) {
        basMsgBox::uMsgBox(QStringLiteral("\"%1\" is not a valid server name.\r\n"
                                          "Enter a host name, optionally followed by \":\" and a port.")
                               .arg(m_url),
            OkOnly);
        return false;
    }
    // The server refuses a request whose hello lacks a usable address.
    const QString email = m_email.trimmed();
    if (!email.isEmpty() && !cd::isEmailAddress(email)) {
        basMsgBox::uMsgBox(QStringLiteral("\"%1\" is not a valid e-mail address.").arg(email), OkOnly);
        return false;
    }

    ProgramSettingsRecord &s = ProgramSettings;
    const char *name = "frmOptions.btnOk_Click";
    // Only a font the user picked is stored: the list's selection may be no
    // more than the nearest entry to the font in use, and a page the user
    // never opened must not change anything.
    if (m_fontChosen)
        basError::trap(name, LogOnly, {}, [&] { storeFont(); });
    lFontsChanged = true;
    basError::trap(name, LogOnly, {},
        [&] { s.FreedbDatabasePath = m_path.isEmpty() ? QString() : basApiFile::AddTrailingSlash(m_path); });
    // The owner agreed to send discs to one server; another one asks again.
    if (m_url != s.FreeDbUrl)
        s.lNotifyConnectFreedb = true;
    s.FreeDbUrl = m_url;
    s.FreeDbEmail = email;
    s.FreeDbUseDatabase = m_optDatabase;
    s.FreeDbUseUrl = m_optInternet;
    s.FreeDbEnabled = value(OptionBox::FreeDbUse) != 0;
    s.FreeDbArtistAfterIf = m_after;
    s.FreeDbArtistBeforeIf = m_before;
    if (m_fontChosen && m_fontIndex >= 0)
        s.DefaultFont = fontText(); // the chosen name, even when the UI fell back to another
    s.lEnableSkinSupport = value(OptionBox::SkinSupport) != 0;
    // Without a selected entry there is no number to store: the value stays.
    if (m_backgroundIndex >= 0) {
        const int16_t n = int16_t(m_backgroundIndex + 1);
        s.CurrentBackground = value(OptionBox::Background) != 0 ? n : int16_t(-n);
    }
    basError::trap(name, LogOnly, {}, [&] { storeBackgroundTile(); });

    for (OptionBox box : kSettingBoxes)
        s.*optionBoxInfo(box).field = value(box) != 0;

    basCommon::SaveProgramSettings();
    lOk = true;
    return true;
}

void OptionsModel::storeFont()
{
    QString font = fontText();
    if (!optionsHost().isFontValid(font))
        font = optionsHost().selectValidFont();
    UiFontName = font;
    services::setUiFontName(font);
    settings().save(QStringLiteral("Fonts"), QStringLiteral("Default"), font);
}

void OptionsModel::storeBackgroundTile()
{
    // With skins on, the skin paints the background: the tile stays.
    if (value(OptionBox::SkinSupport) != 0)
        return;
    const int16_t n = ProgramSettings.CurrentBackground;
    frmResources::picBackTile() = n >= 1 && n <= 9 ? optionsHost().backgroundImage(n) : QImage();
    // The cache still holds the old tile repeated; it is rebuilt on demand.
    basImageSupport::NewBackTileDC();
}

void OptionsModel::btnRestoreDefaults_Click()
{
    for (const char *section : { "Defaults", "Switches", "Options", "Fonts" }) {
        try {
            settings().remove(QLatin1String(section));
        } catch (...) {
            // a missing section is no error
        }
    }
    basError::trap("frmOptions.btnRestoreDefaults_Click", LogOnly, {}, [&] {
        lDefaultsRestored = true;
        basCommon::GetProgramSettings();
        if (onLayout)
            onLayout();
        formPrepare();
        basMsgBox::uMsgBox(QStringLiteral("Factory Defaults Restored!!"), OkOnly, 14);
        optionsHost().forcePaint();
    });
    changed();
}

// ---------------------------------------------------------------------------
// Size

void OptionsModel::sizeChanged(int widthPx, int heightPx)
{
    if (widthPx != twipsToPixels(m_widthTwips))
        m_widthTwips = pixelsToTwips(widthPx);
    if (heightPx != twipsToPixels(m_heightTwips))
        m_heightTwips = pixelsToTwips(heightPx);
}

void OptionsModel::SaveSettings() const
{
    basCommon::SaveFormSizeSettings(
        kSizePrefix, float(m_widthTwips), float(m_heightTwips), kDefaultWidth, kDefaultHeight);
}

} // namespace zz
