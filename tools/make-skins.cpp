// Draws the pictures of the three built-in skins and writes them as skin
// files with the skin writer. Run by the build; the output goes into the
// program's resources. Everything here is drawn for this program.

#include "skins/cSkinDefinition.h"

#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cstdio>

namespace {

// Colours for one skin; the brace lists in main give them in field order, so the fourth colour is
// border and the last two are the tile's.
struct Palette {
    QColor top, bottom;     // caption gradient
    QColor edge;            // outer frame line
    QColor border;          // side and bottom borders
    QColor buttonFace, buttonHover, buttonDown, glyph;
    QColor tileA, tileB;    // background tile
};

// Sizes of each picture and where the three buttons sit; the brace lists give them in field order,
// ending with the menu band row and whether buttons are round.
struct Geometry {
    QSize capLeft, capRight, capMid, left, right, botLeft, botMid, botRight, tile, button;
    QPoint minPos, maxPos, closePos;
    int menuBandTop; // where the menu bar's band begins inside the caption; 0 for none
    bool roundButtons;
};

const QColor kKey(255, 0, 255); // transparent in button pictures

// Every picture starts as an opaque 32-bit image filled with one colour, so pixels that no later
// drawing touches keep that colour.
QImage blank(QSize size, const QColor &fill)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

// Paints a caption piece: a top-to-bottom gradient over the title band, an optional lighter band
// for the menu bar, a highlight on row 1, the frame line on row 0 and, on the outer pieces, the
// frame line down the outer column.
QImage caption(QSize size, const Palette &p, const Geometry &g, bool leftEdge, bool rightEdge)
{
    QImage img = blank(size, p.top);
    QPainter painter(&img);
    // With no menu band the gradient runs the full height; for kWide's 56-pixel caption with
    // menuBandTop 31 it covers rows 0 to 30 and the menu band covers rows 31 to 55.
    const int band = g.menuBandTop > 0 ? g.menuBandTop : size.height();
    QLinearGradient grad(0, 0, 0, band);
    grad.setColorAt(0, p.top);
    grad.setColorAt(1, p.bottom);
    painter.fillRect(0, 0, size.width(), band, grad);
    if (g.menuBandTop > 0) {
        QLinearGradient menu(0, band, 0, size.height());
        menu.setColorAt(0, p.bottom.lighter(125));
        menu.setColorAt(1, p.bottom.lighter(110));
        painter.fillRect(0, band, size.width(), size.height() - band, menu);
    }
    // The highlight row is drawn before the edge lines, so on the outer pieces the side line drawn
    // next overwrites its end pixel.
    painter.setPen(p.top.lighter(130));
    painter.drawLine(0, 1, size.width() - 1, 1);
    painter.setPen(p.edge);
    painter.drawLine(0, 0, size.width() - 1, 0);
    if (leftEdge)
        painter.drawLine(0, 0, 0, size.height() - 1);
    if (rightEdge)
        painter.drawLine(size.width() - 1, 0, size.width() - 1, size.height() - 1);
    return img;
}

// Paints a side border with the frame colour on the outer column (column 0 for the left side, the
// last column for the right) and a darker line on the inner column; for kWide's 9-pixel left side
// these are columns 0 and 8.
QImage side(QSize size, const Palette &p, bool left)
{
    QImage img = blank(size, p.border);
    QPainter painter(&img);
    painter.setPen(p.edge);
    const int x = left ? 0 : size.width() - 1;
    painter.drawLine(x, 0, x, size.height() - 1);
    painter.setPen(p.border.darker(120));
    const int inner = left ? size.width() - 1 : 0;
    painter.drawLine(inner, 0, inner, size.height() - 1);
    return img;
}

// Paints a bottom piece as a gradient darkening downward, with the frame line on the last row; the
// corner pieces also get the frame line down their outer column.
QImage bottom(QSize size, const Palette &p, bool leftCorner, bool rightCorner)
{
    QImage img = blank(size, p.border);
    QPainter painter(&img);
    QLinearGradient grad(0, 0, 0, size.height());
    grad.setColorAt(0, p.border);
    grad.setColorAt(1, p.border.darker(115));
    painter.fillRect(img.rect(), grad);
    painter.setPen(p.edge);
    painter.drawLine(0, size.height() - 1, size.width() - 1, size.height() - 1);
    if (leftCorner)
        painter.drawLine(0, 0, 0, size.height() - 1);
    if (rightCorner)
        painter.drawLine(size.width() - 1, 0, size.width() - 1, size.height() - 1);
    return img;
}

QImage tile(QSize size, const Palette &p)
{
    QImage img = blank(size, p.tileA);
    QPainter painter(&img);
    // A quiet weave: two offset rows of soft dots.
    painter.setPen(Qt::NoPen);
    painter.setBrush(p.tileB);
    // Dots sit on every fourth row and column, and alternate rows start two pixels in: rows 0, 8
    // and 16 start at x 0, rows 4 and 12 at x 2, so kWide's 19×20 tile gets five rows of five
    // dots.
    for (int y = 0; y < size.height(); y += 4)
        for (int x = (y / 4) % 2 * 2; x < size.width(); x += 4)
            painter.drawRect(x, y, 1, 1);
    return img;
}

enum Glyph { Minimize, Maximize, Restore, Close };

// State 0 uses buttonFace, 1 buttonHover and any other value buttonDown; the background is the key
// colour, so the area outside the round or rounded body is what turns transparent.
QImage button(QSize size, const Palette &p, const Geometry &g, Glyph glyph, int state)
{
    QImage img = blank(size, kKey);
    QPainter painter(&img);
    const QColor face = state == 0 ? p.buttonFace : state == 1 ? p.buttonHover : p.buttonDown;
    // The body is one pixel smaller than the image so its outline falls inside it; round buttons
    // shrink by one more pixel on each side.
    const QRect body(0, 0, size.width() - 1, size.height() - 1);
    painter.setPen(p.edge);
    painter.setBrush(face);
    if (g.roundButtons)
        painter.drawEllipse(body.adjusted(1, 1, -1, -1));
    else
        painter.drawRoundedRect(body, 3, 3);
    // The frame painter keys transparency on pixel (1, 1).
    painter.setPen(kKey);
    painter.drawPoint(1, 1);
    painter.setPen(QPen(p.glyph, 2));
    // The glyph box lies 5 pixels inside the body: for kWide's 19×21 button the body spans x 0–17,
    // y 0–19 and the box x 5–12, y 5–14, so the minimize bar lies on row 14.
    const QRect in = body.adjusted(5, 5, -5, -5);
    switch (glyph) {
    case Minimize:
        painter.drawLine(in.left(), in.bottom(), in.right(), in.bottom());
        break;
    case Maximize:
        // The brush still holds the face colour from the body, so it is cleared before the box is
        // outlined.
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(in);
        break;
    case Restore:
        // Restore uses a thin pen for two boxes offset by two pixels, one shifted toward the top
        // right and the other toward the bottom left.
        painter.setPen(QPen(p.glyph, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(in.adjusted(2, 0, 0, -2));
        painter.drawRect(in.adjusted(0, 2, -2, 0));
        break;
    case Close:
        painter.drawLine(in.topLeft(), in.bottomRight());
        painter.drawLine(in.bottomLeft(), in.topRight());
        break;
    }
    return img;
}

// Fills the picture slots: 0–2 caption left, right and middle, 3–4 the sides, 5–7 bottom left,
// middle and right, 8 the tile, then three state pictures per button from slot 9.
void buildSkin(cSkinDefinition &skin, const Palette &p, const Geometry &g)
{
    skin.setPicture(0, caption(g.capLeft, p, g, true, false));
    skin.setPicture(1, caption(g.capRight, p, g, false, true));
    skin.setPicture(2, caption(g.capMid, p, g, false, false));
    skin.setPicture(3, side(g.left, p, true));
    skin.setPicture(4, side(g.right, p, false));
    skin.setPicture(5, bottom(g.botLeft, p, true, false));
    skin.setPicture(6, bottom(g.botMid, p, false, false));
    skin.setPicture(7, bottom(g.botRight, p, false, true));
    skin.setPicture(8, tile(g.tile, p));
    // Buttons fill the slots in this order, not the enum's: minimize 9–11, maximize 12–14, close
    // 15–17 and restore 18–20, each as states 0, 1 and 2.
    const Glyph glyphs[4] = {Minimize, Maximize, Close, Restore};
    const int firstSlot[4] = {9, 12, 15, 18};
    for (int b = 0; b < 4; ++b)
        for (int state = 0; state < 3; ++state)
            skin.setPicture(firstSlot[b] + state, button(g.button, p, g, glyphs[b], state));
    skin.setButtonPositions(g.minPos.x(), g.minPos.y(), g.maxPos.x(), g.maxPos.y(), g.closePos.x(),
                            g.closePos.y());
}

// The caption and menu fonts get the same family at 9 points; only the menu font may be bold.
void setFont(QFont &font, bool bold)
{
    font.setFamily(QStringLiteral("Arial"));
    font.setPointSize(9);
    font.setBold(bold);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
}

// Text colours as packed integers, in the order setTexts hands them to the skin.
struct Colours {
    int32_t captionActive, captionInactive, menuActive, menuOver, menuInactive, menuBackground;
};

// The name doubles as the description, the caption font is never bold, and every skin gets a
// 5-pixel sizing border.
void setTexts(cSkinDefinition &skin, const QString &name, bool boldMenu, QPoint caption, QPoint menu,
              const Colours &c)
{
    skin.setVersion(1);
    skin.setSkinName(name);
    skin.setDeveloper(QStringLiteral("https://zozivo.org"));
    skin.setDescription(name);
    setFont(skin.CaptionFont(), false);
    setFont(skin.MenuFont(), boldMenu);
    skin.setCaptionPosX(caption.x());
    skin.setCaptionPosY(caption.y());
    skin.setMenuPosX(menu.x());
    skin.setMenuPosY(menu.y());
    skin.setCaptionColorActive(c.captionActive);
    skin.setCaptionColorInactive(c.captionInactive);
    skin.setMenuColorActive(c.menuActive);
    skin.setMenuColorActiveOver(c.menuOver);
    skin.setMenuColorInactive(c.menuInactive);
    skin.setMenuColorBackground(c.menuBackground);
    skin.setSizingBorderWidth(5);
}

// Square buttons and a 56-pixel caption whose menu band starts at row 31; the 19-pixel buttons sit
// at x 50, 71 and 92, two pixels apart.
const Geometry kWide{{119, 56}, {118, 56}, {141, 56}, {9, 5},  {11, 5},  {15, 11}, {346, 11}, {17, 11},
                     {19, 20},  {19, 21},  {50, 5},   {71, 5}, {92, 5}, 31,        false};
// Round buttons and a 43-pixel caption with its menu band from row 21; the 17-pixel buttons sit at
// x 6, 26 and 46, three pixels apart.
const Geometry kMac{{7, 43}, {68, 43}, {213, 43}, {3, 4}, {4, 3}, {3, 5}, {281, 5}, {4, 5},
                    {49, 5}, {17, 18}, {6, 3},     {26, 3}, {46, 3}, 21,   true};

// Writes "<name>.skc" into the folder; any exception from SaveSkin is reported on stderr and
// turned into a false result.
bool write(cSkinDefinition &skin, const QString &folder, const char *name)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".skc"));
    try {
        skin.SaveSkin(path);
    } catch (...) {
        std::fprintf(stderr, "make-skins: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // The application object comes before the argument check because the fonts set later need a
    // running QGuiApplication.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-skins <output folder>\n");
        // A wrong argument count exits with 2, which keeps it apart from 1, the code for a failed
        // write.
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // Creates the folder and any missing parents; a folder that already exists is left as it is.
    QDir().mkpath(out);

    // Each palette lists its ten colours in Palette's field order.
    const Palette sky{QColor(0x9c, 0xd2, 0xf5), QColor(0x3d, 0x8f, 0xd1), QColor(0x1d, 0x4f, 0x86),
                      QColor(0x6a, 0xae, 0xe2), QColor(0xe8, 0xf4, 0xfd), QColor(0xff, 0xff, 0xff),
                      QColor(0xb8, 0xd8, 0xf0), QColor(0x1d, 0x4f, 0x86), QColor(0xe6, 0xf1, 0xfa),
                      QColor(0xd4, 0xe7, 0xf6)};
    const Palette gray{QColor(0xf2, 0xf2, 0xf2), QColor(0xc4, 0xc8, 0xcc), QColor(0x70, 0x74, 0x78),
                       QColor(0xc8, 0xcc, 0xd0), QColor(0xe4, 0xe6, 0xe8), QColor(0xff, 0xff, 0xff),
                       QColor(0xb0, 0xb4, 0xb8), QColor(0x40, 0x44, 0x48), QColor(0xe1, 0xe3, 0xe6),
                       QColor(0xd4, 0xd7, 0xdb)};
    const Palette green{QColor(0xb4, 0xec, 0xc4), QColor(0x3a, 0xa8, 0x64), QColor(0x1c, 0x5e, 0x36),
                        QColor(0x74, 0xc4, 0x90), QColor(0xea, 0xfa, 0xef), QColor(0xff, 0xff, 0xff),
                        QColor(0xbc, 0xe8, 0xcc), QColor(0x1c, 0x5e, 0x36), QColor(0xe4, 0xf7, 0xea),
                        QColor(0xcf, 0xee, 0xda)};

    bool ok = true;
    {
        // Each skin is built in its own block, so every one starts from a fresh cSkinDefinition.
        cSkinDefinition skin;
        buildSkin(skin, sky, kWide);
        setTexts(skin, QStringLiteral("Zozivo Sky Blue"), true, {5, 16}, {-15, 32},
                 {0xFF0000, 0xC0C0C0, 0xA00000, 0x0080FF, 0xC0C0C0, 0xF7F7B0});
        // write runs before the && with ok, so a failed skin does not stop the next ones from
        // being written, while ok still records the failure.
        ok = write(skin, out, "____1111____") && ok;
    }
    {
        cSkinDefinition skin;
        buildSkin(skin, gray, kMac);
        setTexts(skin, QStringLiteral("Zozivo Mac"), false, {5, 4}, {5, 23},
                 {0xFF0000, 0xC0C0C0, 0xA00000, 0xFF8000, 0xC0C0C0, 0xD9DEE1});
        ok = write(skin, out, "____2222____") && ok;
    }
    {
        cSkinDefinition skin;
        // The green skin reuses kWide with only a larger 28×16 tile, which the dot loop fills with
        // four rows of seven dots.
        Geometry greenGeometry = kWide;
        greenGeometry.tile = {28, 16};
        buildSkin(skin, green, greenGeometry);
        setTexts(skin, QStringLiteral("Zozivo Green"), true, {5, 16}, {-15, 32},
                 {0xFF0000, 0xC0C0C0, 0xA00000, 0x0080FF, 0xC0C0C0, 0xC1FFE0});
        ok = write(skin, out, "____3333____") && ok;
    }
    return ok ? 0 : 1;
}
