#pragma once
// A drive that answers from recorded TOC responses, and a helper that
// records such responses from a table.

#include "scan/cd/CdDevice.h"
#include "scan/cd/CdToc.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringList>

#include <map>
#include <vector>

namespace zz::test {

struct Descriptor
{
    uint8_t adrControl;
    uint8_t track;
    uint8_t minute, second, frame;
};

// An 804-byte READ TOC response (format 0, MSF) as a drive returns it.
inline QByteArray mmcResponse(uint8_t first, uint8_t last, const std::vector<Descriptor> &descriptors)
{
    QByteArray r(zz::cd::kTocResponseSize, '\0');
    const int length = 2 + 8 * static_cast<int>(descriptors.size());
    r[0] = static_cast<char>(length >> 8);
    r[1] = static_cast<char>(length & 0xFF);
    r[2] = static_cast<char>(first);
    r[3] = static_cast<char>(last);
    for (size_t i = 0; i < descriptors.size(); ++i) {
        const int b = 4 + 8 * static_cast<int>(i);
        r[b + 1] = static_cast<char>(descriptors[i].adrControl);
        r[b + 2] = static_cast<char>(descriptors[i].track);
        r[b + 5] = static_cast<char>(descriptors[i].minute);
        r[b + 6] = static_cast<char>(descriptors[i].second);
        r[b + 7] = static_cast<char>(descriptors[i].frame);
    }
    return r;
}

class FakeCdromDevice : public zz::cd::ICdromDevice
{
public:
    FakeCdromDevice() { zz::cd::setCdromDevice(this); }
    ~FakeCdromDevice() override { zz::cd::setCdromDevice(nullptr); }

    // Per device: the recorded response; absent devices cannot be opened.
    std::map<QString, QByteArray> responses;
    bool passThroughWorks = true;
    bool ioctlWorks = true;
    std::map<QString, zz::cd::DriveStatus> status;
    QStringList drives;
    std::map<QString, QString> ejectFailures; // device -> reason
    QStringList ejected;
    QStringList passThroughCalls;
    QStringList ioctlCalls;
    QByteArray lastCdb;

    bool passThroughRead(const QString &device, const QByteArray &cdb, QByteArray &response) override
    {
        passThroughCalls << device;
        lastCdb = cdb;
        const auto it = responses.find(device);
        if (!passThroughWorks || it == responses.end())
            return false;
        response = it->second.left(response.size());
        return true;
    }

    // The driver answers from the same recording: header, then every
    // descriptor of the track range and the lead-out after it.
    bool readTocIoctl(const QString &device, zz::cd::IoctlToc &toc) override
    {
        ioctlCalls << device;
        const auto it = responses.find(device);
        if (!ioctlWorks || it == responses.end())
            return false;
        const QByteArray &r = it->second;
        toc = {};
        toc.first = static_cast<uint8_t>(r[2]);
        toc.last = static_cast<uint8_t>(r[3]);
        if (toc.first < 1 || toc.last < toc.first)
            return false;
        const auto entry = [&r](int i) {
            const int b = 4 + 8 * i;
            return zz::cd::TocEntry{static_cast<uint8_t>(r[b + 1]), static_cast<uint8_t>(r[b + 5]),
                                    static_cast<uint8_t>(r[b + 6]), static_cast<uint8_t>(r[b + 7])};
        };
        const int count = toc.last - toc.first + 1;
        for (int i = 0; i < count; ++i)
            toc.tracks.push_back(entry(i));
        toc.leadout = entry(count);
        return true;
    }

    zz::cd::DriveStatus driveStatus(const QString &device) override
    {
        const auto it = status.find(device);
        return it == status.end() ? zz::cd::DriveStatus::Unknown : it->second;
    }

    bool eject(const QString &device, QString &error) override
    {
        if (busyWhileMounted.contains(device) && !unmounted.contains(device)) {
            error = QStringLiteral("Device or resource busy");
            return false;
        }
        const auto it = ejectFailures.find(device);
        if (it != ejectFailures.end()) {
            error = it->second;
            return false;
        }
        ejected << device;
        return true;
    }

    bool unmount(const QString &device, const QString &mountPoint, QString &error) override
    {
        const auto it = unmountFailures.find(device);
        if (it != unmountFailures.end()) {
            error = it->second;
            return false;
        }
        unmounted << device + QStringLiteral(" ") + mountPoint;
        unmounted << device;
        return true;
    }

    QStringList opticalDrives() override { return drives; }

    // A mounted disc holds the tray shut, as the driver does, until unmounted.
    QStringList busyWhileMounted;
    std::map<QString, QString> unmountFailures; // device -> reason
    QStringList unmounted; // the device, and the device with its mount point
};

} // namespace zz::test
