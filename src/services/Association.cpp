/*
 * Registers a file type and a folder context-menu command with the desktop by writing freedesktop
 * files: a shared-mime-info package, an application desktop entry, an SVG icon and a KDE service
 * menu. Every path is built from baseDir(), and every name passes through slug so it works as a
 * file name and a mime subtype. Files are written through writeIfChanged, so an unchanged file is
 * left alone and a database refresh tool runs only after a real change. The public calls throw
 * inside basError::trap with LogAndPassOn.
 */
#include "services/Association.h"

#include "platform/basError.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>

#include <stdexcept>

namespace basAssociation {

namespace {

// Empty means baseDir falls back to the user's generic data location.
QString g_baseDir;
// When set, it is handed the tool name and folder in place of starting the tool as a process.
Refresher g_refresher;

const QString kFolderCommandName = QStringLiteral("Zozivo");
const QString kFolderCaption = QStringLiteral("&Catalog with Zozivo");

// A name safe as a file name and a mime subtype: lower-case letters, digits,
// "-" and "+" only.
QString slug(const QString &name)
{
    // Example: "My Files.v2" lowers to "my files.v2", and the space and dot become dashes, giving
    // "my-files-v2". Non-ASCII letters also become dashes.
    QString out;
    for (QChar c : name.toLower()) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                        c == QLatin1Char('+') || c == QLatin1Char('-');
        out += ok ? c : QLatin1Char('-');
    }
    // An empty name gives "unnamed", so no path ends in a bare extension.
    return out.isEmpty() ? QStringLiteral("unnamed") : out;
}

// A desktop-entry string value: backslash and line breaks escaped.
QString desktopValue(const QString &v)
{
    // Only the string escapes of the desktop-entry format are applied; the Exec quoting is done
    // separately by QuoteExecArg.
    QString out;
    for (QChar c : v) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    return out;
}

QString xmlText(const QString &v) { return v.toHtmlEscaped(); }

QString program(const QString &programFile)
{
    if (!programFile.isEmpty())
        return programFile;
    // With no programFile, the running executable's path is used, or the plain name when no
    // application object exists.
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QStringLiteral("zozivo");
}

// Example: "/opt/zozivo.bin" gives completeBaseName "zozivo", which slug keeps as "zozivo".
QString iconName(const QString &programFile) { return slug(QFileInfo(program(programFile)).completeBaseName()); }

// Writes only when the file is missing or holds something else; true when written.
bool writeIfChanged(const QString &path, const QByteArray &content, bool executable = false)
{
    QFile existing(path);
    // If the open fails, the read is skipped by short-circuiting and the file is treated as
    // different.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content) {
        existing.close();
        // Identical content that still lacks the owner execute bit falls through, so the file is
        // rewritten and its permissions are set.
        if (!executable || (existing.permissions() & QFileDevice::ExeOwner))
            return false;
    }
    existing.close();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes a temporary file and renames it on commit, so a reader never sees a
    // half-written entry.
    QSaveFile f(path);
    // A short write or a failed commit throws, and the caller's trap logs the error and passes it
    // on.
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size() || !f.commit())
        throw std::runtime_error(("cannot write " + path).toStdString());
    if (executable)
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return true;
}

void refresh(const QString &tool, const QString &dir)
{
    if (g_refresher) {
        g_refresher(tool, {dir});
        return;
    }
    // The tool is looked up on PATH; if it is absent, no refresh happens and no error is raised.
    const QString exe = QStandardPaths::findExecutable(tool);
    if (!exe.isEmpty())
        QProcess::startDetached(exe, {dir}); // no shell: the folder is one argument
}

} // namespace

void setBaseDir(const QString &dataHome) { g_baseDir = dataHome; }

