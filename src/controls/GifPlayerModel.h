#pragma once
// The GIF player's frames, clock and kept size without any widget: which
// frame elements are shown, the timer's interval after each tick, and the
// size the control holds once frames have grown it. Decoding is Qt's.

#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <cstdint>
#include <vector>

namespace zz
{

struct GifFrame {
    QImage image; // the frame composed on the whole canvas
    int32_t delay; // milliseconds as stored in the file
};

// Decodes every frame of a GIF held in memory. A text not beginning with
// "GIF", or one with no readable frame, raises error -100 "Unknown Gif File Format".
std::vector<GifFrame> decodeGif(const QByteArray &bytes);

class GifPlayerModel
{
public:
    GifPlayerModel();

    // Elements: index 0 always exists; created ones start hidden.
    int32_t elementCount() const { return int32_t(m_tags.size()); }
    int32_t createElement();
    void destroyExtraElements();
    bool isShown(int32_t i) const { return m_shown.at(size_t(i)); }
    void setShown(int32_t i, bool shown) { m_shown.at(size_t(i)) = shown; }
    const QString &tag(int32_t i) const { return m_tags.at(size_t(i)); }
    void setTag(int32_t i, const QString &tag) { m_tags.at(size_t(i)) = tag; }
    // The delay text an element carries: "100" for a frame without delay.
    static QString delayTag(int32_t ms);

    int32_t lastFrame = 0;
    int32_t current = 0;
    int32_t interval = 0;
    bool timerEnabled = false;

    void Start();
    void Pause() { timerEnabled = false; }
    // One tick of the frame clock.
    void tick();

    // Kept size in twips; frames only ever grow it.
    int32_t ImageWidth = 0;
    int32_t ImageHeight = 0;
    void growTo(QSize framePixels);
    // The size the control takes from a current size in pixels.
    QSize keptSize(QSize current) const;

private:
    std::vector<QString> m_tags;
    std::vector<bool> m_shown;
};

} // namespace zz
