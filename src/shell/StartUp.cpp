#include "shell/StartUp.h"

#include "platform/Folders.h"
#include "platform/MsgBox.h"
#include "platform/ProgramEnd.h"
#include "platform/Settings.h"
#include "platform/basApiFile.h"
#include "platform/basError.h"
#include "services/Association.h"
#include "services/ServiceHooks.h"
#include "shell/basInternet.h"
#include "shell/frmSplash.h"
#include "shellbase/CatalogueHold.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/ShellGlobals.h"
#include "shellbase/basLanguage.h"
#include "shellbase/WindowFunctions.h"
#include "shellbase/basResources.h"
#include "store/CatalogFile.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"
#include "store/classData.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <QtWidgets/QApplication>

#include <utility>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace basCommon {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
std::unique_ptr<frmSplash> g_splash;
// From the program's start until its main window is made.
bool g_starting = false;
// What the start has to tell once the window is up, in the order it came.
QStringList g_toTell;
bool g_tellArmed = false; // a look again is on its way
bool g_telling = false;
// The catalogue whose window opened it for changes and whose last-opened
// date waits until what the window reads has been checked.
QString g_dateOwed;
} // namespace

QString JoinCommandLine(const QStringList &arguments)
{
    return arguments.mid(1).join(QLatin1Char(' '));
}

QString CatalogRefusal(const QString &path)
{
    const QFileInfo info(path);
    const QString shown = QDir::toNativeSeparators(path);
    if (info.isDir())
        return QStringLiteral("\"%1\" is a folder, not a Zozivo catalog.").arg(shown);
    if (!info.exists())
        return QString(); // created when missing
    const QString leftAsItIs = QStringLiteral("\r\n\r\nIt was left as it is.");
    // Whether it can be read is asked first: no question of making it
    // writable, nor a window that could only view it, helps a file the user
    // may not read.
    const zz::CatalogueMark mark = zz::catalogueMark(path);
    if (mark.openError != 0)
        return QStringLiteral("The file \"%1\" cannot be read: %2.")
                   .arg(shown, QString::fromLocal8Bit(std::strerror(mark.openError)))
            + leftAsItIs;
    // A catalogue whose header's block a disk lost reads as zeros: beside a
    // journal (or one its marker leads to), the store's opening judges it,
    // and may give it back.
    if (!mark.marked && !zz::store::CatalogFile::journalToJudge(path)) {
        // A journal an earlier opening kept aside beside it, or one beside
        // the name it had in its folder, may hold what a change cut off
        // there wrote over: named, so the user keeps it.
        if (const QString kept = zz::store::CatalogFile::journalToKeep(path); !kept.isEmpty())
            return QStringLiteral("The file \"%1\" is not a Zozivo catalog. A journal Zozivo kept of a change cut off "
                                  "lies in its folder, \"%2\": it holds what that change wrote over. Keep it to look "
                                  "into it.")
                       .arg(shown, QDir::toNativeSeparators(kept))
                + leftAsItIs;
        return QStringLiteral("The file \"%1\" is not a Zozivo catalog.").arg(shown) + leftAsItIs;
    }
    const QString version = zz::unknownVersionText(path, mark);
    return version.isEmpty() ? QString() : version + leftAsItIs;
}

QString ViewingOnlyText(const QString &path, const basApiFile::DataFileCheck &check)
{
    return basApiFile::NotWritableText(path, check) + kCrLf + kCrLf
        + QStringLiteral("It opens for viewing only: you can browse and search it, but not change it.");
}

