// The commands of the main window: File, CD, View and Help menus, the recent
// files, the pop-up menus of the views and the search window, the toolbar.
#include "shell/ProgramParts.h"
#include "shell/frmMenu.h"

#include "platform/Folders.h"
#include "platform/MsgBox.h"
#include "platform/NodeKeys.h"
#include "platform/Settings.h"
#include "platform/basApiFile.h"
#include "platform/basError.h"
#include "services/ServiceHooks.h"
#include "services/cCommonDialog.h"
#include "shell/MenuTree.h"
#include "shell/RecentFiles.h"
#include "shell/StartUp.h"
#include "shell/basInternet.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/ShellGlobals.h"
#include "shellbase/basResources.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QAction>
#include <QtGui/QDesktopServices>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <memory>

using zz::shell::subsystems;
using zz::shell::ViewNode;

namespace
{

const QString kFilter = QStringLiteral("Zozivo Databases (*.cd)|*.cd");

// Turns a resource id into its caption text. The commands pass that text to basError::trap as the
// title of their failure prompt, so each command's error names its own action.
QString res(int32_t id)
{
    return basResources::LoadResString(id);
}

// A plain OK box. It carries the notices a command gives before giving up, such as "scan something
// first" or "help pages not found".
void message(const QString &text)
{
    basMsgBox::uMsgBox(text, zz::OkOnly, 13);
}

// The New dialog's answer when the chosen file exists already.
enum ExistingChoice { OpenExisting = 1, ChooseAnother = 4, CancelNew = 2 };

// mnuFileNew_Click reads the result against ExistingChoice: ChooseAnother shows the save dialog
// again, OpenExisting opens the file, and any other result (CancelNew among them) ends the command
// without making or opening anything.
int32_t askAboutExisting(const QString &path)
{
    zz::MsgBoxRequest r;
    r.kind = zz::MsgBoxRequest::Custom;
    // The empty second line puts a blank line between the sentence about the file and the
    // explanation.
    r.lines = { { QStringLiteral("The file \"%1\" already exists.").arg(QDir::toNativeSeparators(path)), 10,
                    0 },
        { QString(), 10, 0 },
        { QStringLiteral("A new catalog needs a file name that is not in use."), 10, 0 },
        { QStringLiteral("Do you want to open the existing catalog, or choose another name?"), 10, 0 } };
    r.buttons = { { QStringLiteral("&Open It"), OpenExisting, false, false },
        { QStringLiteral("&Choose Another Name"), ChooseAnother, true, false },
        { QStringLiteral("Cancel"), CancelNew, false, true } };
    r.tileBackground = true;
    // The value returned is handed straight to the caller.
    return zz::msgBoxService()->show(r);
}

} // namespace

// ---------------------------------------------------------------------------
// Wiring

void frmMenu::runMenu(
    const char *procName, int32_t action, const QString &caption, const std::function<void()> &body)
{
    // A new command starts by clearing the record of boxes that closed while the previous command
    // ran, so that what this one meets is told again.
    forgetToldBoxesClosed();
    // The command counts as under way while this guard lives, which is the whole run of the body.
    // Commands given in that time through run() are held or refused.
    const zz::CommandUnderWay underWay;
    // Errors thrown by body are caught here and logged, and shown when action asks for it, under
    // procName and caption.
    basError::trap(procName, action, caption, body);
}

// Same as runMenu, but the pop-up items that use it always log and prompt, and their caption comes
// from a resource id.
void frmMenu::route(const char *procName, int32_t captionId, const std::function<void()> &action)
{
    forgetToldBoxesClosed();
    const zz::CommandUnderWay underWay;
    basError::trap(procName, zz::LogAndPrompt, res(captionId), action);
}

// Once the window has begun closing, a command is dropped silently rather than held.
void frmMenu::runOrHold(const std::function<void()> &command)
{
    if (!m_closing)
        run(this, command, zz::WhenBusy::Hold);
}

void frmMenu::runOnChosen(const std::function<void()> &command)
{
    // Once the window is closing, nothing runs, not even later.
    if (m_closing)
        return;
    // Held, it acts on what the view on show had chosen when it was given,
    // not on what was clicked meanwhile; nothing, and says so, once that
    // is gone.
    zz::shell::IBrowseView *view = isExplorerChosen()
        ? static_cast<zz::shell::IBrowseView *>(m_explorer.get())
        : static_cast<zz::shell::IBrowseView *>(m_standard.get());
    // Captured from the view on show at the moment the command is given, not when it finally runs.
    // It stays empty when neither view exists, and then the command is never skipped.
    std::function<bool()> keep = view ? view->keepChosen() : std::function<bool()>();
    // `now` is true while run() may still execute the command inline. An inline run skips the
    // keep() check, because the selection cannot have changed yet. After run() returns, *now is
    // set to false, so a held copy that runs later consults keep().
    auto now = std::make_shared<bool>(true);
    run(this,
        [command, keep, now] {
            // A held command whose chosen item is gone (keep() returns false) is skipped.
            if (!*now && keep && !keep())
                return;
            command();
        },
        zz::WhenBusy::Hold);
    *now = false;
}

bool frmMenu::run(QObject *context, const std::function<void()> &command, zz::WhenBusy whenBusy)
{
    // Nothing is under way, so the command runs now, inside its own under-way guard, and the call
    // reports true.
    if (!zz::commandWouldWait()) {
        const zz::CommandUnderWay underWay;
        command();
        return true;
    }
    // With Refuse, a busy window drops the command and shows a status note for 10 seconds.
    if (whenBusy == zz::WhenBusy::Refuse) {
        SetPanelText(QStringLiteral("Another command is under way: nothing was changed."), 10);
        return false;
    }
    // A held command outlives neither its own window nor this one, and
    // nothing held runs once the window closes. Until then it counts as
    // under way.
    QTimer::singleShot(100, context ? context : this,
        [self = QPointer<frmMenu>(this), context = QPointer<QObject>(context), command,
            held = std::make_shared<zz::CommandHeld>()]() mutable {
            // The CommandHeld object keeps the held command counted as under way while it waits.
            // It is released just before the retry, so the retry does not find its own hold in the
            // way. If the timer is dropped, the hold goes with the lambda.
            held.reset();
            if (self && !self->m_closing)
                self->run(context, command, zz::WhenBusy::Hold);
        });
    // False means the command did not run during this call; it may still run later.
    return false;
}

