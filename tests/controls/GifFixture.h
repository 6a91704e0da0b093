#pragma once
// Writes small animated GIF89a files for the player's tests: a 4-colour
// palette, one full-canvas image per frame, each with its own delay. The
// image data is LZW with a clear code every two pixels, so codes stay 3 bits.

#include <QtCore/QByteArray>

#include <cstdint>
#include <vector>

namespace zz::test
{

struct GifFixtureFrame {
    std::vector<uint8_t> pixels; // colour indexes 0..3, width x height
    uint16_t delayCs; // hundredths of a second
    int transparentIndex = -1;
};

inline void gifPut16(QByteArray &b, uint16_t v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

inline QByteArray gifLzw(const std::vector<uint8_t> &pixels)
{
    QByteArray out;
    uint32_t acc = 0;
    int bits = 0;
    auto put = [&](uint32_t code) {
        acc |= code << bits;
        bits += 3;
        while (bits >= 8) {
            out.append(char(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    };
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (i % 2 == 0)
            put(4); // clear
        put(pixels[i] & 3);
    }
    put(5); // end of information
    if (bits > 0)
        out.append(char(acc & 0xFF));
    return out;
}

inline QByteArray makeAnimatedGif(uint16_t w, uint16_t h, const std::vector<GifFixtureFrame> &frames,
    const std::vector<uint32_t> &palette = { 0x000000, 0xFF0000, 0x00A000, 0x0000FF })
{
    QByteArray b("GIF89a");
    gifPut16(b, w);
    gifPut16(b, h);
    b.append(char(0x91)); // global table of 4 colours
    b.append(char(0));
    b.append(char(0));
    for (int i = 0; i < 4; ++i) {
        const uint32_t c = i < int(palette.size()) ? palette[size_t(i)] : 0;
        b.append(char((c >> 16) & 0xFF));
        b.append(char((c >> 8) & 0xFF));
        b.append(char(c & 0xFF));
    }
    for (const auto &f : frames) {
        b.append("\x21\xF9\x04", 3);
        b.append(char((1 << 2) | (f.transparentIndex >= 0 ? 1 : 0))); // keep the frame, maybe transparent
        gifPut16(b, f.delayCs);
        b.append(char(f.transparentIndex >= 0 ? f.transparentIndex : 0));
        b.append(char(0));
        b.append(char(0x2C));
        gifPut16(b, 0);
        gifPut16(b, 0);
        gifPut16(b, w);
        gifPut16(b, h);
        b.append(char(0));
        b.append(char(2)); // minimum code size
        const QByteArray data = gifLzw(f.pixels);
        for (qsizetype at = 0; at < data.size(); at += 255) {
            const qsizetype n = std::min<qsizetype>(255, data.size() - at);
            b.append(char(n));
            b.append(data.mid(at, n));
        }
        b.append(char(0));
    }
    b.append(char(0x3B));
    return b;
}

// Frames of one solid colour each.
inline QByteArray makeSolidGif(
    uint16_t w, uint16_t h, const std::vector<std::pair<uint8_t, uint16_t>> &colourDelay)
{
    std::vector<GifFixtureFrame> frames;
    for (const auto &[colour, delay] : colourDelay)
        frames.push_back({ std::vector<uint8_t>(size_t(w) * h, colour), delay });
    return makeAnimatedGif(w, h, frames);
}

} // namespace zz::test
