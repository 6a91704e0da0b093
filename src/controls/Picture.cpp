/*
 * Builds pictures from icons or from bytes in memory.
 */
#include "controls/Picture.h"

namespace zz
{

Picture::Picture(const QIcon &icon, QSize size)
{
    // A null icon gives a present but empty picture, not an absent one.
    if (icon.isNull()) {
        m_pixmap = QPixmap();
        return;
    }
    if (!size.isValid()) {
        const QList<QSize> sizes = icon.availableSizes();
        // The last listed size is used, or 32x32 when the icon lists none.
        size = sizes.isEmpty() ? QSize(32, 32) : sizes.last();
    }
    m_pixmap = icon.pixmap(size);
}

Picture Picture::fromData(const QByteArray &data, const char *format)
{
    QPixmap pixmap;
    pixmap.loadFromData(data, format);
    return Picture(pixmap);
}

} // namespace zz
