#pragma once
// The program-wide skin: loading the skin named in the settings into the
// current skin, listing the skins the user can choose from, the dialogs'
// size allowance for the skin's borders, and the colour and blit helpers
// the frame painter and the menu bar use.

#include "skins/cSkinDefinition.h"

#include <QtCore/QString>
#include <QtGui/QImage>

#include <cstdint>
#include <vector>

class QPainter;

struct SkinListEntry {
    QString Name;
    QString FileName; // becomes SkinName when chosen
    QString Developer;
    QString Description;
};

namespace basSkin {

// The one current skin; every skinned window attaches with it.
cSkinDefinition &CurrentSkin();
// Rebuilt by LoadSkinList: the three built-in rows, then the skin files.
std::vector<SkinListEntry> &SkinList();

// The built-in skins, by the names they are chosen under.
bool isBuiltInSkin(const QString &name);
QByteArray builtInSkinData(const QString &name);
// Developer text of the built-in skins.
QString makerAddress();

// Makes ProgramSettings.SkinName the current skin (callers pass that very
// field). Messages: "Skin File Not Found!!", "Error loading skin!!".
bool LoadSkin(QString &skinName);
bool LoadSkinList();
// Twips: a dialog's design size with the standard frame allowance replaced
// by the current skin's borders.
int32_t AdjustFormWidth(int32_t width);
int32_t AdjustFormHeight(int32_t height);

// Hue in sextants (-1 to 5), saturation and luminance 0 to 1.
void RGBToHLS(int32_t r, int32_t g, int32_t b, float &hue, float &saturation, float &luminance);
void HLSToRGB(float hue, float saturation, float luminance, int32_t &r, int32_t &g, int32_t &b);
// The edge colours derived from a colour (RGB): a highlight and a shadow of
// the same hue, less saturated, lighter or darker by the colour's luminance.
void GetEdgeColors(QRgb colour, QRgb &highlight, QRgb &shadow);
float Maximum(float a, float b, float c);
float Minimum(float a, float b, float c);

// Copies a w x h rectangle of source at (sx, sy) to (dx, dy) of the painter,
// leaving the destination where the source has the key colour (an OLE
// colour; -1 takes the source's pixel at (1, 1)).
void TransparentBlt_New2(QPainter &destination, const QImage &source, int32_t dx, int32_t dy, int32_t sx,
                         int32_t sy, int32_t width, int32_t height, int32_t keyColor);
// The same rectangle as an image whose key-coloured pixels are transparent.
QImage keyedCopy(const QImage &source, int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t keyColor);

} // namespace basSkin
