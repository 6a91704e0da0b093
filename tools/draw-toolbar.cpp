// Draws the toolbar's SVGs at the button picture size, side by side in the
// order given, into one picture the program reads at start instead of
// drawing thirteen SVGs. Run by the build; the picture goes into the
// program's resources.
//
//   zz_draw_toolbar <output.png> <size> <picture.svg>...

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: zz_draw_toolbar <output.png> <size> <picture.svg>...\n");
        return 2;
    }
    const int size = args[2].toInt();
    const QStringList svgs = args.mid(3);
    QImage strip(size * int(svgs.size()), size, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    for (int i = 0; i < svgs.size(); ++i) {
        QSvgRenderer svg(svgs[i]);
        if (!svg.isValid()) {
            std::fprintf(stderr, "zz_draw_toolbar: cannot read %s\n", qPrintable(svgs[i]));
            return 1;
        }
        // Each drawn on a clear picture of its own, as the program would
        // draw it, then copied in whole.
        QImage one(size, size, QImage::Format_ARGB32_Premultiplied);
        one.fill(Qt::transparent);
        {
            QPainter p(&one);
            svg.render(&p);
        }
        QPainter p(&strip);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(size * i, 0, one);
    }
    // Stored as the premultiplied bytes they are, read back without a
    // conversion (see basImageSupport::ReadStoredDrawing).
    const QImage stored(strip.constBits(), strip.width(), strip.height(), strip.bytesPerLine(), QImage::Format_ARGB32);
    QDir().mkpath(QFileInfo(args[1]).path());
    QSaveFile out(args[1]);
    if (!out.open(QIODevice::WriteOnly) || !stored.save(&out, "png") || !out.commit()) {
        std::fprintf(stderr, "zz_draw_toolbar: cannot write %s\n", qPrintable(args[1]));
        return 1;
    }
    return 0;
}
