/*
 * Turns the skin file's fixed header into bytes and back, and cuts text and bitmap spans out of a
 * loaded file with bounds checks. Writer and Reader are small cursors that append or read
 * little-endian 32- and 16-bit integers. encodeHeader and decodeHeader must walk the fields in the
 * same order, reserved gaps included, for a header to survive a round trip.
 */
#include "skins/SkinFile.h"

#include <QtCore/QtEndian>

#include <cstring>

namespace zz::skin {

namespace {

// Appends to an array the caller owns; that array must outlive the Writer.
class Writer
{
public:
    explicit Writer(QByteArray &out) : m_out(out) {}
    void i32(int32_t v)
    {
        char b[4];
        qToLittleEndian(v, b);
        m_out.append(b, 4);
    }
    void i16(int16_t v)
    {
        char b[2];
        qToLittleEndian(v, b);
        m_out.append(b, 2);
    }
    // A font record takes 22 bytes: two 32-bit text references, then seven 16-bit values in this
    // order.
    void font(const SkinFontRecord &f)
    {
        i32(f.namePos);
        i32(f.nameLen);
        for (int16_t v : {f.Size, f.Bold, f.Italic, f.Underline, f.Strikethrough, f.Weight, f.Charset})
            i16(v);
    }

private:
    QByteArray &m_out;
};

class Reader
{
public:
    // Does no bounds checking of its own: the caller must make sure enough bytes follow p for
    // every read.
    explicit Reader(const char *p) : m_p(p) {}
    int32_t i32()
    {
        const int32_t v = qFromLittleEndian<int32_t>(m_p);
        m_p += 4;
        return v;
    }
    int16_t i16()
    {
        const int16_t v = qFromLittleEndian<int16_t>(m_p);
        m_p += 2;
        return v;
    }
    void font(SkinFontRecord &f)
    {
        f.namePos = i32();
        f.nameLen = i32();
        for (int16_t *v : {&f.Size, &f.Bold, &f.Italic, &f.Underline, &f.Strikethrough, &f.Weight, &f.Charset})
            *v = i16();
    }
    void skip(int n) { m_p += n; }

private:
    const char *m_p;
};

bool span(const QByteArray &file, int64_t start, int32_t length, QByteArray &out)
{
    // The sum is formed in 64 bits, so a large start plus length cannot overflow. Example: start
    // 10 with length 5 in a 12-byte file fails.
    if (start < 0 || length < 0 || start + length > file.size())
        return false;
    out = file.mid(start, length);
    return true;
}

} // namespace

QByteArray encodeHeader(const SkinFileHeader &h)
{
    QByteArray out;
    out.reserve(kHeaderSize);
    Writer w(out);
    // The layout adds up to kHeaderSize: 28 + 22 + 16 + 22 + 24 + 192 (24 bitmap slots of two
    // values) + 4 + 24 + 16 + 4 = 352. The assert below checks this in debug builds.
    for (int32_t v : {h.Version, h.namePos, h.nameLen, h.developerPos, h.developerLen, h.descriptionPos, h.descriptionLen})
        w.i32(v);
    w.font(h.captionFont);
    for (int32_t v : {h.CaptionPosX, h.CaptionPosY, h.CaptionColorActive, h.CaptionColorInactive})
        w.i32(v);
    w.font(h.menuFont);
    for (int32_t v : {h.MenuPosX, h.MenuPosY, h.MenuColorActive, h.MenuColorActiveOver, h.MenuColorInactive,
                      h.MenuColorBackground})
        w.i32(v);
    for (const auto &slot : h.bitmaps) {
        w.i32(slot[0]);
        w.i32(slot[1]);
    }
    // A reserved 32-bit zero between the bitmap table and the button positions; decodeHeader skips
    // it.
    w.i32(0);
    for (int32_t v : {h.btnMinX, h.btnMinY, h.btnMaxX, h.btnMaxY, h.btnCloseX, h.btnCloseY})
        w.i32(v);
    // Sixteen more reserved zero bytes before the sizing border width; decodeHeader skips these
    // too.
    for (int i = 0; i < 4; ++i)
        w.i32(0);
    w.i32(h.SizingBorderWidth);
    Q_ASSERT(out.size() == kHeaderSize);
    return out;
}

bool decodeHeader(const QByteArray &bytes, SkinFileHeader &h)
{
    // This length check is what keeps every Reader call below inside bytes; any bytes after the
    // header are ignored.
    if (bytes.size() < kHeaderSize)
        return false;
    Reader r(bytes.constData());
    for (int32_t *v : {&h.Version, &h.namePos, &h.nameLen, &h.developerPos, &h.developerLen, &h.descriptionPos,
                       &h.descriptionLen})
        *v = r.i32();
    r.font(h.captionFont);
    for (int32_t *v : {&h.CaptionPosX, &h.CaptionPosY, &h.CaptionColorActive, &h.CaptionColorInactive})
        *v = r.i32();
    r.font(h.menuFont);
    for (int32_t *v : {&h.MenuPosX, &h.MenuPosY, &h.MenuColorActive, &h.MenuColorActiveOver, &h.MenuColorInactive,
                       &h.MenuColorBackground})
        *v = r.i32();
    for (auto &slot : h.bitmaps) {
        slot[0] = r.i32();
        slot[1] = r.i32();
    }
    r.skip(4);
    for (int32_t *v : {&h.btnMinX, &h.btnMinY, &h.btnMaxX, &h.btnMaxY, &h.btnCloseX, &h.btnCloseY})
        *v = r.i32();
    r.skip(16);
    h.SizingBorderWidth = r.i32();
    return true;
}

bool textSpan(const QByteArray &file, int32_t position, int32_t length, QByteArray &out)
{
    out.clear();
    // A zero-length text is empty wherever it points, which is how position 0 (no text) is
    // accepted.
    if (length == 0)
        return true;
    // Positions are 1-based: position 1 with length 3 gives bytes 0 to 2. A position below 1 with
    // a non-zero length fails, and out stays cleared.
    return position >= 1 && span(file, int64_t(position) - 1, length, out);
}

bool bitmapSpan(const QByteArray &file, int32_t offset, int32_t length, QByteArray &out)
{
    // Bitmap offsets are already 0-based, so the span is taken as stored.
    return span(file, offset, length, out);
}

} // namespace zz::skin
