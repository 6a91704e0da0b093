/*
 * Builds and runs the program's main window: a toolbar, a document area holding the standard,
 * explorer and search views made on demand by the subsystems, and a status bar. The constructor
 * wires timers, menus and the toolbar and registers the window with the shared command, progress,
 * face and error hooks, which the destructor undoes. It then loads the skin, views, CD watcher and
 * size keeper. MenuStart places and shows the window and opens the catalogue, and RefreshCDView
 * verifies it and fills the chosen view. Closing goes through MDIForm_QueryUnload, which waits for
 * a scan or a running command before saving settings and letting go of the views and the
 * catalogue.
 */
#include "shell/frmMenu.h"

#include "controls/uButton.h"
#include "controls/uStatusBar.h"
#include "controls/uToolbar.h"
#include "platform/Folders.h"
#include "platform/MsgBox.h"
#include "platform/NodeKeys.h"
#include "platform/OleTypes.h"
#include "platform/ProgramEnd.h"
#include "platform/Settings.h"
#include "platform/basApiFile.h"
#include "platform/basError.h"
#include "scan/cd/cCdChanger.h"
#include "scan/cd/frmEjectCd.h"
#include "services/FormSize.h"
#include "services/ImageSupport.h"
#include "services/ModalRunner.h"
#include "services/ServiceHooks.h"
#include "services/cCommonDialog.h"
#include "services/frmPassword.h"
#include "shell/BlockedClose.h"
#include "shell/EndSignals.h"
#include "shell/MenuTree.h"
#include "shell/ReadOnlyCommands.h"
#include "shell/RecentFiles.h"
#include "shell/StartUp.h"
#include "shell/WindowPlaces.h"
#include "shell/basInternet.h"
#include "shell/frmSplash.h"
#include "shell/frmTip.h"
#include "shellbase/CatalogueHold.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/ShellGlobals.h"
#include "shellbase/basCommonText.h"
#include "shellbase/basResources.h"
#include "store/CatalogFile.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtGui/QAction>
#include <QtGui/QCloseEvent>
#include <QtGui/QDesktopServices>
#include <QtGui/QFontDatabase>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QVBoxLayout>

#include <memory>

using zz::shell::subsystems;
using zz::shell::ViewNode;

namespace
{

// The window the error host and the internet hook reach; set by the constructor and cleared by the
// destructor only while it still points at that window.
frmMenu *g_instance = nullptr;

// The settings section that holds the window's placement, state and view mode, read in MenuStart
// and written in saveWindowSettings.
const QString kStartup = QStringLiteral("Startup");
const QString kCrLf = QStringLiteral("\r\n");

// The error handler's view of the main window.
class MainWindowErrorHost : public zz::IErrorHost
{
public:
    // loaded turns true in MDIForm_Load and false in the destructor, so an error raised earlier in
    // construction finds no main window.
    bool mainWindowLoaded() const override { return loaded && g_instance; }
    void showSendErrorItem() override
    {
        if (g_instance)
            g_instance->item(QStringLiteral("mnuHelpSendError"))->setVisible(true);
    }
    void forceQuit() override
    {
        if (g_instance)
            g_instance->ForceQuit();
    }
    // False when no window exists to carry out the ordered end.
    bool endInOrder() override
    {
        if (!g_instance)
            return false;
        g_instance->endInOrder();
        return true;
    }
    void sendErrorReport(const QString &email) override { basInternet::SendErorReport(email); }
    // Both the catalogue-moved and the tell-later answers are false without a window, so the error
    // handler keeps the error for itself then.
    bool catalogueMoved(const zz::ZError &error) override { return g_instance && g_instance->catalogueMoved(error); }
    bool tellLater(const zz::ZError &error) override
    {
        if (!g_instance)
            return false;
        g_instance->tellRefusal(error);
        return true;
    }
    bool loaded = false;
};

MainWindowErrorHost &errorHostObject()
{
    static MainWindowErrorHost host;
    return host;
}

// The toolbar's buttons in order: key, tool tip, gap before (twips).
struct ButtonDef {
    const char *key;
    const char *tip;
    int16_t gap;
};
// Gaps are in twips: 50 between buttons of one group and 200 before a new group. The order matches
// kToolbarCommands (index minus one) and the tiles of the stored picture strip.
const ButtonDef kButtons[12] = {
    { "cdAdd", "Add CD or Directory", 50 },
    { "cdRescan", "Rescan CD or Directory", 50 },
    { "cdEdit", " Edit Item Properties", 50 },
    { "cdDelete", "Delete Item", 50 },
    { "fileOpen", "Open New Data File", 200 },
    { "fileNew", "Create New Data File", 50 },
    { "Print", "Preview / Print", 200 },
    { "Find", "Find", 200 },
    { "Category", "Category Maintenance", 200 },
    { "ViewTraditional", "Standard View", 200 },
    { "ViewExplorer", "Explorer View", 50 },
    { "Configuration", "Options", 200 },
};

// The side of each toolbar picture and of each tile in the stored strip; with 12 buttons and the
// border, the strip is 468 by 36 pixels.
constexpr int kButtonPixels = 36;

// A toolbar picture from its SVG, drawn at the button picture size.
QImage drawnToolbarPicture(const QString &key)
{
    // A missing or unreadable SVG throws, and AddToolbarButton's trap then leaves that button
    // without a picture.
    QSvgRenderer svg(QStringLiteral(":/toolbar/%1.svg").arg(key));
    if (!svg.isValid())
        throw zz::ZError(326, QStringLiteral("Resource with identifier '%1' not found").arg(key));
    // Premultiplied ARGB filled with transparent, so whatever the SVG leaves blank stays
    // see-through on the toolbar's background.
    QImage image(kButtonPixels, kButtonPixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter is scoped so it has finished drawing before the image is returned.
        QPainter p(&image);
        svg.render(&p);
    }
    return image;
}

// The toolbar's pictures as drawing their SVGs gives them, drawn side by
// side by the build in the buttons' order with the border last (see
// src/resources/CMakeLists.txt; a test keeps it equal to the SVGs): drawing
// the thirteen SVGs at every start cost more than all the rest of the
// toolbar. Empty if the picture is missing; each is then drawn.
QHash<QString, QImage> storedToolbarPictures()
{
    QStringList keys;
    for (const ButtonDef &b : kButtons)
        keys << QString::fromLatin1(b.key);
    keys << QStringLiteral("Border");
    const QImage strip = basImageSupport::ReadStoredDrawing(QStringLiteral(":/toolbar/pictures.png"));
    QHash<QString, QImage> pictures;
    // Any strip of another size, a missing one included, returns an empty table, so every picture
    // then falls back to its SVG.
    if (strip.size() != QSize(kButtonPixels * int(keys.size()), kButtonPixels))
        return pictures;
    for (int i = 0; i < keys.size(); ++i)
        pictures.insert(keys[i], strip.copy(i * kButtonPixels, 0, kButtonPixels, kButtonPixels));
    return pictures;
}

// A toolbar picture from the resources at the button picture size; each is
// read once (the border serves every button).
QImage toolbarPicture(const QString &key)
{
    // The table is filled from the strip on first use; a key it lacks is drawn from its SVG once
    // and kept for later calls.
    static QHash<QString, QImage> pictures = storedToolbarPictures();
    if (const auto it = pictures.constFind(key); it != pictures.constEnd())
        return *it;
    const QImage image = drawnToolbarPicture(key);
    pictures.insert(key, image);
    return image;
}

// The disabled form: grey and faded, so it reads as unavailable on any tile.
QImage disabledPicture(const QImage &normal)
{
    // Converting to plain ARGB32 puts straight colour values in the scan lines. Grey 0 to 255 maps
    // to 110 to 230 and alpha drops to 55%: an opaque black pixel becomes grey 110 with alpha 140.
    QImage out = normal.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            const int g = 110 + qGray(c) * 120 / 255;
            line[x] = qRgba(g, g, g, qAlpha(c) * 55 / 100);
        }
    }
    return out;
}