void frmMenu::connectMenus()
{
    // Each entry pairs a menu tree item name with its handler. A name missing from the tree would
    // leave that handler unconnected.
    const QList<QPair<const char *, void (frmMenu::*)()>> handlers {
        { "mnuFileNew", &frmMenu::mnuFileNew_Click },
        { "mnuFileOpen", &frmMenu::mnuFileOpen_Click },
        { "mnuFileSaveAs", &frmMenu::mnuFileSaveAs_Click },
        { "mnuFileClose", &frmMenu::mnuFileClose_Click },
        { "mnuFileMerge", &frmMenu::mnuFileMerge_Click },
        { "mnuFilePreview", &frmMenu::mnuFilePreview_Click },
        { "mnuFileExport", &frmMenu::mnuFileExport_Click },
        { "mnuFileBackup", &frmMenu::mnuFileBackup_Click },
        { "mnuFileCompact", &frmMenu::mnuFileCompact_Click },
        { "mnuFilePassword", &frmMenu::mnuFilePassword_Click },
        { "mnuFileExit", &frmMenu::mnuFileExit_Click },
        { "mnuCDShowList", &frmMenu::mnuCDShowList_Click },
        { "mnuCdAdd", &frmMenu::mnuCdAdd_Click },
        { "mnuCdAddNoScan", &frmMenu::mnuCdAddNoScan_Click },
        { "mnuCdDelete", &frmMenu::mnuCdDelete_Click },
        { "mnuCdRescan", &frmMenu::mnuCdRescan_Click },
        { "mnuCdEject", &frmMenu::mnuCdEject_Click },
        { "mnuCdCategories", &frmMenu::mnuCdCategories_Click },
        { "mnuCdSearch", &frmMenu::mnuCdSearch_Click },
        { "mnuCdProperties", &frmMenu::mnuCdProperties_Click },
        { "mnuViewExplorer", &frmMenu::mnuViewExplorer_Click },
        { "mnuViewPanels", &frmMenu::mnuViewPanels_Click },
        { "mnuViewLargeIcons", &frmMenu::mnuViewLargeIcons_Click },
        { "mnuViewSmallIcons", &frmMenu::mnuViewSmallIcons_Click },
        { "mnuViewList", &frmMenu::mnuViewList_Click },
        { "mnuViewDetails", &frmMenu::mnuViewDetails_Click },
        { "mnuViewDataOptions", &frmMenu::mnuViewDataOptions_Click },
        { "mnuViewIconMaint", &frmMenu::mnuViewIconMaint_Click },
        { "mnuViewSkinChange", &frmMenu::mnuViewSkinChange_Click },
        { "mnuViewOptions", &frmMenu::mnuViewOptions_Click },
        { "mnuHelpContents", &frmMenu::mnuHelpContents_Click },
        { "mnuHelpTip", &frmMenu::mnuHelpTip_Click },
        { "mnuHelpUpdate", &frmMenu::mnuHelpUpdate_Click },
        { "mnuHelpSendError", &frmMenu::mnuHelpSendError_Click },
        { "mnuHelpAbout", &frmMenu::mnuHelpAbout_Click },
    };
    // File > Exit is the window's close, which waits for a command itself.
    for (const auto &[name, handler] : handlers)
        connect(item(QString::fromLatin1(name)), &QAction::triggered, this,
            [this, h = handler, exit = qstrcmp(name, "mnuFileExit") == 0] {
                // Exit runs at once, bypassing the hold; its close does the waiting.
                if (exit)
                    return (this->*h)();
                // Delete, Properties and Rescan act on the item chosen in the view, so a held copy
                // must confirm that the item is still there when it finally runs.
                if (h == &frmMenu::mnuCdDelete_Click || h == &frmMenu::mnuCdProperties_Click
                    || h == &frmMenu::mnuCdRescan_Click)
                    return runOnChosen([this, h] { (this->*h)(); });
                // All other commands are held while another one runs and executed once it ends.
                runOrHold([this, h] { (this->*h)(); });
            });
    // The five recent-file items are connected by their 1-based index. The index, not the caption,
    // picks the entry in mnuFileHist_Click.
    for (int16_t i = 1; i <= 5; ++i)
        connect(item(QStringLiteral("mnuFileHist(%1)").arg(i)), &QAction::triggered, this,
            [this, i] { runOrHold([this, i] { mnuFileHist_Click(i); }); });
    // The check marks are the handlers' business, not the menu's own toggling.
    for (const char *name : { "mnuViewExplorer", "mnuViewPanels", "mnuViewLargeIcons", "mnuViewSmallIcons",
             "mnuViewList", "mnuViewDetails", "popExpListViewLargeIcons", "popExpListViewSmallIcons",
             "popExpListViewList", "popExpListViewDetails" }) {
        QAction *a = item(QString::fromLatin1(name));
        connect(a, &QAction::triggered, a, [a](bool) { a->setChecked(a->isChecked()); });
    }
}

