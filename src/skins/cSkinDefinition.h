#pragma once
// One skin in memory: the frame bitmaps, the caption and menu-bar fonts and
// colours, and a few positions, read from a skin file (".skc") or from the
// bytes of a built-in skin. The writer side cuts the bitmaps out of one
// large source picture and writes the file; the build uses it to make the
// built-in skins.

#include "skins/SkinFile.h"
#include "skins/cSkinMemDC.h"

#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QImage>

#include <array>
#include <cstdint>
#include <memory>

class cSkinDefinition
{
public:
    cSkinDefinition();

    int32_t Method = 0; // handed to skinned windows as it is; nothing sets it

    int32_t Version() const { return m_version; }
    void setVersion(int32_t v) { m_version = v; }
    const QString &skinName() const { return m_skinName; }
    void setSkinName(const QString &v) { m_skinName = v; }
    const QString &Developer() const { return m_developer; }
    void setDeveloper(const QString &v) { m_developer = v; }
    const QString &Description() const { return m_description; }
    void setDescription(const QString &v) { m_description = v; }

    // Pixels: the left and right border bitmaps' widths, the caption and
    // bottom bitmaps' heights.
    int32_t BorderWidthLeftRight() const;
    int32_t BorderHeightTopBottom() const;

    // Colours are OLE colours (0x00BBGGRR).
    int32_t CaptionColorActive() const { return m_header.CaptionColorActive; }
    void setCaptionColorActive(int32_t v) { m_header.CaptionColorActive = v; }
    int32_t CaptionColorInactive() const { return m_header.CaptionColorInactive; }
    void setCaptionColorInactive(int32_t v) { m_header.CaptionColorInactive = v; }
    int32_t MenuColorActive() const { return m_header.MenuColorActive; }
    void setMenuColorActive(int32_t v) { m_header.MenuColorActive = v; }
    int32_t MenuColorActiveOver() const { return m_header.MenuColorActiveOver; }
    void setMenuColorActiveOver(int32_t v) { m_header.MenuColorActiveOver = v; }
    int32_t MenuColorInactive() const { return m_header.MenuColorInactive; }
    void setMenuColorInactive(int32_t v) { m_header.MenuColorInactive = v; }
    int32_t MenuColorBackground() const { return m_header.MenuColorBackground; }
    void setMenuColorBackground(int32_t v) { m_header.MenuColorBackground = v; }

    int32_t CaptionPosX() const { return m_header.CaptionPosX; }
    void setCaptionPosX(int32_t v) { m_header.CaptionPosX = v; }
    int32_t CaptionPosY() const { return m_header.CaptionPosY; }
    void setCaptionPosY(int32_t v) { m_header.CaptionPosY = v; }
    int32_t MenuPosX() const { return m_header.MenuPosX; }
    void setMenuPosX(int32_t v) { m_header.MenuPosX = v; }
    int32_t MenuPosY() const { return m_header.MenuPosY; }
    void setMenuPosY(int32_t v) { m_header.MenuPosY = v; }

    int32_t btnMinX() const { return m_header.btnMinX; }
    int32_t btnMinY() const { return m_header.btnMinY; }
    int32_t btnMaxX() const { return m_header.btnMaxX; }
    int32_t btnMaxY() const { return m_header.btnMaxY; }
    int32_t btnCloseX() const { return m_header.btnCloseX; }
    int32_t btnCloseY() const { return m_header.btnCloseY; }

    int32_t SizingBorderWidth() const { return m_header.SizingBorderWidth; }
    void setSizingBorderWidth(int32_t v) { m_header.SizingBorderWidth = v; }

    // The font objects themselves: a change made through them is the skin's.
    QFont &CaptionFont() { return m_captionFont; }
    QFont &MenuFont() { return m_menuFont; }
    const QFont &CaptionFont() const { return m_captionFont; }
    const QFont &MenuFont() const { return m_menuFont; }

    // Slots 0 to 23; another index throws (error 9).
    QImage GetPicture(int32_t index) const;
    std::shared_ptr<cSkinMemDC> GetPictureWithDC(int32_t index) const;

    // Reads only the header and the three texts.
    bool LoadSkinBasicInformation(const QString &path);
    // Reads the whole skin. A damaged or missing file gives False (logged);
    // what was read before the damage stays, as the frame painter expects.
    bool LoadSkin(const QString &path);
    // The same from the bytes of a skin file (the built-in skins).
    bool LoadSkinFromData(const QByteArray &file);

    // Writer. Main: the twelve cut lines a to l, the caption and menu
    // positions, the background rectangle, and the minimize, maximize and
    // close button positions (each followed by two values not used).
    void SetBitmap_Main(const QImage &source, const std::array<int32_t, 32> &v);
    // Buttons: twelve rectangles (left, top, right, bottom) around the
    // images, for minimize, maximize, restore and close, three images each.
    void SetBitmap_Buttons(const QImage &source, const std::array<int32_t, 48> &v);
    void SaveSkin(const QString &path);
    QByteArray SaveSkinToData();

    // Writer: put a picture into a slot directly, and place the caption
    // buttons (pixels, as the header stores them).
    void setPicture(int32_t index, const QImage &picture);
    void setButtonPositions(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY, int32_t closeX, int32_t closeY);

private:
    void InitLocalVariables();
    void readBasicInformation(const QByteArray &file);
    QString SkinLoadString(const QByteArray &file, int32_t position, int32_t length);
    void SkinLoadProcess(const QByteArray &file, int slot);
    void ConevertFontInfo2StdFont(const QByteArray &file, const zz::skin::SkinFontRecord &record, QFont &font);
    void SkinSaveString(QByteArray &file, const QString &text, int32_t &position, int32_t &length);
    void SkinSaveFont(QByteArray &file, const QFont &font, zz::skin::SkinFontRecord &record);
    static QImage Picture2StdPicture(const QImage &source, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    static void checkIndex(int32_t index);

    int32_t m_version = 0;
    QString m_skinName, m_developer, m_description;
    QFont m_captionFont, m_menuFont;
    std::array<QImage, zz::skin::kSlotCount> m_pictures;
    std::array<std::shared_ptr<cSkinMemDC>, zz::skin::kSlotCount> m_dcs;
    zz::skin::SkinFileHeader m_header;
    // Writer: the button positions SetBitmap_Main worked out.
    int32_t m_minX = 0, m_minY = 0, m_maxX = 0, m_maxY = 0, m_closeX = 0, m_closeY = 0;
};
