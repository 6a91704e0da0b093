/*
 * Loads a skin file (a fixed-size header, then BMP bitmaps, texts and font names) into per-slot
 * images and their cSkinMemDC copies, and writes the same layout back. Loading reads the header
 * first, then each slot in kLoadOrder, then the three texts and the two fonts. Any span outside
 * the file raises damaged() inside a trap, so what was read before the damage stays. The writer
 * cuts slot pictures out of large source images with Picture2StdPicture. SaveSkinToData then
 * appends the pieces and writes the header last, once every offset is known.
 */
#include "skins/cSkinDefinition.h"

#include "platform/OleTypes.h"
#include "platform/TextCodec.h"
#include "platform/ZError.h"
#include "platform/basError.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>

#include <algorithm>

using namespace zz::skin;

namespace {

// Skin files are a few hundred kilobytes; anything far larger is not one.
constexpr qint64 kMaxSkinFile = 32 * 1024 * 1024;
// No frame piece is anywhere near this; a larger picture is damage.
constexpr int kMaxPictureSide = 4096;

// Every structural fault in a skin file leaves through here as one ZError, whichever part was
// damaged.
[[noreturn]] void damaged(const QString &what)
{
    throw zz::ZError(zz::err::InputPastEnd, QStringLiteral("Damaged skin file: ") + what,
                     QStringLiteral("cSkinDefinition"));
}

// The size limit is checked before readAll, so an oversized file is never read into memory, and a
// short read becomes a device error rather than a cut-off skin.
QByteArray readSkinFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw zz::ZError(zz::err::FileNotFound, file.errorString(), QStringLiteral("cSkinDefinition"));
    if (file.size() > kMaxSkinFile)
        damaged(QStringLiteral("the file is too large"));
    QByteArray bytes = file.readAll();
    if (bytes.size() != file.size())
        throw zz::ZError(zz::err::DeviceIO, file.errorString(), QStringLiteral("cSkinDefinition"));
    return bytes;
}


} // namespace

cSkinDefinition::cSkinDefinition() { InitLocalVariables(); }

// Each slot gets a new DC rather than a reset one, because a cSkinMemDC only grows and an old,
// larger DC would keep its size. Callers still holding a DC from GetPictureWithDC keep the old
// object.
void cSkinDefinition::InitLocalVariables()
{
    for (int i = 0; i < kSlotCount; ++i) {
        m_pictures[i] = QImage();
        m_dcs[i] = std::make_shared<cSkinMemDC>();
    }
    m_header.CaptionColorActive = 255;
    m_header.CaptionColorInactive = 65535;
    m_header.MenuColorActive = 0xFF0000;
    m_header.MenuColorActiveOver = 255;
    m_header.MenuColorInactive = 65280;
    m_header.MenuColorBackground = 0xFFFFFF;
    m_skinName.clear();
    m_developer.clear();
    m_description.clear();
    m_header.SizingBorderWidth = 5;
    m_captionFont = QFont();
    m_menuFont = QFont();
}

// Slots 3 and 4 are the left and right borders SetBitmap_Main cuts, as slots 2 and 6 below are its
// top and bottom middle pieces; an empty slot counts 0.
int32_t cSkinDefinition::BorderWidthLeftRight() const { return m_dcs[3]->Width() + m_dcs[4]->Width(); }

int32_t cSkinDefinition::BorderHeightTopBottom() const { return m_dcs[2]->Height() + m_dcs[6]->Height(); }

void cSkinDefinition::checkIndex(int32_t index)
{
    if (index < 0 || index >= kSlotCount)
        throw zz::ZError(9, QStringLiteral("Subscript out of range"), QStringLiteral("cSkinDefinition"));
}

QImage cSkinDefinition::GetPicture(int32_t index) const
{
    return basError::trap("cSkinDefinition.GetPicture", zz::LogAndPassOn, {}, [&] {
        checkIndex(index);
        return m_pictures[index];
    });
}

// The shared DC itself is handed out, so drawing into it changes what every holder sees, until
// setPicture or a new load replaces it.
std::shared_ptr<cSkinMemDC> cSkinDefinition::GetPictureWithDC(int32_t index) const
{
    return basError::trap("cSkinDefinition.GetPictureWithDC", zz::LogAndPassOn, {}, [&] {
        checkIndex(index);
        return m_dcs[index];
    });
}

