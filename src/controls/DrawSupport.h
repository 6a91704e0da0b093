#pragma once
// Small drawing helpers shared by the controls: the classic edges, the
// dotted focus rectangle, pictures with a key colour made see-through, one-
// colour silhouettes, and the mouse-pointer numbers.

#include "controls/ButtonModel.h"

#include <QtGui/QColor>
#include <QtGui/QCursor>
#include <QtGui/QPixmap>

class QPainter;
class QPalette;
class QRect;

namespace zz
{

// Draws one edge inside r and shrinks r by the edge's thickness.
void drawEdge(QPainter &p, QRect &r, Edge edge);
void drawFocusRect(QPainter &p, const QRect &r);
// A copy of the picture whose pixels of the key colour are transparent.
QPixmap keyedPixmap(const QPixmap &picture, const QColor &key);
// The same, worked out afresh (keyedPixmap keeps its results).
QPixmap keyedPixmapOf(const QPixmap &picture, const QColor &key);
// The picture's pixels that differ from its top-left pixel, in one colour;
// the rest transparent.
QPixmap silhouettePixmap(const QPixmap &picture, const QColor &colour);
QColor pixelAt(const QPixmap &picture, int x, int y);
// How far two colours stand apart in brightness, from 1 (the same) to 21
// (black on white), after the usual relative-luminance formula.
double contrastRatio(const QColor &a, const QColor &b);
// The colour a caption takes on the given ground: the wanted one where it
// reads (a ratio of at least 4.5, enough for small text), else the first of
// the palette's text colours that does, else black or white, whichever
// stands out more. A dark desktop thus never gets dark blue on dark grey.
QColor readableOn(const QColor &wanted, const QColor &ground, const QPalette &palette);
// The mean colour of a picture's pixels inside r (the whole picture when r
// is empty); a null picture gives an invalid colour.
QColor meanColour(const QPixmap &picture, const QRect &r);
// Mouse-pointer numbers of the controls (0 default, 2 cross, 3 I-beam, ...).
QCursor cursorForPointer(int32_t pointer);

} // namespace zz
