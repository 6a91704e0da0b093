#include "services/TitleBarIcons.h"

#include "services/ImageSupport.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QWidget>

namespace zz::services {

namespace {

// Icons Fusion takes from Qt's own resource, asked for at every start by the
// menu bar (its extension arrow) and by each document window (its buttons).
// Fusion reads the files with the format of each guessed, which loads every
// image-format plugin on the system; the same files read as the PNGs they
// are give the same icons without them.
const QString kQtImages = QStringLiteral(":/qt-project.org/styles/commonstyle/images/");

QIcon iconOfPngs(const QString &stem, std::initializer_list<int> sides, QIcon icon = QIcon())
{
    for (const int side : sides) {
        const QImage image = basImageSupport::ReadPng(stem + QString::number(side) + QStringLiteral(".png"));
        if (image.isNull())
            return QIcon();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// Null for an icon not served here.
QIcon fusionResourceIcon(const QStyle *fusion, QStyle::StandardPixmap sp, const QStyleOption *option)
{
    // Fusion's choice of files, with a desktop icon theme or without.
    const bool rightToLeft = option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
    switch (sp) {
    case QStyle::SP_ToolBarHorizontalExtensionButton:
        return iconOfPngs(kQtImages + (rightToLeft ? QStringLiteral("toolbar-ext-h-rtl-") : QStringLiteral("toolbar-ext-h-")),
                          {8, 16, 32});
    case QStyle::SP_TitleBarMaxButton:
        return iconOfPngs(kQtImages + QStringLiteral("titlebar-max-"), {16, 32, 48});
    case QStyle::SP_TitleBarMenuButton: {
        // The small one is drawn by the style, the large one Qt's logo.
        QIcon small;
        small.addPixmap(fusion->standardPixmap(sp, option));
        return iconOfPngs(QStringLiteral(":/qt-project.org/qmessagebox/images/qtlogo-"), {64}, small);
    }
    default:
        return QIcon();
    }
}

// Fusion itself, not a style made from it that may choose its own icons.
bool isFusion(const QStyle *style)
{
    return qstrcmp(style->metaObject()->className(), "QFusionStyle") == 0;
}

class ReadableTitleBarStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap sp, const QStyleOption *option, const QWidget *widget) const override
    {
        QIcon icon = isFusion(baseStyle()) ? fusionResourceIcon(baseStyle(), sp, option) : QIcon();
        if (icon.isNull())
            icon = QProxyStyle::standardIcon(sp, option, widget);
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