bool OpensForViewing(const QString &path, bool readOnly)
{
    g_dateOwed.clear();
    if (readOnly) {
        zz::releaseCatalogue();
        return true;
    }
    // Every change writes a journal beside the catalogue: a folder where
    // none can be made (a disk turned read-only, a folder the user may not
    // write) is found now, not at the first change, whether lock calls work
    // or fail (a lock file could not be made there either).
    if (QFileInfo::exists(path)) {
        try {
            zz::store::refuseUnlessJournalCanBeMade(path, QStringLiteral("basCommon.OpensForViewing"));
        } catch (const zz::ZError &e) {
            zz::releaseCatalogue();
            tellOnceTheWindowIsUp(zz::userText(e));
            return true;
        }
    }
    QString lockFile;
    zz::store::Held why = zz::store::Held::None;
    const zz::CatalogueHold hold = zz::holdCatalogue(path, &lockFile, &why);
    // A change a newer version cut off lies beside it, in a journal this
    // version cannot read: viewed as it is, never changed here.
    if (const QString journal = hold == zz::CatalogueHold::ForChanges
                                    ? zz::store::CatalogFile::newerJournalBeside(path)
                                    : QString();
        !journal.isEmpty()) {
        zz::releaseCatalogue();
        tellOnceTheWindowIsUp(zz::userText(zz::store::refusal(zz::store::Refused::JournalNewer,
                                                               zz::err::PathFileAccess, {path, journal})));
        return true;
    }
    if (hold == zz::CatalogueHold::ForChanges) {
        // Opened for changes now, so a change cut off is judged before the
        // window reads; the date waits for the window's checks (a file they
        // refuse is left as it was). Only the date is lost when it cannot
        // be written (another window reading it at length).
        try {
            if (classData::OpenForChanges(path))
                g_dateOwed = path;
        } catch (const zz::ZError &e) {
            // A journal beside it whose change no one can tell ended (its
            // file system cannot say whether it is still being written):
            // not opened for changes, as the refusal says, and told now,
            // before the window reads a file that change may have cut off.
            // So too a file that holds part of a change whose journal only
            // another file may undo: the store keeps it from changes, and
            // the window keeps no writer's place that tells others it has.
            using zz::store::Refused;
            const Refused reason = zz::store::refusedReason(e);
            if (reason == Refused::JournalUndecidable || reason == Refused::JournalLeftBehind
                || reason == Refused::JournalOfAnotherFile || reason == Refused::JournalBesideUnproven) {
                zz::releaseCatalogue();
                // The others' words say so already.
                tellOnceTheWindowIsUp(reason != Refused::JournalUndecidable
                                          ? zz::userText(e)
                                          : zz::userText(e) + kCrLf + kCrLf
                                                + QStringLiteral("It opens for viewing only: you can browse and "
                                                                 "search it, but not change it."));
                return true;
            }
            basCommon::cPanel(1, QStringLiteral("The date %1 was last opened was not written: %2")
                                     .arg(QFileInfo(path).fileName(), zz::userText(e)),
                              10);
        }
    }
    if (hold != zz::CatalogueHold::ForViewing)
        return false;
    tellOnceTheWindowIsUp(why == zz::store::Held::SecondName           ? zz::secondNameText(path, lockFile)
                          : why == zz::store::Held::LockFileUnreadable ? zz::unreadableLockText(path, lockFile)
                                                                       : zz::openElsewhereText(path, lockFile));
    return true;
}

void StampOwedDate()
{
    // The window's opening is what the last-opened date records, once, not
    // each operation on the catalogue.
    const QString path = std::exchange(g_dateOwed, QString());
    if (path.isEmpty() || path != zz::CatalogPath || zz::CatalogReadOnly)
        return;
    try {
        classData::StampLastOpened(path);
    } catch (const zz::ZError &e) {
        basCommon::cPanel(1, QStringLiteral("The date %1 was last opened was not written: %2")
                                 .arg(QFileInfo(path).fileName(), zz::userText(e)),
                          10);
    }
}

void tellOnceTheWindowIsUp(const QString &text)
{
    // The same words still waiting to be read say nothing more a second time.
    if (g_toTell.contains(text))
        return;
    g_toTell << text;
    tellWhatWaits();
}

void tellWhatWaits()
{
    // A program started beside another window shows its own window first
    // (the message box would keep it from appearing until answered).
    zz::IMainWindowFace *face = zz::mainWindowFace();
    const bool waiting = face ? !face->mainWindowVisible() : g_starting;
    if (waiting) {
        if (!g_toTell.isEmpty() && !g_tellArmed) {
            g_tellArmed = true;
            QTimer::singleShot(50, qApp, [] {
                g_tellArmed = false;
                tellWhatWaits();
            });
        }
        return;
    }
    // One box at a time: a call from inside an open box's events leaves
    // the rest to the loop that showed it.
    if (g_telling)
        return;
    g_telling = true;
    while (!g_toTell.isEmpty())
        basMsgBox::uMsgBox(g_toTell.takeFirst(), zz::OkOnly, 10);
    g_telling = false;
}