QString baseDir()
{
    if (!g_baseDir.isEmpty())
        return g_baseDir;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

void setRefresher(Refresher refresher) { g_refresher = std::move(refresher); }

// Example: "Zozivo Catalog" gives "application/x-zozivo-catalog".
QString MimeTypeName(const QString &fileTypeName) { return QStringLiteral("application/x-") + slug(fileTypeName); }

QString MimePackagePath(const QString &fileTypeName)
{
    return baseDir() + QStringLiteral("/mime/packages/") + slug(fileTypeName) + QStringLiteral(".xml");
}

QString DesktopEntryPath(const QString &fileTypeName)
{
    return baseDir() + QStringLiteral("/applications/") + slug(fileTypeName) + QStringLiteral(".desktop");
}

QString FolderCommandPath()
{
    return baseDir() + QStringLiteral("/kio/servicemenus/") + slug(kFolderCommandName) + QStringLiteral(".desktop");
}

QString IconPath(const QString &programFile)
{
    return baseDir() + QStringLiteral("/icons/hicolor/scalable/apps/") + iconName(programFile) + QStringLiteral(".svg");
}

QString QuoteExecArg(const QString &arg)
{
    // Example: /a/my $x becomes "/a/my \$x", and 50% becomes "50%%" so the launcher does not read
    // it as a field code.
    QString out = QStringLiteral("\"");
    for (QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%'); // a literal percent sign is doubled
        out += c;
    }
    return out + QLatin1Char('"');
}

void CreateAssociation(const QString &programFile, const QString &extension, const QString &fileTypeName,
                       const QString &description)
{
    basError::trap("basAssociation.CreateAssociation", zz::LogAndPassOn, {}, [&] {
        QString ext = extension;
        // Any number of leading dots are stripped, so "..zzc" and "zzc" register the same glob.
        while (ext.startsWith(QLatin1Char('.')))
            ext.remove(0, 1);
        // The extension becomes a glob pattern, so an empty one, a slash or a star is rejected
        // before anything is written.
        if (ext.isEmpty() || ext.contains(QLatin1Char('/')) || ext.contains(QLatin1Char('*')))
            throw std::invalid_argument("bad extension");
        const QString mime = MimeTypeName(fileTypeName);
        const QString icon = iconName(programFile);

        // The entries name the icon; it is installed with them so they show it.
        QFile picture(QStringLiteral(":/images/zozivo.svg"));
        // If the bundled icon cannot be opened, the step is skipped, but the entries still name
        // the icon.
        if (picture.open(QIODevice::ReadOnly))
            writeIfChanged(IconPath(programFile), picture.readAll());

        // The description and extension are XML-escaped; the mime name and icon come from slug and
        // contain no markup characters.
        const QString xml = QStringLiteral(
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                "  <mime-type type=\"%1\">\n"
                                "    <comment>%2</comment>\n"
                                "    <icon name=\"%3\"/>\n"
                                "    <glob pattern=\"*.%4\"/>\n"
                                "  </mime-type>\n"
                                "</mime-info>\n")
                                .arg(mime, xmlText(description), icon, xmlText(ext));
        if (writeIfChanged(MimePackagePath(fileTypeName), xml.toUtf8()))
            refresh(QStringLiteral("update-mime-database"), baseDir() + QStringLiteral("/mime"));

        // The file argument is a field code: the launcher hands it over as one
        // argument of its own, never through a shell.
        const QString entry = QStringLiteral("[Desktop Entry]\n"
                                             "Type=Application\n"
                                             "Name=%1\n"
                                             "Comment=%2\n"
                                             "Exec=%3 %f\n"
                                             "Icon=%4\n"
                                             "MimeType=%5;\n"
                                             "NoDisplay=true\n"
                                             "Terminal=false\n")
                                  .arg(desktopValue(QFileInfo(program(programFile)).completeBaseName()),
                                       desktopValue(description), desktopValue(QuoteExecArg(program(programFile))),
                                       icon, mime);
        // The entry is written with NoDisplay, so it serves the mime association without appearing
        // in application menus.
        if (writeIfChanged(DesktopEntryPath(fileTypeName), entry.toUtf8()))
            refresh(QStringLiteral("update-desktop-database"), baseDir() + QStringLiteral("/applications"));
    });
}

void AddZozivoToStartMenu(const QString &programFile)
{
    basError::trap("basAssociation.AddZozivoToStartMenu", zz::LogAndPassOn, {}, [&] {
        // The service menu applies to directories and runs the program with /Scan followed by the
        // chosen folder.
        const QString menu = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Service\n"
                                            "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
                                            "MimeType=inode/directory;\n"
                                            "Actions=%1;\n"
                                            "\n"
                                            "[Desktop Action %1]\n"
                                            "Name=%2\n"
                                            "Icon=%3\n"
                                            "Exec=%4 /Scan %f\n")
                                 .arg(kFolderCommandName, desktopValue(kFolderCaption), iconName(programFile),
                                      desktopValue(QuoteExecArg(program(programFile))));
        // File managers run service menus of the user's own folder only when executable.
        writeIfChanged(FolderCommandPath(), menu.toUtf8(), true);
    });
}

void RemoveZozivoFromStartMenu()
{
    basError::trap("basAssociation.RemoveZozivoFromStartMenu", zz::LogAndPassOn, {}, [&] {
        const QString path = FolderCommandPath();
        // A missing file counts as already removed; only a failed removal of an existing file
        // throws.
        if (QFileInfo::exists(path) && !QFile::remove(path))
            throw std::runtime_error(("cannot remove " + path).toStdString());
    });
}

} // namespace basAssociation
