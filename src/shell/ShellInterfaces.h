#pragma once
// How the main window reaches the windows and routines of the subsystems
// built above or beside it: the two browsing views, the search window, the
// export and report windows, properties/categories/icons, skins, the scan
// window, the maintenance routines and the Options dialog. Each subsystem
// plugs its part into subsystems() at start-up. A part that is not plugged
// leaves its commands disabled or answered with "... is not available yet".

#include <QtCore/QString>
#include <QtGui/QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractItemModel;
class QWidget;

namespace zz::shell
{

// One node of a view's tree or one row of its list, as the main window sees
// it: the key tells the kind (basCommon::GetNodeTypeBasedOnKey), the tag is
// the record id, the text what the user sees.
struct ViewNode {
    QString key;
    QString text;
    int32_t tag = 0;
};

// What both browsing views offer the main window.
class IBrowseView
{
public:
    virtual ~IBrowseView() = default;
    // The document window the main window puts into its MDI area.
    virtual QWidget *window() = 0;
    virtual void RefillListCds(int32_t cdId, bool flag) = 0;
    // Built again from the file as it is now, which another window changed
    // in place or whose records moved (every record id may differ), keeping
    // the item the user chose where it still exists.
    virtual void Rebuild(bool /*recordsMoved*/) { RefillListCds(0, false); }
    // What the user chose in the view now, chosen again when the call comes
    // (before a command held at the gate runs): false, the user told, when
    // it is gone. Empty where the view keeps nothing.
    virtual std::function<bool()> keepChosen() { return {}; }
    virtual void SaveSettings() = 0;
    // CD > Add: the scan dialog (opened on folder when one is given), the
    // scan, and the new medium shown and selected in the view. The new
    // medium's id, 0 when none was added.
    virtual int32_t MainMenu_CdAdd(bool noScan, const QString &folder) = 0;
    virtual void MainMenu_CdDelete() = 0;
    virtual void MainMenu_CdRescan() = 0;
    virtual void PropertiesMainMenu() = 0;
    virtual void ResetFonts() = 0;
    virtual void RestoreDefaults() = 0;
    virtual void RefillBackgrounds(bool flag) = 0;
    // Every row and node takes the icon its record has now (after icons
    // left the library); selection and expansion stay.
    virtual void RefillIcons() {}
};

// The standard view (frmBrowseCD).
class IStandardView : public IBrowseView
{
public:
    // Empties the directory tree and the details panel (notes tag "0").
    virtual void ClearDisplay() = 0;
    virtual void PropertiesListItem() = 0;
    virtual void PropertiesTreeItem() = 0;
    virtual void TreeView1_DblClick() = 0;
    // The selected row of the media list (its tag is the CD id).
    virtual std::optional<ViewNode> selectedCd() = 0;
    // The selected node of the directory tree and its 1-based index.
    virtual std::optional<ViewNode> selectedTreeNode(int32_t &index) = 0;
    // Shows and selects a medium, directory or file (ids 0 where the level
    // does not apply); false while the view cannot locate items.
    virtual bool HighlightTreeNode(int32_t cdId, int32_t dirId, int32_t fileId) { return false; }
};

// The explorer view (frmBrowse2).
class IExplorerView : public IBrowseView
{
public:
    virtual void SwitchListViewModes() = 0;
    virtual void popMenuTreeLaunch() = 0;
    virtual void popMenuTreeAdd() = 0;
    virtual void popMenuTreeDelete() = 0;
    virtual void popMenuTreeRename() = 0;
    virtual void popMenuTreeProperties() = 0;
    virtual void popMenuListLaunch() = 0;
    virtual void popMenuListDelete() = 0;
    virtual void popMenuListRename() = 0;
    virtual void popMenuListProperties() = 0;
    // Not 0 when the contents list rather than the tree had the focus last.
    virtual int32_t ListFocused() = 0;
    virtual std::optional<ViewNode> selectedListRow() = 0;
    // The selected tree node first, then its parents up to the root node.
    virtual std::vector<ViewNode> selectedTreeChain() = 0;
    // The root node's text and image.
    virtual void setRootNode(const QString &text, const QString &iconKey) = 0;
    // Shows and selects a category, medium, directory or file; false while
    // the view cannot locate items.
    virtual bool HighlightTreeNode(int32_t catId, int32_t cdId, int32_t dirId, int32_t fileId) { return false; }
};

// The search window (frmSearch).
class ISearchWindow
{
public:
    virtual ~ISearchWindow() = default;
    virtual QWidget *window() = 0;
    virtual void SaveSettings() = 0;
    virtual void ResetFonts() = 0;
    virtual void RestoreDefaults() = 0;
    virtual void SetStartupCategory(int32_t id) = 0;
    // Another window put another file in the catalogue's place (compacted
    // it, saved over it): rows listed from before name records by ids the
    // file no longer holds. True when rows went and the user is to search
    // again (a running search starts again by itself).
    virtual bool CatalogueChanged() { return false; }
    virtual void popSearchProperties_Click() = 0;
    virtual void popSearchSyncDefault_Click() = 0;
    virtual void popSearchSyncExplorer_Click() = 0;
    virtual void popSearchSyncTraditional_Click() = 0;
    virtual void popSearchViewZip_Click() = 0;
    virtual void popSearchLaunch_Click() = 0;
    virtual void popSearchFieldChooser_Click() = 0;
};

// Export and the report options (frmExport, frmPreviewOptions).
class IExport
{
public:
    virtual ~IExport() = default;
    virtual void ShowExport(int32_t categoryId, int32_t cdId) = 0;
    // The search-result export over the rows of the search window's list;
    // false while there is none.
    virtual bool ShowSearchExport(const QAbstractItemModel *results) { return false; }
};
class IReportPreview
{
public:
    virtual ~IReportPreview() = default;
    virtual void AskPreviewOptions(int32_t categoryId, int32_t cdId, int32_t dirId, const QString &dirName)
        = 0;
};

// Item properties, category maintenance and the icon library.
class IProperties
{
public:
    virtual ~IProperties() = default;
    virtual void ShowProperties(int16_t kind, int32_t id, bool &changed) = 0;
    virtual bool ShowCategory() = 0;
    virtual QString SelectIcon(const QString &currentKey, const QString &okCaption) = 0;
    // The key of the first built-in 16x16 icon; throws when there is none.
    virtual QString firstIconKey() = 0;
};

// The skin engine, as far as the main window needs it.
class ISkins
{
public:
    virtual ~ISkins() = default;
    virtual bool LoadSkin(const QString &name) = 0;
    virtual bool SelectSkin(QString &name, bool &enabled) = 0;
    virtual void attach(QWidget *window) = 0;
    virtual void detach(QWidget *window) = 0;
    // The loaded skin's background picture (its picture 8).
    virtual QImage backgroundPicture() = 0;
};

// The scan window (frmAnimation) while a scan runs.
class IScanWindow
{
public:
    virtual ~IScanWindow() = default;
    // Whether a scan shows that a Stop still counts for (its window before
    // the walk, during it, up to the medium's commit).
    virtual bool isVisible() = 0;
    virtual void unload() = 0;
    virtual void showNormal() = 0;
    virtual void hideMinimised() = 0;
    // The scan under way stops as its own Stop does once the user confirmed
    // it: nothing of the medium is kept. Nothing when none runs.
    virtual void stop() = 0;
    // The same at once, for an end that comes before the scan's command can
    // return (the display's end): its readers stop and the medium's change
    // goes now. Nothing when none runs.
    virtual void abandon() = 0;
};

// The whole-file maintenance routines (basBackup).
class IMaintenance
{
public:
    virtual ~IMaintenance() = default;
    virtual bool UpgradeDataFiles(bool ask) = 0;
    virtual bool VerifyDataIntegrity() = 0;
    virtual void CompactDataFiles() = 0;
    virtual void BackupDataFiles() = 0;
    // The chosen path after a complete copy, else "".
    virtual QString SaveAsDataFiles() = 0;
    virtual bool MergeExistingCatalog() = 0;
};

// The Options dialog: the OptionsResult bits.
enum OptionsResultBits : int32_t {
    OptionsFontsChanged = 1,
    OptionsDefaultsRestored = 2,
    OptionsBackgroundChanged = 4,
    OptionsSkinChanged = 8,
    OptionsCancelled = 256,
};
using ShowOptionsFunction = std::function<int32_t(QWidget *parent)>;

// The registry. Views, the search window and the scan window are windows the
// main window creates on first use and destroys on close; the factories make
// them (the main window owns the result). The rest are plain services owned
// by their subsystem.
struct Subsystems {
    std::function<std::unique_ptr<IStandardView>(QWidget *mainWindow)> makeStandardView;
    std::function<std::unique_ptr<IExplorerView>(QWidget *mainWindow)> makeExplorerView;
    std::function<std::unique_ptr<ISearchWindow>(QWidget *mainWindow)> makeSearchWindow;
    IScanWindow *scanWindow = nullptr;
    IExport *exporter = nullptr;
    IReportPreview *reportPreview = nullptr;
    IProperties *properties = nullptr;
    ISkins *skins = nullptr;
    IMaintenance *maintenance = nullptr;
    ShowOptionsFunction showOptions;
};

Subsystems &subsystems();
// Back to nothing plugged (tests).
void resetSubsystems();

} // namespace zz::shell