namespace {

// What a command line that names no file as a whole asks for: a catalogue
// (the words before "/Scan"), a folder to catalog into it (the words after),
// both, or neither. The debug switch is a word of its own and neither part.
struct CommandLineParts
{
    QString catalog;
    bool scan = false;
    QString folder;
};

CommandLineParts SplitCommandLine(const QString &line)
{
    // Split at single blanks so that the blanks inside a name come back.
    QStringList words = line.split(QLatin1Char(' '));
    words.removeAll(QStringLiteral("/pelk_debug"));
    CommandLineParts parts;
    const qsizetype at = words.indexOf(QStringLiteral("/Scan"));
    parts.scan = at >= 0;
    parts.catalog = words.mid(0, parts.scan ? at : words.size()).join(QLatin1Char(' ')).trimmed();
    if (parts.scan)
        parts.folder = words.mid(at + 1).join(QLatin1Char(' ')).trimmed();
    return parts;
}

// realpath(3): the file system's own reading of the path; empty when it
// cannot be read so.
QString RealPath(const QString &path)
{
    char *real = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!real)
        return {};
    const QString text = QFile::decodeName(real);
    std::free(real);
    return text;
}

const QString kScanForm = QStringLiteral("The command line's form is: zozivo [catalog] /Scan <folder>, the catalog "
                                         "first when one is given.");

} // namespace

QString AbsoluteFromFolder(
    const QString &path, const QString &folder, const std::function<QString(const QString &)> &realPath)
{
    const QChar slash = QLatin1Char('/');
    QString whole = path;
    if (QDir::isRelativePath(path) && !folder.isEmpty())
        whole = folder.endsWith(slash) ? folder + path : folder + slash + path;
    if (QDir::isRelativePath(whole))
        return whole;
    const auto resolve = [&](const QString &p) { return realPath ? realPath(p) : RealPath(p); };
    // Not cleaned as text: "link/.." is where the kernel goes up from the
    // link's target, which only the file system knows.
    const QStringList parts = whole.split(slash);
    QString done; // resolved so far, without its last "/"; empty for the root
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        const bool last = i == parts.size() - 1;
        if (part.isEmpty() && !last)
            continue; // "a//b" is "a/b"
        if (part.isEmpty() || part == QLatin1String(".")) {
            // Names what comes before it, when that is a folder.
            if (resolve(done + QStringLiteral("/.")).isEmpty())
                return whole;
            continue;
        }
        if (part == QLatin1String("..")) {
            const QString up = resolve(done + QStringLiteral("/.."));
            if (up.isEmpty())
                return whole;
            done = up == QStringLiteral("/") ? QString() : up;
            continue;
        }
        done += slash + part;
    }
    return done.isEmpty() ? QStringLiteral("/") : done;
}

