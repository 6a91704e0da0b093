/*
 * Keeps the program-wide current skin and skin list as function-local statics and fills them.
 * LoadSkin resolves a name to one of the three built-in resources or to a file in the skins
 * folder, and loads it into the current skin. It then records that skin's border sizes in
 * ProgramSettings, which AdjustFormWidth and AdjustFormHeight read afterwards. LoadSkinList
 * rebuilds the list from the built-in rows followed by each readable .skc file. The remaining
 * functions convert colours between RGB and sextant-based HLS to derive edge colours, and draw
 * images with one key colour made transparent.
 */
#include "skins/basSkin.h"

#include "platform/MsgBox.h"
#include "platform/OleTypes.h"
#include "platform/basApiFile.h"
#include "platform/basError.h"
#include "services/ScreenUnits.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/ShellGlobals.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QPainter>

namespace basSkin {

namespace {

// fileName is the name a built-in skin is chosen under and the stem of its resource; listName is
// the text shown in the skin list.
struct BuiltIn {
    const char *fileName;
    const char *listName;
};
constexpr BuiltIn kBuiltIns[] = {
    {"____1111____", "Zozivo Sky Blue"},
    {"____2222____", "Zozivo Mac Gray"},
    {"____3333____", "Zozivo Mac Green"},
};

// SkinName comes from the settings file: only a plain file name inside the
// skins folder is taken.
bool isPlainFileName(const QString &name)
{
    // Rejects empty names, the two dot entries and any name holding a slash, backslash or NUL, so
    // only a single name inside the folder reaches MergePathFile.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

void ensureSkinsFolder()
{
    const QString folder = zz::SkinsFolder();
    // Creates the folder, with any missing parents, only when it is not already a directory.
    if (!QFileInfo(folder).isDir())
        QDir().mkpath(folder);
}

} // namespace

cSkinDefinition &CurrentSkin()
{
    // Constructed on the first call and shared by every later caller.
    static cSkinDefinition skin;
    return skin;
}

std::vector<SkinListEntry> &SkinList()
{
    static std::vector<SkinListEntry> list;
    return list;
}

bool isBuiltInSkin(const QString &name)
{
    for (const BuiltIn &b : kBuiltIns)
        if (name == QLatin1String(b.fileName))
            return true;
    return false;
}

QByteArray builtInSkinData(const QString &name)
{
    // The resource path is ":/skins/" + name + ".skc"; a missing resource yields an empty array,
    // which LoadSkinFromData receives as it is.
    QFile file(QStringLiteral(":/skins/") + name + QStringLiteral(".skc"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString makerAddress() { return QStringLiteral("https://zozivo.org"); }

bool LoadSkin(QString &skinName)
{
    return basError::trap("basSkin.LoadSkin", zz::LogAndPassOn, {}, [&] {
        ensureSkinsFolder();
        // A built-in name is accepted without any file on disk, so the not-found check below
        // applies only to other names.
        const bool builtIn = isBuiltInSkin(skinName);
        // Built-in skins are read from memory; nothing is written beside the program.
        const QString path = isPlainFileName(skinName) ? basApiFile::MergePathFile(zz::SkinsFolder(), skinName)
                                                       : QString();
        // A name that is not a plain file name gets an empty path and so also takes the not-found
        // branch.
        if (!builtIn && (path.isEmpty() || !QFileInfo(path).isFile())) {
            basMsgBox::uMsgBox(QStringLiteral("Skin File Not Found!!"), zz::OkOnly);
            return false;
        }
        auto &settings = zz::ProgramSettings;
        // Cleared before loading so that after a failed load SkinLoaded stays false and the adjust
        // functions return sizes unchanged.
        settings.SkinBorderWidth = 0;
        settings.SkinBorderHeight = 0;
        settings.SkinLoaded = false;
        const bool loaded = builtIn ? CurrentSkin().LoadSkinFromData(builtInSkinData(skinName))
                                    : CurrentSkin().LoadSkin(path);
        if (!loaded) {
            basMsgBox::uMsgBox(QStringLiteral("Error loading skin!!"), zz::OkOnly, 14);
            return false;
        }
        // These are pixel counts; the adjust functions convert them to twips.
        settings.SkinBorderWidth = CurrentSkin().BorderWidthLeftRight();
        settings.SkinBorderHeight = CurrentSkin().BorderHeightTopBottom();
        settings.SkinLoaded = true;
        return true;
    });
}

bool LoadSkinList()
{
    auto &list = SkinList();
    list.clear();
    // The built-in rows go in first and stay even if the folder scan below fails; their developer
    // is makerAddress and their description repeats the list name.
    for (const BuiltIn &b : kBuiltIns) {
        const QString name = QString::fromLatin1(b.listName);
        list.push_back({name, QString::fromLatin1(b.fileName), makerAddress(), name});
    }
    basError::trap("basSkin.LoadSkinList", zz::LogOnly, {}, [&] {
        ensureSkinsFolder();
        const QDir folder(zz::SkinsFolder());
        // One reader is reused for every file and reads only basic information; files it rejects
        // are left out of the list.
        cSkinDefinition reader;
        const QFileInfoList entries = folder.entryInfoList({QStringLiteral("*.skc")}, QDir::Files | QDir::Hidden,
                                                          QDir::Unsorted);
        for (const QFileInfo &entry : entries) {
            const QString name = entry.fileName();
            // The filter asks for hidden files, but names starting with a dot are still skipped.
            if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
                continue;
            if (!reader.LoadSkinBasicInformation(entry.filePath()))
                continue;
            list.push_back({reader.skinName(), name, reader.Developer(), reader.Description()});
        }
    });
    // Always true; folder errors only shorten the list to the built-in rows.
    return true;
}

int32_t AdjustFormWidth(int32_t width)
{
    return basError::trap("basSkin.AdjustFormWidth", zz::LogAndPassOn, {}, [&] {
        const auto &s = zz::ProgramSettings;
        if (!s.SkinLoaded)
            return width;
        // Example: width 6000, SkinBorderWidth 8 at 15 twips per pixel gives 6000 + 120 - 100 =
        // 6020.
        return int32_t(zz::roundHalfEven(double(width) + double(s.SkinBorderWidth) * zz::screen::twipsPerPixelX() - 100));
    });
}

int32_t AdjustFormHeight(int32_t height)
{
    return basError::trap("basSkin.AdjustFormHeight", zz::LogAndPassOn, {}, [&] {
        const auto &s = zz::ProgramSettings;
        if (!s.SkinLoaded)
            return height;
        // Example: height 4000, SkinBorderHeight 30 at 15 twips per pixel gives 4000 + 450 - 460 =
        // 3990.
        return int32_t(zz::roundHalfEven(double(height) + double(s.SkinBorderHeight) * zz::screen::twipsPerPixelY() - 460));
    });
}

void GetEdgeColors(QRgb colour, QRgb &highlight, QRgb &shadow)
{
    float h, s, l;
    RGBToHLS(qRed(colour), qGreen(colour), qBlue(colour), h, s, l);
    // Both edge colours get a tenth less saturation than the source.
    s *= 0.9f;
    float hi, lo;
    // Light colours get two darker edges (l 0.9 gives 0.7 and 0.4); dark ones get two lighter
    // edges (l 0.1 gives 0.5 and 0.3); the middle band is clamped to 0..1.
    if (l > 0.85f) {
        hi = l - 0.2f;
        lo = l - 0.5f;
    } else if (l < 0.2f) {
        hi = l + 0.4f;
        lo = l + 0.2f;
    } else {
        hi = std::min(l + 0.2f, 1.0f);
        lo = std::max(l - 0.2f, 0.0f);
    }
    int32_t r, g, b;
    HLSToRGB(h, s, hi, r, g, b);
    highlight = qRgb(r, g, b);
    HLSToRGB(h, s, lo, r, g, b);
    shadow = qRgb(r, g, b);
}

float Maximum(float a, float b, float c) { return std::max({a, b, c}); }
float Minimum(float a, float b, float c) { return std::min({a, b, c}); }

void RGBToHLS(int32_t r, int32_t g, int32_t b, float &hue, float &saturation, float &luminance)
{
    const float rf = float(r) / 255.0f, gf = float(g) / 255.0f, bf = float(b) / 255.0f;
    const float mx = Maximum(rf, gf, bf), mn = Minimum(rf, gf, bf);
    luminance = (mx + mn) / 2.0f;
    // A grey has no hue: saturation and hue are both 0.
    if (mx == mn) {
        saturation = 0;
        hue = 0;
        return;
    }
    const float d = mx - mn;
    saturation = luminance <= 0.5f ? d / (mx + mn) : d / (2.0f - mx - mn);
    // Hue comes out in sextants: example pure green (0,255,0) gives l 0.5, s 1, hue 2 + 0 = 2; a
    // red maximum yields -1 to 1.
    if (rf == mx)
        hue = (gf - bf) / d;
    else if (gf == mx)
        hue = 2.0f + (bf - rf) / d;
    else
        hue = 4.0f + (rf - gf) / d;
}

void HLSToRGB(float h, float s, float l, int32_t &r, int32_t &g, int32_t &b)
{
    float rf, gf, bf;
    if (s == 0) {
        rf = gf = bf = l;
    } else {
        // Example: h 2, s 1, l 0.5 gives low 0, high 1, so green is 1 and red and blue are 0,
        // inverting the green example above.
        const float low = l <= 0.5f ? l * (1.0f - s) : l - (1.0f - l) * s;
        const float high = 2.0f * l - low;
        const float span = high - low;
        if (h < 1) {
            rf = high;
            if (h < 0) {
                gf = low;
                bf = low - h * span;
            } else {
                bf = low;
                gf = low + h * span;
            }
        } else if (h < 3) {
            gf = high;
            if (h < 2) {
                bf = low;
                rf = low - (h - 2) * span;
            } else {
                rf = low;
                bf = low + (h - 2) * span;
            }
        } else {
            bf = high;
            if (h < 4) {
                rf = low;
                gf = low - (h - 4) * span;
            } else {
                gf = low;
                rf = low + (h - 4) * span;
            }
        }
    }
    // Channels are scaled back to 0..255 with halves rounded to even.
    r = int32_t(zz::roundHalfEven(rf * 255.0f));
    g = int32_t(zz::roundHalfEven(gf * 255.0f));
    b = int32_t(zz::roundHalfEven(bf * 255.0f));
}

QImage keyedCopy(const QImage &source, int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t keyColor)
{
    if (source.isNull() || width <= 0 || height <= 0)
        return {};
    QRgb key;
    if (keyColor == -1) {
        if (source.width() < 2 || source.height() < 2)
            return {};
        // Alpha is masked off the key; a source smaller than 2x2 has no pixel (1,1), so nothing is
        // returned.
        key = source.pixel(1, 1) & 0xFFFFFF;
    } else {
        const uint32_t ole = uint32_t(keyColor);
        // The low byte of the OLE colour is red: 0x0000FF gives red 255, green 0, blue 0.
        key = qRgb(ole & 0xFF, (ole >> 8) & 0xFF, (ole >> 16) & 0xFF) & 0xFFFFFF;
    }
    // ARGB32 makes each scanline an array of QRgb; each pixel matching the key becomes 0, which is
    // fully transparent.
    QImage out = source.copy(sx, sy, width, height).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key)
                line[x] = 0;
    }
    return out;
}

void TransparentBlt_New2(QPainter &destination, const QImage &source, int32_t dx, int32_t dy, int32_t sx,
                         int32_t sy, int32_t width, int32_t height, int32_t keyColor)
{
    basError::trap("mSkinDeclares.TransparentBlt_New2", zz::LogAndPassOn, {}, [&] {
        const QImage keyed = keyedCopy(source, sx, sy, width, height, keyColor);
        // A null result (bad size, null source or too small for key -1) draws nothing.
        if (!keyed.isNull())
            destination.drawImage(dx, dy, keyed);
    });
}

} // namespace basSkin
