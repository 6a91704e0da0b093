/*
 * Shows one shared progress window: instance() creates it on demand, StartAnimation loads the
 * animation for a kind of work and sizes the window around it, and Unload hides it and schedules
 * its deletion. Layout is worked out in twips and converted to pixels, so that the animation, two
 * elided text lines and Cancel stack at fixed gaps below one another. The running work reads
 * Cancel(), which becomes true only after the user confirms the cancel question, whether Cancel or
 * the frame's close button asked it. The m_unloading flag set by Unload is the only state that
 * lets the window actually close.
 */
#include "services/frmAnimation2.h"

#include "platform/MsgBox.h"
#include "platform/OleTypes.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "services/ImageSupport.h"
#include "services/ServiceHooks.h"

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtGui/QMovie>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <algorithm>


namespace {

// A QPointer, so it becomes null when the window is destroyed; isLoaded and instance depend on
// that.
QPointer<frmAnimation2> g_instance;

// Designed sizes, in twips.
constexpr int32_t kDesignWidth = 5400;
constexpr int32_t kMinWidth = 5000;
constexpr int32_t kMinHeight = 4000;
constexpr int32_t kLabelHeight = 285;
constexpr int32_t kButtonWidth = 1215;
constexpr int32_t kButtonHeight = 375;
constexpr int kPlayerWidthPx = 200; // the player's size before a picture is loaded
constexpr int kPlayerHeightPx = 60;

int px(double twips)
{
    return zz::twipsToPixels(twips);
}

// Exact for whole pixels; px converts back the other way.
int32_t tw(int pixels)
{
    return pixels * zz::kTwipsPerPixel;
}

} // namespace

frmAnimation2 &frmAnimation2::instance()
{
    // Created without a parent, so the window is top-level and lives until Unload.
    if (!g_instance)
        g_instance = new frmAnimation2;
    return *g_instance;
}

bool frmAnimation2::isLoaded()
{
    return !g_instance.isNull();
}

void frmAnimation2::Unload()
{
    if (!g_instance)
        return;
    frmAnimation2 *w = g_instance.data();
    // Cleared before the deferred delete, so isLoaded is already false and instance() builds a new
    // window even before the old one is gone.
    g_instance = nullptr;
    if (w->m_movie)
        w->m_movie->setPaused(true);
    // Lets closeEvent accept the close that hide and deletion bring, instead of treating it as
    // Cancel.
    w->m_unloading = true;
    w->hide();
    // Released from the event loop: Unload may be called from one of the
    // window's own signals.
    w->deleteLater();
}

QString frmAnimation2::animationResource(int32_t nAnimationType)
{
    switch (nAnimationType) {
    case 0: return QStringLiteral(":/AniGif/gif_Extract");
    case 1: return QStringLiteral(":/AniGif/gif_Backup");
    case 2: return QStringLiteral(":/AniGif/gif_Compress");
    // Kinds 3 and 5 share one animation; an unknown kind gets an empty string, which
    // StartAnimation turns into error 326.
    case 3:
    case 5: return QStringLiteral(":/AniGif/gif_Repair");
    case 4: return QStringLiteral(":/AniGif/gif_FunnyComputer");
    default: return QString();
    }
}