void frmMenu::connectPopups()
{
    // Each item reports errors as its own click procedure, "frmMenu.<item>_Click".
    struct PopupRoute {
        // Item name in the menu tree. It also becomes part of the error procedure name.
        const char *item;
        // Resource id of the caption shown when the item's action fails.
        int32_t caption;
        // Called with this window when the item fires.
        std::function<void(frmMenu &)> action;
    };
    // Wraps a standard-view member so that the item does nothing while that view has not been
    // made.
    auto standard = [](void (zz::shell::IStandardView::*f)()) {
        return [f](frmMenu &m) {
            if (auto *v = m.standardView())
                (v->*f)();
        };
    };
    // The same for the explorer view: no view, no action.
    auto explorer = [](void (zz::shell::IExplorerView::*f)()) {
        return [f](frmMenu &m) {
            if (auto *v = m.explorerView())
                (v->*f)();
        };
    };
    // The same for the search window.
    auto search = [](void (zz::shell::ISearchWindow::*f)()) {
        return [f](frmMenu &m) {
            if (auto *w = m.searchWindow())
                (w->*f)();
        };
    };
    // Wraps a member of this window, which is always there to call.
    auto menu = [](void (frmMenu::*f)()) { return [f](frmMenu &m) { (m.*f)(); }; };
    using S = zz::shell::IStandardView;
    using E = zz::shell::IExplorerView;
    using W = zz::shell::ISearchWindow;
    // Items that do the same thing share a caption id. For example, every search item uses 10042
    // and every add item uses 10011, which is what the on-item test below relies on.
    const std::vector<PopupRoute> routes {
        { "popCdProperties", 10013, standard(&S::PropertiesListItem) },
        { "popCdAdd", 10011, menu(&frmMenu::mnuCdAdd_Click) },
        { "popCdEdit", 10013, menu(&frmMenu::mnuCdProperties_Click) },
        { "popCdDelete", 10012, menu(&frmMenu::mnuCdDelete_Click) },
        { "popCdRescan", 10043, menu(&frmMenu::mnuCdRescan_Click) },
        { "popCdSearch", 10042, menu(&frmMenu::mnuCdSearch_Click) },
        { "popCdPreview", 10040, menu(&frmMenu::mnuFilePreview_Click) },
        { "popBrowse1Properties", 10041,
            standard(&S::PropertiesTreeItem) },
        { "popBrowse1Launch", 10039, standard(&S::TreeView1_DblClick) },
        { "popBrowse1Search", 10042, menu(&frmMenu::mnuCdSearch_Click) },
        { "popBrowse1Preview", 10040,
            menu(&frmMenu::mnuFilePreview_Click) },
        { "popExpLaunch", 10039, explorer(&E::popMenuTreeLaunch) },
        { "popExpAddCdOrFolder", 10011, menu(&frmMenu::mnuCdAdd_Click) },
        { "popExpCatAdd", 10044, explorer(&E::popMenuTreeAdd) },
        { "popExpCatRemove", 10045, explorer(&E::popMenuTreeDelete) },
        { "popExpCatRename", 10046, explorer(&E::popMenuTreeRename) },
        { "popExpCatProperties", 10047,
            explorer(&E::popMenuTreeProperties) },
        { "popExpTreeSearch", 10042,
            menu(&frmMenu::popExpTreeSearch_Click) },
        { "popExpListLaunch", 10048, explorer(&E::popMenuListLaunch) },
        { "popExpListAddCdOrFolder", 10011,
            menu(&frmMenu::mnuCdAdd_Click) },
        { "popExpListCatAdd", 10049, explorer(&E::popMenuTreeAdd) },
        { "popExpListCatRemove", 10045,
            explorer(&E::popMenuListDelete) },
        { "popExpListCatRename", 10046,
            explorer(&E::popMenuListRename) },
        { "popExpListCatProperties", 10047,
            explorer(&E::popMenuListProperties) },
        { "popExpListViewLargeIcons", 10035,
            menu(&frmMenu::mnuViewLargeIcons_Click) },
        { "popExpListViewSmallIcons", 10036,
            menu(&frmMenu::mnuViewSmallIcons_Click) },
        { "popExpListViewList", 10037,
            menu(&frmMenu::mnuViewList_Click) },
        { "popExpListViewDetails", 10038,
            menu(&frmMenu::mnuViewDetails_Click) },
        { "popExpListSearch", 10042, menu(&frmMenu::mnuCdSearch_Click) },
        { "popSearchProperties", 10041,
            search(&W::popSearchProperties_Click) },
        { "popSearchSyncDefault", 10051,
            search(&W::popSearchSyncDefault_Click) },
        { "popSearchSyncExplorer", 10052,
            search(&W::popSearchSyncExplorer_Click) },
        { "popSearchSyncTraditional", 10053,
            search(&W::popSearchSyncTraditional_Click) },
        { "popSearchViewZip", 10054, search(&W::popSearchViewZip_Click) },
        { "popSearchLaunch", 10039, search(&W::popSearchLaunch_Click) },
        { "popSearchFieldChooser", 10050,
            search(&W::popSearchFieldChooser_Click) },
    };
    // Every entry gets its own connection; r is copied into the lambda, so the table can go out of
    // scope.
    for (const PopupRoute &r : routes) {
        connect(item(QString::fromLatin1(r.item)), &QAction::triggered, this,
            [this, r] {
                const auto command = [this, r] {
                    // For example "popCdDelete" gives "frmMenu.popCdDelete_Click".
                    const QByteArray proc = QByteArrayLiteral("frmMenu.") + r.item + "_Click";
                    // The error trap and the under-way guard are set up only when the command
                    // actually runs, so a held command gets them at its later run, not at the
                    // click.
                    route(proc.constData(), r.caption, [&] { r.action(*this); });
                };
                // The views' menus act on the item they popped up for.
                const bool viewMenu = qstrncmp(r.item, "popCd", 5) == 0
                    || qstrncmp(r.item, "popBrowse1", 10) == 0 || qstrncmp(r.item, "popExp", 6) == 0;
                // Add, search and preview are no command on the item.
                const bool onItem
                    = viewMenu && r.caption != 10011 && r.caption != 10042 && r.caption != 10040;
                if (onItem)
                    runOnChosen(command);
                else
                    runOrHold(command);
            });
    }
}

// ---------------------------------------------------------------------------
// File menu

void frmMenu::mnuFileNew_Click()
{
    runMenu("frmMenu.mnuFileNew_Click", zz::LogAndPrompt, res(10021), [&] {
        // The loop only repeats when the user answers Choose Another Name; every other path
        // returns.
        for (;;) {
            // A fresh dialog is built on each round, so every round starts from the same folder
            // and settings.
            cCommonDialog dlg;
            dlg.setHwnd(this);
            dlg.setDialogTitle(QStringLiteral("Create a new Zozivo database"));
            dlg.setFilter(kFilter);
            dlg.setDefaultExt(QStringLiteral(".cd"));
            // Not the process's working folder, which is wherever the
            // program happened to be started from.
            dlg.setInitDir(newCatalogueFolder(zz::CatalogPath,
                zz::settings().get(QStringLiteral("History"), QStringLiteral("HistoryMenu1")), QDir::homePath()));
            // The overwrite question of the platform dialog is not asked: an
            // existing file is never overwritten, see below.
            dlg.setFlags(zz::ofn::HideReadOnly);
            dlg.ShowSave();
            const QString name = dlg.Filename();
            // An empty name means the dialog was cancelled, and the catalogue already open stays.
            if (name.isEmpty())
                return;
            // A name typed into a folder that is not there: said in its own
            // words before anything is made or let go.
            if (const QString refusal = newCatalogueFolderRefusal(name); !refusal.isEmpty()) {
                basMsgBox::uMsgBox(refusal, zz::OkOnly, 10);
                return;
            }
            // A name that does not exist yet becomes the open catalogue at once. Both refill flags
            // are raised so each view is filled from the new file, and RefreshCDView follows.
            if (!QFileInfo::exists(name)) {
                setCatalogue(name, basCommon::OpensForViewing(name, false)); // a new file is made writable
                zz::lRefillBrowse1 = true;
                zz::lRefillBrowse2 = true;
                RefreshCDView();
                return;
            }
            // An existing name is never overwritten; the user decides what to do with it.
            const int32_t choice = askAboutExisting(name);
            if (choice == ChooseAnother)
                continue;
            if (choice == OpenExisting)
                OpenCatalogue(name);
            return;
        }
    });
}

