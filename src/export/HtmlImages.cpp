#include "export/HtmlImages.h"

#include "export/LineWriter.h"
#include "platform/ZError.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>
#include <QtGui/QRadialGradient>

#include <cerrno>

namespace zz::exp
{

namespace
{

    // The node pictures use three colours: clear, line grey, and the symbol's.
    enum : uint8_t { Clear = 0, Line = 1, Ink = 2, Fill = 3, Light = 4 };

    QImage canvas()
    {
        QImage img(16, 16, QImage::Format_Indexed8);
        img.setColorTable({ qRgba(255, 255, 255, 0), qRgb(128, 128, 128), qRgb(90, 60, 10),
            qRgb(240, 200, 80), qRgb(255, 236, 160) });
        img.fill(Clear);
        return img;
    }
    void hline(QImage &img, int x0, int x1, int y, uint8_t c)
    {
        for (int x = x0; x <= x1; ++x)
            img.setPixel(x, y, c);
    }
    void vline(QImage &img, int x, int y0, int y1, uint8_t c)
    {
        for (int y = y0; y <= y1; ++y)
            img.setPixel(x, y, c);
    }

    // Dotted lines as tree controls draw them: every other pixel.
    void dottedV(QImage &img, int y0, int y1)
    {
        for (int y = y0; y <= y1; ++y)
            if (y % 2 == 0)
                img.setPixel(7, y, Line);
    }
    void dottedH(QImage &img, int x0, int x1)
    {
        for (int x = x0; x <= x1; ++x)
            if (x % 2 == 1)
                img.setPixel(x, 8, Line);
    }

    QImage folderPicture()
    {
        QImage img = canvas();
        hline(img, 1, 6, 3, Ink);
        vline(img, 1, 3, 13, Ink);
        img.setPixel(7, 4, Ink);
        hline(img, 7, 14, 5, Ink);
        vline(img, 14, 5, 13, Ink);
        hline(img, 1, 14, 13, Ink);
        for (int y = 4; y <= 12; ++y)
            hline(img, 2, 13, y, y <= 5 ? Light : Fill);
        hline(img, 2, 6, 4, Light);
        return img;
    }

    QImage musicPicture()
    {
        QImage img = canvas();
        img.setColorTable({ qRgba(255, 255, 255, 0), qRgb(128, 128, 128), qRgb(20, 40, 140),
            qRgb(60, 90, 200), qRgb(160, 180, 240) });
        // Two quavers joined by a beam.
        vline(img, 6, 2, 11, Ink);
        vline(img, 13, 1, 10, Ink);
        for (int x = 6; x <= 13; ++x) {
            const int y = 2 - (x - 6) / 7;
            img.setPixel(x, y, Ink);
            img.setPixel(x, y + 1, Ink);
        }
        for (const QPoint c : { QPoint(4, 12), QPoint(11, 11) }) {
            hline(img, c.x() - 1, c.x() + 1, c.y() - 1, Fill);
            hline(img, c.x() - 2, c.x() + 2, c.y(), Fill);
            hline(img, c.x() - 1, c.x() + 1, c.y() + 1, Fill);
        }
        return img;
    }

    QImage nodePicture(const QString &name)
    {
        QImage img = canvas();
        if (name == QLatin1String("nodeVertical.gif")) {
            dottedV(img, 0, 15);
        } else if (name == QLatin1String("nodeVerticalRight.gif")) {
            dottedV(img, 0, 15);
            dottedH(img, 8, 15);
        } else if (name == QLatin1String("nodeTopRight.gif")) {
            dottedV(img, 0, 8);
            dottedH(img, 8, 15);
        } else if (name == QLatin1String("nodeFolder.gif")) {
            img = folderPicture();
        } else if (name == QLatin1String("nodeMusic.gif")) {
            img = musicPicture();
        }
        return img;
    }

