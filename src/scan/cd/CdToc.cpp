/*
 * Turns a drive's table of contents into the TOC text. tocFromMmcResponse parses the raw answer to
 * the command readTocCdb builds, and tocFromIoctl formats what readTocIoctl gathered; both list
 * the track starts and then the lead-out.
 */
#include "scan/cd/CdToc.h"

#include <QtCore/QStringList>

namespace zz::cd {

QByteArray readTocCdb()
{
    static const char cdb[10] = {0x43, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x24, 0x00};
    return QByteArray(cdb, sizeof cdb);
}

QString tocFromMmcResponse(const QByteArray &response)
{
    if (response.size() < 4)
        return {};
    const auto byteAt = [&response](int i) -> uint8_t {
        // Bytes past the end read as 0, so a short response gives zero addresses instead of
        // reading out of bounds.
        return i < response.size() ? static_cast<uint8_t>(response.at(i)) : 0;
    };
    const uint8_t first = byteAt(2);
    const uint8_t last = byteAt(3);
    if (first == 0 && last == 0)
        return {};
    // The byte difference wraps, so last below first gives a count above 99 and is rejected; first
    // 1, last 12 gives 12 tracks and 13 descriptors.
    const int count = static_cast<uint8_t>(last - first) + 1;
    if (count < 1 || count > kMaxTracks)
        return {};

    QStringList addresses;
    bool audioSeen = false;
    // The count tracks, then the lead-out descriptor right after them.
    for (int i = 0; i <= count; ++i) {
        const int base = 4 + kTocDescriptorSize * i;
        // Bytes 5 to 7 of a descriptor are minute, second and frame; 00:02:00 gives 150.
        addresses << QString::number(msfToFrames(byteAt(base + 5), byteAt(base + 6), byteAt(base + 7)));
        if (byteAt(base + 1) == kAudioAdrControl)
            audioSeen = true;
    }
    return audioSeen ? addresses.join(QLatin1Char(' ')) : QString();
}

QString tocFromIoctl(const IoctlToc &toc)
{
    const int count = toc.last - toc.first + 1;
    if (toc.first < 1 || count < 1 || count > kMaxTracks || static_cast<int>(toc.tracks.size()) != count)
        return {};
    QStringList addresses;
    for (const TocEntry &e : toc.tracks)
        addresses << QString::number(e.frames());
    addresses << QString::number(toc.leadout.frames());
    return addresses.join(QLatin1Char(' '));
}

} // namespace zz::cd
