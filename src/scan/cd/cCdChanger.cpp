/*
 * Watches the optical drives for a disc coming or going by polling. Once a window is attached, a
 * timer runs poll, which compares the probe's drive map with the one kept from the last look. It
 * emits CDROMChanged for each drive whose state flipped, but only while the changer is enabled.
 * Attach and Detach own the timer and the kept map.
 */
#include "scan/cd/cCdChanger.h"

#include "scan/cd/CdDevice.h"
#include "platform/basError.h"

using namespace zz::cd;

// probeDrives is the default probe; setProbe can replace it, and a null probe makes Attach start
// from an empty map and poll do nothing.
cCdChanger::cCdChanger(QObject *parent) : QObject(parent), m_probe(&cCdChanger::probeDrives)
{
    m_timer.setInterval(2000);
    connect(&m_timer, &QTimer::timeout, this, &cCdChanger::poll);
}

cCdChanger::~cCdChanger() = default;

void cCdChanger::Attach(QObject *window)
{
    try {
        // Detaching first leaves at most one window watched, with a fresh starting map.
        Detach();
        if (!window)
            return;
        m_window = window;
        // Watching stops by itself when the window is destroyed.
        connect(window, &QObject::destroyed, this, &cCdChanger::Detach);
        m_last = m_probe ? m_probe() : std::map<QString, bool>{};
        m_timer.start();
    } catch (...) {
        basError::HandleError(QStringLiteral("cCdChanger.Attach"), 3, QString());
    }
}

void cCdChanger::Detach()
{
    try {
        if (m_window)
            disconnect(m_window, &QObject::destroyed, this, &cCdChanger::Detach);
        m_window.clear();
        m_timer.stop();
        m_last.clear();
    } catch (...) {
        basError::HandleError(QStringLiteral("cCdChanger.Detach"), 3, QString());
    }
}

std::map<QString, bool> cCdChanger::probeDrives()
{
    std::map<QString, bool> present;
    ICdromDevice &device = cdromDevice();
    for (const QString &drive : device.opticalDrives()) {
        const bool mounted = !mountPointOf(drive).isEmpty();
        // Without permission to ask the drive, a mounted disc still counts.
        present[drive] = mounted || device.driveStatus(drive) == DriveStatus::DiscOk;
    }
    return present;
}

void cCdChanger::poll()
{
    try {
        if (!m_probe)
            return;
        const std::map<QString, bool> now = m_probe();
        for (const auto &[drive, hasMedium] : now) {
            const auto before = m_last.find(drive);
            // A drive new to the map only sets a starting point, and an unchanged state raises
            // nothing.
            if (before == m_last.end() || before->second == hasMedium)
                continue;
            if (m_enabled)
                emit CDROMChanged(hasMedium ? 1 : 2);
        }
        // The map is kept even while the changer is disabled, so changes made then are never
        // reported later. Drives missing from this look drop out and count as new when they
        // return.
        m_last = now;
    } catch (...) {
        basError::HandleError(QStringLiteral("cCdChanger.ISubclass_WindowProc"), 0, QString());
    }
}