// A new DC takes the picture's exact size; reusing a larger one would keep the larger size with
// the picture drawn at (0, 0).
void cSkinDefinition::setPicture(int32_t index, const QImage &picture)
{
    checkIndex(index);
    m_pictures[index] = picture;
    m_dcs[index] = std::make_shared<cSkinMemDC>();
    m_dcs[index]->CreateFromPicture(picture);
}

void cSkinDefinition::setButtonPositions(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY, int32_t closeX,
                                         int32_t closeY)
{
    m_minX = minX;
    m_minY = minY;
    m_maxX = maxX;
    m_maxY = maxY;
    m_closeX = closeX;
    m_closeY = closeY;
}

QString cSkinDefinition::SkinLoadString(const QByteArray &file, int32_t position, int32_t length)
{
    return basError::trap("cSkinDefinition.SkinLoadString", zz::LogAndPassOn, {}, [&] {
        QByteArray bytes;
        if (!textSpan(file, position, length, bytes))
            damaged(QStringLiteral("a text lies outside the file"));
        return zz::decodeText(bytes);
    });
}

// An empty span gives a null picture and leaves the slot's fresh DC at size 0, which draws
// nothing.
void cSkinDefinition::SkinLoadProcess(const QByteArray &file, int slot)
{
    basError::trap("cSkinDefinition.SkinLoadProcess", zz::LogAndPassOn, {}, [&] {
        const auto &entry = m_header.bitmaps[slot];
        QByteArray bytes;
        if (!bitmapSpan(file, entry[0], entry[1], bytes))
            damaged(QStringLiteral("bitmap %1 lies outside the file").arg(slot));
        QImage picture;
        if (!bytes.isEmpty()) {
            QBuffer buffer(&bytes);
            QImageReader reader(&buffer);
            const QSize size = reader.size();
            // The reader takes the size from the image header without decoding pixels, so an
            // absurd width or height is refused before any large image is allocated.
            if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
                damaged(QStringLiteral("bitmap %1 is not a picture").arg(slot));
            if (!reader.read(&picture))
                damaged(QStringLiteral("bitmap %1 is not a picture").arg(slot));
        }
        m_pictures[slot] = picture;
        m_dcs[slot]->CreateFromPicture(picture);
    });
}

// A size of 0 or less keeps the font's existing point size, and a weight of 0 keeps the weight
// setBold chose.
void cSkinDefinition::ConevertFontInfo2StdFont(const QByteArray &file, const SkinFontRecord &r, QFont &font)
{
    basError::trap("cSkinDefinition.ConevertFontInfo2StdFont", zz::LogAndPassOn, {}, [&] {
        QByteArray name;
        if (!textSpan(file, r.namePos, r.nameLen, name))
            damaged(QStringLiteral("a font name lies outside the file"));
        font.setFamily(zz::decodeText(name));
        font.setBold(r.Bold != 0);
        font.setItalic(r.Italic != 0);
        if (r.Size > 0)
            font.setPointSize(r.Size);
        font.setStrikeOut(r.Strikethrough != 0);
        font.setUnderline(r.Underline != 0);
        // Set after Bold: the stored weight decides how bold the font is.
        if (r.Weight > 0)
            font.setWeight(QFont::Weight(std::clamp<int>(r.Weight, 1, 1000)));
    });
}

// Used only by LoadSkinBasicInformation, which does not clear the pictures first, so slots loaded
// earlier stay as they were.
void cSkinDefinition::readBasicInformation(const QByteArray &file)
{
    if (!decodeHeader(file, m_header))
        damaged(QStringLiteral("the header is cut short"));
    m_developer = SkinLoadString(file, m_header.developerPos, m_header.developerLen);
    m_description = SkinLoadString(file, m_header.descriptionPos, m_header.descriptionLen);
    m_skinName = SkinLoadString(file, m_header.namePos, m_header.nameLen);
}

bool cSkinDefinition::LoadSkinBasicInformation(const QString &path)
{
    return basError::trap("cSkinDefinition.LoadSkin", zz::LogOnly, {}, [&] {
        readBasicInformation(readSkinFile(path));
        return true;
    });
}

bool cSkinDefinition::LoadSkin(const QString &path)
{
    return basError::trap("cSkinDefinition.LoadSkin", zz::LogOnly, {}, [&] {
        // Cleared before the file is read, so a missing or oversized file leaves an empty skin
        // rather than the previous one; LoadSkinFromData clears again for callers that pass bytes
        // directly.
        InitLocalVariables();
        return LoadSkinFromData(readSkinFile(path));
    });
}

