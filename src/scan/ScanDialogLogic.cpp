/*
 * Holds the scan dialog's decisions, kept apart from its widgets. It lists drives (optical ones
 * first, then removable and fixed mounts outside system folders) and picks a default among them.
 * It finds whether a medium is already catalogued, by a path key plus disk id or label. It
 * classifies discs, proposes names, asks about enhanced CDs and server lookups, and words their
 * outcomes as notes. Dialog settings are read and written under the "Defaults" section.
 * driveList() hands out a list installed with setDriveList, or the system one while none is set.
 */
#include "scan/ScanDialogLogic.h"

#include "platform/MsgBox.h"
#include "platform/OleTypes.h"
#include "platform/Volumes.h"
#include "platform/basApiFile.h"
#include "scan/ScanServices.h"
#include "scan/ScanVolume.h"
#include "scan/cd/CddbText.h"
#include "scan/cd/uFreeDb.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/ShellGlobals.h"
#include "store/Transaction.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classCd.h"
#include "store/classData.h"

#include <QtCore/QDir>

#include <algorithm>

namespace zz::scan
{

namespace
{

    // The settings section that numberOr, RestoreScanSettings and SaveScanSettings read and write.
    const QString kDefaults = QStringLiteral("Defaults");
    const QString kCrLf = QStringLiteral("\r\n");

    // Mount points under these folders belong to the system, not to the user's media.
    bool isSystemMount(const QString &point)
    {
        // A prefix matches only that folder or something below it: "/dev" and "/dev/sda1" count,
        // "/devices" does not.
        for (const char *prefix : { "/proc", "/sys", "/dev", "/run/user", "/snap", "/boot" }) {
            const QString p = QString::fromLatin1(prefix);
            if (point == p || point.startsWith(p + QLatin1Char('/')))
                return true;
        }
        return false;
    }

    class SystemDriveList : public IDriveList
    {
    public:
        std::vector<DriveEntry> drives() override
        {
            // Optical drives come first, and their mount points and device nodes go into seen, so
            // the mount-table passes below list none of them twice.
            std::vector<DriveEntry> out = opticalDrives();
            QStringList seen;
            for (const DriveEntry &d : out)
                seen << d.path << d.device;
            const QList<MountEntry> mounts = zz::volumes().mounts();
            // Two passes over the mount table: every removable mount is listed before any fixed
            // one, each pass keeping the table's order.
            for (int32_t wanted : { int32_t(DriveRemovable), int32_t(DriveFixed) }) {
                for (const MountEntry &m : mounts) {
                    if (seen.contains(m.mountPoint) || isSystemMount(m.mountPoint))
                        continue;
                    const int32_t type = zz::volumes().driveTypeOf(m);
                    if (type != wanted)
                        continue;
                    DriveEntry d;
                    d.path = m.mountPoint;
                    d.device = m.source;
                    d.driveType = type;
                    d.label = basApiFile::GetVolumeName(m.mountPoint).VolumeLabel;
                    // A drive is ready unless the volume-name lookup gave back the not-ready text.
                    d.ready = d.label != basApiFile::diskNotReadyText();
                    // Adding the point to seen drops a later mount-table line for the same mount
                    // point.
                    seen << d.path;
                    out.push_back(d);
                }
            }
            return out;
        }

        std::vector<DriveEntry> opticalDrives() override
        {
            std::vector<DriveEntry> out;
            for (const QString &device : zz::cd::cdromDevice().opticalDrives()) {
                DriveEntry d;
                d.device = device;
                d.driveType = DriveCdRom;
                const QString mount = zz::cd::mountPointOf(device);
                // A disc that is not mounted is shown and scanned by its device node.
                d.path = mount.isEmpty() ? device : mount;
                d.label = scanVolumeName(d.path).VolumeLabel;
                d.ready = d.label != basApiFile::diskNotReadyText();
                out.push_back(d);
            }
            return out;
        }
    };

    // Installed by setDriveList; while it is null, driveList() returns the system list.
    IDriveList *g_driveList = nullptr;