// What a command needs from the subsystems; needsOf gives Nothing for any menu name outside its
// table, so those commands count as always present.
enum class Needs { Nothing, Views, Search, Export, Preview, Properties, Skins, Maintenance, Options };

Needs needsOf(const QString &name)
{
    static const QHash<QString, Needs> table {
        { "mnuCdDelete", Needs::Views },
        { "mnuCdRescan", Needs::Views },
        { "mnuCdProperties", Needs::Views },
        { "mnuCDShowList", Needs::Views },
        { "mnuCdSearch", Needs::Search },
        { "mnuFileExport", Needs::Export },
        { "mnuFilePreview", Needs::Preview },
        { "mnuCdCategories", Needs::Properties },
        { "mnuViewDataOptions", Needs::Properties },
        { "mnuViewIconMaint", Needs::Properties },
        { "mnuViewSkinChange", Needs::Skins },
        { "mnuFileSaveAs", Needs::Maintenance },
        { "mnuFileMerge", Needs::Maintenance },
        { "mnuFileBackup", Needs::Maintenance },
        { "mnuFileCompact", Needs::Maintenance },
        { "mnuViewOptions", Needs::Options },
    };
    return table.value(name, Needs::Nothing);
}

bool present(Needs n)
{
    const auto &s = subsystems();
    switch (n) {
    case Needs::Nothing:
        return true;
    case Needs::Views:
        // The view commands need both view factories, not just one of them.
        return s.makeStandardView && s.makeExplorerView;
    case Needs::Search:
        return bool(s.makeSearchWindow);
    case Needs::Export:
        return s.exporter != nullptr;
    case Needs::Preview:
        return s.reportPreview != nullptr;
    case Needs::Properties:
        return s.properties != nullptr;
    case Needs::Skins:
        return s.skins != nullptr;
    case Needs::Maintenance:
        return s.maintenance != nullptr;
    case Needs::Options:
        return bool(s.showOptions);
    }
    return true;
}

// The command of each toolbar button, as a menu item name.
const char *const kToolbarCommands[12] = { "mnuCdAdd", "mnuCdRescan", "mnuCdProperties", "mnuCdDelete",
    "mnuFileOpen", "mnuFileNew", "mnuFilePreview", "mnuCdSearch", "mnuCdCategories", "mnuViewPanels",
    "mnuViewExplorer", "mnuViewOptions" };

int32_t pixelsOf(int32_t twips)
{
    return zz::twipsToPixels(twips);
}

// The document area: the workspace colour with the program's mark faintly in
// the middle, so an empty frame still reads as this program.
class Workspace : public QMdiArea
{
public:
    using QMdiArea::QMdiArea;

protected:
    // The mark's side is the smallest of 160 pixels and a third of each viewport side, and below
    // 32 nothing is drawn. For a 600 by 300 viewport the side is 100, drawn at (250, 100).
    void paintEvent(QPaintEvent *event) override
    {
        QMdiArea::paintEvent(event);
        QPainter p(viewport());
        const int side = std::min({ 160, viewport()->width() / 3, viewport()->height() / 3 });
        if (side < 32)
            return;
        p.setOpacity(0.18);
        // Read once, not at every paint.
        if (!m_mark)
            m_mark = std::make_unique<QSvgRenderer>(QStringLiteral(":/images/zozivo.svg"));
        const QRect r((viewport()->width() - side) / 2, (viewport()->height() - side) / 2, side, side);
        m_mark->render(&p, r);
    }

private:
    // Made on the first paint that is large enough to draw the mark, then reused.
    std::unique_ptr<QSvgRenderer> m_mark;
};

} // namespace

// ---------------------------------------------------------------------------
// Creation, load, start

frmMenu::frmMenu(QWidget *parent)
    : QMainWindow(parent)
{
    // Set first, so the error host and hooks already reach this window while the rest of
    // construction runs.
    g_instance = this;
    setObjectName(QStringLiteral("frmMenu"));
    setWindowIcon(QIcon(QStringLiteral(":/images/zozivo.svg")));
    // These are members, so they can be replaced; by default they open the password, tip, about
    // and eject dialogs.
    askPassword = [](const QString &expected) { return frmPassword::AskPassword(expected); };
    changePassword = [](const QString &current) { return frmPassword::ChangePassword(current); };
    showTipOfTheDay = [this](bool forced) {
        frmTip::ShowTipOfTheDay(forced, zz::folders::readPath(QStringLiteral("Zozivo.tip")), this);
    };
    showAbout = [this] {
        frmAbout about(zz::programVersion(), this);
        zz::runModal(about);
    };
    showEject = [this] {
        frmEjectCd eject(this);
        zz::runModal(eject);
    };

    m_menus = std::make_unique<zz::MenuTree>(menuBar(), this);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolbar = new uToolbar(central);
    m_toolbar->setObjectName(QStringLiteral("uToolbar1"));
    m_mdi = new Workspace(central);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    m_mdi->setBackground(palette().brush(QPalette::Dark));
    m_statusBar = new uStatusBar(central);
    m_statusBar->setObjectName(QStringLiteral("uStatusBar1"));
    // The status bar's height is fixed at 360 twips, turned into pixels.
    m_statusBar->setFixedHeight(pixelsOf(360));
    layout->addWidget(m_toolbar);
    layout->addWidget(m_mdi, 1);
    layout->addWidget(m_statusBar);
    setCentralWidget(central);
    // Without a screen the window falls back to 15360 by 10800 twips; MenuStart later applies the
    // saved placement.
    if (const QScreen *scr = QGuiApplication::primaryScreen())
        setGeometry(defaultPlacement(scr->availableGeometry()));
    else
        resize(pixelsOf(15360), pixelsOf(10800));

    m_panelTimer.setObjectName(QStringLiteral("PanelTimer"));
    m_refreshTimer.setObjectName(QStringLiteral("timerRefresh"));
    connect(&m_panelTimer, &QTimer::timeout, this, &frmMenu::PanelTimer_Timer);
    connect(&m_refreshTimer, &QTimer::timeout, this, &frmMenu::timerRefresh_Timer);
    m_changeNoteTimer.setObjectName(QStringLiteral("timerChangeNote"));
    m_changeNoteTimer.setInterval(1000);
    connect(&m_changeNoteTimer, &QTimer::timeout, this, &frmMenu::changeNoteTimer_Timer);
    m_watchTimer.setObjectName(QStringLiteral("timerWatch"));
    m_watchTimer.setInterval(500);
    connect(&m_watchTimer, &QTimer::timeout, this, &frmMenu::watchCatalogue);
    connect(m_toolbar, &uToolbar::ButtonClick, this,
        [this](uButton *, int16_t index) {
            // Rescan, properties and delete act on the item chosen.
            if (index >= 2 && index <= 4)
                return runOnChosen([this, index] { uToolbar1_ButtonClick(index); });
            runOrHold([this, index] { uToolbar1_ButtonClick(index); });
        });
    connectMenus();
    connectPopups();

    // Each registration points a shared hook at this window; the destructor clears each of them
    // again.
    zz::setCommandStateTarget(this);
    zz::setCommandGate(this);
    zz::installBlockedClose(this);
    zz::setEventDepthSource(&zz::eventDepth);
    zz::setStatusProgress(this);
    zz::setMainWindowFace(this);
    zz::setErrorHost(&errorHostObject());
    // Runs after an upload to hide the Help menu's send item; it reaches the window through
    // g_instance and is cleared in the destructor.
    basInternet::hooks().hideSendErrorItem = [] {
        if (g_instance)
            g_instance->item(QStringLiteral("mnuHelpSendError"))->setVisible(false);
    };

    // Load runs inside the constructor, so the window is fully built before MenuStart is called.
    MDIForm_Initialize();
    MDIForm_Load();
}

