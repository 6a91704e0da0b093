#pragma once
// The skin file (".skc"): a 352-byte little-endian header, then the bitmaps
// (whole BMP files at 0-based offsets), then the texts (at 1-based
// positions). Pure encoding and decoding; cSkinDefinition does the rest.

#include <QtCore/QByteArray>

#include <array>
#include <cstdint>

namespace zz::skin {

constexpr int kHeaderSize = 352;
constexpr int kSlotCount = 24;
constexpr int kUsedSlots = 21; // 21 to 23 are never loaded or written

struct SkinFontRecord {
    int32_t namePos = 0; // 1-based, 0 when empty
    int32_t nameLen = 0;
    int16_t Size = 0;
    int16_t Bold = 0;
    int16_t Italic = 0;
    int16_t Underline = 0;
    int16_t Strikethrough = 0;
    int16_t Weight = 0;
    int16_t Charset = 0;
};

struct SkinFileHeader {
    int32_t Version = 0;
    int32_t namePos = 0, nameLen = 0;
    int32_t developerPos = 0, developerLen = 0;
    int32_t descriptionPos = 0, descriptionLen = 0;
    SkinFontRecord captionFont;
    int32_t CaptionPosX = 0, CaptionPosY = 0;
    int32_t CaptionColorActive = 0, CaptionColorInactive = 0;
    SkinFontRecord menuFont;
    int32_t MenuPosX = 0, MenuPosY = 0;
    int32_t MenuColorActive = 0, MenuColorActiveOver = 0, MenuColorInactive = 0, MenuColorBackground = 0;
    std::array<std::array<int32_t, 2>, kSlotCount> bitmaps{}; // 0-based offset, length
    int32_t btnMinX = 0, btnMinY = 0, btnMaxX = 0, btnMaxY = 0, btnCloseX = 0, btnCloseY = 0;
    int32_t SizingBorderWidth = 0;
};

QByteArray encodeHeader(const SkinFileHeader &header);
// False when fewer than kHeaderSize bytes are given.
bool decodeHeader(const QByteArray &bytes, SkinFileHeader &header);

// The bytes of a 1-based text span or a 0-based bitmap span, or false when
// the span is negative or does not lie inside the file.
bool textSpan(const QByteArray &file, int32_t position, int32_t length, QByteArray &out);
bool bitmapSpan(const QByteArray &file, int32_t offset, int32_t length, QByteArray &out);

// The order in which the writer lays the bitmaps out (and the reader loads them).
constexpr std::array<int, kUsedSlots> kWriteOrder{0, 1, 2, 5, 7, 6, 3, 4, 8, 9, 10, 11, 12, 13, 14, 18, 19, 20, 15, 16, 17};
constexpr std::array<int, kUsedSlots> kLoadOrder{0, 1, 2, 5, 7, 6, 3, 4, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

} // namespace zz::skin