bool cSkinDefinition::LoadSkinFromData(const QByteArray &file)
{
    return basError::trap("cSkinDefinition.LoadSkin", zz::LogOnly, {}, [&] {
        InitLocalVariables();
        if (!decodeHeader(file, m_header))
            damaged(QStringLiteral("the header is cut short"));
        for (int slot : kLoadOrder)
            SkinLoadProcess(file, slot);
        m_developer = SkinLoadString(file, m_header.developerPos, m_header.developerLen);
        m_description = SkinLoadString(file, m_header.descriptionPos, m_header.descriptionLen);
        m_skinName = SkinLoadString(file, m_header.namePos, m_header.nameLen);
        ConevertFontInfo2StdFont(file, m_header.captionFont, m_captionFont);
        ConevertFontInfo2StdFont(file, m_header.menuFont, m_menuFont);
        // Saving a loaded skin again keeps its buttons where they were.
        m_minX = m_header.btnMinX;
        m_minY = m_header.btnMinY;
        m_maxX = m_header.btnMaxX;
        m_maxY = m_header.btnMaxY;
        m_closeX = m_header.btnCloseX;
        m_closeY = m_header.btnCloseY;
        return true;
    });
}

// Copies the inclusive rectangle (x1, y1) to (x2, y2): x1 = 10 and x2 = 19 give width 10. A right
// edge left of the left edge gives width 0 and a null image back. Source composition copies pixels
// as they are, and any part of the rectangle past the source's edge stays black.
QImage cSkinDefinition::Picture2StdPicture(const QImage &source, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const int w = x2 - x1 + 1;
    const int h = y2 - y1 + 1;
    QImage out(std::max(w, 0), std::max(h, 0), QImage::Format_RGB32);
    if (out.isNull())
        return out;
    out.fill(Qt::black); // what lies outside the source stays cleared
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), source, QRect(x1, y1, w, h));
    return out;
}

// Top pieces take rows 0 to a - 1: slot 0 ends left of column e, slot 2 spans e to f, slot 1 runs
// from f + 1. Bottom pieces start at row b + 1, split at g and h. Slot 3 is the left border
// between rows i and j, slot 4 the right border from column d + 1 between k and l, and slot 8 the
// inside of the rectangle v[16] to v[19].
void cSkinDefinition::SetBitmap_Main(const QImage &source, const std::array<int32_t, 32> &v)
{
    basError::trap("cSkinDefinition.SetBitmap_Main", zz::LogAndPassOn, {}, [&] {
        const int32_t a = v[0], b = v[1], c = v[2], d = v[3], e = v[4], f = v[5], g = v[6], h = v[7], i = v[8],
                      j = v[9], k = v[10], l = v[11];
        setCaptionPosX(v[12]);
        setCaptionPosY(v[13]);
        setMenuPosX(v[14]);
        setMenuPosY(v[15]);
        const int32_t W = source.width(), H = source.height();
        // Button x positions are measured from cut line f: with f = 99 and v[20] = 120, m_minX
        // becomes 22. Each y gains 1; v[22], v[23], v[26], v[27], v[30] and v[31] are not read.
        m_minX = v[20] - f + 1;
        m_minY = v[21] + 1;
        m_maxX = v[24] - f + 1;
        m_maxY = v[25] + 1;
        m_closeX = v[28] - f + 1;
        m_closeY = v[29] + 1;
        const QImage src = source.convertToFormat(QImage::Format_RGB32);
        setPicture(0, Picture2StdPicture(src, 0, 0, e - 1, a - 1));
        setPicture(2, Picture2StdPicture(src, e, 0, f, a - 1));
        setPicture(1, Picture2StdPicture(src, f + 1, 0, W, a - 1));
        setPicture(5, Picture2StdPicture(src, 0, b + 1, g - 1, H));
        setPicture(6, Picture2StdPicture(src, g, b + 1, h, H));
        setPicture(7, Picture2StdPicture(src, h + 1, b + 1, W, H));
        setPicture(3, Picture2StdPicture(src, 0, i + 1, c - 1, j - 1));
        setPicture(4, Picture2StdPicture(src, d + 1, k + 1, W, l - 1));
        setPicture(8, Picture2StdPicture(src, v[16] + 1, v[17] + 1, v[18] - 1, v[19] - 1));
    });
}