frmMenu::~frmMenu()
{
    // Skin, size keeper and CD watcher go first, then search, then views. Most hooks are cleared
    // only while they still point here; the status progress and error host are cleared in any
    // case.
    releaseAll();
    unloadSearch();
    unloadViews();
    if (zz::commandStateTarget() == this)
        zz::setCommandStateTarget(nullptr);
    if (zz::commandGate() == this)
        zz::setCommandGate(nullptr);
    zz::setStatusProgress(nullptr);
    if (zz::mainWindowFace() == this)
        zz::setMainWindowFace(nullptr);
    errorHostObject().loaded = false;
    zz::setErrorHost(nullptr);
    basInternet::hooks().hideSendErrorItem = nullptr;
    if (zz::services::mainWindow() == this)
        zz::services::setMainWindow(nullptr);
    if (g_instance == this)
        g_instance = nullptr;
}

frmMenu *frmMenu::instance()
{
    return g_instance;
}

QAction *frmMenu::item(const QString &name) const
{
    // Callers dereference the result without a check, so the names they pass must exist in the
    // menu tree.
    return m_menus->item(name);
}

bool frmMenu::isExplorerChosen() const
{
    return item(QStringLiteral("mnuViewExplorer"))->isChecked();
}

void frmMenu::MDIForm_Initialize()
{
    showMode();
}

// The title shows the catalogue's file name without its folder. The status text is cleared only
// while it still shows this window's own viewing note.
void frmMenu::showMode()
{
    basError::trap("frmMenu.showMode", zz::LogOnly, {}, [&] {
        QString title = QStringLiteral("Zozivo - ") + basCommon::NoPath(zz::CatalogPath);
        if (viewingCatalogue())
            title += QStringLiteral(" (read-only)");
        setWindowTitle(title);
        // Only what this window said itself goes: a later text (the date
        // the catalogue was last opened not written, say) stays.
        if (!m_viewingNote.isEmpty() && m_statusBar && m_statusBar->Caption1() == m_viewingNote)
            SetPanelText(QString(), 0);
        m_viewingNote.clear();
        m_busyShown = false;
    });
}

void frmMenu::setCatalogue(const QString &path, bool viewing)
{
    zz::CatalogPath = path;
    // Read-only needs a path, so an empty path also clears the read-only mode.
    zz::CatalogReadOnly = viewing && !path.isEmpty();
    showMode();
}

void frmMenu::showViewingNote(const QString &text)
{
    SetPanelText(text, 0);
    // Recorded after being shown, so showMode can tell whether the status bar still shows this
    // note.
    m_viewingNote = text;
}

// Each step has its own trap, so a failing step, such as a missing toolbar picture, leaves the
// others to run. m_loading keeps MDIForm_Activate out while this runs.
void frmMenu::MDIForm_Load()
{
    errorHostObject().loaded = true;
    zz::services::setMainWindow(this);
    m_loading = true;
    basError::trap("frmMenu.MDIForm_Load", zz::LogOnly, {}, [&] { buildToolbar(); });
    basError::trap("frmMenu.MDIForm_Load", zz::LogOnly, {}, [&] {
        m_toolbar->AdjustToolbarHeight();
        m_toolbar->setBackgroundEnable(true);
    });
    basCommon::MenuState(zz::StateBusy);
    basError::trap("frmMenu.MDIForm_Load", zz::LogOnly, {}, [&] {
        auto &ps = zz::ProgramSettings;
        // A skin is loaded only when it is named, skin support is on and the skins subsystem
        // exists. A failed load falls back to the plain back tile.
        if (!ps.SkinName.isEmpty() && ps.SkinSupportEnabled && subsystems().skins) {
            basImageSupport::NewBackTileDC();
            if (subsystems().skins->LoadSkin(ps.SkinName)) {
                ps.SkinLoaded = true;
                SetBackgroundToSkinBackground();
                SkinSet();
            } else {
                ps.SkinLoaded = false;
                basCommon::LoadPicBackTile();
                BackgroundChanged();
            }
        }
    });
    basError::trap("frmMenu.MDIForm_Load", zz::LogOnly, {}, [&] {
        ensureStandardView();
        ensureExplorerView();
        if (m_standard)
            m_standard->ClearDisplay();
    });
    basError::trap("frmMenu.MDIForm_Load", zz::LogOnly, {}, [&] {
        m_clsCdChanger = std::make_unique<cCdChanger>();
        connect(m_clsCdChanger.get(), &cCdChanger::CDROMChanged, this, &frmMenu::m_clsCdChanger_CDROMChanged);
        m_clsCdChanger->Attach(this);
        m_formSize = std::make_unique<cFormSize>();
        // The size keeper is given a minimum of 6000 by 4500 twips, the same minimum that
        // defaultPlacement keeps to.
        m_formSize->Attach(this, 6000, 4500, -1, -1);
        m_clsCdChanger->setEnableCdChanger(true);
    });
    // Commands outside the state table whose subsystem is missing.
    if (!commandAvailable(QStringLiteral("mnuViewSkinChange")))
        item(QStringLiteral("mnuViewSkinChange"))->setEnabled(false);
    m_loading = false;
}

// Works in twips: the rectangle must lie wholly inside the screen's size, measured from 0. A
// rectangle with left 1000 and width 28000 on a screen 28800 wide fails, since it ends at 29000;
// with no screen the size is empty and any rectangle of positive size fails.
bool frmMenu::placementFits(const QRect &r, const QSize &screen)
{
    return r.left() >= 0 && r.top() >= 0 && r.width() >= 0 && r.height() >= 0 && r.left() <= screen.width()
        && r.top() <= screen.height() && r.left() + r.width() <= screen.width()
        && r.top() + r.height() <= screen.height();
}

// The maximum is applied last, so the minimum wins on a small area. At 96 dpi an 800 by 600 area
// gives 720 by 540, centred in the area.
QRect frmMenu::defaultPlacement(const QRect &available)
{
    // 1024 x 720 at 96 dpi; never beyond nine tenths of the area, never
    // below the window's minimum size.
    const int w = std::max(std::min(pixelsOf(15360), available.width() * 9 / 10), pixelsOf(6000));
    const int h = std::max(std::min(pixelsOf(10800), available.height() * 9 / 10), pixelsOf(4500));
    QRect r(0, 0, w, h);
    r.moveCenter(available.center());
    return r;
}