void frmMenu::mnuFileOpen_Click()
{
    runMenu("frmMenu.mnuFileOpen_Click", zz::LogAndPrompt, res(10022), [&] {
        cCommonDialog dlg;
        dlg.setHwnd(this);
        dlg.setDialogTitle(QStringLiteral("Select a Zozivo database to open"));
        dlg.setFilter(kFilter);
        dlg.setDefaultExt(QStringLiteral(".cd"));
        // Catalogues are kept beside each other, not with the program.
        dlg.setInitDir(zz::folders::userFileDir(zz::CatalogPath));
        // FileMustExist keeps the dialog from returning a name that is not there.
        dlg.setFlags(zz::ofn::HideReadOnly | zz::ofn::FileMustExist);
        dlg.ShowOpen();
        const QString name = dlg.Filename();
        if (!name.isEmpty())
            OpenCatalogue(name);
    });
}

void frmMenu::OpenCatalogue(const QString &path)
{
    // A file that is not a catalogue is refused before anything is let go, so the open one stays.
    const QString refusal = basCommon::CatalogRefusal(path);
    if (!refusal.isEmpty()) {
        basMsgBox::uMsgBox(refusal, zz::OkOnly, 10);
        return;
    }
    // The file's access is checked once here. Missing, ReadOnly and a reason text each steer one
    // of the steps below.
    const basApiFile::DataFileCheck access = basApiFile::CheckDataFileWritable(path);
    // The file vanished between being chosen and being opened. This is handled exactly like File >
    // Close.
    if (access.access == basApiFile::DataFileAccess::Missing) {
        // Gone since it was chosen: no catalogue, and no view of the previous one.
        mnuFileClose_Click();
        return;
    }
    // A non-empty reason is explained to the user, but the file is still opened, for viewing only.
    if (!access.reason.isEmpty())
        basMsgBox::uMsgBox(basCommon::ViewingOnlyText(path, access), zz::OkOnly, 10);
    // A file the user keeps read-only, or another window is changing, is
    // viewed without being written.
    setCatalogue(
        path, basCommon::OpensForViewing(path, access.access == basApiFile::DataFileAccess::ReadOnly));
    // Both refill flags are raised so each view is built from the newly opened file.
    zz::lRefillBrowse1 = true;
    zz::lRefillBrowse2 = true;
    RefreshCDView();
}

void frmMenu::mnuFileHist_Click(int16_t index)
{
    runMenu("frmMenu.mnuFileHist_Click", zz::LogAndPrompt, res(10020), [&] {
        // The item's data holds the unescaped full path that DisplayHistoryMenus stored; its
        // caption is not used.
        QAction *a = item(QStringLiteral("mnuFileHist(%1)").arg(index));
        // A relative entry would open a namesake in the current folder.
        if (!a || QDir::isRelativePath(a->data().toString()))
            return;
        const QString path = a->data().toString();
        // Gone since the list was shown: said, and the catalogue open stays.
        if (!QFileInfo(path).isFile()) {
            basMsgBox::uMsgBox(QStringLiteral("The catalog %1 is no longer there: it was moved, renamed or deleted "
                                              "since it was listed, so it was not opened.")
                                   .arg(QDir::toNativeSeparators(path)),
                               zz::OkOnly, 10);
            DisplayHistoryMenus();
            return;
        }
        OpenCatalogue(path);
    });
}

void frmMenu::mnuFileSaveAs_Click()
{
    runMenu("frmMenu.mnuFileSaveAs_Click", zz::LogAndPrompt,
        QStringLiteral("Error While Performing the SaveAs operation"), [&] {
            // Without the maintenance subsystem, notAvailable handles the refusal and nothing is
            // saved.
            if (notAvailable(subsystems().maintenance, QStringLiteral("Save As")))
                return;
            const QString path = subsystems().maintenance->SaveAsDataFiles();
            // An empty path means no copy was made. Otherwise the window goes on with the copy by
            // opening it.
            if (path.isEmpty())
                return;
            OpenCatalogue(path);
        });
}

void frmMenu::mnuFileMerge_Click()
{
    // Only the under-way guard is set here; there is no runMenu trap of its own.
    const zz::CommandUnderWay underWay;
    if (notAvailable(subsystems().maintenance, QStringLiteral("Merging catalogs")))
        return;
    // Only a merge that reports success marks both views for refill and refills the active one
    // now.
    if (subsystems().maintenance->MergeExistingCatalog()) {
        zz::lRefillBrowse1 = true;
        zz::lRefillBrowse2 = true;
        RefillActiveView();
    }
}

void frmMenu::mnuFileClose_Click()
{
    // The four steps are separate traps with LogOnly. A step that fails is logged, and the steps
    // after it still run.
    runMenu("frmMenu.mnuFileClose_Click", zz::LogOnly, {}, [&] { basCommon::MenuState(zz::StateNoCatalog); });
    runMenu("frmMenu.mnuFileClose_Click", zz::LogOnly, {}, [&] {
        // The search window is unloaded before the views.
        unloadSearch();
        unloadViews();
    });
    runMenu("frmMenu.mnuFileClose_Click", zz::LogOnly, {}, [&] { forgetCatalogue(); });
    // Unloading a document window activates the next one, whose activation
    // announces browsing again: with nothing open, the catalogue's commands
    // stay off.
    runMenu("frmMenu.mnuFileClose_Click", zz::LogOnly, {}, [&] { basCommon::MenuState(zz::StateNoCatalog); });
}

void frmMenu::mnuFileExit_Click()
{
    // Not a command of its own: the close waits for the one under way.
    basError::trap("frmMenu.mnuFileExit_Click", zz::LogOnly, {}, [&] {
        // close() returns false when the close is refused, for instance while a command waits; the
        // program quits only on a close that went through.
        if (close())
            QCoreApplication::quit();
    });
}

