/*
 * Plays a GIF as a stack of picture elements. LoadGif decodes the file and gives each frame its
 * own element, with a picture and a position held in vectors that run parallel to the model's
 * elements; element 0 always exists. A repeating QTimer drives the model's tick, and paintEvent
 * draws the copied host background and then every element the model reports as shown.
 * applyKeptSize asks the model which size to keep and resizes to it. WriteProperties and
 * ReadProperties save and restore the settings, the pictures and the tags in a SavedProperties
 * section.
 */
#include "controls/uAniGif.h"

#include "controls/SavedProperties.h"
#include "platform/OleTypes.h"
#include "platform/ZError.h"
#include "platform/basError.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QPainter>

#include <cerrno>

namespace zz
{

// Both vectors start with one slot for element 0, which destroyExtraElements never removes.
uAniGif::uAniGif(QWidget *parent)
    : QWidget(parent)
    , m_pictures(1)
    , m_positions(1)
{
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &uAniGif::tick);
    resize(32, 32);
}

int32_t uAniGif::createElement()
{
    // Each vector grows by one for every element the model creates, so a picture and its position
    // share the element's index.
    m_pictures.emplace_back();
    m_positions.emplace_back();
    return m_model.createElement();
}

void uAniGif::destroyExtraElements()
{
    m_model.destroyExtraElements();
    // Element 0 keeps its picture here; only the later slots are dropped.
    m_pictures.resize(1);
    m_positions.resize(1);
}

bool uAniGif::LoadGif(const QString &sFIle)
{
    // The path check comes before destroyExtraElements, so a missing file or a directory returns
    // false and leaves the current animation untouched.
    return basError::trap("uAniGif.LoadGif", LogAndPassOn, {}, [&] {
        const QFileInfo info(sFIle);
        if (!info.exists() || info.isDir())
            return false;
        // From here on, a failure to open or decode leaves only element 0, still holding its
        // previous picture.
        destroyExtraElements();
        QFile f(sFIle);
        if (!f.open(QIODevice::ReadOnly))
            throwErrno(errno, QStringLiteral("uAniGif.LoadGif"), sFIle);
        const std::vector<GifFrame> frames = decodeGif(f.readAll());

        for (size_t k = 0; k < frames.size(); ++k) {
            // Frame 0 reuses element 0 and each later frame creates one, so a 3-frame GIF fills
            // elements 0, 1 and 2.
            const int32_t e = k == 0 ? 0 : createElement();
            m_model.setTag(e, GifPlayerModel::delayTag(frames[k].delay));
            m_pictures[size_t(e)] = QPixmap::fromImage(frames[k].image);
            const QSize fs = m_pictures[size_t(e)].size();
            if (m_autoResize) {
                // The resize happens before the position below is computed, so this frame centres
                // in the grown control. Positions already set for earlier frames are not
                // recomputed.
                m_model.growTo(fs);
                applyKeptSize();
            }
            // Centred in the control's size at the time the frame is loaded.
            m_positions[size_t(e)] = QPoint(int(roundHalfEven((width() - fs.width()) / 2.0)),
                int(roundHalfEven((height() - fs.height()) / 2.0)));
        }
        // With 3 frames this is 2; a file with no frames leaves 0.
        m_model.lastFrame = m_model.elementCount() - 1;
        applyKeptSize();
        update();
        return true;
    });
}

// The kept size is applied first, then the model starts, then the timer takes the interval the
// model has just settled.
void uAniGif::Start()
{
    applyKeptSize();
    m_model.Start();
    m_timer.start(m_model.interval);
}

void uAniGif::Pause()
{
    m_model.Pause();
    m_timer.stop();
}

void uAniGif::tick()
{
    m_model.tick();
    // The period is updated only while the timer runs, so each frame's own delay can change it.
    if (m_model.timerEnabled && m_timer.isActive() && m_timer.interval() != m_model.interval)
        m_timer.setInterval(m_model.interval);
    update();
}

void uAniGif::SetTransparentBackground(QWidget *host, int32_t xLeft, int32_t yTop)
{
    // With no host there is nothing to copy.
    if (!host)
        return;
    applyKeptSize();
    // applyKeptSize has run first, so width() and height() are the final size of the copied area;
    // the twips place becomes host pixels.
    const QRect src(twipsToPixels(xLeft), twipsToPixels(yTop), width(), height());
    QPixmap bg(size());
    bg.fill(Qt::transparent);
    // DrawWindowBackground alone renders the host's background and leaves out its child widgets.
    host->render(&bg, QPoint(0, 0), QRegion(src), QWidget::DrawWindowBackground);
    m_background = bg;
    update();
}