    // Reads an integer setting, with def's text as the stored default; text that does not parse
    // after trimming, such as "abc" or "", gives def.
    int32_t numberOr(const QString &key, int32_t def)
    {
        bool ok = false;
        const int32_t v
            = basCommon::GetStringFromReg(key, QString::number(def), kDefaults).trimmed().toInt(&ok);
        return ok ? v : def;
    }

} // namespace

// For lists that implement only drives(): the CD-ROM entries of the full list, in its order.
std::vector<DriveEntry> IDriveList::opticalDrives()
{
    std::vector<DriveEntry> out;
    for (const DriveEntry &d : drives())
        if (d.driveType == DriveCdRom)
            out.push_back(d);
    return out;
}

IDriveList &driveList()
{
    // Built on first use and kept for the program's life; an installed list takes its place
    // without destroying it.
    static SystemDriveList system;
    return g_driveList ? *g_driveList : system;
}

void setDriveList(IDriveList *list)
{
    g_driveList = list;
}

// First ready optical drive, else first ready removable one, else the home folder; a fixed drive
// is never chosen here.
QString SelectDefaultCD(const std::vector<DriveEntry> &drives, const QString &homeFolder)
{
    for (const DriveEntry &d : drives)
        if (d.driveType == DriveCdRom && d.ready)
            return d.path;
    for (const DriveEntry &d : drives)
        if (d.driveType == DriveRemovable && d.ready)
            return d.path;
    return homeFolder;
}

DriveChoices driveChoices(const std::vector<DriveEntry> &optical, const QString &oldDrive)
{
    DriveChoices out;
    // Blank text becomes empty so it never matches, and cleaning makes "/media/cd/" and
    // "/media/cd" compare equal.
    const auto clean
        = [](const QString &p) { return p.trimmed().isEmpty() ? QString() : QDir::cleanPath(p.trimmed()); };
    const QString old = clean(oldDrive);
    for (const DriveEntry &d : optical) {
        // Only the first matching drive is ticked, because ticked is tested for being below zero;
        // a drive matches by its path or its device node.
        if (!old.isEmpty() && out.ticked < 0 && (clean(d.path) == old || clean(d.device) == old))
            out.ticked = int(out.entries.size());
        // entries and paths run in parallel: index k of entries shows paths[k].
        out.entries << d.path + QStringLiteral(": ") + d.label;
        out.paths << d.path;
    }
    return out;
}

QString mediumKey(const QString &path)
{
    if (path.trimmed().isEmpty())
        return {};
    // The last component is spelled as on disk only with a separator after it.
    QString normal = basApiFile::NormalizeDirName(basApiFile::AddTrailingSlash(path));
    if (normal.isEmpty())
        normal = path; // an audio CD's device node, or a medium that is not here now
    // The key always ends in a separator and carries no drive letter, so "/media/cd" and
    // "/media/cd/" give one key.
    return basApiFile::DropDriveLetter(basApiFile::AddTrailingSlash(normal));
}

std::vector<CatalogedMedium> catalogedMedia()
{
    std::vector<CatalogedMedium> out;
    classData data;
    // Walks the catalogue's media with GetCdFirst and GetCdNext until GetCdEof.
    for (classCd *cd = &data.GetCdFirst(); !data.GetCdEof(); cd = &data.GetCdNext()) {
        // A medium added without a scan reads back its empty path as "\",
        // which no scan stores: it stands for no folder or disc at all.
        const QString base = cd->GetCdBasepath();
        out.push_back({ cd->GetCdId(), cd->GetCdDiskId(),
            base == QLatin1String("\\") ? QString() : mediumKey(base), cd->GetCdLabel() });
    }
    return out;
}

int32_t IsCdScannedBefore(const std::vector<CatalogedMedium> &media, int32_t nRescanCdId,
    const QString &strVolumeName, int32_t nDiskId, const QString &key)
{
    const auto same
        = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
    // A label of "audio cd" in any case tells discs apart by nothing, so then only the disk id can
    // match.
    const bool labelCounts = !same(strVolumeName, QStringLiteral("audio cd"));
    int32_t found = 0;
    for (const CatalogedMedium &m : media) {
        // A medium added without a scan has no path and is no folder or disc.
        if (m.baseKey.isEmpty() || !same(m.baseKey, key))
            continue;
        // Example: a stored medium with disk id 1234 matches a new disc with id 1234 whatever its
        // label; one stored with id 0 matches only when the labels agree and labels count.
        const bool match
            = m.diskId == nDiskId || (labelCounts && m.diskId == 0 && same(m.label, strVolumeName));
        if (!match)
            continue;
        // Stops at the medium being rescanned: only matches listed before it count, and the last
        // of them is returned; 0 when there is none.
        if (m.id == nRescanCdId)
            break;
        found = m.id;
    }
    return found;
}

bool isMultiSession(const MediumFacts &facts)
{
    // Three or more numbers in the table of contents are taken as several sessions.
    return facts.tocNumbers >= 3;
}

bool isAudioCd(const MediumFacts &facts, bool enhancedTicked)
{
    // Only a CD-ROM drive's disc can be an audio CD; the enhanced tick then decides at once.
    if (facts.driveType != DriveCdRom)
        return false;
    if (enhancedTicked)
        return true;
    if (facts.disc == cd::DiscKind::Audio)
        return true;
    // A drive that cannot tell: a disc with tracks and nothing mounted.
    return facts.disc == cd::DiscKind::Unknown && !facts.mounted && facts.tocNumbers >= 2;
}

QString proposedName(const QString &folderText, const QString &volumeLabel, bool isDriveRoot)
{
    const qsizetype sep
        = std::max(folderText.lastIndexOf(QLatin1Char('/')), folderText.lastIndexOf(QLatin1Char('\\')));
    // Example: "/home/u/Music" proposes "Music"; "/home/u/" ends in a separator and falls through
    // to the volume label, as a drive root always does.
    if (!isDriveRoot && sep >= 0 && sep < folderText.size() - 1)
        return folderText.mid(sep + 1);
    // A text with no separator at all, such as "Backup", is its own proposal.
    if (!isDriveRoot && sep < 0 && !folderText.isEmpty())
        return folderText;
    return volumeLabel;
}

bool isGivenFolder(const GivenValues &given, const QString &folder)
{
    // "/media/disc" and "/media/disc/" are one folder.
    return !given.folder.trimmed().isEmpty() && !folder.trimmed().isEmpty()
        && QDir::cleanPath(given.folder.trimmed()) == QDir::cleanPath(folder.trimmed());
}

QString valueAfterDetection(const QString &typed, bool onGivenFolder, const QString &given, const QString &proposed)
{
    // Any non-blank typed text wins and is returned untrimmed; a blank one gives way to the given
    // value on the given folder, else to the proposal.
    if (!typed.trimmed().isEmpty())
        return typed;
    return onGivenFolder ? given : proposed;
}

bool askEnhancedCd(zz::ProgramSettingsRecord &s)
{
    // With enhanced-CD detection off the answer is no; with detection on and notification off it
    // is yes without asking.
    if (!s.lAssumeEnhancedCd)
        return false;
    if (!s.lNotifyEnhancedCd)
        return true;
    bool dontAsk = false;
    const int32_t answer = basMsgBox::uMsgBox(
        QStringLiteral("The CD to be scanned has multi-sessions and might be an Enhanced Audio CD!!") + kCrLf
            + kCrLf + QStringLiteral("Do you want to treat the new CD as an enhanced audio CD"),
        zz::YesNo, zz::DontShowAgainCaption, dontAsk, 10)
                               .toInt();
    // Only a button stores the tick: a box closed without one (the program
    // ending under it) answers as No and changes nothing.
    if (dontAsk && (answer == zz::ResultYes || answer == zz::ResultNo)) {
        // Yes with the tick set: stop asking from now on, keep treating such discs as enhanced.
        if (answer == zz::ResultYes) {
            s.lNotifyEnhancedCd = false;
            basCommon::SetSwitchInReg(QStringLiteral("lNotifyEnhancedCd"), false);
        } else {
            // No with the tick set leads to a second question; answering No to it stores nothing.
            const int32_t off = basMsgBox::uMsgBox(
                QStringLiteral("Do you want to turn off detection of Enhanced CDs permanently?") + kCrLf
                    + kCrLf + QStringLiteral("You can later change the setting from the Options panel!!"),
                zz::YesNo, 10)
                                    .toInt();
            if (off == zz::ResultYes) {
                s.lAssumeEnhancedCd = false;
                s.lNotifyEnhancedCd = false;
                basCommon::SetSwitchInReg(QStringLiteral("lAssumeEnhancedCd"), false);
                basCommon::SetSwitchInReg(QStringLiteral("lNotifyEnhancedCd"), false);
            }
        }
    }
    // The result follows the first box's answer only.
    return answer == zz::ResultYes;
}

AudioCdInfoValues audioInfoFromToc(const QString &toc)
{
    AudioCdInfoValues info;
    info.Album = QStringLiteral("Audio CD");
    // The album time comes from the whole table of contents, each track's time from its length in
    // seconds.
    info.Time = uFreeDb::SecondsToTimeString(static_cast<int16_t>(uFreeDb::CalAlbumlength(toc)));
    const QStringList lengths = uFreeDb::CalTracklength(toc).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Tracks are numbered from 1 in the order of the lengths; repeated spaces give no empty
    // tracks.
    for (qsizetype n = 0; n < lengths.size(); ++n)
        info.Tracks.push_back({ QStringLiteral("Track ") + QString::number(n + 1),
            uFreeDb::SecondsToTimeString(static_cast<int16_t>(lengths[n].toInt())) });
    return info;
}

ServerConsent serverLookupConsent(zz::ProgramSettingsRecord &s, bool mayAsk)
{
    // Checked in order (a server, a plain host name, an e-mail address, then consent), and the
    // first check that fails is the result.
    if (s.FreeDbUrl.trimmed().isEmpty())
        return ServerConsent::NoServer;
    // The name goes into the request's address: a host and a port, nothing more.
    if (!cd::isSafeHost(s.FreeDbUrl))
        return ServerConsent::BadServer;
    if (!cd::isEmailAddress(s.FreeDbEmail))
        return ServerConsent::NoAddress;
    // Consent given earlier is stored as lNotifyConnectFreedb being false.
    if (!s.lNotifyConnectFreedb)
        return ServerConsent::Granted;
    // Where no question may be shown, a lookup not yet consented to counts as declined.
    if (!mayAsk)
        return ServerConsent::Declined;
    const int32_t answer = basMsgBox::uMsgBox(QStringLiteral("Look up this disc on %1? The disc's table of "
                                                             "contents is sent.")
                                                  .arg(s.FreeDbUrl),
        zz::YesNo)
                               .toInt();
    if (answer != zz::ResultYes)
        return ServerConsent::Declined;
    // A Yes is remembered in the settings and the registry, so the question is not asked again.
    s.lNotifyConnectFreedb = false;
    basCommon::SetSwitchInReg(QStringLiteral("lNotifyConnectFreedb"), false);
    return ServerConsent::Granted;
}

namespace
{