// The current catalogue is tried first, then the last used one. The folder of the first absolute
// path that still exists wins, for example "/data/cats" for "/data/cats/a.cat"; otherwise home is
// returned.
QString frmMenu::newCatalogueFolder(const QString &current, const QString &lastUsed, const QString &home)
{
    for (const QString &path : {current, lastUsed}) {
        // A relative recent file would be read from the current folder.
        if (path.isEmpty() || QDir::isRelativePath(path))
            continue;
        const QString folder = QFileInfo(path).absolutePath();
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return home;
}

// Empty when the path has no "/" or its folder is an existing directory. "/a.cat" checks the
// folder "/".
QString frmMenu::newCatalogueFolderRefusal(const QString &path)
{
    // The folder as the kernel will look it up: the text before the name,
    // not a cleaned form of it.
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    if (cut < 0)
        return {};
    const QString folder = cut == 0 ? QStringLiteral("/") : path.left(cut);
    const QFileInfo info(folder);
    const QString shown = QDir::toNativeSeparators(folder);
    const QString name = path.mid(cut + 1);
    if (!info.exists())
        return QStringLiteral("The folder \"%1\" does not exist, so the catalog \"%2\" was not made.")
            .arg(shown, name);
    if (!info.isDir())
        return QStringLiteral("\"%1\" is not a folder, so the catalog \"%2\" was not made.").arg(shown, name);
    return {};
}

void frmMenu::MenuStart()
{
    // The opening (an upgrade, the checks, the first fill) is a command:
    // what comes through the events it lets in waits for it.
    const zz::CommandUnderWay underWay;
    // Each step of the opening runs in its own trap, so a failure in one, such as the placement,
    // leaves the later steps to run.
    auto trap = [](const std::function<void()> &body) {
        basError::trap("frmMenu.MenuStart", zz::LogOnly, {}, body);
    };
    trap([&] {
        auto &s = zz::settings();
        // The window state is 2 for maximized and 0 otherwise; a minimized window is saved as 0
        // too.
        const int32_t current = isMaximized() ? 2 : 0;
        const int32_t state = s.getInt(kStartup, QStringLiteral("WindowState"), current);
        const QRect now(zz::pixelsToTwips(x()), zz::pixelsToTwips(y()), zz::pixelsToTwips(width()),
            zz::pixelsToTwips(height()));
        // The saved rectangle is in twips; each missing value takes the window's current one.
        const QRect stored(s.getInt(kStartup, QStringLiteral("Left"), now.left()),
            s.getInt(kStartup, QStringLiteral("Top"), now.top()),
            s.getInt(kStartup, QStringLiteral("Width"), now.width()),
            s.getInt(kStartup, QStringLiteral("Height"), now.height()));
        const QScreen *scr = screen() ? screen() : QGuiApplication::primaryScreen();
        const QSize screenTwips = scr
            ? QSize(zz::pixelsToTwips(scr->geometry().width()), zz::pixelsToTwips(scr->geometry().height()))
            : QSize();
        // A saved rectangle that does not fit the screen is ignored, and the current position and
        // size become the base of the cascade.
        const bool fits = placementFits(stored, screenTwips);
        const QRect saved = fits ? QRect(pixelsOf(stored.left()), pixelsOf(stored.top()), pixelsOf(stored.width()),
                                         pixelsOf(stored.height()))
                                 : QRect(pos(), size());
        // A second window of the program opens a step away from the first,
        // not over it.
        if (!m_place)
            m_place = std::make_unique<zz::shell::WindowPlace>(zz::shell::WindowPlace::folderFor(),
                                                               zz::shell::WindowPlace::stemFor(s.fileName()));
        // Each place moves the window by 480 twips.
        const QRect at = zz::shell::cascadedPlacement(saved, m_place->place(), pixelsOf(480),
                                                      scr ? scr->availableGeometry() : QRect());
        // When the saved rectangle did not fit and the cascade leaves the base unchanged, the
        // window stays where the constructor put it.
        if (fits || at != saved) {
            move(at.topLeft());
            resize(at.size());
        }
        if (state == 2)
            setWindowState(windowState() | Qt::WindowMaximized);
    });
    basCommon::MenuState(zz::StateBusy);
    trap([&] {
        show();
        // The window is shown but disabled while the catalogue opens; both exits below enable it
        // again.
        setEnabled(false);
    });
    // The recent files gain the catalogue only once it has opened.
    trap([&] { DisplayHistoryMenus(); });
    if (!zz::CatalogPath.isEmpty()) {
        // A refused catalogue is cleared, so the no-catalogue branch below runs instead.
        const QString refusal = basCommon::CatalogRefusal(zz::CatalogPath);
        if (!refusal.isEmpty()) {
            basMsgBox::uMsgBox(refusal, zz::OkOnly, 10);
            zz::CatalogPath.clear();
        }
    }
    if (zz::CatalogPath.isEmpty()) {
        basCommon::MenuState(zz::StateNoCatalog);
        forgetCatalogue();
        setEnabled(true);
        ForcePaint();
        return;
    }
    finishOpening();
    // Why the catalogue opened as it did comes first; the tip after it.
    trap([] { basCommon::tellWhatWaits(); });
    trap([&] { showTipOfTheDay(false); });
    setEnabled(true);
}

void frmMenu::showRefusal(const QString &text)
{
    basMsgBox::uMsgBox(text, zz::OkOnly, 14);
}

// Clears the pending-open, refill and seen flags, releases the catalogue, and clears the path, the
// read-only mode and the status text.
void frmMenu::forgetCatalogue()
{
    m_openPending = false;
    m_refillWanted = false;
    m_seenValid = false;
    zz::releaseCatalogue();
    setCatalogue(QString(), false);
    SetPanelText(QString(), 0);
}

// Only catalogue version 2.1 passes without a question. A read-only catalogue or a missing
// maintenance subsystem refuses, and otherwise the maintenance upgrade decides.
bool frmMenu::VerifyUpgrade()
{
    return basError::trap("frmMenu.VerifyUpgrade", zz::LogAndPassOn, {}, [&] {
        int16_t major = 0, minor = 0;
        if (QFileInfo::exists(zz::CatalogPath)) {
            // Only read: a damaged file gets nothing written into it before
            // the integrity check has had its look (and kept a copy).
            classData data { classData::NoOpen {} };
            data.OpenReadOnly(zz::CatalogPath);
            major = data.VersionMajor();
            minor = data.VersionMinor();
        } else {
            classData data; // a new, empty catalogue
            major = data.VersionMajor();
            minor = data.VersionMinor();
        }
        if (major == 2 && minor == 1)
            return true;
        show();
        if (zz::CatalogReadOnly) {
            basMsgBox::uMsgBox(QStringLiteral("This catalog was written by an older version of Zozivo."
                                              "\r\nIt has to be upgraded first, which needs a file that "
                                              "can be written; this one is read-only."),
                zz::OkOnly, 13);
            return false;
        }
        if (!subsystems().maintenance) {
            basMsgBox::uMsgBox(QStringLiteral("This catalog was written by an older version of Zozivo."
                                              "\r\nUpgrading older catalogs is not available yet."),
                zz::OkOnly, 13);
            return false;
        }
        return subsystems().maintenance->UpgradeDataFiles(true);
    });
}

namespace {
// Appended to the store's refusal text when a catalogue falls back to being opened for viewing.
const QString kViewingOnly = QStringLiteral("\r\n\r\nIt opens for viewing only: you can browse and search it, but not "
                                            "change it.");
} // namespace

bool frmMenu::VerifyPassword()
{
    return basError::trapOr(
        "frmMenu.VerifyPassword", zz::LogAndPrompt, QStringLiteral("Error Verifying Password"), false, [&] {
            QString password;
            try {
                classData data;
                password = data.GetDataPassword();
            } catch (const zz::ZError &e) {
                // A writable open the store refuses (a journal it cannot
                // judge, a lock it cannot take, a folder where a change cut
                // off cannot be undone) opens the catalogue for viewing, as
                // another window's hold does: said in the refusal's words.
                const zz::store::Held held = zz::store::heldReason(e);
                // An error is thrown on as it stands when the catalogue is already read-only, when
                // it is not a refusal, or when another change or read holds the file. Other
                // refusals reopen the catalogue read-only.
                if (zz::CatalogReadOnly || !zz::isRefusal(e) || held == zz::store::Held::BeingChanged
                    || held == zz::store::Held::AboutToChange || held == zz::store::Held::BeingRead)
                    throw;
                zz::releaseCatalogue();
                setCatalogue(zz::CatalogPath, true);
                show();
                showRefusal(zz::userText(e) + kViewingOnly);
                classData data { classData::NoOpen {} };
                // When even the read-only open fails, the password check fails as well.
                if (!data.OpenReadOnly(zz::CatalogPath))
                    return false;
                password = data.GetDataPassword();
            }
            // A catalogue without a password passes without a question.
            if (password.isEmpty())
                return true;
            show();
            // Lets the shown window paint before the password dialog opens over it.
            QCoreApplication::processEvents();
            return askPassword(password);
        });
}

void frmMenu::RefreshCDView()
{
    basError::trap("frmMenu.RefreshCDView", zz::LogOnly, {}, [&] {
        if (m_standard)
            hideDocument(m_standard->window());
        if (m_explorer)
            hideDocument(m_explorer->window());
        // The probe is taken before verifyCatalogue, so noteSeen records the file as it stood when
        // the check began.
        const zz::store::CatalogProbe before = zz::store::probeCatalogue(zz::CatalogPath, true);
        QString refusal;
        bool putOff = false;
        if (!verifyCatalogue(&refusal, &putOff)) {
            // A put-off opening leaves the views hidden and the catalogue state as it was.
            if (putOff)
                return putOffOpening();
            showRefusal(refusal);
            basCommon::MenuState(zz::StateNoCatalog);
            // A refused catalogue leaves nothing of the previous one on view.
            unloadSearch();
            unloadViews();
            forgetCatalogue();
            return;
        }
        m_openPending = false;
        noteSeen(before);
        UpdateHistoryMenus();
        showMode();
        RefillActiveView();
        basCommon::MenuState(zz::StateBrowsing);
        if (viewingCatalogue())
            m_watchTimer.start();
        ForcePaint();
    });
}

void frmMenu::RefillActiveView()
{
    // The View menu's explorer check picks the view. The explorer refill also sets lRefillBrowse2,
    // while the standard view refills with its flag true.
    if (isExplorerChosen()) {
        if (auto *v = ensureExplorerView()) {
            showDocument(v->window());
            zz::lRefillBrowse2 = true;
            v->RefillListCds(0, false);
        }
    } else if (auto *v = ensureStandardView()) {
        showDocument(v->window());
        v->RefillListCds(0, true);
    }
    noteMissingViews();
}

void frmMenu::noteMissingViews()
{
    // Says so only while a catalogue is open and a view factory is missing.
    if (!present_views() && !zz::CatalogPath.isEmpty())
        SetPanelText(QStringLiteral("Catalog \"%1\" is open. Browsing views are not available yet.")
                         .arg(basCommon::NoPath(zz::CatalogPath)),
            0);
}

// Runs once per window, and not while MDIForm_Load is running. Answering Yes turns notification
// on, while No or Cancel leave it as it was.
void frmMenu::MDIForm_Activate()
{
    if (m_firstActivation || m_loading)
        return;
    m_firstActivation = true;
    basError::trap("frmMenu.MDIForm_Activate", zz::LogOnly, {}, [&] {
        if (basCommon::GetSwitchFromReg(QStringLiteral("lShowAutoUpdateNotice"), true)) {
            const QString answer = basMsgBox::uMsgBox(
                QStringLiteral(
                    "You can let Zozivo automatically notify you of new Zozivo updates when you are "
                    "online!!\r\n\r\nDo want to enable this feature?\r\nYou can always chnage your "
                    "selection later in the Zozivo options!!"),
                zz::YesNoCancel, 9);
            if (answer.toInt() == zz::ResultYes) {
                zz::ProgramSettings.lNotifyNewVersion = true;
                basCommon::SetSwitchInReg(QStringLiteral("lNotifyNewVersion"), true);
            }
        }
    });
    basError::trap("frmMenu.MDIForm_Activate", zz::LogOnly, {}, [&] {
        // A question the end of the program closed was not answered: the
        // next start asks it again.
        if (!zz::programEnding())
            basCommon::SetSwitchInReg(QStringLiteral("lShowAutoUpdateNotice"), false);
        // The send-error item shows only while an error log exists on disk.
        item(QStringLiteral("mnuHelpSendError"))->setVisible(QFileInfo::exists(zz::errorLogPath()));
        ForcePaint();
    });
}

// Errors from MDIForm_Activate are swallowed here. A minimized window hides a running scan's
// window and a restored one shows it again; otherwise the window's centre is recorded in twips.
void frmMenu::onResize()
{
    try {
        if (isVisible())
            MDIForm_Activate();
    } catch (...) {
    }
    auto ignore = [](const std::function<void()> &step) {
        try {
            step();
        } catch (...) {
        }
    };
    auto *scan = subsystems().scanWindow;
    const bool scanning = zz::lScanInProgress;
    if (isMinimized()) {
        if (scanning && scan)
            ignore([&] { scan->hideMinimised(); });
        return;
    }
    if (scanning && scan)
        ignore([&] { scan->showNormal(); });
    ignore([&] {
        const int32_t left = zz::pixelsToTwips(x()), top = zz::pixelsToTwips(y());
        zz::MainWindowCenterX = left + zz::pixelsToTwips(width()) / 2;
        zz::MainWindowCenterY = top + zz::pixelsToTwips(height()) / 2;
    });
    ignore([&] { BackgroundChanged(); });
}

void frmMenu::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    onResize();
}