    QImage cloudsPicture()
    {
        QImage img(300, 300, QImage::Format_RGB32);
        QPainter p(&img);
        // One sky colour: a gradient would show a seam where the tiles meet.
        p.fillRect(img.rect(), QColor(165, 200, 238));
        p.setPen(Qt::NoPen);
        p.setRenderHint(QPainter::Antialiasing);
        // A fixed seed: the picture is the same on every export. Puffs are drawn
        // on all sides of the tile's edges so the tiling shows no seams.
        QRandomGenerator rng(20240501);
        for (int cloud = 0; cloud < 9; ++cloud) {
            const double cx = rng.bounded(300.0), cy = rng.bounded(300.0);
            for (int puff = 0; puff < 7; ++puff) {
                const double x = cx + rng.bounded(60.0) - 30, y = cy + rng.bounded(20.0) - 10;
                const double r = 14 + rng.bounded(18.0);
                for (int dx : { -300, 0, 300 })
                    for (int dy : { -300, 0, 300 }) {
                        QRadialGradient g(x + dx, y + dy, r);
                        g.setColorAt(0, QColor(255, 255, 255, 150));
                        g.setColorAt(1, QColor(255, 255, 255, 0));
                        p.setBrush(g);
                        p.drawEllipse(QPointF(x + dx, y + dy), r, r);
                    }
            }
        }
        p.end();
        return img;
    }

    QByteArray jpegOf(const QImage &img)
    {
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        QImageWriter w(&buf, "jpeg");
        w.setQuality(85);
        if (!w.write(img)) {
            // Without the JPEG plug-in the picture goes out as PNG data, which
            // browsers show whatever the name says.
            bytes.clear();
            buf.seek(0);
            img.save(&buf, "PNG");
        }
        return bytes;
    }

} // namespace

QByteArray encodeGif(const QImage &indexed, bool transparent)
{
    const QImage img = indexed.convertToFormat(QImage::Format_Indexed8);
    const int w = img.width(), h = img.height();
    QByteArray out("GIF89a");
    auto u16 = [&](int v) {
        out += char(v & 0xFF);
        out += char((v >> 8) & 0xFF);
    };
    u16(w);
    u16(h);
    out += char(0xF6); // global table of 128 colours, 8 bits per primary
    out += char(0);
    out += char(0);
    const QList<QRgb> table = img.colorTable();
    for (int i = 0; i < 128; ++i) {
        const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
        out += char(qRed(c));
        out += char(qGreen(c));
        out += char(qBlue(c));
    }
    if (transparent) {
        out += QByteArray("\x21\xF9\x04\x01\x00\x00\x00\x00", 8);
    }
    out += char(0x2C);
    u16(0);
    u16(0);
    u16(w);
    u16(h);
    out += char(0);
    // LZW with a minimum code size of 7: every code is 8 bits wide as long
    // as a clear code comes before the table grows past 255 entries, so
    // each pixel is one byte and no compression is needed.
    out += char(7);
    QByteArray data;
    int run = 0;
    data += char(0x80);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (run == 100) {
                data += char(0x80);
                run = 0;
            }
            data += char(img.pixelIndex(x, y) & 0x7F);
            ++run;
        }
    data += char(0x81);
    for (qsizetype i = 0; i < data.size(); i += 255) {
        const qsizetype n = std::min<qsizetype>(255, data.size() - i);
        out += char(n);
        out += data.mid(i, n);
    }
    out += char(0);
    out += char(0x3B);
    return out;
}

const QStringList &htmlImageNames()
{
    static const QStringList names { QStringLiteral("clouds.jpg"), QStringLiteral("nodeBlank.gif"),
        QStringLiteral("nodeFolder.gif"), QStringLiteral("nodeMusic.gif"), QStringLiteral("nodeTopRight.gif"),
        QStringLiteral("nodeVertical.gif"), QStringLiteral("nodeVerticalRight.gif") };
    return names;
}

QByteArray htmlImageBytes(const QString &fileName)
{
    if (fileName == QLatin1String("clouds.jpg")) {
        static const QByteArray clouds = jpegOf(cloudsPicture());
        return clouds;
    }
    if (!htmlImageNames().contains(fileName))
        return {};
    return encodeGif(nodePicture(fileName), true);
}

// Through the export output layer: a picture is replaced whole or not at all.
void writeHtmlImages(const QString &folder, const QString &exportFile)
{
    for (const QString &name : htmlImageNames())
        writeBesideExport(exportFile, QDir(folder).filePath(name), htmlImageBytes(name));
}

void writeBackgroundImage(const QString &folder, const QString &exportFile)
{
    writeBesideExport(exportFile, QDir(folder).filePath(QStringLiteral("clouds.jpg")),
        htmlImageBytes(QStringLiteral("clouds.jpg")));
}

} // namespace zz::exp
