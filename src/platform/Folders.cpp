/*
 * Decides where shipped files are read from and where written files go, with file-scope state for
 * test overrides. readPath tries each folder of readDirs in order, and writePath joins a name to
 * writeDir. writeDir uses the program's folder when it is writable, else an XDG data folder, and
 * keeps that choice in g_writeDir until setOverride clears it.
 */
#include "platform/Folders.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <unistd.h>

#ifndef ZZ_DATA_DIR
#define ZZ_DATA_DIR "/usr/local/share/zozivo"
#endif

namespace zz::folders {

namespace {
// Set only by setOverride; when non-empty they replace the normal read folders and write folder.
QStringList g_readOverride;
QString g_writeOverride;
// Caches writeDir's choice, so the access check and mkpath run once per override.
QString g_writeDir;
} // namespace

QString programDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without a QCoreApplication the executable is found through /proc/self/exe, and section(...,
    // 0, -2) drops the last path part, so /opt/z/zozivo gives /opt/z.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

QString userFileDir(const QString &catalogPath)
{
    if (!catalogPath.isEmpty()) {
        const QString folder = QFileInfo(catalogPath).absolutePath();
        // A catalogue whose folder has gone falls back to the home folder.
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

QStringList readDirs()
{
    if (!g_readOverride.isEmpty())
        return g_readOverride;
    QStringList dirs{programDir()};
    const QString installed = QStringLiteral(ZZ_DATA_DIR);
    // Running from the installed folder itself would otherwise list it twice.
    if (!dirs.contains(installed))
        dirs << installed;
    return dirs;
}

QString readPath(const QString &name)
{
    const QStringList dirs = readDirs();
    for (const QString &d : dirs) {
        const QString p = QDir(d).filePath(name);
        if (QFileInfo::exists(p))
            return p;
    }
    return QDir(dirs.value(0)).filePath(name);
}

QString writeDir()
{
    if (!g_writeOverride.isEmpty()) {
        // The override folder is created on every call, not cached.
        QDir().mkpath(g_writeOverride);
        return g_writeOverride;
    }
    if (g_writeDir.isEmpty()) {
        const QString prog = programDir();
        // access checks write permission for the real user of the process.
        if (::access(QFile::encodeName(prog).constData(), W_OK) == 0) {
            g_writeDir = prog;
        } else {
            QString base = qEnvironmentVariable("XDG_DATA_HOME");
            if (base.isEmpty())
                base = QDir::homePath() + QStringLiteral("/.local/share");
            g_writeDir = base + QStringLiteral("/Zozivo");
            // Created only on the first call that picks it, since later calls return the cached
            // path.
            QDir().mkpath(g_writeDir);
        }
    }
    return g_writeDir;
}

QString writePath(const QString &name)
{
    return QDir(writeDir()).filePath(name);
}

void setOverride(const QStringList &readDirs, const QString &writeDir)
{
    g_readOverride = readDirs;
    g_writeOverride = writeDir;
    // Clearing the cache makes the next writeDir choose again, including after an override is
    // lifted.
    g_writeDir.clear();
}

} // namespace zz::folders
