#pragma once
// Opening catalogued files and folders from their media: the item's path is
// rebuilt from the catalogue, the user is asked for the medium when it is not
// there, and the desktop opens the file with its own program (never through
// a shell). A catalogued zip file opens in the zip viewer instead.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <cstdint>
#include <functional>

namespace zz {

// How the desktop's opener ended when it failed after it started: its exit
// status (xdg-open's: 3 when it found no program for the item, 4 when the
// program it chose failed or could not start) and the last line it printed
// on its error output, which names what went wrong.
struct LaunchFailure
{
    int exitCode = 0;
    QString reason;
};
inline constexpr int kOpenerFoundNoProgram = 3;

// The line of an opener's error output that says why it failed: the last
// one with text, without the opener's own name and line number in front
// ("/usr/bin/xdg-open: 804: x-terminal-emulator: not found" gives
// "x-terminal-emulator: not found").
QString openerFailureReason(const QByteArray &errorOutput);

// What opening needs of other windows: the drive chooser of the scan
// subsystem, the zip viewer, and the desktop's opener (tests answer it).
class ILaunchHost
{
public:
    virtual ~ILaunchHost() = default;
    // The folder where the medium now is, or empty when the user gave up.
    virtual QString AskNewCd(const QString &prompt, const QString &currentDrive) { return {}; }
    virtual void ShowZip(int32_t fileId);
    // Hands url to the desktop's opener. False when it cannot be handed on;
    // failedLater runs when the opener ends in failure after it started
    // (no program for the item, a program that cannot run, a terminal
    // program with no terminal).
    virtual bool openUrl(const QUrl &url, const std::function<void(const LaunchFailure &)> &failedLater);
};
void setLaunchHost(ILaunchHost *host);
ILaunchHost &launchHost();

// Where the desktop records which program opens which type of file: the
// XDG MIME application lists and desktop entries, and mailcap files.
struct DesktopAssociations
{
    QStringList listFiles;   // mimeapps.list, defaults.list, mimeinfo.cache
    QStringList desktopDirs; // folders of *.desktop entries
    QStringList mailcaps;
};
// This system's: the XDG config and data folders, ~/.mailcap, /etc/mailcap.
DesktopAssociations systemAssociations();
// Whether some program is associated with the type of the file at path (or
// a type it derives from). The desktop's opener starts and then fails on
// its own, unseen, for a file no program takes.
bool desktopOpensFile(const QString &path, const DesktopAssociations &where);

// The native path of a catalogued item: the medium's root (found from the
// base path the medium was scanned at) and the stored "\" path below it.
// Empty when the stored path would leave the medium ("..").
QString MediumRoot(const QString &basePath, const QString &storedFullName);
QString NativeItemPath(const QString &root, const QString &storedFullName);

} // namespace zz

namespace basCommon {

bool IsZipScanned(int32_t fileId);
void ViewZipContents(int32_t fileId);
void ExecuteZip(int32_t fileId);
void ExecuteFile(int32_t fileId);
void ExecuteFileUsingName(const QString &path);
void ExecuteDir(int32_t dirId);

} // namespace basCommon