void frmMenu::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    zz::MainWindowCenterX = zz::pixelsToTwips(x()) + zz::pixelsToTwips(width()) / 2;
    zz::MainWindowCenterY = zz::pixelsToTwips(y()) + zz::pixelsToTwips(height()) / 2;
}

void frmMenu::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        MDIForm_Activate();
    else if (event->type() == QEvent::WindowStateChange)
        onResize();
}

// Once the query has passed, m_closing makes every later close event go through without asking
// again.
void frmMenu::closeEvent(QCloseEvent *event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    if (MDIForm_QueryUnload()) {
        event->ignore();
        return;
    }
    m_closing = true;
    event->accept();
}

// Returns true to keep the window open.
bool frmMenu::MDIForm_QueryUnload()
{
    auto *scan = subsystems().scanWindow;
    // Only a scan a Stop still counts for is asked about: one past its
    // commit has ended, and the close waits for its medium to reach the
    // views without a word.
    const bool scanning = scan && scan->isVisible();
    bool cancel = false;
    basError::trap("frmMenu.MDIForm_QueryUnload", zz::LogOnly, {}, [&] {
        // Only while closing with questions and during a scan; any answer but Yes keeps the window
        // open.
        if (m_askBeforeClosing && scanning) {
            const QString answer
                = basMsgBox::uMsgBox(QStringLiteral("Stop Scanning Session?"), zz::YesNoCancel, 12);
            if (answer.toInt() != zz::ResultYes)
                cancel = true;
        }
    });
    if (cancel)
        return true;
    // The close comes through the events a command under way lets in, with
    // that command below it: a scan stops as its Stop does, and the window
    // closes once the command has ended (a compaction's or a backup's last
    // box included).
    if (scanning) {
        // The scan stops now, and the close is tried again through endInOrder from the event loop,
        // while this close is refused.
        basError::trap("frmMenu.MDIForm_QueryUnload", zz::LogOnly, {}, [&] { scan->stop(); });
        QTimer::singleShot(0, this, [this] { endInOrder(); });
        return true;
    }
    // The ends that ask nothing (a signal's, the event loop's) have waited
    // for the command already, or come when none can be under way.
    if (m_askBeforeClosing && !idleForClosing()) {
        closeWhenIdle();
        return true;
    }
    auto trap = [](const std::function<void()> &body) {
        basError::trap("frmMenu.MDIForm_QueryUnload", zz::LogOnly, {}, body);
    };
    trap([&] {
        if (scan)
            scan->unload();
    });
    // Settings are saved before the views are unloaded, while the views still exist to save their
    // own settings.
    saveWindowSettings();
    trap([&] { hide(); });
    trap([&] {
        unloadSearch();
        unloadViews();
    });
    // Once the views and their objects are gone, every change is written:
    // the catalogue's lock goes, and its lock file with it where the file
    // system keeps no locks.
    trap([&] { zz::releaseCatalogue(); });
    trap([&] { releaseAll(); });
    return false;
}