void frmMenu::mnuFileBackup_Click()
{
    runMenu("frmMenu.mnuFileBackup_Click", zz::LogAndPrompt, res(10017), [&] {
        // Backup needs the maintenance subsystem; without it, notAvailable reports the refusal.
        if (!notAvailable(subsystems().maintenance, QStringLiteral("Backup")))
            subsystems().maintenance->BackupDataFiles();
    });
}

void frmMenu::mnuFileCompact_Click()
{
    runMenu("frmMenu.mnuFileCompact_Click", zz::LogAndPrompt, res(10018), [&] {
        // Compacting also goes through maintenance; its effect on the views is left to that
        // subsystem.
        if (!notAvailable(subsystems().maintenance, QStringLiteral("Compacting the catalog")))
            subsystems().maintenance->CompactDataFiles();
    });
}

void frmMenu::mnuFilePassword_Click()
{
    runMenu("frmMenu.mnuFilePassword", zz::LogAndPrompt, res(10023), [&] {
        classData data;
        const QString current = data.GetDataPassword();
        // changePassword is the replaceable dialog. A result equal to the current password, such
        // as on cancel, writes nothing.
        const QString result = changePassword(current);
        if (result != current)
            data.SetDataPassword(result);
    });
}

void frmMenu::mnuFileExport_Click()
{
    runMenu("frmMenu.mnuFileExport_Click", zz::LogAndPrompt, res(10019), [&] {
        if (notAvailable(subsystems().exporter, QStringLiteral("Export")))
            return;
        // Export needs at least one scanned medium.
        if (!basClasses::AlLeastOneCd()) {
            message(
                QStringLiteral("You need to have at least one CD or folder scanned before you can export"));
            return;
        }
        // 0 stands for "none chosen"; with nothing selected, the exporter receives 0 and 0.
        int32_t categoryId = 0, cdId = 0;
        // Root and category nodes give a category. Media give their own id. A directory or file
        // gives the medium that holds it. For example, a directory node tagged 42 gives cdId =
        // GetCdContainingDirId(42) and leaves categoryId at 0.
        auto take = [&](const ViewNode &n) {
            switch (basCommon::GetNodeTypeBasedOnKey(n.key)) {
            case zz::NodeRoot:
            case zz::NodeCategory:
                categoryId = n.tag;
                break;
            case zz::NodeCd:
            case zz::NodeFolder:
            case zz::NodeAudioCd:
                cdId = n.tag;
                break;
            case zz::NodeDirectory:
                cdId = basClasses::GetCdContainingDirId(n.tag);
                break;
            case zz::NodeFile:
                cdId = basClasses::GetCdContainingFileId(n.tag);
                break;
            default:
                break;
            }
        };
        // In the explorer, the list's selection counts when the list has focus. Otherwise the
        // tree's selected node, the front of its chain, counts.
        if (isExplorerChosen()) {
            if (auto *v = explorerView()) {
                if (v->ListFocused() != 0) {
                    if (auto row = v->selectedListRow())
                        take(*row);
                } else {
                    const auto chain = v->selectedTreeChain();
                    if (!chain.empty())
                        take(chain.front());
                }
            }
        } else if (auto *v = standardView()) {
            if (auto row = v->selectedCd())
                cdId = row->tag;
        }
        subsystems().exporter->ShowExport(categoryId, cdId);
    });
}

void frmMenu::mnuFilePreview_Click()
{
    runMenu("frmMenu.mnuFilePreview_Click", zz::LogAndPrompt, res(10024), [&] {
        if (notAvailable(subsystems().reportPreview, QStringLiteral("Report preview")))
            return;
        // Preview uses -1, not 0, for "none chosen".
        int32_t categoryId = -1, cdId = -1, dirId = -1;
        QString dirName;
        if (!basClasses::AlLeastOneCd()) {
            message(
                QStringLiteral("You need to have at least one CD or folder scanned before you can print"));
            return;
        }
        if (isExplorerChosen()) {
            if (auto *v = explorerView()) {
                // In the list, a category, a medium or a directory row sets its own id. A file row
                // leaves all ids at -1.
                if (v->ListFocused() != 0) {
                    if (auto row = v->selectedListRow()) {
                        const int16_t type = basCommon::GetNodeTypeBasedOnKey(row->key);
                        if (type == zz::NodeCategory)
                            categoryId = row->tag;
                        else if (type == zz::NodeCd || type == zz::NodeFolder || type == zz::NodeAudioCd)
                            cdId = row->tag;
                        else if (type == zz::NodeDirectory) {
                            dirId = row->tag;
                            dirName = row->text;
                        }
                    }
                } else {
                    // In the tree, a directory or file node is resolved by DiscoverNodeId to its
                    // nearest directory and the medium that holds it.
                    const auto chain = v->selectedTreeChain();
                    if (!chain.empty()) {
                        const int16_t type = basCommon::GetNodeTypeBasedOnKey(chain.front().key);
                        if (type == zz::NodeCategory)
                            categoryId = chain.front().tag;
                        else if (type == zz::NodeCd || type == zz::NodeFolder || type == zz::NodeAudioCd)
                            cdId = chain.front().tag;
                        else if (type == zz::NodeDirectory || type == zz::NodeFile)
                            DiscoverNodeId(chain, cdId, dirId, dirName);
                    }
                }
            }
        } else if (auto *v = standardView()) {
            if (auto row = v->selectedCd()) {
                categoryId = -1;
                cdId = row->tag;
                int32_t index = 0;
                // Only a tree node whose index comes back as 2 or more is passed on as a
                // directory, together with its caption.
                if (auto node = v->selectedTreeNode(index); node && index >= 2) {
                    dirId = node->tag;
                    dirName = node->text;
                }
            }
        }
        subsystems().reportPreview->AskPreviewOptions(categoryId, cdId, dirId, dirName);
    });
}

// ---------------------------------------------------------------------------
// CD menu

void frmMenu::mnuCdAdd_Click()
{
    // Same as addMedium(false): the scan runs.
    addMedium(false);
}

void frmMenu::mnuCdAddNoScan_Click()
{
    // Same as addMedium(true).
    addMedium(true);
}

