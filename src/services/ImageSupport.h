#pragma once
// The repeated background behind windows and panels: one cache holding the
// tile repeated over the largest size any window asked for, so a window gets
// its whole background in one copy; pieces of a window's background for
// controls that show a back picture; tiling of any picture; the background
// colour under a control for controls that cannot be drawn transparent.
//
// A window's "persistent image" is the background image last given to it
// here; it is shown through the window's palette.

#include <QtCore/QMargins>
#include <QtCore/QRect>
#include <QtGui/QImage>
#include <QtGui/QRegion>

#include <cstdint>

class QAbstractItemView;
class QColor;
class QPainter;
class QWidget;

namespace zz {

// A surface that only grows: a larger width or height re-creates it, empty,
// at the new size; an equal or smaller value changes nothing.
class BackTileCache
{
public:
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    void setWidth(int32_t width);
    void setHeight(int32_t height);
    // Takes an image of width x height as the cache.
    void replace(int32_t width, int32_t height, QImage image);
    QImage &image() { return m_image; }
    const QImage &image() const { return m_image; }

private:
    void recreate();
    int32_t m_width = 0;
    int32_t m_height = 0;
    QImage m_image;
};

} // namespace zz

// The hidden resource surfaces: the current background tile at its own size.
namespace frmResources {
QImage &picBackTile();
}

namespace basImageSupport {

// The program-wide background cache, and its replacement by a new, empty one
// whenever the chosen background or the skin changes.
zz::BackTileCache &BackTileDC();
void NewBackTileDC();

void TileBackground(QWidget *target);
// Text drawn straight onto a window over its background picture: dark over
// a light picture, light over a dark one; without a picture the palette's
// own colour again, as the window then shows the palette's background.
void SetTextOverPicture(QWidget *target, const QImage &picture);
// Whether a picture is light on the whole (its mean grey 128 or more).
bool isLightPicture(const QImage &picture);
// The colour for text over a picture: the palette's own text colour while it
// stands out from the picture, else black over a light picture and white
// over a dark one.
QColor TextColourOver(const QImage &picture, const QColor &paletteText);
// A list or tree whose background is a picture (null: none) draws its text
// in a colour that can be read over it; without a picture it takes the
// palette's colour again.
void SetListTextOverPicture(QAbstractItemView *view, const QImage &picture);
// A PNG of the program's own (a resource) read by Qt's built-in reader
// alone. Left to guess the format, Qt first loads every image-format plugin
// and the libraries behind them (WebP, TIFF, JPEG, MNG), a cost the start
// would pay for the first picture it reads. Null when it cannot be read.
QImage ReadPng(const QString &path);
// A drawing kept as a PNG instead of drawn at every start: its premultiplied
// pixels as drawing gave them, stored as they are (a PNG has no
// premultiplied form), so that reading gives back exactly what was drawn.
// Read in place, with no copy: every copy is fresh memory touched at start.
// Null when it cannot be read.
QImage ReadStoredDrawing(const QString &path);
// Stores `drawn` (premultiplied) the way ReadStoredDrawing reads it.
bool SaveStoredDrawing(const QImage &drawn, const QString &path);
// Grows the cache to at least width x height pixels and re-tiles it.
void EnlargeBackTile(int32_t width, int32_t height);
// The piece of the container's persistent image under a rectangle (pixels);
// parts outside the image come back transparent.
QImage GetSubPicture(QWidget *container, const QRect &rect);
// The top-left piece of the tiled background, sized in twips: the cache's,
// tiled afresh where the cache does not reach (transparent without a tile).
QImage GetSubPictureFromTopLeft(int32_t widthTwips, int32_t heightTwips);
// Tiles a picture over the target inside the margins (twips) and makes the
// result the target's persistent image.
void TilePicture(QWidget *target, const QImage &picture, int32_t left = 0, int32_t top = 0, int32_t right = 0,
                 int32_t bottom = 0);
// The printer form: paints the tiled area at the page origin.
void TilePicture(QPainter &printer, const QSize &area, const QImage &picture, int32_t left = 0, int32_t top = 0,
                 int32_t right = 0, int32_t bottom = 0);
// The tiled image itself: size in pixels, margins in pixels.
QImage TiledImage(const QImage &picture, const QSize &size, const QMargins &margins = {});

int32_t GetScaleWidth(const QWidget *object);
int32_t GetScaleHeight(const QWidget *object);

QImage PersistentImage(const QWidget *window);
void SetPersistentImage(QWidget *window, const QImage &image);

constexpr uint32_t CLR_INVALID = 0xFFFFFFFFu;
// The colour (0x00BBGGRR) of the pixel at (x \ twips-per-pixel, y \ ...);
// CLR_INVALID outside the image.
uint32_t GetPixelColor(const QImage &dc, int32_t xTwips, int32_t yTwips);
// A control takes the colour of the container's background pixel under its
// top-left corner (the control's position is taken in its parent).
void SetListBackcolor(const QImage &dc, QWidget *control);
void SetCheckboxBackcolor(const QImage &dc, QWidget *control);
void SetOptionButtonBackcolor(const QImage &dc, QWidget *control);
// A check box or option button drawn on a ground of this colour: its box is
// filled on the ground's side of light and dark (the palette's own base when
// that is on it) and its mark drawn to stand out from the fill, so that an
// empty box never reads as ticked, as a dark theme's base does on a light
// picture. The two above do this with the colour they find.
void SetIndicatorOver(QWidget *control, const QColor &ground);

// Rounds the window's corners; the window keeps the region as its mask.
QRegion RoundCorners(QWidget *window, int32_t size);

} // namespace basImageSupport
