#pragma once
// The start routine: version, paths, splash, settings, fonts, the choice of
// catalogue, the notices, the file association, then the main window.

#include "platform/basApiFile.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace basCommon {

// Why the file at path cannot be opened as a catalogue, as the message the
// user reads; empty when it can (a catalogue of this or the older format)
// and when nothing is there yet (opening creates a new catalogue then).
QString CatalogRefusal(const QString &path);

// The catalogue the program opens: the whole command line as one path when
// it names an existing catalogue (a bare name is looked for beside the
// program), else the first recent file, else the default catalogue; it must
// exist, otherwise the program starts without a catalogue (empty). A file
// that stays read-only is opened for viewing. A command line that names no
// file as a whole is read as "[catalogue] /Scan <folder>" (the file
// manager's folder command passes the second part alone): the folder is
// catalogued into the catalogue named before it, or into the one that opens
// anyway when none is. A command line naming nothing usable is ignored with
// a notice, and so is a folder with no catalogue to go into. Relative paths
// of the command line are made absolute as it is read (AbsoluteFromFolder),
// so that the catalogue is known (and remembered) by the file it is; a
// recent file kept as a relative path names no one file and is passed over.
struct CatalogChoice
{
    QString commandLine;
    QString historyFirst;      // "History"/"HistoryMenu1", empty when none
    QString defaultCatalog;    // "Zozivo.cd" where the program keeps its files
    QString programFolder;     // where a bare name is looked for
    // The current folder at the start, which the command line's other
    // relative paths are read against; empty: they are taken as they are.
    QString currentFolder;
    std::function<bool(const QString &)> fileExists;
    // basApiFile::CheckDataFileWritable: offers to make a read-only file
    // writable.
    std::function<basApiFile::DataFileCheck(const QString &)> ensureWritable;
    // Optional: whether a path is a folder, and CatalogRefusal.
    std::function<bool(const QString &)> isFolder;
    std::function<QString(const QString &)> refusal;
    // Optional: the file system's resolution of a path, for
    // AbsoluteFromFolder; realpath when not given.
    std::function<QString(const QString &)> realPath;
};
// A path as the kernel reads it from folder: a relative one put after folder
// as it is written (none given: left relative), then each "." and ".." and
// a trailing "/" resolved through the file system by realPath (realpath
// when not given), so that "link/.." is the folder above where the link
// leads and the text names the file the kernel opens. The other names stay
// as written (a link not followed by ".." is kept). A path the file system
// cannot resolve so is given back whole, unresolved.
QString AbsoluteFromFolder(
    const QString &path, const QString &folder, const std::function<QString(const QString &)> &realPath = {});

// notice, when given, receives what the user is told about a command line
// that was not used (empty when there is nothing to say); access, whether
// the chosen file is writable and why it could not be made so; scanFolder,
// the folder to catalog once the window is up (empty: none).
QString ChooseCatalogPath(const CatalogChoice &c, QString *notice = nullptr,
                          basApiFile::DataFileCheck *access = nullptr, QString *scanFolder = nullptr);

// What the user is told when a catalogue opens for viewing because it could
// not be made writable.
QString ViewingOnlyText(const QString &path, const basApiFile::DataFileCheck &check);
// Takes the writer's lock of the catalogue the window opens (or lets the
// last one go when it opens read-only): true when it opens for viewing,
// which a catalogue another window is changing does, and the user is told.
bool OpensForViewing(const QString &path, bool readOnly);
// Writes the last-opened date of the catalogue the window opened for
// changes, once its checks have passed; nothing when it opened for viewing.
void StampOwedDate();
// A message box shown once the main window is on screen (at once when it
// is), after any box told before it: the store's notices come this way too.
// Words still waiting to be shown are not queued again.
void tellOnceTheWindowIsUp(const QString &text);
// Shows now what waits to be told, when the window is on screen: the
// window's own first box (the tip of the day) comes after it, never under.
void tellWhatWaits();

// Qt splits the command line; the program takes it as one text.
QString JoinCommandLine(const QStringList &arguments);

void CleanUp1();
bool isFontValid(const QString &fontName);
QString SelectValidFont();
// The interface font a start takes: "Fonts"/"Default" of the settings, or
// SelectValidFont when that font is not installed.
QString StartupFontName();

// What the start hands over to: the main window, created and loaded, with
// the view chosen, then started.
struct MainWindowStart
{
    std::function<void(bool explorerView)> createMainWindow;
    // Fills the icon library (before the interface font is chosen).
    std::function<void()> prepareIcons;
    // Given the folder the command line asks to catalog (empty: none).
    std::function<void(const QString &scanFolder)> menuStart;
};

// Whether a build from buildDate counts as very old on today.
bool IsVeryOld(const QDate &buildDate, const QDate &today);
// The day this program was built.
QDate BuildDate();

// The very-old-version notice (once per version unless kept on), for a
// build older than two years on today.
void ShowVeryOldNotice(const QDate &today = QDate::currentDate());

// Runs the start sequence; returns false when the program cannot go on.
bool main(const QStringList &arguments, const MainWindowStart &mainWindow);

} // namespace basCommon
