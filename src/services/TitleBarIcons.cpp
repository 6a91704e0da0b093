#include "services/TitleBarIcons.h"

#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QWidget>

namespace zz::services {

namespace {

class ReadableTitleBarStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap sp, const QStyleOption *option, const QWidget *widget) const override
    {
        QIcon icon = QProxyStyle::standardIcon(sp, option, widget);
        switch (sp) {
        case SP_TitleBarMinButton:
        case SP_TitleBarMaxButton:
        case SP_TitleBarNormalButton:
        case SP_TitleBarCloseButton:
            break;
        default:
            return icon;
        }
        // The menu bar's controls ask without an option or a widget.
        const QPalette palette = option ? option->palette : widget ? widget->palette() : QApplication::palette();
        const QColor glyph = palette.color(QPalette::ButtonText);
        if (qGray(glyph.rgb()) < 128)
            return icon; // a light theme: the glyphs as the style draws them
        return tintedIcon(icon, glyph);
    }
};

} // namespace

QIcon tintedIcon(const QIcon &icon, const QColor &colour)
{
    QList<QSize> sizes = icon.availableSizes();
    if (sizes.isEmpty())
        sizes = {QSize(16, 16), QSize(32, 32)};
    QIcon out;
    for (const QSize &size : sizes) {
        QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            continue;
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), colour);
        p.end();
        out.addPixmap(QPixmap::fromImage(image));
    }
    return out.isNull() ? icon : out;
}

void installReadableTitleBarIcons()
{
    if (QStyle *current = QApplication::style(); current && !dynamic_cast<ReadableTitleBarStyle *>(current))
        QApplication::setStyle(new ReadableTitleBarStyle(current->name()));
}

} // namespace zz::services
