/*
 * Decodes GIF bytes into composed frames with their delays, and models a frame player over
 * elements that each carry a text tag and a shown flag. tick() moves the shown flag to the next
 * element, wrapping at the last, and reloads the timer interval from that element's tag. Start()
 * resets to frame 0 with a short first interval; the kept size in twips only ever grows.
 */
#include "controls/GifPlayerModel.h"

#include "platform/OleTypes.h"
#include "platform/ZError.h"

#include <QtCore/QBuffer>
#include <QtGui/QImageReader>

namespace zz
{

std::vector<GifFrame> decodeGif(const QByteArray &bytes)
{
    const ZError unknown(-100, QStringLiteral("Unknown Gif File Format"), QStringLiteral("Zozivo"));
    if (!bytes.startsWith("GIF"))
        throw unknown;
    // QBuffer needs a non-const byte array, so the input is copied.
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf, "gif");
    std::vector<GifFrame> frames;
    while (reader.canRead()) {
        QImage img = reader.read();
        // A null image ends decoding; frames read so far are kept.
        if (img.isNull())
            break;
        frames.push_back(
            { img.convertToFormat(QImage::Format_ARGB32_Premultiplied), reader.nextImageDelay() });
    }
    if (frames.empty())
        throw unknown;
    return frames;
}

GifPlayerModel::GifPlayerModel()
    : m_tags(1)
    , m_shown(1, true)
{
}

int32_t GifPlayerModel::createElement()
{
    m_tags.emplace_back();
    m_shown.push_back(false);
    return int32_t(m_tags.size()) - 1;
}

void GifPlayerModel::destroyExtraElements()
{
    m_tags.resize(1);
    m_shown.resize(1);
}

QString GifPlayerModel::delayTag(int32_t ms)
{
    return QString::number(ms == 0 ? 100 : ms);
}

void GifPlayerModel::Start()
{
    current = 0;
    interval = 50; // the frame on display stays briefly before the first step
    timerEnabled = true;
}

void GifPlayerModel::tick()
{
    const int32_t count = elementCount();
    // Elements past the last one are never reached: lastFrame 5 with 3 elements stops at 2.
    const int32_t last = std::min(lastFrame, count - 1);
    if (current < last) {
        ++current;
        setShown(current, true);
        setShown(current - 1, false);
    } else {
        if (last >= 0)
            setShown(last, false);
        current = 0;
        setShown(0, true);
    }
    bool ok = false;
    // Example: tag "100" sets 100 ms; "abc" or "70000" leaves the interval as it was.
    const int32_t next = tag(current).toInt(&ok);
    // The timer takes 0..65535 ms; anything else keeps the interval.
    if (ok && next >= 0 && next <= 65535)
        interval = next;
}

void GifPlayerModel::growTo(QSize framePixels)
{
    const int32_t w = pixelsToTwips(framePixels.width());
    const int32_t h = pixelsToTwips(framePixels.height());
    if (w > ImageWidth)
        ImageWidth = w;
    if (h > ImageHeight)
        ImageHeight = h;
}

QSize GifPlayerModel::keptSize(QSize current) const
{
    QSize s = current;
    if (ImageWidth > 0)
        s.setWidth(twipsToPixels(ImageWidth));
    if (ImageHeight > 0)
        s.setHeight(twipsToPixels(ImageHeight));
    return s;
}

} // namespace zz
