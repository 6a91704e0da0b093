/*
 * Carries out the ICdromDevice calls on Linux. LinuxCdromDevice opens the device node anew for
 * each call through the Fd guard and issues SG_IO or CD-ROM ioctls. It unmounts through UDisks2
 * and falls back to the umount program. cdromDevice hands out that driver unless setCdromDevice
 * has put another object into g_device, which every caller shares. The free functions map a path
 * to its device node, its mount point and its volume label, using the mount table from volumes()
 * and the udev label links.
 */
#include "scan/cd/CdDevice.h"

#include "platform/Volumes.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zz::cd {
namespace {

// Unmounted and Refused end the attempt; NotThere means UDisks2 gave no usable answer, which lets
// unmount fall back to the umount program.
enum class UdisksAnswer { Unmounted, Refused, NotThere };

// Asks UDisks2 on the system bus, which lets the desktop's user unmount
// removable media without privileges.
UdisksAnswer unmountByUdisks(const QString &device, QString &error)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return UdisksAnswer::NotThere;
    // A link such as /dev/cdrom is resolved first because UDisks2 names block objects after the
    // kernel device, such as sr0; if resolving fails the given name is used as is.
    const QString real = QFileInfo(device).canonicalFilePath();
    const QString block = QFileInfo(real.isEmpty() ? device : real).fileName();
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.UDisks2"),
        QStringLiteral("/org/freedesktop/UDisks2/block_devices/") + block,
        QStringLiteral("org.freedesktop.UDisks2.Filesystem"), QStringLiteral("Unmount"));
    // Unmount takes one options dictionary; an empty map asks for the defaults.
    call << QVariantMap();
    // Blocks for up to 60 seconds, since releasing a busy disc can take a while.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 60000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return UdisksAnswer::Unmounted;
    const QString name = reply.errorName();
    // These errors mean no service, object or method answered, not that the unmount was refused.
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
        || name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject")
        || name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
        return UdisksAnswer::NotThere;
    error = reply.errorMessage();
    return UdisksAnswer::Refused;
}

// The umount program, run with an argument list (never through a shell).
bool unmountByProgram(const QString &mountPoint, QString &error)
{
    QProcess p;
    // "--" ends option parsing, so a mount point starting with "-" is still taken as a path.
    p.start(QStringLiteral("umount"), {QStringLiteral("--"), mountPoint});
    if (!p.waitForStarted(5000)) {
        error = p.errorString();
        return false;
    }
    // After the timeout the process is killed and briefly waited for, so the child does not keep
    // running past this call.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(1000);
        error = QStringLiteral("umount did not finish");
        return false;
    }
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    // stderr carries umount's own reason; a generic text replaces it when that is empty.
    error = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (error.isEmpty())
        error = QStringLiteral("umount failed");
    return false;
}

// Closes the descriptor on every way out.
class Fd
{
public:
    // O_NONBLOCK lets a CD-ROM node open with no disc or an open tray, so status queries still
    // work then.
    explicit Fd(const QString &path) : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd;
};

class LinuxCdromDevice : public ICdromDevice
{
public:
    bool passThroughRead(const QString &device, const QByteArray &cdb, QByteArray &response) override
    {
        Fd fd(device);
        // The CDB must fit the 16-byte command buffer below, and an empty response would leave no
        // room for data.
        if (!fd.ok() || cdb.size() > 16 || response.isEmpty())
            return false;
        unsigned char cmd[16] = {};
        std::memcpy(cmd, cdb.constData(), static_cast<size_t>(cdb.size()));
        unsigned char sense[32] = {};
        sg_io_hdr_t io{};
        io.interface_id = 'S';
        io.cmd_len = static_cast<unsigned char>(cdb.size());
        io.cmdp = cmd;
        io.dxfer_direction = SG_DXFER_FROM_DEV;
        io.dxfer_len = static_cast<unsigned int>(response.size());
        io.dxferp = response.data();
        io.mx_sb_len = 14;
        io.sbp = sense;
        io.timeout = 5000; // milliseconds: the drive gets five seconds
        if (::ioctl(fd.get(), SG_IO, &io) < 0)
            return false;
        // Only a transfer without host, driver or SCSI status errors counts as success.
        return (io.info & SG_INFO_OK_MASK) == SG_INFO_OK;
    }

    bool readTocIoctl(const QString &device, IoctlToc &toc) override
    {
        Fd fd(device);
        if (!fd.ok())
            return false;
        cdrom_tochdr hdr{};
        if (::ioctl(fd.get(), CDROMREADTOCHDR, &hdr) < 0)
            return false;
        // toc is reset before filling, so a failure further down leaves it holding only what was
        // read so far.
        toc = IoctlToc{};
        toc.first = hdr.cdth_trk0;
        toc.last = hdr.cdth_trk1;
        if (toc.first < 1 || toc.last < toc.first || toc.last > kMaxTracks)
            return false;
        const auto readEntry = [&fd](int track, TocEntry &out) {
            cdrom_tocentry e{};
            e.cdte_track = static_cast<__u8>(track);
            e.cdte_format = CDROM_MSF;
            if (::ioctl(fd.get(), CDROMREADTOCENTRY, &e) < 0)
                return false;
            // ADR goes into the high nibble and control into the low one, the layout
            // kAudioAdrControl uses: ADR 1 with no control bits gives 0x10.
            out.adrControl = static_cast<uint8_t>((e.cdte_adr << 4) | e.cdte_ctrl);
            out.minute = e.cdte_addr.msf.minute;
            out.second = e.cdte_addr.msf.second;
            out.frame = e.cdte_addr.msf.frame;
            return true;
        };
        for (int t = toc.first; t <= toc.last; ++t) {
            TocEntry entry;
            if (!readEntry(t, entry))
                return false;
            toc.tracks.push_back(entry);
        }
        // The lead-out is read last, under the driver's lead-out track number.
        return readEntry(CDROM_LEADOUT, toc.leadout);
    }