void frmMenu::addMedium(bool noScan, const QString &folder)
{
    // The procedure name follows the menu item that would have given the command, even when the
    // file manager's folder command calls this.
    runMenu(noScan ? "frmMenu.mnuCdAddNoScan_Click" : "frmMenu.mnuCdAdd_Click", zz::LogAndPrompt, res(10011),
        [&] {
            if (zz::CatalogReadOnly) {
                // The file manager's folder command reaches here without a menu.
                basMsgBox::uMsgBox(
                    QStringLiteral("The catalog is open read-only: nothing can be added to it."), zz::OkOnly,
                    10);
                return;
            }
            int32_t id = 0;
            // Without both view makers, the medium is added without a view. Otherwise it is added
            // through the chosen view, which is made if needed.
            if (!present_views())
                id = zz::addMediumWithoutView(noScan, folder);
            else if (isExplorerChosen())
                id = ensureExplorerView()->MainMenu_CdAdd(noScan, folder);
            else
                id = ensureStandardView()->MainMenu_CdAdd(noScan, folder);
            // An id of 0 or less means nothing was added, so no note is shown.
            if (id <= 0)
                return;
            int32_t count = 0;
            {
                // The data object is used only to count media and is gone before the note is
                // shown.
                classData data;
                count = data.GetCdCount();
            }
            // For example, a count of 1 gives "…holds 1 CD or folder."; a count of 3 gives "…holds
            // 3 CDs or folders.".
            showChangeNote(count == 1
                    ? QStringLiteral("Added. The catalog holds 1 CD or folder.")
                    : QStringLiteral("Added. The catalog holds %1 CDs or folders.").arg(count));
        });
}

void frmMenu::mnuCdDelete_Click()
{
    runMenu("frmMenu.mnuCdDelete_Click", zz::LogAndPrompt, res(10012), [&] {
        // Delete needs both view makers. The chosen view does the work and is made if it does not
        // exist yet.
        if (notAvailable(present_views(), QStringLiteral("Deleting a CD or folder")))
            return;
        if (isExplorerChosen())
            ensureExplorerView()->MainMenu_CdDelete();
        else
            ensureStandardView()->MainMenu_CdDelete();
    });
}

void frmMenu::mnuCdProperties_Click()
{
    runMenu("frmMenu.mnuCdProperties_Click", zz::LogAndPrompt, res(10013), [&] {
        // Properties act on the chosen view's selection, through the view itself.
        if (notAvailable(present_views(), QStringLiteral("Item properties")))
            return;
        if (isExplorerChosen())
            ensureExplorerView()->PropertiesMainMenu();
        else
            ensureStandardView()->PropertiesMainMenu();
    });
}

void frmMenu::mnuCdRescan_Click()
{
    runMenu("frmMenu.mnuCdRescan_Click", zz::LogAndPrompt, res(10014), [&] {
        // Rescanning is done by the chosen view, and the window is repainted after it.
        if (notAvailable(present_views(), QStringLiteral("Rescanning")))
            return;
        if (isExplorerChosen())
            ensureExplorerView()->MainMenu_CdRescan();
        else
            ensureStandardView()->MainMenu_CdRescan();
        ForcePaint();
    });
}

void frmMenu::mnuCdEject_Click()
{
    // showEject is the replaceable eject dialog.
    runMenu("frmMenu.mnuCdEject_Click", zz::LogOnly, {}, [&] { showEject(); });
}

void frmMenu::mnuCdCategories_Click()
{
    runMenu("frmMenu.mnuCdCategories_Click", zz::LogAndPrompt, res(10010), [&] {
        if (notAvailable(subsystems().properties, QStringLiteral("Category maintenance")))
            return;
        // When the explorer is chosen and categories changed, its flag is raised and its media
        // list is refilled now. The standard view is not touched here.
        const bool changed = subsystems().properties->ShowCategory();
        if (changed && isExplorerChosen()) {
            zz::lRefillBrowse2 = true;
            if (auto *v = ensureExplorerView())
                v->RefillListCds(0, false);
        }
    });
}

void frmMenu::mnuCdSearch_Click()
{
    runMenu("frmMenu.mnuCdSearch_Click", zz::LogAndPrompt, res(10015), [&] {
        // Search is available only when the subsystem provides a maker for the search window.
        if (notAvailable(bool(subsystems().makeSearchWindow), QStringLiteral("Search")))
            return;
        // An empty catalogue has nothing to search, so the window is not even made.
        if (!basClasses::AlLeastOneCd()) {
            message(QStringLiteral("You need at least one CD or folder scanned before you can search for "
                                   "something!!"));
            return;
        }
        // The search window is made on first use and shown; the menus are then switched to the
        // search state.
        if (auto *w = ensureSearchWindow())
            showDocument(w->window());
        basCommon::MenuState(zz::StateSearch);
    });
}

void frmMenu::mnuCDShowList_Click()
{
    runMenu("frmMenu.mnuCDShowList_Click", zz::LogAndPrompt, res(10016), [&] {
        if (notAvailable(present_views(), QStringLiteral("CD browsing")))
            return;
        // The chosen view is made if needed and shown, and the menus switch to browsing.
        if (isExplorerChosen())
            showDocument(ensureExplorerView()->window());
        else
            showDocument(ensureStandardView()->window());
        basCommon::MenuState(zz::StateBrowsing);
    });
}

bool frmMenu::present_views()
{
    // Both makers must be present; having only one counts as having no views.
    return subsystems().makeStandardView && subsystems().makeExplorerView;
}

// ---------------------------------------------------------------------------
// View menu

void frmMenu::mnuViewExplorer_Click()
{
    runMenu("frmMenu.mnuViewExplorer_Click", zz::LogAndPrompt, res(10032), [&] {
        // The check marks are set here by hand, since connectMenus keeps the menu from toggling
        // them on its own.
        item(QStringLiteral("mnuViewExplorer"))->setChecked(true);
        item(QStringLiteral("mnuViewPanels"))->setChecked(false);
        // The list-mode items and mnuView0 are shown only while the explorer is chosen.
        for (const char *n :
            { "mnuViewLargeIcons", "mnuViewSmallIcons", "mnuViewList", "mnuViewDetails", "mnuView0" })
            item(QString::fromLatin1(n))->setVisible(true);
        if (auto *v = ensureExplorerView())
            showDocument(v->window());
        noteMissingViews();
        ForcePaint();
    });
}

void frmMenu::mnuViewPanels_Click()
{
    // Panels hides the list-mode items, shows the standard view and refills its media list.
    runMenu("frmMenu.mnuViewPanels_Click", zz::LogAndPrompt, res(10034), [&] {
        item(QStringLiteral("mnuViewExplorer"))->setChecked(false);
        item(QStringLiteral("mnuViewPanels"))->setChecked(true);
        for (const char *n :
            { "mnuViewLargeIcons", "mnuViewSmallIcons", "mnuViewList", "mnuViewDetails", "mnuView0" })
            item(QString::fromLatin1(n))->setVisible(false);
        if (auto *v = ensureStandardView()) {
            showDocument(v->window());
            v->RefillListCds(0, true);
        }
        noteMissingViews();
        ForcePaint();
    });
}

