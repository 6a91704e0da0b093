/*
 * Opens a catalogued file or folder with the desktop's handler. ExecuteFile and ExecuteDir read
 * the record through classData, turn the stored "\"-separated name into a native path under the
 * medium's root (MediumRoot, then NativeItemPath), ask the user to retry or pick another root
 * while the path is absent, then hand it to launchHost().openUrl. openUrl first refuses a file
 * that no handler is known for (desktopOpensFile), then runs xdg-open and reports a later non-zero
 * exit through a callback, with a reason taken from the opener's error output. launchHost falls
 * back to a built-in default host when none has been installed.
 */
#include "shellbase/basLaunch.h"

#include "platform/MsgBox.h"
#include "platform/basApiFile.h"
#include "platform/basError.h"
#include "store/ExtraParts.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryFile>
#include <QtGui/QDesktopServices>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace zz {

namespace {
// Null until setLaunchHost; launchHost then returns its static fallback.
ILaunchHost *g_host = nullptr;
const QString kCrLf = QStringLiteral("\r\n");
const QChar kStoredBackslash(0xFF3C); // how a "\" inside a Linux name is stored

// Splits on "\" and drops empty parts. Any "." or ".." part, or a part holding "/", clears *ok and
// returns nothing, so a stored name can never climb above the root. Example: "\docs\a＼b.txt" gives
// "docs" and "a\b.txt".
QStringList storedParts(const QString &stored, bool *ok)
{
    *ok = true;
    QStringList out;
    for (QString part : stored.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..") || part == QLatin1String(".") || part.contains(QLatin1Char('/'))) {
            *ok = false;
            return {};
        }
        out << part.replace(kStoredBackslash, QLatin1Char('\\'));
    }
    return out;
}

// A lone "/" is kept: "/mnt/cd//" gives "/mnt/cd", and "/" stays "/".
QString withoutTrailingSlash(QString p)
{
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}
} // namespace

void ILaunchHost::ShowZip(int32_t)
{
    basMsgBox::uMsgBox(QStringLiteral("The zip viewer is not available yet."), OkOnly, 12);
}

QString openerFailureReason(const QByteArray &errorOutput)
{
    // The last non-blank line is taken as the reason, because an opener's final complaint comes
    // last. Empty output gives an empty reason.
    const QStringList lines = QString::fromLocal8Bit(errorOutput).split(QLatin1Char('\n'));
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        QString line = it->trimmed();
        if (line.isEmpty())
            continue;
        static const QRegularExpression openerPrefix(
            QStringLiteral("^\\S*xdg-open:\\s*(?:line\\s+)?(?:\\d+:\\s*)?"));
        line.remove(openerPrefix);
        // A line of some program's chatter is not shown whole.
        constexpr qsizetype kLongest = 200;
        if (line.size() > kLongest)
            line = line.left(kLongest - 3) + QStringLiteral("...");
        return line;
    }
    return {};
}

bool ILaunchHost::openUrl(const QUrl &url, const std::function<void(const LaunchFailure &)> &failedLater)
{
    // A file no program is associated with is refused here, where the user
    // can be told; handed on, it would fail later without a word.
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()
        && !desktopOpensFile(url.toLocalFile(), systemAssociations()))
        return false;
    // xdg-open is run here rather than detached, as Qt does, so that its exit
    // status is heard: it is the only word of a program that could not start.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(url);
    // No parent: closing this program must not end an opener that still
    // waits on the program it started.
    auto *p = new QProcess;
    p->setProgram(opener);
    // A local file is passed as a plain path; any other URL is passed fully encoded.
    p->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->setInputChannelMode(QProcess::ForwardedInputChannel);
    // The opener's error output goes to a file of no name, not to a pipe:
    // the program it starts inherits it and may outlive this one, and a
    // pipe nobody reads any more would end it on its next warning.
    auto errors = std::make_shared<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/zozivo-open-XXXXXX"));
    // When the temporary file cannot be opened, error output stays forwarded to this terminal and
    // the failure reason stays empty.
    const bool heard = errors->open();
    if (heard) {
        p->setProcessChannelMode(QProcess::ForwardedOutputChannel);
        p->setStandardErrorFile(errors->fileName());
    }
    // The lambda's copy of errors keeps the temporary file open until the opener ends. A crash, a
    // zero exit or an empty callback reports nothing.
    QObject::connect(p, &QProcess::finished, p, [p, failedLater, errors, heard](int code, QProcess::ExitStatus status) {
        p->deleteLater();
        if (status != QProcess::NormalExit || code == 0 || !failedLater)
            return;
        LaunchFailure failure;
        failure.exitCode = code;
        if (heard) {
            constexpr qint64 kTail = 4096;
            // Only the last 4096 bytes are read: a 10000-byte file is read from offset 5904.
            errors->seek(std::max<qint64>(0, errors->size() - kTail));
            const QByteArray said = errors->readAll();
            // Still on the terminal this program was started from.
            std::fwrite(said.constData(), 1, size_t(said.size()), stderr);
            failure.reason = openerFailureReason(said);
        }
        failedLater(failure);
    });
    p->start();
    // On a failed start the process is deleted at once and no callback follows.
    if (!p->waitForStarted()) {
        delete p;
        return false;
    }
    if (heard) {
        ::unlink(QFile::encodeName(errors->fileName()).constData());
        errors->setAutoRemove(false);
    }
    return true;
}