void uAniGif::SetTransparentBackground(const QPixmap &hostImage, int32_t xLeft, int32_t yTop)
{
    applyKeptSize();
    m_background = hostImage.copy(twipsToPixels(xLeft), twipsToPixels(yTop), width(), height());
    update();
}

void uAniGif::setAutoResize(bool lAutoResize)
{
    basError::trap("uAniGif.AutoResize(LET)", LogAndPassOn, {}, [&] {
        m_autoResize = lAutoResize;
        emit PropertyChanged(QStringLiteral("AutoResize"));
    });
}

void uAniGif::setFilename(const QString &lFilename)
{
    basError::trap("uAniGif.Filename(LET)", LogAndPassOn, {}, [&] {
        m_filename = lFilename;
        // The name is stored even when LoadGif returns false, and the count below then reflects
        // whatever elements remain.
        LoadGif(lFilename);
        m_numOfImages = int16_t(m_model.elementCount());
        emit PropertyChanged(QStringLiteral("Filename"));
    });
}

void uAniGif::applyKeptSize()
{
    const QSize want = m_model.keptSize(size());
    // resize() can come back through resizeEvent into this method; m_inResize makes that nested
    // call skip, so the size is applied only once.
    if (want != size() && !m_inResize) {
        m_inResize = true;
        resize(want);
        m_inResize = false;
    }
}

void uAniGif::resizeEvent(QResizeEvent *)
{
    // Any resize from outside is pulled back to the size the model keeps.
    applyKeptSize();
}

void uAniGif::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_background.isNull())
        p.drawPixmap(0, 0, m_background);
    // Later elements lie above earlier ones, as created.
    for (int32_t i = 0; i < m_model.elementCount(); ++i)
        if (m_model.isShown(i) && !m_pictures[size_t(i)].isNull())
            p.drawPixmap(m_positions[size_t(i)], m_pictures[size_t(i)]);
}

void uAniGif::WriteProperties(const QString &section) const
{
    SavedProperties b(section);
    // Values equal to their defaults are not written.
    auto number = [&](const char *key, int64_t v) {
        if (v != 0)
            b.setNumber(QLatin1String(key), v);
        else
            b.remove(QLatin1String(key));
    };
    if (m_autoResize)
        b.setFlag(QStringLiteral("AutoResize"), true);
    else
        b.remove(QStringLiteral("AutoResize"));
    if (!m_filename.isEmpty())
        b.setText(QStringLiteral("Filename"), m_filename);
    else
        b.remove(QStringLiteral("Filename"));
    const int32_t n = m_model.elementCount();
    // The count written comes from the model, not from m_numOfImages.
    number("NumOfImages", n);
    number("ImageWidth", m_model.ImageWidth);
    number("ImageHeight", m_model.ImageHeight);
    // Keys are 1-based: ImagePic1 and ImageTag1 belong to element 0.
    for (int32_t i = 1; i <= n; ++i) {
        b.setPicture(QStringLiteral("ImagePic") + QString::number(i), m_pictures[size_t(i - 1)]);
        b.setText(QStringLiteral("ImageTag") + QString::number(i), m_model.tag(i - 1));
    }
}

void uAniGif::ReadProperties(const QString &section)
{
    const SavedProperties b(section);
    m_autoResize = b.flag(QStringLiteral("AutoResize"), false);
    m_filename = b.text(QStringLiteral("Filename"));
    // A missing NumOfImages reads as 0, so no pictures are loaded and lastFrame becomes max(0, -1)
    // = 0.
    m_numOfImages = int16_t(b.number(QStringLiteral("NumOfImages"), 0));
    m_model.ImageWidth = b.number(QStringLiteral("ImageWidth"), 0);
    m_model.ImageHeight = b.number(QStringLiteral("ImageHeight"), 0);
    for (int32_t i = 1; i <= m_numOfImages; ++i) {
        // Elements are created only when the model has too few; with NumOfImages 3 on a fresh
        // control, elements 1 and 2 are added.
        if (i - 1 >= m_model.elementCount())
            createElement();
        m_pictures[size_t(i - 1)] = b.picture(QStringLiteral("ImagePic") + QString::number(i));
        m_model.setTag(i - 1, b.text(QStringLiteral("ImageTag") + QString::number(i)));
    }
    m_model.lastFrame = std::max(0, m_numOfImages - 1);
    applyKeptSize();
    update();
}

} // namespace zz
