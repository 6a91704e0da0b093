#pragma once
// The main window: a document frame holding the browsing views and the search
// window, with the menu tree, the command bar and the status bar. It opens and
// checks catalogues (upgrade, integrity, password), routes the menu, pop-up
// and toolbar commands, and keeps the recent-files list of the File menu.

#include "services/basApiProgress.h"
#include "shell/ShellInterfaces.h"
#include "shellbase/CommandState.h"
#include "shellbase/WindowFunctions.h"
#include "platform/ZError.h"
#include "store/CatalogFile.h"

#include <QtCore/QHash>
#include <QtCore/QRect>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtWidgets/QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class cCdChanger;
class cFormSize;
class uButton;
class uStatusBar;
class uToolbar;

namespace zz
{
class MenuTree;
namespace shell
{
class WindowPlace;
}
}

class frmMenu : public QMainWindow,
                public zz::ICommandStateTarget,
                public zz::IStatusProgress,
                public zz::IMainWindowFace,
                public zz::ICommandGate
{
    Q_OBJECT
public:
    // Creates and loads the window (hidden); installs it as the command-state
    // target, the status-bar progress, the error handler's main window and
    // the services' main window.
    explicit frmMenu(QWidget *parent = nullptr);
    ~frmMenu() override;

    // The one main window while it exists.
    static frmMenu *instance();

    // Life of the window.
    void MDIForm_Initialize();
    // The title and the status bar as the catalogue is open now: its name,
    // with "(read-only)" while the window only views it. What the status
    // bar said only because the window viewed (another window's change being
    // written, a search to run again after it) goes with that opening.
    // Every change of the catalogue or of how it is open comes here.
    void showMode();
    void MDIForm_Load();
    void MenuStart();
    void MDIForm_Activate();
    // True when the close is to be refused.
    bool MDIForm_QueryUnload();
    // The program ends as at File > Exit, asking nothing (a signal asked for
    // it): an open dialog is closed as its Cancel would close it, a scan
    // under way stops as its Stop does, and a command under way ends first.
    void endInOrder();
    // The window's close as the user's, asking nothing; false when refused.
    bool closeWithoutQuestions();
    // The display went and Qt ends the program from inside what runs: a
    // scan stops now as its Stop does, keeping nothing, the window's
    // settings are kept and the catalogue is let go, as at File > Exit.
    void endWithoutDisplay();
    void ForceQuit();
    void ForcePaint();
    bool VerifyUpgrade();
    bool VerifyPassword();
    void RefreshCDView();
    // Opens the catalogue at path from a command: a file that is not a
    // catalogue is refused with a message and the open one stays; a
    // read-only file the user keeps read-only (or that cannot be made
    // writable) opens for viewing only.
    void OpenCatalogue(const QString &path);
    void RefillActiveView();
    // The chosen view built again from the file as it is now, keeping the
    // item the user chose by what it is. recordsMoved: the file was
    // compacted, put in the name's place or cut, so its ids may name other
    // records; else it was changed in place. The other view is built when
    // it is shown next.
    void RebuildActiveView(bool recordsMoved = true);
    // The search's rows name records by ids the file may no longer hold
    // (this window compacted it): they go, and the status bar says to
    // search again.
    void forgetSearchRows();

    // A window viewing its catalogue while another window changes it. A
    // timer looks at the file (without waiting, without reading it) every
    // half second: while a change is being written the status bar says so;
    // once it is written, or when the file was changed or replaced, the
    // views are built again from it, and an opening or a fill that met the
    // change is done then.
    void watchCatalogue();
    QTimer &watchTimer() { return m_watchTimer; }
    // The error handler's question: an error the window takes as the state
    // of a catalogue another window changes (see IErrorHost::catalogueMoved).
    bool catalogueMoved(const zz::ZError &error);
    // A refusal told in a plain box once the call under way has returned
    // (see IErrorHost::tellLater).
    void tellRefusal(const zz::ZError &error);
    // Opening was put off because the catalogue was being changed.
    bool openingPutOff() const { return m_openPending; }
    void m_clsCdChanger_CDROMChanged(int32_t kind);
    // The nearest directory at or above a tree node (chain: node first, then
    // its parents) and the medium that holds it.
    static void DiscoverNodeId(
        const std::vector<zz::shell::ViewNode> &chain, int32_t &cdId, int32_t &dirId, QString &dirName);

    // Placement: a stored rectangle (twips) is used only when it lies wholly
    // on a screen of the given size (twips).
    static bool placementFits(const QRect &twips, const QSize &screenTwips);
    // The first start's place (pixels): centred in the screen's available
    // area, large enough to show a view's two panes side by side.
    static QRect defaultPlacement(const QRect &available);
    // Where File > New's save dialog opens: the folder of the open catalogue,
    // else of the last one used, else the home folder.
    static QString newCatalogueFolder(const QString &current, const QString &lastUsed, const QString &home);
    // Why File > New makes no catalogue at path: its folder is not there or
    // is no folder; empty when it can go there.
    static QString newCatalogueFolderRefusal(const QString &path);

    // Toolbar, skin and background.
    void AddToolbarButton(int16_t gap, const QString &key, const QString &toolTip);
    void SkinSet();
    void SkinRemove();
    void SetBackgroundToSkinBackground();
    void BackgroundChanged();

    // File and CD menu.
    void mnuFileNew_Click();
    void mnuFileOpen_Click();
    void mnuFileSaveAs_Click();
    void mnuFileClose_Click();
    void mnuFileMerge_Click();
    void mnuFileExport_Click();
    void mnuFilePreview_Click();
    void mnuFileBackup_Click();
    void mnuFileCompact_Click();
    void mnuFilePassword_Click();
    void mnuFileExit_Click();
    void mnuFileHist_Click(int16_t index);
    void mnuCdAdd_Click();
    void mnuCdAddNoScan_Click();
    // Adds a medium as CD > Add does, through the chosen view, which shows
    // and selects it (without views, the scan alone), and says in the
    // status bar how many media the catalogue holds then. The scan dialog
    // opens on folder when one is given (the file manager's folder
    // command).
    void addMedium(bool noScan, const QString &folder = QString());
    void mnuCdDelete_Click();
    void mnuCdRescan_Click();
    void mnuCdProperties_Click();
    void mnuCdEject_Click();
    void mnuCdCategories_Click();
    void mnuCdSearch_Click();
    void mnuCDShowList_Click();
    // View and Help menu.
    void mnuViewExplorer_Click();
    void mnuViewPanels_Click();
    void mnuViewLargeIcons_Click();
    void mnuViewSmallIcons_Click();
    void mnuViewList_Click();
    void mnuViewDetails_Click();
    void mnuViewDataOptions_Click();
    void mnuViewIconMaint_Click();
    void mnuViewOptions_Click();
    void mnuViewSkinChange_Click();
    void mnuHelpContents_Click();
    void mnuHelpTip_Click();
    void mnuHelpUpdate_Click();
    void mnuHelpSendError_Click();
    void mnuHelpAbout_Click();

    // Recent files.
    void UpdateHistoryMenus();
    void DisplayHistoryMenus();

    // Pop-up items that do more than forward.
    void popExpTreeSearch_Click();
    // Toolbar routing by 1-based button index.
    void uToolbar1_ButtonClick(int16_t index);
    // Timers.
    void PanelTimer_Timer();
    void timerRefresh_Timer();
    // A status-bar message that clears itself after seconds (1..32); below 1
    // it stays until the next one.
    void SetPanelText(const QString &text, int16_t seconds);
    // A status-bar message about a change just made to the catalogue: it
    // holds until the file changes again (a rename, notes, a delete, in
    // this window or another) or another message takes its place.
    void showChangeNote(const QString &text);
    // Clears that message once the file has changed since (its timer's call).
    void changeNoteTimer_Timer();
    QTimer &changeNoteTimer() { return m_changeNoteTimer; }

    // ICommandStateTarget
    void setMenuEnabled(const QString &name, bool enabled) override;
    void setToolbarButtonEnabled(int index, bool enabled) override;
    void forcePaint() override { ForcePaint(); }
    // IMainWindowFace (basCommon::cPanel)
    void setPanelText(const QString &text, int intervalMs) override;
    bool mainWindowVisible() const override { return isVisible(); }
    // IStatusProgress
    void ProgressShow(int32_t maxValue) override;
    void ProgressNext() override;
    void ProgressAdvance(int32_t steps) override;
    void ProgressLoop() override;
    void ProgressHide() override;

    // Whether the subsystem behind a menu item or toolbar button (index) is
    // there; commands without it stay disabled.
    static bool commandAvailable(const QString &menuName);
    static bool toolbarCommandAvailable(int index);

    // Parts, for the start routine and for tests.
    zz::MenuTree &menus() const { return *m_menus; }
    QAction *item(const QString &name) const;
    uToolbar *toolbar() const { return m_toolbar; }
    uStatusBar *statusBar1() const { return m_statusBar; }
    QMdiArea *mdiArea() const { return m_mdi; }
    QTimer &panelTimer() { return m_panelTimer; }
    QTimer &refreshTimer() { return m_refreshTimer; }
    zz::shell::IStandardView *standardView() const { return m_standard.get(); }
    zz::shell::IExplorerView *explorerView() const { return m_explorer.get(); }
    zz::shell::ISearchWindow *searchWindow() const { return m_search.get(); }
    bool isExplorerChosen() const;

    // Dialogs the window opens, replaceable for scripted runs and tests.
    std::function<bool(const QString &expected)> askPassword;
    std::function<QString(const QString &current)> changePassword;
    std::function<void(bool forced)> showTipOfTheDay;
    std::function<void()> showAbout;
    std::function<void()> showEject;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void connectMenus();
    void connectPopups();
    void buildToolbar();
    void onResize();
    void route(const char *procName, int32_t captionId, const std::function<void()> &action);
    // A command chosen while another is under way (it came through the
    // events that one lets in) runs once that one has ended.
    void runOrHold(const std::function<void()> &command);
    // The same for a command on the item chosen in the view on show.
    void runOnChosen(const std::function<void()> &command);
    bool run(QObject *context, const std::function<void()> &command, zz::WhenBusy whenBusy) override;
    // The close asked for while a command was under way, made once no
    // command is under way, no box is open and the window's own event loop
    // runs; the program then ends as at File > Exit.
    void closeWhenIdle();
    bool idleForClosing() const;
    void runMenu(
        const char *procName, int32_t action, const QString &caption, const std::function<void()> &body);
    bool notAvailable(bool available, const QString &what);
    static bool present_views();
    void noteMissingViews();
    void showRefusal(const QString &text);
    // No catalogue is open: nothing on view or in the title names one.
    void forgetCatalogue();
    // The catalogue the window opens, and whether it only views it; the
    // title and the status bar follow at once.
    void setCatalogue(const QString &path, bool viewing);
    // A status-bar text that holds only while the window views this
    // opening of the catalogue.
    void showViewingNote(const QString &text);
    void setListMode(const QString &chosen);
    // The checks of an opened catalogue (format, integrity, password): false
    // when one refused it (*refusal says why) or met a change being written
    // (*putOff).
    bool verifyCatalogue(QString *refusal, bool *putOff);
    // The checks and the first fill of the opened catalogue, put off while
    // another window writes a change of it.
    void finishOpening();
    void putOffOpening();
    // The file as the views are (about to be) built from it.
    void noteSeen(const zz::store::CatalogProbe &probe);
    // The views built again from the file; replaced: another file is in its
    // place, or it is shorter (record ids differ).
    void rebuildViews(bool replaced, bool recordsMoved);
    bool viewingCatalogue() const;
    // A message shown once the call that met it has returned (a lock may be
    // held until then); the same message waiting is not queued twice, nor
    // another of the same `event` (by default the text itself).
    void tellLater(const QString &text, const QString &event = {});
    void forgetToldOnceIdle(const QString &event);
    void forgetToldClosedOnceIdle(const QString &event);
    // A command the user starts is asked anew: what it meets is told again,
    // though the box told for the one before closed while it was under way.
    void forgetToldBoxesClosed();
    // Another program cut or wrote over the catalogue (m_rebuildWanted)
    // under the window: its views are built again from what is there now,
    // once the command that met it has ended and its box was closed.
    void rebuildAfterOther();
    // The views built again from the file at `path` until one state of it
    // was read whole; that program may still be writing: the file is looked
    // at again before each click or key (followOther), told no more.
    void buildAgainFrom(const QString &path);
    // Before the user's input is answered: the views built again when the
    // file they follow changed since.
    void followOther();
    // Before a click or key on the window is answered: the views as the
    // file holds it now.
    void lookBeforeInput();
    QString m_rebuildWanted; // the catalogue whose views wait for that
    QString m_followed;      // the catalogue whose views follow that program's writing
    zz::store::CatalogProbe m_builtFrom; // the file as they were last built from it
    bool m_rebuildingAfterOther = false;
    QObject *m_inputLook = nullptr; // looks before the user's input
    void releaseAll();
    void saveWindowSettings();

    // The views and the search window, made on first use.
    zz::shell::IStandardView *ensureStandardView();
    zz::shell::IExplorerView *ensureExplorerView();
    zz::shell::ISearchWindow *ensureSearchWindow();
    QMdiSubWindow *frameOf(QWidget *window) const;
    // A document window's frame: its close hides it, and the window's
    // objects stay until the main window lets them go.
    QMdiSubWindow *addDocument(QWidget *window);
    // Whether a view may close now: during a scan the user is asked as the
    // main window's close asks; Yes stops the scan and the view closes once
    // the command has returned.
    bool viewMayClose(QWidget *view);
    void closeViewWhenIdle(QWidget *view);
    bool scanUnderWay() const;
    void showDocument(QWidget *window);
    void hideDocument(QWidget *window);
    void unloadViews();
    void unloadSearch();

    std::unique_ptr<zz::MenuTree> m_menus;
    uToolbar *m_toolbar = nullptr;
    uStatusBar *m_statusBar = nullptr;
    QMdiArea *m_mdi = nullptr;
    QTimer m_panelTimer;
    QTimer m_refreshTimer;
    QTimer m_watchTimer;
    // The file as it was when the views were last built from it.
    zz::store::CatalogProbe m_seen;
    bool m_seenValid = false;
    bool m_busyShown = false;  // the status bar says "being changed"
    QString m_viewingNote;     // a text the status bar shows while viewing
    QTimer m_changeNoteTimer;
    QString m_changeNote;      // showChangeNote's text while it shows
    QByteArray m_changeNoteState; // the file's header when it was shown
    bool m_refillWanted = false;
    bool m_openPending = false;
    int m_busyMet = 0;         // views refused while a change was written
    bool m_watching = false;   // a look is building the views again
    QStringList m_toldLater;
    QStringList m_toldClosed; // of m_toldLater: their box closed, the command under way
    std::unique_ptr<zz::shell::IStandardView> m_standard;
    std::unique_ptr<zz::shell::IExplorerView> m_explorer;
    std::unique_ptr<zz::shell::ISearchWindow> m_search;
    std::unique_ptr<cCdChanger> m_clsCdChanger;
    std::unique_ptr<cFormSize> m_formSize;
    // This window's place among the program's open windows.
    std::unique_ptr<zz::shell::WindowPlace> m_place;
    bool m_skinAttached = false;
    bool m_firstActivation = false;
    bool m_loading = false;
    bool m_closing = false;
    bool m_askBeforeClosing = true;
    bool m_closeHeld = false; // a close waits for the command under way
};
