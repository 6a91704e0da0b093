#include "scan/frmAnimation.h"

#include "controls/uAniGif.h"
#include "platform/MsgBox.h"
#include "platform/OleTypes.h"
#include "scan/ScanServices.h"
#include "scan/StoreScanCatalog.h"
#include "services/ServiceHooks.h"
#include "shellbase/CommandState.h"
#include "shellbase/WindowFunctions.h"
#include "store/StoreHost.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <memory>
#include <utility>

namespace
{

int px(int twips)
{
    return zz::twipsToPixels(twips);
}

int32_t tw(int pixels)
{
    return pixels * zz::kTwipsPerPixel;
}

// The animation the scan window plays while it works.
const QString kScanAnimation = QStringLiteral(":/AniGif/gif_FunnyComputer");

// The default instance and the catalogue it writes through.
struct DefaultForm {
    zz::scan::StoreScanCatalog catalog;
    std::unique_ptr<frmAnimation> form;
};
// Never destroyed by the program's end: an end that runs the exit handlers
// (Qt's at the display's end) may come during a scan, and a window torn
// down then, under its own scan, ends the program with a crash.
DefaultForm *g_default = nullptr;

} // namespace

frmAnimation &frmAnimation::instance()
{
    if (!g_default) {
        g_default = new DefaultForm;
        g_default->form = std::make_unique<frmAnimation>(g_default->catalog);
        g_default->form->m_isDefault = true;
    }
    return *g_default->form;
}

