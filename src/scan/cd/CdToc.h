#pragma once
// The table of contents of an audio CD as the drive reports it, and its text
// form: the track start addresses and the lead-out in frames (75 a second),
// separated by one blank.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <vector>

namespace zz::cd {

constexpr int kFramesPerSecond = 75;
// The READ TOC response: a 4-byte header and up to 100 descriptors of 8 bytes.
constexpr int kTocResponseSize = 804;
constexpr int kTocDescriptorSize = 8;
constexpr int kMaxTracks = 99;
// ADR 1, no control bits: a two-channel audio track without pre-emphasis.
constexpr uint8_t kAudioAdrControl = 0x10;

// READ TOC/PMA/ATIP, MSF addresses, format 0, from the first track, room for
// the whole 804-byte response.
QByteArray readTocCdb();

inline int32_t msfToFrames(int minutes, int seconds, int frames)
{
    return (minutes * 60 + seconds) * kFramesPerSecond + frames;
}

// The TOC text of a READ TOC response; empty when the header names no track,
// the track count is out of range or no descriptor is a plain audio track.
QString tocFromMmcResponse(const QByteArray &response);

// What the CD-ROM ioctls report: the first and last track numbers, each
// track's start and the lead-out, all as MSF.
struct TocEntry
{
    uint8_t adrControl = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint8_t frame = 0;
    int32_t frames() const { return msfToFrames(minute, second, frame); }
};

struct IoctlToc
{
    int first = 0;
    int last = 0;
    std::vector<TocEntry> tracks; // first..last, in order
    TocEntry leadout;
};

// The TOC text of the ioctl answer; every reported track counts (no audio
// test). Empty when the answer names no usable track range.
QString tocFromIoctl(const IoctlToc &toc);

} // namespace zz::cd