    DriveStatus driveStatus(const QString &device) override
    {
        Fd fd(device);
        if (!fd.ok())
            return DriveStatus::Unknown;
        // A failing ioctl returns -1, which falls to the default and reports Unknown.
        switch (::ioctl(fd.get(), CDROM_DRIVE_STATUS, CDSL_CURRENT)) {
        case CDS_NO_DISC:
            return DriveStatus::NoDisc;
        case CDS_TRAY_OPEN:
            return DriveStatus::TrayOpen;
        case CDS_DRIVE_NOT_READY:
            return DriveStatus::NotReady;
        case CDS_DISC_OK:
            return DriveStatus::DiscOk;
        default:
            return DriveStatus::Unknown;
        }
    }

    DiscKind discKind(const QString &device) override
    {
        Fd fd(device);
        if (!fd.ok())
            return DiscKind::Unknown;
        switch (::ioctl(fd.get(), CDROM_DISC_STATUS, 0)) {
        case CDS_NO_DISC:
        // An open tray is reported as no disc, since nothing can be read either way.
        case CDS_TRAY_OPEN:
            return DiscKind::NoDisc;
        case CDS_AUDIO:
            return DiscKind::Audio;
        case CDS_MIXED:
            return DiscKind::Mixed;
        case CDS_DATA_1:
        case CDS_DATA_2:
        case CDS_XA_2_1:
        case CDS_XA_2_2:
            return DiscKind::Data;
        default:
            return DiscKind::Unknown;
        }
    }

    bool eject(const QString &device, QString &error) override
    {
        Fd fd(device);
        if (!fd.ok()) {
            error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        if (::ioctl(fd.get(), CDROMEJECT, 0) < 0) {
            // EBUSY: the disc is mounted or held open by another program.
            error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        return true;
    }

    bool unmount(const QString &device, const QString &mountPoint, QString &error) override
    {
        // A refusal from UDisks2 is final; umount runs only when UDisks2 is not there.
        switch (unmountByUdisks(device, error)) {
        case UdisksAnswer::Unmounted:
            return true;
        case UdisksAnswer::Refused:
            return false;
        case UdisksAnswer::NotThere:
            break;
        }
        return unmountByProgram(mountPoint, error);
    }

    QStringList opticalDrives() override
    {
        QStringList drives;
        const QDir block(QStringLiteral("/sys/block"));
        // Each sr entry of /sys/block is a kernel optical drive; sorting is by name, so sr10 comes
        // before sr2.
        const QStringList names = block.entryList({QStringLiteral("sr*")}, QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &name : names) {
            const QString node = QStringLiteral("/dev/") + name;
            // Only drives whose node exists under /dev are returned.
            if (QFileInfo::exists(node))
                drives << node;
        }
        return drives;
    }
};

// setCdromDevice only stores the pointer; the object is not owned here and must outlive its use.
ICdromDevice *g_device = nullptr;

// Decodes the \xhh escapes udev writes into link names.
QString unescapeName(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // An escape needs a backslash, an x and two more characters; "My\x20Disc" becomes "My
        // Disc", and an escape with non-hexadecimal characters is copied unchanged.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] == 'x') {
            bool ok = false;
            const int code = field.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(static_cast<char>(code));
                // Together with the loop step this skips the whole four-character escape.
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QString::fromUtf8(out);
}

} // namespace

ICdromDevice &cdromDevice()
{
    // Built on first use and kept for the rest of the program.
    static LinuxCdromDevice linuxDevice;
    return g_device ? *g_device : linuxDevice;
}

void setCdromDevice(ICdromDevice *device) { g_device = device; }

QString resolveCdDevice(const QString &drive)
{
    const QString text = drive.trimmed();
    // A device path is only tidied, not checked for existence.
    if (text.startsWith(QLatin1String("/dev/")))
        return QDir::cleanPath(text);
    // Otherwise the path must lie on a mounted volume whose source is a device node; other sources
    // give an empty result.
    const std::optional<zz::MountEntry> mount = zz::volumes().mountOf(text);
    if (!mount || !mount->source.startsWith(QLatin1String("/dev/")))
        return {};
    return mount->source;
}

QString mountPointOf(const QString &device)
{
    QString point;
    for (const zz::MountEntry &m : zz::volumes().mounts()) {
        if (m.source == device)
            point = m.mountPoint; // the last mount on a device is the one in use
    }
    return point;
}

QString volumeLabelOf(const QString &device)
{
    // Both sides are compared after canonicalization, so a link pointing at the device through a
    // relative path still matches; a device that cannot be resolved has no label.
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return {};
    const QDir byLabel(QStringLiteral("/dev/disk/by-label"));
    for (const QFileInfo &link : byLabel.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (link.canonicalFilePath() == target)
            return unescapeName(QFile::encodeName(link.fileName()));
    }
    return {};
}

} // namespace zz::cd