// A maximized or minimized window saves its normal geometry, so the restored size survives. All
// values are stored in twips.
void frmMenu::saveWindowSettings()
{
    auto trap = [](const std::function<void()> &body) {
        basError::trap("frmMenu.MDIForm_QueryUnload", zz::LogOnly, {}, body);
    };
    trap([&] {
        auto &s = zz::settings();
        s.save(kStartup, QStringLiteral("ViewModeExplorer"), zz::boolText(isExplorerChosen()));
        // Minimized is stored as 0, so the next start never opens minimized.
        s.saveInt(kStartup, QStringLiteral("WindowState"), isMinimized() ? 0 : (isMaximized() ? 2 : 0));
        const QRect g = isMaximized() || isMinimized() ? normalGeometry() : QRect(pos(), size());
        s.saveInt(kStartup, QStringLiteral("Top"), zz::pixelsToTwips(g.y()));
        s.saveInt(kStartup, QStringLiteral("Left"), zz::pixelsToTwips(g.x()));
        s.saveInt(kStartup, QStringLiteral("Width"), zz::pixelsToTwips(g.width()));
        s.saveInt(kStartup, QStringLiteral("Height"), zz::pixelsToTwips(g.height()));
    });
    trap([&] {
        if (m_explorer)
            m_explorer->SaveSettings();
        if (m_standard)
            m_standard->SaveSettings();
        if (m_search)
            m_search->SaveSettings();
    });
}

// Marks the program as ending, abandons any scan and saves the settings, then lets go of the
// catalogue.
void frmMenu::endWithoutDisplay()
{
    zz::setProgramEnding();
    m_closing = true;
    basError::trap("frmMenu.endWithoutDisplay", zz::LogOnly, {}, [&] {
        if (auto *scan = subsystems().scanWindow)
            scan->abandon();
    });
    saveWindowSettings();
    // The views stay: a command below them never returns, and the process
    // ends next. What the catalogue holds is let go now.
    basError::trap("frmMenu.endWithoutDisplay", zz::LogOnly, {}, [&] { zz::releaseCatalogue(); });
}

// A second call after the window has closed only quits. While anything is busy, open popups, or
// else a dialog, are closed, and the call comes again after 100 ms.
void frmMenu::endInOrder()
{
    zz::setProgramEnding();
    if (m_closing) {
        QCoreApplication::quit();
        return;
    }
    // A scan under way stops as its Stop does: nothing of it is kept.
    if (zz::lScanInProgress || (subsystems().scanWindow && subsystems().scanWindow->isVisible()))
        basError::trap("frmMenu.endInOrder", zz::LogOnly, {}, [&] {
            if (auto *scan = subsystems().scanWindow)
                scan->stop();
        });
    // Only from the window's own event loop, with no dialog over it, no
    // opening under way and no command below (one that lets events in while
    // it works, as a scan does): what runs now ends first, and this comes
    // again.
    const bool busy = QThread::currentThread()->loopLevel() != 1 || !isEnabled() || zz::lScanInProgress
        || zz::eventDepth() > 1 || zz::commandUnderWay();
    if (busy || QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        // Pop-up menus (a view's context menu, one opened over another)
        // close as a dialog does, their commands not chosen: every one at
        // once, the innermost first, since each runs its loop inside the one
        // below. One that stays open is tried again on the next round.
        bool popups = false;
        // At most 16 popups are closed in one round; one that refuses to close ends the round.
        for (int round = 0; round < 16; ++round) {
            QWidget *popup = QApplication::activePopupWidget();
            if (!popup)
                break;
            popups = true;
            popup->close();
            if (QApplication::activePopupWidget() == popup)
                break;
        }
        // A dialog is closed only in a round that closed no popup.
        if (!popups)
            if (QWidget *dialog = QApplication::activeModalWidget())
                dialog->close();
        QTimer::singleShot(100, this, [this] { endInOrder(); });
        return;
    }
    // close() goes through closeEvent and the query without questions; the program quits only if
    // the close was accepted.
    if (closeWithoutQuestions())
        QCoreApplication::quit();
}

// Idle means no command under way, no scan, an event depth of at most 1, and no nested event loop.
bool frmMenu::idleForClosing() const
{
    return !zz::commandUnderWay() && !zz::lScanInProgress && zz::eventDepth() <= 1
        && QThread::currentThread()->loopLevel() <= 1;
}

// m_closeHeld keeps a single retry timer running. The application property lets the status note be
// written only once, even when several windows wait.
void frmMenu::closeWhenIdle()
{
    if (m_closeHeld)
        return;
    m_closeHeld = true;
    // Said once, where the user looks: the close came and is not lost.
    if (!qApp->property(zz::kCloseHeldProperty).toBool()) {
        qApp->setProperty(zz::kCloseHeldProperty, true);
        SetPanelText(QStringLiteral("Zozivo closes once the command under way has ended."), 0);
    }
    QTimer::singleShot(100, this, [this] {
        m_closeHeld = false;
        // Waits while busy, or while a dialog or popup is open; if another path has closed the
        // window meanwhile, nothing more happens.
        if (!m_closing
            && (!idleForClosing() || QApplication::activeModalWidget() || QApplication::activePopupWidget()))
            return closeWhenIdle();
        qApp->setProperty(zz::kCloseHeldProperty, false);
        if (m_closing)
            return;
        // Asked once already: the close goes on without a second question.
        const bool ask = std::exchange(m_askBeforeClosing, false);
        const bool closed = close();
        m_askBeforeClosing = ask;
        if (closed)
            QCoreApplication::quit();
    });
}

bool frmMenu::closeWithoutQuestions()
{
    m_askBeforeClosing = false;
    return close();
}

// Each member is reset after being detached, so the later call from the destructor finds nothing
// left to release.
void frmMenu::releaseAll()
{
    try {
        if (m_skinAttached && subsystems().skins)
            subsystems().skins->detach(this);
    } catch (...) {
    }
    m_skinAttached = false;
    if (m_formSize)
        m_formSize->Detach();
    m_formSize.reset();
    if (m_clsCdChanger)
        m_clsCdChanger->Detach();
    m_clsCdChanger.reset();
}

void frmMenu::ForceQuit()
{
    // The error handler ends the process after this; here only what is
    // attached is let go, without questions and without saving.
    m_closing = true;
    try {
        if (subsystems().scanWindow)
            subsystems().scanWindow->unload();
    } catch (...) {
    }
    try {
        hide();
    } catch (...) {
    }
    releaseAll();
    try {
        unloadViews();
        unloadSearch();
    } catch (...) {
    }
    // The program ends next: its catalogue's lock file goes as the kernel
    // lets go of a lock.
    zz::releaseCatalogue();
}

// Repaints after a 10 ms delay through timerRefresh_Timer, which stays armed while the window is
// hidden.
void frmMenu::ForcePaint()
{
    m_refreshTimer.setInterval(10);
    m_refreshTimer.start();
}