// Gathers user config mimeapps.list files, each data folder's applications lists, cache and
// desktop-entry folder, and the user and system mailcap files.
DesktopAssociations systemAssociations()
{
    DesktopAssociations a;
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        a.listFiles << dir + QStringLiteral("/mimeapps.list");
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString apps = dir + QStringLiteral("/applications");
        a.listFiles << apps + QStringLiteral("/mimeapps.list") << apps + QStringLiteral("/defaults.list")
                    << apps + QStringLiteral("/mimeinfo.cache");
        a.desktopDirs << apps;
    }
    a.mailcaps << QDir::homePath() + QStringLiteral("/.mailcap") << QStringLiteral("/etc/mailcap");
    return a;
}

bool desktopOpensFile(const QString &path, const DesktopAssociations &where)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    QStringList names{type.name()};
    // The type's aliases and ancestors count too, so a file whose parent type has a handler is
    // accepted.
    names << type.aliases() << type.allAncestors();
    const auto lines = [](const QString &file) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return QStringList();
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    };
    for (const QString &file : where.listFiles) {
        bool removed = false;
        for (const QString &raw : lines(file)) {
            const QString line = raw.trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                // Lines are skipped until the next header once "[Removed Associations]" is seen;
                // every other section counts.
                removed = line == QLatin1String("[Removed Associations]");
                continue;
            }
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (removed || eq <= 0 || !names.contains(line.left(eq).trimmed()))
                continue;
            // A value made only of semicolons, as in "text/plain=;", names no handler.
            if (!line.mid(eq + 1).remove(QLatin1Char(';')).trimmed().isEmpty())
                return true;
        }
    }
    for (const QString &dir : where.desktopDirs) {
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            for (const QString &raw : lines(it.next())) {
                // Lines are not trimmed here, so only a "MimeType=" at the start of a line counts;
                // mid(9) skips that key.
                if (!raw.startsWith(QLatin1String("MimeType=")))
                    continue;
                const QStringList types = raw.mid(9).trimmed().split(QLatin1Char(';'), Qt::SkipEmptyParts);
                for (const QString &n : names)
                    if (types.contains(n))
                        return true;
            }
        }
    }
    for (const QString &file : where.mailcaps) {
        for (const QString &raw : lines(file)) {
            const QString line = raw.trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const QString t = line.section(QLatin1Char(';'), 0, 0).trimmed();
            for (const QString &n : names)
                if (t == n || (t.endsWith(QLatin1String("/*")) && n.startsWith(t.chopped(1))))
                    return true;
        }
    }
    // Files that cannot be read count as empty, so finding nothing anywhere gives false.
    return false;
}

void setLaunchHost(ILaunchHost *host)
{
    g_host = host;
}

ILaunchHost &launchHost()
{
    static ILaunchHost fallback;
    return g_host ? *g_host : fallback;
}

// Example: base "/media/cd/photos" on mount "/media/cd" gives rel "/photos". Stored
// "\photos\a.jpg" becomes "/photos/a.jpg" and starts with "/photos/", so the mount is returned. A
// stored name outside rel makes the base itself the root.
QString MediumRoot(const QString &basePath, const QString &storedFullName)
{
    const QString base = withoutTrailingSlash(QDir::cleanPath(basePath));
    // Stored names are below the mount point the medium was scanned at; the
    // scanned folder's own part of the base path starts every stored name.
    const QString mount = withoutTrailingSlash(basApiFile::GetDriveName(base));
    // The added "/" keeps base "/media/cdrom" from counting as lying under mount "/media/cd".
    if (!mount.isEmpty() && (base == mount || base.startsWith(mount == QLatin1String("/") ? mount : mount + QLatin1Char('/')))) {
        const QString rel = base.mid(mount == QLatin1String("/") ? 0 : mount.size());
        QString stored = storedFullName;
        stored.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!stored.startsWith(QLatin1Char('/')))
            stored.prepend(QLatin1Char('/'));
        if (rel.isEmpty() || rel == QLatin1String("/") || stored.startsWith(rel + QLatin1Char('/')) || stored == rel)
            return mount;
    }
    // Not mounted now: take the base path as the medium's root.
    return base;
}

