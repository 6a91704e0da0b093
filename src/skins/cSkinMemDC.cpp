#include "skins/cSkinMemDC.h"

#include <QtGui/QPainter>

void cSkinMemDC::CreateFromPicture(const QImage &picture)
{
    setWidth(picture.width());
    setHeight(picture.height());
    if (picture.isNull() || m_image.isNull())
        return;
    if (m_image.size() == picture.size()) {
        m_image = picture.convertToFormat(QImage::Format_RGB32);
        return;
    }
    // A DC that was larger already keeps its size; the picture goes to (0, 0).
    QPainter painter(&m_image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, picture);
}

void cSkinMemDC::setWidth(int32_t width)
{
    if (width > m_width)
        pCreate(width, m_height);
}

void cSkinMemDC::setHeight(int32_t height)
{
    if (height > m_height)
        pCreate(m_width, height);
}

void cSkinMemDC::pCreate(int32_t width, int32_t height)
{
    m_image = QImage();
    m_width = width;
    m_height = height;
    if (width <= 0 || height <= 0)
        return;
    m_image = QImage(width, height, QImage::Format_RGB32);
    if (m_image.isNull()) { // no memory for it: an empty DC draws nothing
        m_width = m_height = 0;
        return;
    }
    m_image.fill(Qt::black);
}
