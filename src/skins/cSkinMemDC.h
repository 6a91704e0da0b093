#pragma once
// One skin bitmap kept ready for drawing. The image only grows: asking for a
// smaller size keeps it, asking for a larger one starts it afresh (black), as
// the frame painter's work surfaces expect.

#include <QtGui/QImage>

#include <cstdint>

class cSkinMemDC
{
public:
    // The picture's size and pixels, made opaque.
    void CreateFromPicture(const QImage &picture);

    int32_t Width() const { return m_width; }
    void setWidth(int32_t width);
    int32_t Height() const { return m_height; }
    void setHeight(int32_t height);

    // What the frame painter draws from and into; null while either side is 0.
    const QImage &image() const { return m_image; }
    QImage &image() { return m_image; }

private:
    void pCreate(int32_t width, int32_t height);
    QImage m_image;
    int32_t m_width = 0;
    int32_t m_height = 0;
};
