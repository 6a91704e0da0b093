#pragma once
// Tells its owner when a disc is put into an optical drive or taken out.
// Linux sends no such message to a window, so the watcher asks the drives
// (CDROM_DRIVE_STATUS) and the mount table every few seconds and compares.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <cstdint>
#include <functional>
#include <map>

class cCdChanger : public QObject
{
    Q_OBJECT

public:
    explicit cCdChanger(QObject *parent = nullptr);
    ~cCdChanger() override;

    // Watches on behalf of the window (moving from any earlier one); the
    // drives' current state is the starting point, so nothing is raised for
    // discs already in.
    void Attach(QObject *window);
    void Detach();
    bool isAttached() const { return !m_window.isNull(); }

    bool EnableCdChanger() const { return m_enabled; }
    void setEnableCdChanger(bool enabled) { m_enabled = enabled; }

    // Which drives hold a medium now, by device node.
    using Probe = std::function<std::map<QString, bool>()>;
    void setProbe(Probe probe) { m_probe = std::move(probe); }
    static std::map<QString, bool> probeDrives();
    void setPollInterval(int ms) { m_timer.setInterval(ms); }

    // One comparison with the last look; raises CDROMChanged for each drive
    // whose medium came (1) or went (2). Drives seen for the first time only
    // set the starting point.
    void poll();

signals:
    void CDROMChanged(int32_t kind);

private:
    QPointer<QObject> m_window;
    bool m_enabled = false;
    QTimer m_timer;
    Probe m_probe;
    std::map<QString, bool> m_last;
};