void frmMenu::m_clsCdChanger_CDROMChanged(int32_t kind)
{
    // Kind 1 shows an insert note and kind 2 a removal note, each for 10 seconds; any other kind
    // shows nothing.
    basError::trap("frmMenu.m_clsCdChanger_CDROMChanged", zz::LogOnly, {}, [&] {
        if (kind == 1)
            SetPanelText(QStringLiteral("CD Inserted!!"), 10);
        else if (kind == 2)
            SetPanelText(QStringLiteral("CD Removed!!"), 10);
    });
}

// Walks the chain from its start while the nodes are directories or files, taking the first
// directory's text and tag. For [file, dir "b" 7, dir "a" 3, CD 12] it gives dirId 7, dirName "b"
// and cdId 12. A chain that starts with a CD leaves both ids at -1, and dirName is untouched when
// no directory is met.
void frmMenu::DiscoverNodeId(
    const std::vector<ViewNode> &chain, int32_t &cdId, int32_t &dirId, QString &dirName)
{
    cdId = -1;
    dirId = -1;
    size_t i = 0;
    for (; i < chain.size(); ++i) {
        const int16_t type = basCommon::GetNodeTypeBasedOnKey(chain[i].key);
        if (type != zz::NodeDirectory && type != zz::NodeFile)
            break;
        if (type == zz::NodeDirectory && dirId < 0) {
            dirName = chain[i].text;
            dirId = chain[i].tag;
        }
    }
    // Only a walk that passed a directory or file looks at where it stopped.
    if (i > 0 && i < chain.size()) {
        const int16_t type = basCommon::GetNodeTypeBasedOnKey(chain[i].key);
        if (type == zz::NodeCd || type == zz::NodeFolder || type == zz::NodeAudioCd)
            cdId = chain[i].tag;
    }
}

// ---------------------------------------------------------------------------
// Toolbar, skin and background

void frmMenu::buildToolbar()
{
    // Buttons are 600 by 600 twips, added in kButtons' order.
    m_toolbar->ButtonSize(600, 600);
    for (const ButtonDef &b : kButtons)
        AddToolbarButton(b.gap, QString::fromLatin1(b.key), QString::fromLatin1(b.tip));
}

void frmMenu::AddToolbarButton(int16_t gap, const QString &key, const QString &toolTip)
{
    uButton *button = nullptr;
    basError::trap("frmMenu.AddToolbarButton", zz::LogOnly, {}, [&] {
        button = m_toolbar->AddButton(gap);
        button->setObjectName(key);
        button->setCaption(QString());
        button->setTransparentColor(0xFF00FF);
        button->setAppearance(2);
    });
    // A button that could not be made gets nothing more. When its picture fails, normal stays
    // empty and the disabled form is made from the empty image.
    if (!button)
        return;
    QImage normal;
    zz::Picture picture { QImage() };
    basError::trap("frmMenu.AddToolbarButton", zz::LogOnly, {}, [&] {
        normal = toolbarPicture(key);
        picture = zz::Picture(normal);
        button->setPicture(picture);
        button->setSkinUp(picture);
    });
    basError::trap("frmMenu.AddToolbarButton", zz::LogOnly, {}, [&] {
        const zz::Picture disabled(disabledPicture(normal));
        button->setPictureDisabled(disabled);
        button->setSkinDisabled(disabled);
        button->setPictureFocus(picture);
    });
    basError::trap("frmMenu.AddToolbarButton", zz::LogOnly, {}, [&] {
        // The border picture is shared by the focus and hover states of every button.
        const zz::Picture border(toolbarPicture(QStringLiteral("Border")));
        button->setSkinFocus(border);
        button->setSkinOver(border);
    });
    button->setToolTipText(toolTip);
}

void frmMenu::SkinSet()
{
    basError::trap("frmMain.SkinSet", zz::LogOnly, {}, [&] {
        // Attaches only when a skin was loaded and the skins subsystem exists; m_skinAttached
        // tells releaseAll to detach it later.
        if (!zz::ProgramSettings.SkinLoaded || !subsystems().skins)
            return;
        subsystems().skins->attach(this);
        m_skinAttached = true;
        SetBackgroundToSkinBackground();
        BackgroundChanged();
    });
}

void frmMenu::SkinRemove()
{
    basError::trap("frmMain.SkinRemove", zz::LogOnly, {}, [&] {
        // The window is hidden before the skin is detached.
        hide();
        if (m_skinAttached && subsystems().skins)
            subsystems().skins->detach(this);
        m_skinAttached = false;
    });
}

void frmMenu::SetBackgroundToSkinBackground()
{
    basError::trap("frmMain.SetBackgroundToSkinBackground", zz::LogOnly, {}, [&] {
        if (!zz::ProgramSettings.SkinLoaded || !subsystems().skins)
            return;
        basImageSupport::NewBackTileDC();
        frmResources::picBackTile() = subsystems().skins->backgroundPicture();
    });
}

void frmMenu::BackgroundChanged()
{
    auto step = [](const std::function<void()> &body) {
        basError::trap("frmMenu.BackgroundChanged", zz::LogOnly, {}, body);
    };
    // The toolbar's strip is tiled at its own size; the views grow the
    // shared cache to what they show.
    step([&] {
        // The toolbar's background is cut from the tile's top left, at the window's width and the
        // toolbar's height in twips.
        const QImage piece = basImageSupport::GetSubPictureFromTopLeft(
            zz::pixelsToTwips(width()), zz::pixelsToTwips(m_toolbar->height()));
        m_toolbar->setBackPicture(zz::Picture(piece));
    });
    step([&] {
        m_statusBar->setBackgroundPicture(zz::Picture(frmResources::picBackTile()));
        m_statusBar->setBackgroundEnable(true);
    });
    // Each step has its own trap, so a failing toolbar picture still lets the status bar and views
    // get theirs.
    step([&] {
        if (m_explorer)
            m_explorer->RefillBackgrounds(true);
        if (m_standard)
            m_standard->RefillBackgrounds(true);
    });
}

// ---------------------------------------------------------------------------
// Documents

QMdiSubWindow *frmMenu::addDocument(QWidget *window)
{
    QMdiSubWindow *sub = m_mdi->addSubWindow(window);
    // A command of the view may still run (a scan lets events in): the
    // close button only hides the view, and the View menu shows it again.
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    return sub;
}

bool frmMenu::scanUnderWay() const
{
    auto *scan = subsystems().scanWindow;
    // A scan counts as under way while its flag is set or while its window is visible.
    return zz::lScanInProgress || (scan && scan->isVisible());
}

