#include "scan/frmAnimation.h"

#include "platform/MsgBox.h"
#include "platform/OleTypes.h"
#include "scan/ScanServices.h"
#include "scan/StoreScanCatalog.h"
#include "shellbase/CommandState.h"
#include "store/StoreHost.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

namespace
{

int px(int twips)
{
    return zz::twipsToPixels(twips);
}

// The default instance and the catalogue it writes through.
struct DefaultForm {
    zz::scan::StoreScanCatalog catalog;
    std::unique_ptr<frmAnimation> form;
};
std::unique_ptr<DefaultForm> g_default;

} // namespace

frmAnimation &frmAnimation::instance()
{
    if (!g_default) {
        g_default = std::make_unique<DefaultForm>();
        g_default->form = std::make_unique<frmAnimation>(g_default->catalog);
        g_default->form->m_isDefault = true;
    }
    return *g_default->form;
}

frmAnimation::frmAnimation(zz::scan::IScanCatalog &catalog, zz::scan::IScanVolume &volume, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_engine(catalog, volume)
{
    setWindowTitle(QStringLiteral("Processing Directories !! Please Wait"));
    m_animation = new QProgressBar(this);
    m_animation->setTextVisible(false);
    m_animation->setRange(0, 0); // a busy animation that can be paused and restarted
    m_animation->setFixedSize(px(2400), px(300));
    Label1 = new QLabel(this);
    Label2 = new QLabel(this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setFixedSize(px(1200), px(375));
    connect(btnCancel, &QPushButton::clicked, this, &frmAnimation::btnCancel_Click);

    m_engine.setHost({ [this](const QString &t) { setEllipsed(Label1, t); },
        [this](const QString &t) { setEllipsed(Label2, t); }, [this] { ScanPump(); } });
    Form_Load();
}

frmAnimation::~frmAnimation() = default;

void frmAnimation::Form_Load()
{
    try {
        const int labelHeight = QFontMetrics(Label1->font()).height();
        Label1->setFixedHeight(labelHeight);
        Label2->setFixedHeight(labelHeight);
        ResetFonts();
        // The height holds the animation, both lines and the button; the
        // window may grow wider but not taller or shorter.
        const int h = m_animation->height() + px(100) + labelHeight + px(150) + labelHeight + px(150)
            + btnCancel->height() + px(150) + px(100);
        setMinimumSize(px(3500), h);
        setMaximumHeight(h);
        resize(px(5500), h);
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
    const int w = width();
    m_animation->move((w - m_animation->width()) / 2, px(100));
    Label1->setGeometry(
        px(100), m_animation->y() + m_animation->height() + px(150), w - px(200), Label1->height());
    Label2->setGeometry(px(100), Label1->y() + Label1->height() + px(150), w - px(200), Label2->height());
    btnCancel->move((w - btnCancel->width()) / 2, Label2->y() + Label2->height() + px(150));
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

int32_t frmAnimation::ScanCd()
{
    try {
        basCommon::MenuState(zz::StateScanning);
        show();
        raise();
        activateWindow();
        const int32_t result = m_engine.ScanCd();
        unloadByCode();
        return result;
    } catch (...) {
        unloadByCode();
        throw; // the engine has logged it under frmAnimation.ScanCd
    }
}

// Each scan of the default instance uses a fresh load of the form.
static void releaseDefault(frmAnimation *form)
{
    if (g_default && g_default->form.get() == form) {
        std::unique_ptr<DefaultForm> gone = std::move(g_default);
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
        m_animation->setRange(0, 1); // paused
        const QString answer
            = basMsgBox::uMsgBox(QStringLiteral("Are You Sure You Want To Cancel !!"), zz::YesNoCancel, 14);
        if (answer.toInt() != zz::ResultYes) {
            m_animation->setRange(0, 0);
            return;
        }
        m_engine.cancel();
        btnCancel->setEnabled(false);
    } catch (const std::exception &e) {
        zz::scan::logError(QStringLiteral("frmAnimation.btnCancel_Click"), e, 0);
    }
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
        basCommon::MenuState(zz::StateBrowsing);
        event->accept();
    } catch (const std::exception &e) {
        zz::scan::logError(QStringLiteral("frmAnimation.Form_QueryUnload"), e, 0);
    }
}