QString NativeItemPath(const QString &root, const QString &storedFullName)
{
    bool ok = false;
    const QStringList parts = storedParts(storedFullName, &ok);
    if (!ok)
        return {};
    const QString r = withoutTrailingSlash(root);
    // Example: root "/media/cd" and stored "\photos\a.jpg" give "/media/cd/photos/a.jpg". A root
    // of "/" yields no doubled slash, and a refused name gives an empty path.
    return (r == QLatin1String("/") ? QString() : r) + QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

} // namespace zz

namespace basCommon {

namespace {

// Filled inside a block so the classData ends before any message box waits on the user.
struct FileWhere
{
    QString fullName;  // stored, "\"-separated
    QString basePath;
    QString cdName;
    int32_t mediaType = 0;
};

void refuseOutsidePath()
{
    basMsgBox::uMsgBox(QStringLiteral("The catalogued path leaves its medium and is not opened."), zz::OkOnly, 14);
}

// A program file is only started when the user says so.
bool confirmProgram(const QString &path)
{
    const QFileInfo fi(path);
    // Anything that is not an executable regular file passes without a question. Any answer other
    // than Yes refuses.
    if (!fi.isFile() || !fi.isExecutable())
        return true;
    const QString answer = basMsgBox::uMsgBox(QStringLiteral("This file is a program:") + zz::kCrLf + fi.fileName()
                                                  + zz::kCrLf + zz::kCrLf + QStringLiteral("Do you want to run it?"),
                                              zz::YesNo, 12);
    return answer.toInt() == zz::ResultYes;
}

} // namespace

bool IsZipScanned(int32_t fileId)
{
    // Any exception, a missing record among them, counts as not scanned. A file with at least one
    // zip entry counts as scanned.
    try {
        classData data;
        const FileTransfer f = basClasses::recFileGet(data, fileId);
        ClassFile &file = data.GetCdGoto(f.CdId).GetDirGoto(f.DirId).GetFileGoto(fileId);
        file.GetZipFirst();
        return !file.GetZipEof();
    } catch (...) {
        return false;
    }
}

void ViewZipContents(int32_t fileId)
{
    basError::trap("basCommon.ViewZipContents", zz::LogAndPassOn, QString(),
                   [&] { zz::launchHost().ShowZip(fileId); });
}

void ExecuteZip(int32_t fileId)
{
    basError::trap("basCommon.ExecuteZip", zz::LogAndPassOn, QString(), [&] {
        if (IsZipScanned(fileId)) {
            ViewZipContents(fileId);
            return;
        }
        const QString answer = basMsgBox::uMsgBox(QStringLiteral("Zip Info was not scanned!!") + zz::kCrLf
                                                      + QStringLiteral("Do You Want To Open The Zip File Anyway?"),
                                                  zz::YesNoCancel, 14);
        // No and Cancel both end without opening anything.
        if (answer.toInt() == zz::ResultYes)
            ExecuteFile(fileId);
    });
}

void ExecuteFile(int32_t fileId)
{
    basError::trap("basCommon.ExecuteFile", zz::LogAndPassOn, QString(), [&] {
        FileWhere w;
        {
            classData data;
            const FileTransfer f = basClasses::recFileGet(data, fileId);
            classCd &cd = data.GetCdGoto(f.CdId);
            const QString dirFull = cd.GetDirGoto(f.DirId).GetDirFullName();
            w.fullName = dirFull + QLatin1Char('\\') + f.Name;
            if (cd.GetCdTypeExt() == 105) {
                // For this CD type the stored name becomes a track file: extra part "7" gives
                // "007", then right(2) gives "\track07.cda".
                const QString track = QStringLiteral("00") + basCommon::GetExtraPart(f.Extra, epTrackNumber);
                w.fullName = QStringLiteral("\\track") + track.right(2) + QStringLiteral(".cda");
            }
            w.basePath = cd.GetCdBasepath();
            w.cdName = cd.GetCdName();
            w.mediaType = cd.GetCdMediaType();
        }
        const QString root = zz::MediumRoot(w.basePath, w.fullName);
        QString path = zz::NativeItemPath(root, w.fullName);
        if (path.isEmpty()) {
            refuseOutsidePath();
            return;
        }
        for (;;) {
            if (basApiFile::isFileExist(path)) {
                ExecuteFileUsingName(path);
                return;
            }
            // For media type 5 the host asks for another root, offering the current one. An empty
            // answer ends; otherwise the path is rebuilt under the answer and checked again.
            if (w.mediaType == 5) {
                const QString drive = zz::launchHost().AskNewCd(QStringLiteral("Select the CD Drive Where") + zz::kCrLf
                                                                    + w.cdName + zz::kCrLf
                                                                    + QStringLiteral("can be found!!"),
                                                                root);
                if (drive.isEmpty())
                    return;
                path = zz::NativeItemPath(drive, w.fullName);
                continue;
            }
            // Retry rechecks the same path; any other answer ends.
            const QString answer = basMsgBox::uMsgBox(QStringLiteral("Wrong Media or") + zz::kCrLf
                                                          + QStringLiteral("File Does Not Exist !!"),
                                                      zz::RetryCancel, 14);
            if (answer.toInt() != zz::ResultRetry)
                return;
        }
    });
}

void ExecuteFileUsingName(const QString &path)
{
    basError::trap("basCommon.ExecuteFileUsingName", zz::LogAndPassOn, QString(), [&] {
        if (!confirmProgram(path))
            return;
        const auto noProgram = [] {
            basMsgBox::uMsgBox(QStringLiteral("Unknown File Type") + zz::kCrLf
                                   + QStringLiteral("Or No File Association found"),
                               zz::OkOnly, 14);
        };
        // The opener found a program for the file, which then failed: the
        // file's type is not to blame.
        const auto failedLater = [noProgram](const zz::LaunchFailure &f) {
            // kOpenerFoundNoProgram gets the same message as a file refused before start.
            if (f.exitCode == zz::kOpenerFoundNoProgram) {
                noProgram();
                return;
            }
            QString text = QStringLiteral("The Program For This File") + zz::kCrLf
                + QStringLiteral("Could Not Be Started");
            if (!f.reason.isEmpty())
                text += zz::kCrLf + zz::kCrLf + f.reason;
            basMsgBox::uMsgBox(text, zz::OkOnly, 14);
        };
        // False here means the file was refused or the opener never started.
        if (!zz::launchHost().openUrl(QUrl::fromLocalFile(path), failedLater))
            noProgram();
    });
}

void ExecuteDir(int32_t dirId)
{
    basError::trap("basCommon.ExecuteDir", zz::LogAndPassOn, QString(), [&] {
        FileWhere w;
        {
            classData data;
            const DirTransfer d = basClasses::recDirGet(data, dirId);
            classCd &cd = data.GetCdGoto(d.CdId);
            w.fullName = cd.GetDirGoto(dirId).GetDirFullName();
            w.basePath = cd.GetCdBasepath();
            w.cdName = cd.GetCdName();
            w.mediaType = cd.GetCdMediaType();
        }
        const QString path = zz::NativeItemPath(zz::MediumRoot(w.basePath, w.fullName), w.fullName);
        if (path.isEmpty()) {
            refuseOutsidePath();
            return;
        }
        // Loops until the folder exists or the user gives any answer but Retry. The media-type 5
        // text asks for the CD by name.
        while (!basApiFile::isDirExist(path)) {
            const QString text = w.mediaType == 5
                ? QStringLiteral("Insert CD Labeld") + zz::kCrLf + w.cdName
                : QStringLiteral("Wrong Media or") + zz::kCrLf + QStringLiteral("Directory Does Not Exist !!");
            if (basMsgBox::uMsgBox(text, zz::RetryCancel, 14).toInt() != zz::ResultRetry)
                return;
        }
        const auto failed = [] {
            basMsgBox::uMsgBox(QStringLiteral("Unknown Error") + zz::kCrLf + QStringLiteral("Or No Directory found"),
                               zz::OkOnly, 14);
        };
        // Desktop handlers are checked only for regular files, so for a folder the opener is
        // always tried. A later failure and a refused start show the same message.
        if (!zz::launchHost().openUrl(QUrl::fromLocalFile(path), [failed](const zz::LaunchFailure &) { failed(); }))
            failed();
    });
}

} // namespace basCommon