void frmMenu::setListMode(const QString &chosen)
{
    // Exactly one mode is checked when chosen is one of these four names; any other name leaves
    // all four unchecked.
    static const QStringList modes { "LargeIcons", "SmallIcons", "List", "Details" };
    for (const QString &m : modes)
        item(QStringLiteral("mnuView") + m)->setChecked(m == chosen);
    // The pop-up items copy the main menu's marks. For example, "List" checks both mnuViewList and
    // popExpListViewList.
    for (const QString &m : modes)
        item(QStringLiteral("popExpListView") + m)
            ->setChecked(item(QStringLiteral("mnuView") + m)->isChecked());
    // Only the explorer's list changes its mode. With the standard view chosen, only the marks
    // change.
    if (isExplorerChosen()) {
        if (auto *v = ensureExplorerView())
            v->SwitchListViewModes();
    }
}

void frmMenu::mnuViewLargeIcons_Click()
{
    runMenu(
        "frmMenu.mnuViewLargeIcons_Click", zz::LogAndPrompt, res(10035), [&] { setListMode("LargeIcons"); });
}

void frmMenu::mnuViewSmallIcons_Click()
{
    runMenu(
        "frmMenu.mnuViewSmallIcons_Click", zz::LogAndPrompt, res(10036), [&] { setListMode("SmallIcons"); });
}

void frmMenu::mnuViewList_Click()
{
    runMenu("frmMenu.mnuViewList_Click", zz::LogAndPrompt, res(10037), [&] { setListMode("List"); });
}

void frmMenu::mnuViewDetails_Click()
{
    runMenu("frmMenu.mnuViewDetails_Click", zz::LogAndPrompt, res(10038), [&] { setListMode("Details"); });
}

void frmMenu::mnuViewDataOptions_Click()
{
    runMenu("frmMenu.mnuViewDataOptions_Click", zz::LogAndPrompt, res(10031), [&] {
        if (notAvailable(subsystems().properties, QStringLiteral("Catalog properties")))
            return;
        bool changed = false;
        // The root's properties dialog reports through changed; when nothing changed, nothing is
        // refreshed.
        subsystems().properties->ShowProperties(zz::NodeRoot, 0, changed);
        if (!changed)
            return;
        classData data;
        QString font = data.GetDataFont();
        // A catalogue font that is not valid here is swapped for one that is, and both the shell
        // and the services use it.
        if (!basCommon::isFontValid(font))
            font = basCommon::SelectValidFont();
        zz::UiFontName = font;
        zz::services::setUiFontName(font);
        // The explorer's root node takes the new name and icon now; the standard view only gets
        // its refill flag.
        if (isExplorerChosen()) {
            if (auto *v = ensureExplorerView())
                v->setRootNode(data.GetDataName(), data.GetDataIconKey());
        } else {
            zz::lRefillBrowse2 = true;
        }
    });
}

void frmMenu::mnuViewIconMaint_Click()
{
    runMenu("frmMenu.mnuViewIconMaint_Click", zz::LogOnly, {}, [&] {
        if (notAvailable(subsystems().properties, QStringLiteral("Icon maintenance")))
            return;
        // The icon dialog opens on the first icon key, with "Close" as its button text.
        const QString key = subsystems().properties->firstIconKey();
        subsystems().properties->SelectIcon(key, QStringLiteral("Close"));
    });
}

void frmMenu::mnuViewOptions_Click()
{
    runMenu("frmMenu.mnuViewOptions_Click", zz::LogAndPrompt, res(10033), [&] {
        if (notAvailable(bool(subsystems().showOptions), QStringLiteral("The Options dialog")))
            return;
        // The result is a set of bit flags. The Cancelled bit ends the command, and the other bits
        // are acted on one by one.
        const int32_t result = subsystems().showOptions(this);
        if (result & zz::shell::OptionsCancelled)
            return;
        auto resetFonts = [&] {
            if (m_explorer)
                m_explorer->ResetFonts();
            if (m_standard)
                m_standard->ResetFonts();
            if (m_search)
                m_search->ResetFonts();
        };
        auto refillBackgrounds = [&] {
            if (m_explorer)
                m_explorer->RefillBackgrounds(true);
            if (m_standard)
                m_standard->RefillBackgrounds(true);
        };
        if (result & zz::shell::OptionsFontsChanged)
            resetFonts();
        // Restoring defaults also resets fonts and the background before each window restores its
        // own defaults.
        if (result & zz::shell::OptionsDefaultsRestored) {
            resetFonts();
            BackgroundChanged();
            if (m_explorer)
                m_explorer->RestoreDefaults();
            if (m_standard)
                m_standard->RestoreDefaults();
            if (m_search)
                m_search->RestoreDefaults();
        }
        if (result & zz::shell::OptionsBackgroundChanged) {
            refillBackgrounds();
            // The tile changed: the toolbar and status bar take it too.
            BackgroundChanged();
        }
        // A skin is loaded only when skins are enabled, a name is set and the skins subsystem
        // exists. In every other case the tiled background is loaded instead.
        if (result & zz::shell::OptionsSkinChanged) {
            auto &ps = zz::ProgramSettings;
            if (!ps.SkinSupportEnabled) {
                SkinRemove();
                ps.SkinLoaded = false;
            } else if (!ps.SkinName.isEmpty() && subsystems().skins) {
                ps.SkinLoaded = subsystems().skins->LoadSkin(ps.SkinName);
                if (ps.SkinLoaded)
                    SkinSet();
            } else {
                ps.SkinLoaded = false;
            }
            if (!ps.SkinLoaded)
                basCommon::LoadPicBackTile();
            BackgroundChanged();
            // The window is shown again, and the views' backgrounds are refilled after the skin
            // change.
            show();
            refillBackgrounds();
        }
    });
}

