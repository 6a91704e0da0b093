#pragma once
// A picture property of the controls. Three cases matter to the painters and
// must stay apart: absent (never set), present but empty (set without an
// image) and present with an image.

#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include <optional>

namespace zz
{

class Picture
{
public:
    Picture() = default; // absent
    Picture(const QPixmap &pixmap)
        : m_pixmap(pixmap)
    {
    }
    Picture(const QImage &image)
        : m_pixmap(QPixmap::fromImage(image))
    {
    }
    // An icon is taken at the given size, else at its largest available one.
    Picture(const QIcon &icon, QSize size = {});

    static Picture empty() { return Picture(QPixmap()); }
    // Decoded from bytes in memory (a resource), never through a file.
    static Picture fromData(const QByteArray &data, const char *format = nullptr);

    bool isPresent() const { return m_pixmap.has_value(); }
    bool hasImage() const { return m_pixmap && !m_pixmap->isNull(); }
    QPixmap pixmap() const { return m_pixmap.value_or(QPixmap()); }
    QSize size() const { return hasImage() ? m_pixmap->size() : QSize(); }

private:
    std::optional<QPixmap> m_pixmap;
};

} // namespace zz