QString ChooseCatalogPath(const CatalogChoice &c, QString *notice, basApiFile::DataFileCheck *access,
                          QString *scanFolder)
{
    auto usable = [&](const QString &p) { return c.fileExists(p) && (!c.refusal || c.refusal(p).isEmpty()); };
    auto absolute = [&](const QString &p) { return AbsoluteFromFolder(p, c.currentFolder, c.realPath); };
    // A name with a "/" after it is no file to the kernel (it is kept so
    // only after something that is no folder), whatever a check that drops
    // the "/" says.
    auto isFile = [&](const QString &p) { return !p.endsWith(QLatin1Char('/')) && c.fileExists(p); };
    // A bare name (no folder part) is looked for beside the program; any
    // other relative path from the current folder.
    auto placed = [&](const QString &name) {
        return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
            ? absolute(name)
            : basApiFile::MergePathFile(c.programFolder, name);
    };
    const bool historyUsable =
        !c.historyFirst.isEmpty() && !QDir::isRelativePath(c.historyFirst) && usable(c.historyFirst);
    QString path = historyUsable ? c.historyFirst : c.defaultCatalog;
    QString why, folder;
    const QString line = c.commandLine.trimmed();
    if (!line.isEmpty()) {
        // A file named by the whole line is that file, switch-like words
        // and all; otherwise the line is read as its parts.
        CommandLineParts parts
            = isFile(placed(line)) ? CommandLineParts{line, false, {}} : SplitCommandLine(line);
        if (!parts.folder.isEmpty())
            parts.folder = absolute(parts.folder);
        QString refused;
        if (!parts.catalog.isEmpty()) {
            const QString candidate = placed(parts.catalog);
            if (!isFile(candidate)) {
                if (c.isFolder && c.isFolder(candidate))
                    refused = QStringLiteral("\"%1\" given on the command line is a folder, not a Zozivo catalog.")
                                  .arg(candidate);
                else
                    refused = QStringLiteral("The catalog \"%1\" given on the command line was not found.")
                                  .arg(candidate);
            } else if (c.refusal) {
                refused = c.refusal(candidate);
            }
            if (refused.isEmpty())
                path = candidate;
        }
        if (!refused.isEmpty()) {
            // The folder was to go into that catalogue, not into another.
            why = refused;
            if (!parts.folder.isEmpty())
                why += kCrLf + kCrLf + QStringLiteral("The folder \"%1\" was not catalogued.").arg(parts.folder);
        } else if (parts.scan && parts.folder.isEmpty()) {
            why = QStringLiteral("\"/Scan\" on the command line names no folder to catalog.") + kCrLf + kCrLf
                + kScanForm;
        } else if (parts.scan && c.isFolder && !c.isFolder(parts.folder)) {
            why = QStringLiteral("The folder \"%1\" given after /Scan on the command line was not found.")
                      .arg(parts.folder)
                + kCrLf + kCrLf + kScanForm;
        } else {
            folder = parts.folder;
        }
    }
    if (!c.fileExists(path))
        path = c.defaultCatalog;
    const basApiFile::DataFileCheck check = c.ensureWritable(path);
    if (check.access == basApiFile::DataFileAccess::Missing) {
        path.clear();
        if (!folder.isEmpty())
            why = QStringLiteral("The folder \"%1\" given after /Scan on the command line was not catalogued: "
                                 "there is no catalog to add it to.")
                      .arg(folder)
                + kCrLf + kCrLf
                + QStringLiteral("Make a catalog first (File > New), then add the folder to it (CD > Add).");
        folder.clear();
    }
    if (notice)
        *notice = why;
    if (scanFolder)
        *scanFolder = folder;
    if (access)
        *access = check;
    return path;
}