// kSlots sends the minimize images to slots 9 to 11, maximize to 12 to 14, restore to 18 to 20 and
// close to 15 to 17. Each rectangle shrinks by one pixel per side, so its outline is left out:
// {10, 20, 30, 40} gives the 19 by 19 picture from (11, 21).
void cSkinDefinition::SetBitmap_Buttons(const QImage &source, const std::array<int32_t, 48> &v)
{
    basError::trap("cSkinDefinition.SetBitmap_Buttons", zz::LogAndPassOn, {}, [&] {
        static constexpr int kSlots[12] = {9, 10, 11, 12, 13, 14, 18, 19, 20, 15, 16, 17};
        const QImage src = source.convertToFormat(QImage::Format_RGB32);
        for (int n = 0; n < 12; ++n) {
            const int32_t *r = &v[n * 4];
            setPicture(kSlots[n], Picture2StdPicture(src, r[0] + 1, r[1] + 1, r[2] - 1, r[3] - 1));
        }
    });
}

// An empty encoding stores position 0 and length 0 and appends nothing. Otherwise the position is
// one past the current size: text appended to a 1000-byte file gets 1001, whereas bitmap offsets
// in SaveSkinToData store the size itself.
void cSkinDefinition::SkinSaveString(QByteArray &file, const QString &text, int32_t &position, int32_t &length)
{
    const QByteArray bytes = zz::encodeText(text);
    if (bytes.isEmpty()) {
        position = 0;
        length = 0;
        return;
    }
    position = int32_t(file.size()) + 1;
    length = int32_t(bytes.size());
    file.append(bytes);
}

void cSkinDefinition::SkinSaveFont(QByteArray &file, const QFont &font, SkinFontRecord &r)
{
    r.Bold = font.bold() ? 1 : 0;
    r.Italic = font.italic() ? 1 : 0;
    r.Strikethrough = font.strikeOut() ? 1 : 0;
    r.Underline = font.underline() ? 1 : 0;
    // Rounded half to even, so 10.5 points is stored as 10; Charset is always written as 0.
    r.Size = int16_t(zz::roundHalfEven(font.pointSizeF()));
    r.Weight = int16_t(font.weight());
    r.Charset = 0;
    SkinSaveString(file, font.family(), r.namePos, r.nameLen);
}

// The header starts as zeroed bytes and is encoded only at the end, once every offset and length
// is known; m_header keeps those values afterwards.
QByteArray cSkinDefinition::SaveSkinToData()
{
    return basError::trap("cSkinDefinition.SaveSkin", zz::LogAndPassOn, {}, [&] {
        QByteArray file(kHeaderSize, '\0');
        for (int slot : kWriteOrder) {
            QByteArray bmp;
            if (!m_pictures[slot].isNull()) {
                QBuffer buffer(&bmp);
                buffer.open(QIODevice::WriteOnly);
                if (!m_pictures[slot].convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP"))
                    throw zz::ZError(481, QStringLiteral("Invalid picture"), QStringLiteral("cSkinDefinition"));
            }
            m_header.bitmaps[slot] = {int32_t(bmp.isEmpty() ? 0 : file.size()), int32_t(bmp.size())};
            file.append(bmp);
        }
        // Slots from kUsedSlots on are never written, so their entries are zeroed even if a load
        // filled them.
        for (int slot = kUsedSlots; slot < kSlotCount; ++slot)
            m_header.bitmaps[slot] = {0, 0};
        SkinSaveString(file, m_skinName, m_header.namePos, m_header.nameLen);
        SkinSaveString(file, m_developer, m_header.developerPos, m_header.developerLen);
        SkinSaveString(file, m_description, m_header.descriptionPos, m_header.descriptionLen);
        // The button positions come from SetBitmap_Main, setButtonPositions or the last load, not
        // from the header fields read earlier.
        m_header.btnCloseX = m_closeX;
        m_header.btnCloseY = m_closeY;
        m_header.btnMinX = m_minX;
        m_header.btnMinY = m_minY;
        m_header.btnMaxX = m_maxX;
        m_header.btnMaxY = m_maxY;
        m_header.Version = m_version;
        SkinSaveFont(file, m_captionFont, m_header.captionFont);
        SkinSaveFont(file, m_menuFont, m_header.menuFont);
        file.replace(0, kHeaderSize, encodeHeader(m_header));
        return file;
    });
}

void cSkinDefinition::SaveSkin(const QString &path)
{
    basError::trap("cSkinDefinition.SaveSkin", zz::LogAndPassOn, {}, [&] {
        const QByteArray bytes = SaveSkinToData();
        // QSaveFile replaces the target only on commit, so a failed write leaves the old skin file
        // in place.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            throw zz::ZError(zz::err::PathFileAccess, out.errorString(), QStringLiteral("cSkinDefinition"));
    });
}