frmAnimation2::frmAnimation2(QWidget *parent) : QWidget(parent, Qt::Window)
{
    // Registers the "animations" resource so that the ":/AniGif/..." paths resolve.
    Q_INIT_RESOURCE(animations);
    // The customize hint with only the title and close hints leaves the frame without minimize or
    // maximize buttons.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(9);
    setFont(f);

    m_aniGif = new QLabel(this);
    m_aniGif->resize(kPlayerWidthPx, kPlayerHeightPx);
    m_aniGif->setAlignment(Qt::AlignCenter);
    m_lblCD = new QLabel(this);
    m_lblFiles = new QLabel(this);
    for (QLabel *l : {m_lblCD, m_lblFiles}) {
        // Plain text, so names containing markup characters show literally.
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    QFont bold = m_lblCD->font();
    bold.setBold(true);
    m_lblCD->setFont(bold);
    m_btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(m_btnCancel, &QPushButton::clicked, this, &frmAnimation2::btnCancel_Click);

    // Load: centred, the main window's icon, limited to its minimum size.
    resize(px(kDesignWidth), px(kMinHeight));
    setMinimumSize(px(kMinWidth), px(kMinHeight));
    if (QWidget *main = zz::services::mainWindow())
        setWindowIcon(main->windowIcon());
    const QPixmap tile = zz::services::backgroundTile();
    if (!tile.isNull())
        SetTilePicture(tile);
    zz::services::centerForm(this);
}

frmAnimation2::~frmAnimation2() = default;

void frmAnimation2::StartAnimation(int32_t nAnimationType, const QString &sCancelMsg, const QString &sWindowCaption,
                                   bool lCancelVisible)
{
    // Both flags are reset on every start, so a cancel from an earlier run does not carry over.
    m_inProcess = true;
    m_cancel = false;
    ResetFonts();
    setWindowTitle(sWindowCaption);

    // The picture comes straight from the program's resources.
    if (m_movie) {
        // Detached before deletion so that the label never holds a deleted movie.
        m_aniGif->setMovie(nullptr);
        delete m_movie;
        m_movie = nullptr;
    }
    // A kind without an animation is logged; the window still shows, without one.
    basError::trap("frmAnimation2.StartAnimation", zz::LogOnly, {}, [&] {
        const QString resource = animationResource(nAnimationType);
        if (resource.isEmpty() || !QFile::exists(resource))
            throw zz::ZError(326, QStringLiteral("Resource with identifier '%1' not found").arg(resource));
        m_movie = new QMovie(resource, "gif", this);
        m_movie->setCacheMode(QMovie::CacheAll);
        // The first frame is decoded before start so that its size is known; an empty size leaves
        // the player at its previous size.
        m_movie->jumpToFrame(0);
        const QSize size = m_movie->currentImage().size();
        if (!size.isEmpty())
            m_aniGif->resize(size); // AutoResize
        m_aniGif->setMovie(m_movie);
        m_movie->start();
    });

    // A skin's frame, once attached, takes its margins from the window's height.
    const QMargins frame = contentsMargins();
    // Worked example: the content needs 1595 twips of gaps, labels and button, plus the player's
    // height in twips; the frame's top and bottom margins are added in pixels.
    const int h = px(contentHeightTwips()) + frame.top() + frame.bottom();
    // Also the minimum height, so the user cannot shrink the window until the button is cut off.
    setMinimumHeight(h);
    resize(width(), h);
    layoutControls();

    m_cancelMsg = sCancelMsg;
    m_btnCancel->setVisible(lCancelVisible);
    // Re-enabled because a confirmed cancel in an earlier run disabled it.
    m_btnCancel->setEnabled(true);
    show();
}

int32_t frmAnimation2::contentHeightTwips() const
{
    return 100 + tw(m_aniGif->height()) + 150 + kLabelHeight + 150 + kLabelHeight + 150 + kButtonHeight + 100;
}

void frmAnimation2::layoutControls()
{
    // Inside the client area, which a skin's frame narrows.
    const QRect r = contentsRect();
    const int32_t clientW = tw(r.width());
    // The player is centred across the client area, 100 twips below its top.
    const int gifLeft = r.left() + (r.width() - m_aniGif->width()) / 2;
    m_aniGif->move(gifLeft, r.top() + px(100));
    // The rows stack at 250 twips plus the player's height, then 435 twips further, then 435 more;
    // adding the button's 375 and a 100-twip margin gives exactly contentHeightTwips.
    const int32_t cdTop = 100 + tw(m_aniGif->height()) + 150;
    // Both labels are inset 100 twips on each side.
    m_lblCD->setGeometry(r.left() + px(100), r.top() + px(cdTop), px(clientW - 200), px(kLabelHeight));
    const int32_t filesTop = cdTop + kLabelHeight + 150;
    m_lblFiles->setGeometry(r.left() + px(100), r.top() + px(filesTop), px(clientW - 200), px(kLabelHeight));
    const int32_t buttonTop = filesTop + kLabelHeight + 150;
    m_btnCancel->setGeometry(r.left() + (r.width() - px(kButtonWidth)) / 2, r.top() + px(buttonTop), px(kButtonWidth),
                             px(kButtonHeight));
    // The texts follow the labels' new width.
    for (QLabel *l : {m_lblCD, m_lblFiles})
        if (l->property("tag").isValid())
            setEllipsed(l, l->property("tag").toString());
}

void frmAnimation2::setEllipsed(QLabel *label, const QString &text)
{
    // The full text is kept in the "tag" property, so each relayout re-elides from the original
    // and not from an already shortened string.
    label->setProperty("tag", text);
    const QFontMetrics fm(label->font());
    // Middle elision keeps both the start and the end of a path, within 96 % of the label's width.
    const QString shown = fm.elidedText(text, Qt::ElideMiddle, static_cast<int>(label->width() * 0.96));
    label->setText(shown);
    // A tooltip appears only when the text was shortened.
    label->setToolTip(shown != text ? text : QString());
}

QString frmAnimation2::LabelCd() const
{
    return m_lblCD->text();
}

void frmAnimation2::setLabelCd(const QString &mLabelCd)
{
    setEllipsed(m_lblCD, mLabelCd);
}

QString frmAnimation2::LabelFile() const
{
    return m_lblFiles->text();
}

void frmAnimation2::setLabelFile(const QString &mLabelFile)
{
    setEllipsed(m_lblFiles, mLabelFile);
}

void frmAnimation2::ResetFonts()
{
    const QString name = zz::services::uiFontName();
    // Without a configured name, the fonts set in the constructor stay.
    if (name.isEmpty())
        return;
    for (QWidget *w : {static_cast<QWidget *>(this), static_cast<QWidget *>(m_btnCancel),
                       static_cast<QWidget *>(m_lblCD), static_cast<QWidget *>(m_lblFiles)}) {
        QFont f = w->font();
        f.setFamily(name);
        w->setFont(f);
    }
}

void frmAnimation2::SetTilePicture(const QPixmap &picture)
{
    m_tile = picture;
    basImageSupport::SetTextOverPicture(this, picture.toImage());
    // Repaints so that paintEvent tiles the new picture.
    update();
}

void frmAnimation2::btnCancel_Click()
{
    // Disabled after a confirmed cancel, so a second click or close asks nothing.
    if (!m_btnCancel->isEnabled())
        return;
    const QString answer = basMsgBox::uMsgBox(m_cancelMsg, zz::YesNoCancel, 14);
    // Any answer that does not parse to ResultYes leaves the work running.
    if (answer.toInt() != zz::ResultYes)
        return;
    m_btnCancel->setEnabled(false); // the question is asked once
    // Emitted before m_cancel is set, so a directly connected slot still reads Cancel() as false.
    emit CancelRequested();
    m_cancel = true;
}

void frmAnimation2::closeEvent(QCloseEvent *event)
{
    if (m_unloading) {
        event->accept();
        return;
    }
    // Closed by its frame: the window stays while the work runs, and the
    // close counts as the Cancel button where the work can be cancelled.
    event->ignore();
    // With Cancel hidden the work cannot be cancelled, and the close is simply ignored.
    if (!m_btnCancel->isHidden() && m_btnCancel->isEnabled())
        btnCancel_Click();
}

void frmAnimation2::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Every resize reruns the layout, which also re-elides both labels to their new width.
    layoutControls();
}

void frmAnimation2::paintEvent(QPaintEvent *event)
{
    if (m_tile.isNull()) {
        QWidget::paintEvent(event);
        return;
    }
    QPainter p(this);
    // Tiles over the whole window, frame margins included, instead of the default background.
    p.drawTiledPixmap(rect(), m_tile);
}
