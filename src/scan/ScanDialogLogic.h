#pragma once
// What the scan dialog decides, without its window: the drives it offers and
// the one it opens on, the "scanned before" rule, the classification of the
// chosen medium, the enhanced-CD question, the remembered choices and the
// medium added without a scan.

#include "scan/ScanTypes.h"
#include "scan/cd/CdDevice.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <vector>

namespace zz
{
struct ProgramSettingsRecord;
}

namespace zz::scan
{

// One drive as the scan dialog and the drive chooser see it.
struct DriveEntry {
    QString path; // mount point; the device node of an optical drive with nothing mounted
    QString device; // the device node ("/dev/sr0"), or the mount's source
    QString label; // volume label; "Audio CD"; "..Disk Not Ready.." without a medium
    int32_t driveType = 0; // 5 optical, 2 removable, 3 fixed
    bool ready = false; // holds a readable medium
};

// The drives of this system: optical drives first, then removable media,
// then fixed volumes. Tests install a list of their own.
class IDriveList
{
public:
    virtual ~IDriveList() = default;
    virtual std::vector<DriveEntry> drives() = 0;
    // Optical drives only (the drive chooser); the default filters drives().
    virtual std::vector<DriveEntry> opticalDrives();
};
IDriveList &driveList();
void setDriveList(IDriveList *list); // nullptr: the system's

// The drive a new scan opens on: the first optical drive holding a disc, else
// the first removable medium that is ready, else the home folder.
QString SelectDefaultCD(const std::vector<DriveEntry> &drives, const QString &homeFolder);

// The entries of the drive chooser: one per optical drive, "<path>: <label>",
// and the entry of the drive the medium was catalogued in (-1 when none).
struct DriveChoices {
    QStringList entries;
    QStringList paths; // what choosing each entry returns
    int ticked = -1;
};
DriveChoices driveChoices(const std::vector<DriveEntry> &optical, const QString &oldDrive);

// A catalogued medium as the duplicate rule compares it.
struct CatalogedMedium {
    int32_t id = 0;
    int32_t diskId = 0;
    QString baseKey; // its base path without the mount part (mediumKey)
    QString label; // the volume label stored with it
};

// The comparison key of a path: what lies below its mount point, so that the
// same disc or folder matches wherever it is mounted now.
QString mediumKey(const QString &path);
// Every medium of the current catalogue, in catalogue order.
std::vector<CatalogedMedium> catalogedMedia();
// The last medium before rescanId (all of them for a new scan) that has the
// same disk id and key, or, for a label other than "Audio CD", disk id 0 and
// the same label and key. Case is ignored. 0 when none.
int32_t IsCdScannedBefore(const std::vector<CatalogedMedium> &media, int32_t nRescanCdId,
    const QString &strVolumeName, int32_t nDiskId, const QString &key);

// What detection knows of the chosen medium.
struct MediumFacts {
    int32_t driveType = 0;
    int tocNumbers = 0; // start addresses and the lead-out in the table of contents
    cd::DiscKind disc = cd::DiscKind::Unknown;
    bool mounted = true; // a file system of the disc is mounted (data or enhanced CD)
};
// Two tracks and the lead-out or more: a multi-session disc that may be an
// enhanced audio CD.
bool isMultiSession(const MediumFacts &facts);
// The audio decision: a ticked enhanced-CD box always; otherwise a disc that
// holds audio tracks only (or, where the drive cannot tell, an unmounted disc
// with a table of contents).
bool isAudioCd(const MediumFacts &facts, bool enhancedTicked);
// The name proposed for a medium: the last folder of the path, or the volume
// label for a drive root (a mount point, a device node, or a path that ends
// in a separator).
QString proposedName(const QString &folderText, const QString &volumeLabel, bool isDriveRoot);

// What a rescan opens on: the folder the medium was read from and the name
// and notes the user gave it; all empty for a new scan.
struct GivenValues {
    QString folder;
    QString name;
    QString notes;
};
// Whether the folder now chosen is the one the rescanned medium was read from.
bool isGivenFolder(const GivenValues &given, const QString &folder);
// What a field detection fills (the name; an audio CD's notes) shows once
// detection has read a folder: what the user typed there in this dialog
// (empty: nothing); else, on the rescanned medium's own folder, what the
// user gave the medium; else what detection proposes for the folder.
// Detection proposing over a rescanned medium's name would lose the name the
// user chose for it.
QString valueAfterDetection(const QString &typed, bool onGivenFolder, const QString &given, const QString &proposed);

// The enhanced-CD question for a multi-session disc; true when the box is to
// be ticked. Asks only with lAssumeEnhancedCd set and lNotifyEnhancedCd on;
// stores the switches the user turns off.
bool askEnhancedCd(zz::ProgramSettingsRecord &settings);

// The audio values of a table of contents before any lookup: "Audio CD",
// the disc's playing time and "Track n" with each track's time.
AudioCdInfoValues audioInfoFromToc(const QString &toc);

// Whether an audio CD may be looked up on the CDDB server of the settings:
// a server and an e-mail address are set, and the owner agreed to send the
// disc's table of contents there. The question comes before the first
// lookup only (a Yes is stored in lNotifyConnectFreedb); mayAsk false
// answers Declined without asking (the owner said No in this dialog).
enum class ServerConsent { Granted, NoServer, BadServer, NoAddress, Declined };
ServerConsent serverLookupConsent(zz::ProgramSettingsRecord &settings, bool mayAsk);
// The status line for a lookup that did not start.
QString serverConsentNote(ServerConsent consent, const QString &server);

// The status line while the server lookup runs.
QString serverLookupRunningNote(const QString &server);

// What a finished server lookup gave.
struct ServerLookupOutcome {
    int32_t result = 0; // of uFreeDb.LookupMediaByToc
    int32_t errorNumber = 0; // the last ProtocolError, 0 when none came
    QString replyLine; // uFreeDb.LastReplyLine
};
// The status line after a server lookup: named, no match, or why the server
// gave nothing (no answer in time, a reply too large, unreachable, an error).
QString serverLookupNote(const QString &server, const ServerLookupOutcome &outcome);

// The dialog's remembered choices (section "Defaults", keys "scan_...").
struct ScanDialogSettings {
    int32_t width = 8000; // twips
    int32_t height = 4500;
    int32_t chkScanMp3 = 1;
    int32_t chkScanZip = 1;
    int32_t chkScanDirectoriesOnly = 0;
    QString fldFilesInclude = QStringLiteral("*.*");
    QString fldFilesExclude;
};
// A value that is not a number keeps its own default; the others still load.
ScanDialogSettings RestoreScanSettings();
void SaveScanSettings(const ScanDialogSettings &s);

// Appends and commits a medium without directories; its id, or 0 when any
// step failed (nothing of it is then linked into the catalogue).
int32_t AddCdDirect(const QString &name, const QString &notes, int32_t categoryId);

} // namespace zz::scan