    const QString kWhereToSet = QStringLiteral(" (View > Options, FreeDB).");
    const QString kDefaultsStay = QStringLiteral(": the disc keeps its default names.");

    // A server's status line as the dialog may show it: printable, and short.
    QString shownReplyLine(const QString &line)
    {
        QString shown;
        // Characters that do not print become spaces, and simplified then trims and collapses the
        // runs.
        for (const QChar c : line)
            shown += c.isPrint() ? c : QChar(u' ');
        shown = shown.simplified();
        // A line longer than 80 keeps 79 characters plus an ellipsis, so it shows at most 80.
        if (shown.size() > 80)
            shown = shown.left(79) + QChar(0x2026);
        return shown;
    }

} // namespace

QString serverConsentNote(ServerConsent consent, const QString &server)
{
    switch (consent) {
    case ServerConsent::NoServer:
        return QStringLiteral("Audio CD not looked up: no CDDB server is set") + kWhereToSet;
    case ServerConsent::BadServer:
        return QStringLiteral("Audio CD not looked up: \"%1\" is not a server name").arg(server) + kWhereToSet;
    case ServerConsent::NoAddress:
        return QStringLiteral("Audio CD not looked up: the CDDB server needs an e-mail address") + kWhereToSet;
    case ServerConsent::Declined:
        return QStringLiteral("Audio CD not looked up on %1.").arg(server);
    case ServerConsent::Granted:
        // Granted has no note: the caller gets an empty string.
        break;
    }
    return {};
}

QString serverLookupRunningNote(const QString &server)
{
    return QStringLiteral("Looking up this disc on %1").arg(server) + QChar(0x2026);
}

QString serverLookupNote(const QString &server, const ServerLookupOutcome &o)
{
    // A result of 2 means one match; any other non-zero result names the disc from the first of
    // several.
    if (o.result == 2)
        return QStringLiteral("Audio CD named from %1.").arg(server);
    if (o.result != 0)
        return QStringLiteral("Audio CD named from %1 (the first of several matches).").arg(server);
    // With no result, a non-zero error number names a transport failure; only error 0 goes on to
    // read the server's status line.
    switch (o.errorNumber) {
    case 0:
        break;
    case uFreeDb::errTimeout:
        return server + QStringLiteral(" did not answer in time") + kDefaultsStay;
    case uFreeDb::errReplyTooLong:
        return server + QStringLiteral(" sent a reply larger than the program accepts") + kDefaultsStay;
    case uFreeDb::errBadReply:
        return server + QStringLiteral(" sent a reply that could not be understood") + kDefaultsStay;
    default:
        return server + QStringLiteral(" could not be reached (") + uFreeDb::errDesc(o.errorNumber)
            + QLatin1Char(')') + kDefaultsStay;
    }
    const QString line = shownReplyLine(o.replyLine);
    // The status code is the line's first three characters when they read as a number of at least
    // 100: "202 No match" gives 202, "ok" gives 0.
    const int32_t code = line.size() >= 3 && line.left(3).toInt() >= 100 ? line.left(3).toInt() : 0;
    // 202 and 401 are read as the disc being unknown; any other code is shown with its line.
    if (code == 202 || code == 401)
        return server + QStringLiteral(" does not know this disc") + kDefaultsStay;
    if (code != 0)
        return server + QStringLiteral(" answered with an error (") + line + QLatin1Char(')') + kDefaultsStay;
    return server + QStringLiteral(" sent a reply that could not be understood") + kDefaultsStay;
}

ScanDialogSettings RestoreScanSettings()
{
    ScanDialogSettings s;
    // Each value falls back to the struct's own default when missing or not a number.
    s.width = numberOr(QStringLiteral("scan_width"), s.width);
    s.height = numberOr(QStringLiteral("scan_height"), s.height);
    s.chkScanMp3 = numberOr(QStringLiteral("scan_chkScanMp3"), s.chkScanMp3);
    s.chkScanZip = numberOr(QStringLiteral("scan_chkScanZip"), s.chkScanZip);
    s.chkScanDirectoriesOnly
        = numberOr(QStringLiteral("scan_chkScanDirectoriesOnly"), s.chkScanDirectoriesOnly);
    s.fldFilesInclude
        = basCommon::GetStringFromReg(QStringLiteral("scan_fldFilesInclude"), s.fldFilesInclude, kDefaults);
    s.fldFilesExclude
        = basCommon::GetStringFromReg(QStringLiteral("scan_fldFilesExclude"), s.fldFilesExclude, kDefaults);
    return s;
}

void SaveScanSettings(const ScanDialogSettings &s)
{
    // Writes the same keys RestoreScanSettings reads, all numbers as decimal text.
    basCommon::SetStringInReg(QStringLiteral("scan_width"), QString::number(s.width), kDefaults);
    basCommon::SetStringInReg(QStringLiteral("scan_height"), QString::number(s.height), kDefaults);
    basCommon::SetStringInReg(QStringLiteral("scan_chkScanMp3"), QString::number(s.chkScanMp3), kDefaults);
    basCommon::SetStringInReg(QStringLiteral("scan_chkScanZip"), QString::number(s.chkScanZip), kDefaults);
    basCommon::SetStringInReg(
        QStringLiteral("scan_chkScanDirectoriesOnly"), QString::number(s.chkScanDirectoriesOnly), kDefaults);
    basCommon::SetStringInReg(QStringLiteral("scan_fldFilesInclude"), s.fldFilesInclude, kDefaults);
    basCommon::SetStringInReg(QStringLiteral("scan_fldFilesExclude"), s.fldFilesExclude, kDefaults);
}

int32_t AddCdDirect(const QString &name, const QString &notes, int32_t categoryId)
{
    try {
        classData data;
        CdTransfer cd;
        cd.Name = name;
        cd.Notes = notes;
        cd.Label = name;
        cd.LastScanned = zz::oleNow();
        cd.MediaType = DriveCdRom;
        cd.Category = categoryId;
        // The medium gets the default CD icon and counts as a CD-ROM.
        cd.IconKey = zz::store::icons().GetDefaultCdIconKey(DriveCdRom);
        // The record stays unlinked until the commit: a failure before it
        // leaves nothing the catalogue shows.
        zz::store::Transaction tx(data);
        const int32_t id = basClasses::recCdAppend(data, cd);
        // The commit links the record in before the transaction is written.
        data.GetCdCommit(id);
        tx.commit();
        return id;
    } catch (const std::exception &e) {
        // Any std::exception is logged and 0 is returned in place of an id.
        logError(QStringLiteral("frmScan.AddCdDirect"), e, 0);
        return 0;
    }
}

} // namespace zz::scan