void CleanUp1()
{
    basError::trap("basCommon.CleanUp1", zz::LogOnly, QString(), [] {
        auto &s = zz::settings();
        if (!s.get(QStringLiteral("Maintenance"), QStringLiteral("CleanUp1")).isEmpty())
            return;
        QFile::remove(zz::ErrorLogPath());
        s.save(QStringLiteral("Maintenance"), QStringLiteral("CleanUp1"),
               QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")));
    });
}

bool isFontValid(const QString &fontName)
{
    return basError::trapOr("basCommon.isFontValid", zz::LogOnly, QString(), false, [&] {
        const QStringList families = QFontDatabase::families();
        for (const QString &f : families) {
            if (f.compare(fontName, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    });
}

QString SelectValidFont()
{
    return basError::trapOr("basCommon.SelectValidFont", zz::LogOnly, QString(), QString(), [] {
        for (const char *name : {"Arial", "Tahoma", "Times Roman", "Courier"}) {
            if (isFontValid(QString::fromLatin1(name)))
                return QString::fromLatin1(name);
        }
        // Then the platform's own interface font, under the name of the
        // installed family that stands for it: a generic name such as "Sans
        // Serif" is no installed font, so the next start and the Options
        // dialog would not find it and take another.
        const QFont general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        const QString installed = QFontInfo(general).family();
        if (!installed.isEmpty() && isFontValid(installed))
            return installed;
        if (!general.family().isEmpty())
            return general.family();
        const QStringList families = QFontDatabase::families();
        return families.isEmpty() ? QString() : families.first();
    });
}

QString StartupFontName()
{
    const QString font
        = zz::settings().get(QStringLiteral("Fonts"), QStringLiteral("Default"), QStringLiteral("Arial"));
    return isFontValid(font) ? font : SelectValidFont();
}

bool IsVeryOld(const QDate &buildDate, const QDate &today)
{
    return buildDate.isValid() && today > buildDate.addYears(2);
}

QDate BuildDate()
{
    return QDate::fromString(QStringLiteral(ZZ_BUILD_DATE), Qt::ISODate);
}

void ShowVeryOldNotice(const QDate &today)
{
    const QString key = QStringLiteral("Zozivo") + zz::programVersion();
    if (!IsVeryOld(BuildDate(), today))
        return;
    if (!GetSwitchFromReg(key, true))
        return;
    bool dontShow = true;
    const QString text = QStringLiteral("Version (") + zz::programVersion() + QStringLiteral(") is very old!!") + kCrLf
        + QStringLiteral("Please download a newer version from our website") + kCrLf + basInternet::MakerWebAddress();
    basMsgBox::uMsgBox(text, zz::OkOnly, zz::DontShowAgainCaption, dontShow, 12);
    // A box the end of the program closed was not read.
    if (dontShow && !zz::programEnding())
        SetSwitchInReg(key, false);
}

bool main(const QStringList &arguments, const MainWindowStart &mainWindow)
{
    // A signal during the start (its boxes answer as Cancel then) ends it
    // at the next step, before the window; what it took is let go by the
    // program's end.
    auto ended = [] {
        if (!zz::programEnding())
            return false;
        g_starting = false;
        g_splash.reset();
        return true;
    };
    return basError::trapOr("basCommon.main", zz::LogPromptAndEnd, basResources::LoadResStringMod(10005), false, [&] {
        const QString commandLine = JoinCommandLine(arguments);
        zz::DebugMode = commandLine.contains(QLatin1String("/pelk_debug"));

        g_splash = std::make_unique<frmSplash>(zz::programVersion(), basInternet::MakerWebAddress());
        g_splash->show();
        QCoreApplication::processEvents();

        zz::DontShowAgainCaption = QStringLiteral("Don't display this prompt again");
        GetProgramSettings();
        if (ended())
            return false;
        CleanUp1();
        basLanguage::InitLanguage();
        if (mainWindow.prepareIcons)
            mainWindow.prepareIcons();

        const QString font = StartupFontName();
        zz::UiFontName = font;
        zz::services::setUiFontName(font);

        zz::HistoryMenuCount = 5;
        zz::lRefillBrowse1 = true;
        zz::lRefillBrowse2 = true;
        zz::ProgramSettings.htmlColor1 = 0;
        zz::ProgramSettings.htmlColor2 = 143;
        zz::ProgramSettings.htmlColor3 = 9371648;
        zz::ProgramSettings.htmlColor4 = 36608;

        CatalogChoice choice;
        choice.commandLine = commandLine;
        choice.defaultCatalog = zz::folders::writePath(QStringLiteral("Zozivo.cd"));
        choice.historyFirst = zz::settings().get(QStringLiteral("History"), QStringLiteral("HistoryMenu1"));
        choice.programFolder = zz::folders::writeDir();
        choice.currentFolder = QDir::currentPath();
        choice.fileExists = [](const QString &p) { return basApiFile::isFileExist(p); };
        choice.ensureWritable = [](const QString &p) { return basApiFile::CheckDataFileWritable(p); };
        choice.isFolder = [](const QString &p) { return QFileInfo(p).isDir(); };
        choice.refusal = CatalogRefusal;
        QString notice, scanFolder;
        basApiFile::DataFileCheck access;
        zz::CatalogPath = ChooseCatalogPath(choice, &notice, &access, &scanFolder);
        if (!notice.isEmpty())
            basMsgBox::uMsgBox(notice, zz::OkOnly, 10);
        if (!access.reason.isEmpty())
            basMsgBox::uMsgBox(ViewingOnlyText(zz::CatalogPath, access), zz::OkOnly, 10);
        if (ended())
            return false;
        g_starting = true;
        zz::CatalogReadOnly =
            OpensForViewing(zz::CatalogPath, access.access == basApiFile::DataFileAccess::ReadOnly);

        ShowVeryOldNotice();
        if (zz::ProgramSettings.lNotifyNewVersion)
            basInternet::CheckNewVersion(true);

        if (ended())
            return false;
        basAssociation::CreateAssociation(QCoreApplication::applicationFilePath(), QStringLiteral(".cd"),
                                          QStringLiteral("Zozivo.cd"), QStringLiteral("Zozivo Data File"));

        const QString view = zz::settings().get(QStringLiteral("Startup"), QStringLiteral("ViewModeExplorer"),
                                                QStringLiteral("True"));
        const bool explorer = view.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
        if (mainWindow.createMainWindow)
            mainWindow.createMainWindow(explorer);
        g_starting = false;
        // The main window closes the splash once it has loaded.
        g_splash.reset();
        if (mainWindow.menuStart)
            mainWindow.menuStart(scanFolder);
        return true;
    });
}

} // namespace basCommon