bool frmMenu::eventFilter(QObject *watched, QEvent *event)
{
    // The filter is installed only on the standard and explorer windows, so only their closes are
    // checked here.
    if (event->type() == QEvent::Close && watched->isWidgetType() && !viewMayClose(static_cast<QWidget *>(watched))) {
        event->ignore();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Even after a Yes the close is refused for now: the scan is stopped and closeViewWhenIdle closes
// the view once the scan has ended.
bool frmMenu::viewMayClose(QWidget *view)
{
    if (m_closing || !m_askBeforeClosing || !scanUnderWay())
        return true;
    bool stop = false;
    basError::trap("frmMenu.viewMayClose", zz::LogOnly, {}, [&] {
        const QString answer = basMsgBox::uMsgBox(QStringLiteral("Stop Scanning Session?"), zz::YesNoCancel, 12);
        stop = answer.toInt() == zz::ResultYes;
    });
    if (!stop)
        return false;
    basError::trap("frmMenu.viewMayClose", zz::LogOnly, {}, [&] {
        if (auto *scan = subsystems().scanWindow)
            scan->stop();
    });
    closeViewWhenIdle(view);
    return false;
}

void frmMenu::closeViewWhenIdle(QWidget *view)
{
    // QPointer skips a view that was deleted meanwhile; the check is armed again every 100 ms
    // while a scan or nested events go on.
    QTimer::singleShot(100, this, [this, view = QPointer<QWidget>(view)] {
        if (!view || m_closing)
            return;
        if (scanUnderWay() || zz::eventDepth() > 1)
            return closeViewWhenIdle(view);
        if (QMdiSubWindow *sub = frameOf(view))
            sub->close();
    });
}

QMdiSubWindow *frmMenu::frameOf(QWidget *window) const
{
    // A linear search over the frames; a null window or one that was never added gives null.
    if (!window)
        return nullptr;
    for (QMdiSubWindow *sub : m_mdi->subWindowList()) {
        if (sub->widget() == window)
            return sub;
    }
    return nullptr;
}

void frmMenu::showDocument(QWidget *window)
{
    if (!window)
        return;
    QMdiSubWindow *sub = frameOf(window);
    // A window seen for the first time gets its frame here.
    if (!sub)
        sub = addDocument(window);
    window->show();
    sub->show();
    m_mdi->setActiveSubWindow(sub);
    sub->raise();
}

void frmMenu::hideDocument(QWidget *window)
{
    if (QMdiSubWindow *sub = frameOf(window))
        sub->hide();
}

zz::shell::IStandardView *frmMenu::ensureStandardView()
{
    if (!m_standard && subsystems().makeStandardView) {
        m_standard = subsystems().makeStandardView(this);
        if (m_standard && m_standard->window()) {
            // A new view gets a hidden frame, and RefillActiveView shows it when it is chosen.
            addDocument(m_standard->window())->hide();
            m_standard->window()->installEventFilter(this);
        }
    }
    return m_standard.get();
}

zz::shell::IExplorerView *frmMenu::ensureExplorerView()
{
    if (!m_explorer && subsystems().makeExplorerView) {
        m_explorer = subsystems().makeExplorerView(this);
        if (m_explorer && m_explorer->window()) {
            addDocument(m_explorer->window())->hide();
            m_explorer->window()->installEventFilter(this);
        }
    }
    return m_explorer.get();
}

zz::shell::ISearchWindow *frmMenu::ensureSearchWindow()
{
    if (!m_search && subsystems().makeSearchWindow) {
        m_search = subsystems().makeSearchWindow(this);
        if (m_search && m_search->window())
            addDocument(m_search->window())->hide();
    }
    return m_search.get();
}

void frmMenu::unloadViews()
{
    // The frame owns the view's window; it goes first, then the view object.
    for (QWidget *w :
        { m_standard ? m_standard->window() : nullptr, m_explorer ? m_explorer->window() : nullptr })
        delete frameOf(w);
    m_standard.reset();
    m_explorer.reset();
}

void frmMenu::unloadSearch()
{
    if (m_search)
        delete frameOf(m_search->window());
    m_search.reset();
}

// ---------------------------------------------------------------------------
// Command availability and state

bool frmMenu::commandAvailable(const QString &menuName)
{
    return present(needsOf(menuName));
}

bool frmMenu::toolbarCommandAvailable(int index)
{
    // Indexes start at 1: button 8 maps to "mnuCdSearch", which needs the search window factory.
    if (index < 1 || index > 12)
        return false;
    return commandAvailable(QString::fromLatin1(kToolbarCommands[index - 1]));
}

void frmMenu::setMenuEnabled(const QString &name, bool enabled)
{
    if (QAction *a = item(name)) {
        // A recent file that cannot be opened (a relative entry, a file
        // gone when the list was shown) stays greyed in every state.
        const bool recent = name.startsWith(QLatin1String("mnuFileHist("));
        // Enabled only when the caller asks for it, the subsystem exists, the current state allows
        // it and, for a recent-file item, the file can still be opened.
        a->setEnabled(enabled && commandAvailable(name) && zz::shell::allowedNow(name)
                      && (!recent || zz::RecentFilesList::isOpenable(a->data().toString())));
    }
}

void frmMenu::setToolbarButtonEnabled(int index, bool enabled)
{
    // Indexes below 1 or not below the toolbar's count are ignored.
    if (index < 1 || index >= m_toolbar->count())
        return;
    if (uButton *b = m_toolbar->GetButton(index))
        b->setEnabled(enabled && toolbarCommandAvailable(index) && zz::shell::toolbarButtonAllowedNow(index));
}

void frmMenu::ProgressShow(int32_t maxValue)
{
    m_statusBar->ProgressShow(maxValue);
}

void frmMenu::ProgressNext()
{
    m_statusBar->ProgressNext();
}

void frmMenu::ProgressAdvance(int32_t steps)
{
    m_statusBar->ProgressAdvance(steps);
}

void frmMenu::ProgressLoop()
{
    m_statusBar->ProgressLoop();
}

void frmMenu::ProgressHide()
{
    m_statusBar->ProgressHide();
}

// Returns true after telling the user, so the caller stops.
bool frmMenu::notAvailable(bool available, const QString &what)
{
    if (available)
        return false;
    basMsgBox::uMsgBox(what + QStringLiteral(" is not available yet."), zz::OkOnly, 13);
    return true;
}

// ---------------------------------------------------------------------------
// Timers and the status bar

void frmMenu::SetPanelText(const QString &text, int16_t seconds)
{
    // Seconds become milliseconds capped at 32767: 10 gives 10000 and 40 gives 32767. Zero or less
    // keeps the text until another text replaces it.
    setPanelText(text, seconds >= 1 ? std::min<int32_t>(int32_t(seconds) * 1000, 32767) : 0);
}

void frmMenu::setPanelText(const QString &text, int intervalMs)
{
    m_statusBar->setCaption1(text);
    // A zero interval stops the timer, so an earlier timed text does not clear the new one.
    if (intervalMs > 0) {
        m_panelTimer.setInterval(intervalMs);
        m_panelTimer.start();
    } else {
        m_panelTimer.stop();
        m_panelTimer.setInterval(0);
    }
}

void frmMenu::showChangeNote(const QString &text)
{
    SetPanelText(text, 0);
    m_changeNote = text;
    // Every change writes a stamp of its own into the header: another
    // header is another state of the file.
    m_changeNoteState = zz::store::probeCatalogue(zz::CatalogPath, true).header;
    m_changeNoteTimer.start();
}

void frmMenu::changeNoteTimer_Timer()
{
    // The note clears once the file's header differs from the one recorded or the file is gone;
    // while a change is being written it waits.
    if (m_statusBar->Caption1() != m_changeNote) {
        m_changeNoteTimer.stop(); // another message took its place
        return;
    }
    const zz::store::CatalogProbe now = zz::store::probeCatalogue(zz::CatalogPath, true);
    if (now.beingChanged)
        return; // looked at again once the change is written
    if (now.exists && now.header == m_changeNoteState)
        return;
    m_changeNoteTimer.stop();
    SetPanelText(QString(), 0);
}

void frmMenu::PanelTimer_Timer()
{
    // Clears the status text once the timed interval has passed; an error from doing so is
    // swallowed, and the timer still stops.
    try {
        SetPanelText(QString(), 0);
    } catch (...) {
    }
    m_panelTimer.stop();
    m_panelTimer.setInterval(0);
    if (isVisible())
        update();
}

void frmMenu::timerRefresh_Timer()
{
    if (!isVisible())
        return; // stays armed until the window can be drawn
    m_refreshTimer.stop();
    m_refreshTimer.setInterval(0);
    update();
    // Every child widget is repainted as well, not only the main window.
    for (QWidget *w : findChildren<QWidget *>())
        w->update();
}