frmAnimation::frmAnimation(zz::scan::IScanCatalog &catalog, zz::scan::IScanVolume &volume, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_engine(catalog, volume)
{
    // The animations live in a static library; keep its resources linked in.
    Q_INIT_RESOURCE(animations);
    setWindowTitle(QStringLiteral("Processing Directories !! Please Wait"));
    aniGif = new zz::uAniGif(this);
    Label1 = new QLabel(this);
    Label2 = new QLabel(this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setFixedSize(px(1200), px(375));
    connect(btnCancel, &QPushButton::clicked, this, &frmAnimation::btnCancel_Click);

    // The engine reports paths as they are shown.
    m_engine.setHost({ [this](const QString &t) { setEllipsed(Label1, t); },
        [this](const QString &t) { setEllipsed(Label2, t); }, [this] { ScanPump(); } });
    // Once the medium is kept no Stop can undo it: the window offering one
    // goes first.
    m_engine.setCommitting([this] {
        hide();
        markCommitting();
    });
    Form_Load();
}

frmAnimation::~frmAnimation() = default;

void frmAnimation::Form_Load()
{
    try {
        // Played straight from the program's resources: no temporary file.
        aniGif->setAutoResize(true);
        aniGif->LoadGif(kScanAnimation);
        placeAnimation();
        aniGif->Start();
        const int labelHeight = QFontMetrics(Label1->font()).height();
        Label1->setFixedHeight(labelHeight);
        Label2->setFixedHeight(labelHeight);
        ResetFonts();
        // The height holds the animation, both lines and the button; the
        // window may grow wider but not taller or shorter.
        // Copying the animation's background above polishes the window, so a
        // skin's frame may already be attached: its margins come on top.
        const QMargins frame = contentsMargins();
        const int h = aniGif->height() + px(100) + labelHeight + px(150) + labelHeight + px(150)
            + btnCancel->height() + px(150) + px(100) + frame.top() + frame.bottom();
        const int extraWidth = frame.left() + frame.right();
        setMinimumSize(px(3500) + extraWidth, h);
        setMaximumHeight(h);
        resize(px(5500) + extraWidth, h);
    } catch (const std::exception &e) {
        zz::scan::logError(QStringLiteral("frmAnimation.Form_Load"), e, 0);
    }
}

void frmAnimation::ResetFonts()
{
    // The program's interface font reaches every child through the window's font.
    QFont f = font();
    if (!zz::UiFontName.isEmpty())
        f.setFamily(zz::UiFontName);
    setFont(f);
}

void frmAnimation::resizeEvent(QResizeEvent *)
{
    // Inside the client area, which a skin's frame narrows.
    const QRect r = contentsRect();
    const int w = r.width();
    placeAnimation();
    Label1->setGeometry(r.left() + px(100), aniGif->y() + aniGif->height() + px(150), w - px(200), Label1->height());
    Label2->setGeometry(r.left() + px(100), Label1->y() + Label1->height() + px(150), w - px(200), Label2->height());
    btnCancel->move(r.left() + (w - btnCancel->width()) / 2, Label2->y() + Label2->height() + px(150));
}

void frmAnimation::placeAnimation()
{
    // Centred, 100 below the top; the window's background shows through the
    // animation's see-through pixels. Copying the background sends the
    // window's pending resize, which lands here again.
    if (m_placingAnimation)
        return;
    m_placingAnimation = true;
    aniGif->hide();
    const QRect r = contentsRect();
    aniGif->move(r.left() + (r.width() - aniGif->width()) / 2, r.top() + px(100));
    aniGif->SetTransparentBackground(this, tw(aniGif->x()), tw(aniGif->y()));
    aniGif->show();
    m_placingAnimation = false;
}

void frmAnimation::setEllipsed(QLabel *label, const QString &text)
{
    // Path ellipsis: the middle goes, the last part of the path stays whole.
    const QString shown = QFontMetrics(label->font()).elidedText(text, Qt::ElideMiddle, label->width());
    label->setText(shown);
    label->setToolTip(shown != text ? text : QString());
    label->repaint();
}

void frmAnimation::ScanPump()
{
    raise();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void frmAnimation::SetVars(const zz::scan::ScanOptions &options)
{
    m_engine.SetVars(options);
}

namespace {
bool s_scanUnderWay = false;
bool s_scanStoppable = false;
} // namespace

bool frmAnimation::scanUnderWay() { return s_scanUnderWay; }

bool frmAnimation::scanStoppable() { return s_scanStoppable; }

void frmAnimation::markCommitting() { s_scanStoppable = false; }

int32_t frmAnimation::ScanCd()
{
    struct UnderWay
    {
        UnderWay() { s_scanUnderWay = s_scanStoppable = true; }
        ~UnderWay() { s_scanUnderWay = s_scanStoppable = false; }
    } underWay;
    try {
        basCommon::MenuState(zz::StateScanning);
        aniGif->Start();
        placeOverMainWindow();
        show();
        raise();
        activateWindow();
        const int32_t result = m_engine.ScanCd();
        returnToMainWindow();
        unloadByCode();
        return result;
    } catch (...) {
        returnToMainWindow();
        unloadByCode();
        throw; // the engine has logged it under frmAnimation.ScanCd
    }
}

void frmAnimation::placeOverMainWindow()
{
    // Over the middle of the main window the user works in, not wherever
    // the window system puts a new window; without one, the screen's middle.
    QWidget *main = zz::services::mainWindow();
    if (main && main->isVisible()) {
        const QRect over = main->frameGeometry();
        const QSize size = frameGeometry().size();
        move(over.center().x() - size.width() / 2, over.center().y() - size.height() / 2);
    } else {
        basCommon::CenterForm(this);
    }
}

void frmAnimation::returnToMainWindow()
{
    // The main window is usable and in front again once the scan is over.
    if (QWidget *main = zz::services::mainWindow()) {
        main->setEnabled(true);
        main->activateWindow();
    }
}

// Each scan of the default instance uses a fresh load of the form.
static void releaseDefault(frmAnimation *form)
{
    if (g_default && g_default->form.get() == form) {
        std::unique_ptr<DefaultForm> gone(std::exchange(g_default, nullptr));
        gone->form.release()->deleteLater();
        // The catalogue object goes with its holder once the form is gone.
        QObject::connect(form, &QObject::destroyed, [holder = gone.release()] { delete holder; });
    }
}

void frmAnimation::unloadByCode()
{
    m_unloadingByCode = true;
    close();
    m_unloadingByCode = false;
    if (m_isDefault)
        releaseDefault(this);
}

void frmAnimation::btnCancel_Click()
{
    try {
        if (!zz::lScanInProgress) {
            QApplication::restoreOverrideCursor();
            close();
            return;
        }
        aniGif->Pause();
        const QString answer
            = basMsgBox::uMsgBox(QStringLiteral("Are You Sure You Want To Cancel !!"), zz::YesNoCancel, 14);
        if (answer.toInt() != zz::ResultYes) {
            aniGif->Start();
            return;
        }
        stopScan();
    } catch (const std::exception &e) {
        zz::scan::logError(QStringLiteral("frmAnimation.btnCancel_Click"), e, 0);
    }
}

void frmAnimation::stopScan()
{
    m_engine.cancel();
    btnCancel->setEnabled(false);
}

void frmAnimation::abandonScan()
{
    m_engine.abandon();
}

void frmAnimation::closeEvent(QCloseEvent *event)
{
    try {
        if (zz::lScanInProgress && !m_unloadingByCode) {
            // The close box asks like Cancel and never closes a running scan.
            event->ignore();
            btnCancel_Click();
            return;
        }
        hide();
        aniGif->Pause(); // nothing to animate while hidden
        basCommon::MenuState(zz::StateBrowsing);
        event->accept();
    } catch (const std::exception &e) {
        zz::scan::logError(QStringLiteral("frmAnimation.Form_QueryUnload"), e, 0);
    }
}