void frmMenu::mnuViewSkinChange_Click()
{
    runMenu("frmMenu.mnuViewSkinChange_Click", zz::LogOnly, {}, [&] {
        auto *skins = subsystems().skins;
        if (notAvailable(skins, QStringLiteral("Skins")))
            return;
        auto &ps = zz::ProgramSettings;
        QString name = ps.SkinName;
        bool enabled = ps.SkinSupportEnabled;
        // A cancelled selection keeps the current skin and settings.
        if (!skins->SelectSkin(name, enabled))
            return;
        ps.SkinName = name;
        ps.SkinSupportEnabled = enabled;
        // The choice is saved under "Switches", both the name and whether skins are enabled.
        basCommon::SetStringInReg(QStringLiteral("SkinName"), name, QStringLiteral("Switches"));
        basCommon::SetStringInReg(
            QStringLiteral("SkinSupportEnabled"), zz::boolText(enabled), QStringLiteral("Switches"));
        // The old skin is removed while the window is hidden, and the window is shown again once
        // the new look is in place.
        hide();
        SkinRemove();
        // Because && stops at the first false, LoadSkin is called only with a non-empty name and
        // skins enabled.
        ps.SkinLoaded = !ps.SkinName.isEmpty() && ps.SkinSupportEnabled && skins->LoadSkin(ps.SkinName);
        if (ps.SkinLoaded)
            SkinSet();
        else {
            basCommon::LoadPicBackTile();
            BackgroundChanged();
        }
        show();
    });
}

// ---------------------------------------------------------------------------
// Help menu

void frmMenu::mnuHelpContents_Click()
{
    runMenu("frmMenu.mnuHelpContents_Click", zz::LogAndPrompt, res(10025), [&] {
        // The help folder is looked for beside the program, and its index is opened with the
        // desktop's handler for local files.
        const QString help = zz::folders::readPath(QStringLiteral("help/index.html"));
        if (!QFileInfo(help).isFile()) {
            message(QStringLiteral("The help pages were not found beside the program."));
            return;
        }
        QDesktopServices::openUrl(QUrl::fromLocalFile(help));
    });
}

void frmMenu::mnuHelpTip_Click()
{
    // true asks for the tip to be shown even when the user turned tips off at start.
    runMenu("frmMenu.mnuHelpTip_Click", zz::LogAndPrompt, res(10027), [&] { showTipOfTheDay(true); });
}

void frmMenu::mnuHelpUpdate_Click()
{
    // false is passed on to CheckNewVersion as it stands.
    runMenu("frmMenu.mnuHelpUpdate_Click", zz::LogAndPrompt, res(10030),
        [&] { basInternet::CheckNewVersion(false); });
}

void frmMenu::mnuHelpSendError_Click()
{
    runMenu("frmMenu.mnuHelpSendError_Click", zz::LogAndPrompt, res(10026),
        [&] { basError::PromptToSubmitErrorReport(); });
}

void frmMenu::mnuHelpAbout_Click()
{
    runMenu("frmMenu.mnuHelpAbout_Click", zz::LogAndPrompt, res(10029), [&] { showAbout(); });
}

// ---------------------------------------------------------------------------
// Recent files

void frmMenu::UpdateHistoryMenus()
{
    basError::trap("frmMenu.UpdateHistoryMenus", zz::LogAndPassOn, {}, [&] {
        // With no catalogue open, the list is left unchanged, but it is still redisplayed. The
        // existence test goes along with the update.
        if (!zz::CatalogPath.isEmpty())
            zz::RecentFilesList::update(
                zz::CatalogPath, [](const QString &p) { return basApiFile::isFileExist(p); });
        DisplayHistoryMenus();
    });
}

void frmMenu::DisplayHistoryMenus()
{
    basError::trap("frmMenu.DisplayHistoryMenus", zz::LogAndPassOn, {}, [&] {
        // All five items are hidden first, so a shorter list leaves no stale entries showing.
        for (int i = 1; i <= 5; ++i)
            item(QStringLiteral("mnuFileHist(%1)").arg(i))->setVisible(false);
        // At most five entries are shown, whatever HistoryMenuCount says.
        const QStringList shown = zz::RecentFilesList::shown(std::min<int>(zz::HistoryMenuCount, 5));
        for (int i = 0; i < shown.size(); ++i) {
            QAction *a = item(QStringLiteral("mnuFileHist(%1)").arg(i + 1));
            QString caption = shown.at(i);
            // A '&' is doubled so Qt shows it rather than making it a shortcut mark. For example,
            // "A&B.cd" is set as "A&&B.cd" and appears as "A&B.cd".
            a->setText(caption.replace(QLatin1Char('&'), QStringLiteral("&&")));
            // The data keeps the path as it is, for mnuFileHist_Click to open.
            a->setData(shown.at(i));
            a->setVisible(true);
            // Entries that cannot be opened are still listed, but greyed out.
            a->setEnabled(zz::RecentFilesList::isOpenable(shown.at(i)));
        }
    });
}

// ---------------------------------------------------------------------------
// Pop-ups and toolbar

void frmMenu::popExpTreeSearch_Click()
{
    // The search opens as the menu's Search does. Only a root or category node chosen in the
    // explorer's tree, not its list, then becomes the search's starting category.
    mnuCdSearch_Click();
    if (!isExplorerChosen() || !m_explorer || m_explorer->ListFocused() != 0)
        return;
    const auto chain = m_explorer->selectedTreeChain();
    if (chain.empty())
        return;
    const int16_t type = basCommon::GetNodeTypeBasedOnKey(chain.front().key);
    if (type != zz::NodeRoot && type != zz::NodeCategory)
        return;
    // Pending events are handled before the starting category is set.
    QCoreApplication::processEvents();
    if (m_search)
        m_search->SetStartupCategory(chain.front().tag);
}

void frmMenu::uToolbar1_ButtonClick(int16_t index)
{
    runMenu("frmMenu.uToolbar1_ButtonClick", zz::LogOnly, {}, [&] {
        // Buttons 1 to 12 map onto menu commands, and each runs its own runMenu inside this one.
        // Any other index does nothing.
        switch (index) {
        case 1:
            return mnuCdAdd_Click();
        case 2:
            return mnuCdRescan_Click();
        case 3:
            return mnuCdProperties_Click();
        case 4:
            return mnuCdDelete_Click();
        case 5:
            return mnuFileOpen_Click();
        case 6:
            return mnuFileNew_Click();
        case 7:
            return mnuFilePreview_Click();
        case 8:
            return mnuCdSearch_Click();
        case 9:
            return mnuCdCategories_Click();
        case 10:
            return mnuViewPanels_Click();
        case 11:
            return mnuViewExplorer_Click();
        case 12:
            return mnuViewOptions_Click();
        default:
            return;
        }
    });
}
