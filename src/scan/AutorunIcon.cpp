/*
 * Reads autorun.inf at the medium's root and takes the first icon line whose path resolves to a
 * regular file on that medium. It turns that file into an .ico in the scan icon library's folder.
 * Every lookup stays on the medium and falls back to a case-insensitive name match. A plain .ico
 * is copied byte for byte, and any other file has a picture extracted through the library. The
 * stored file is then loaded back and registered under "f_" plus its name.
 */
#include "scan/AutorunIcon.h"

#include "platform/ZError.h"
#include "scan/ScanServices.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

#include <climits>

#include <sys/stat.h>

namespace zz::scan
{

namespace
{

    // Size ceilings checked before a file is read whole: 1 MiB for autorun.inf and 16 MiB for an
    // icon that is copied as it is.
    constexpr qint64 kMaxInfSize = 1 << 20;
    constexpr qint64 kMaxIconSize = 16 << 20;

    bool isRegular(const QString &path)
    {
        // stat follows links, so a link to a regular file counts as regular.
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
    }

    // One name inside a folder, found as Windows would find it: exact first, then
    // ignoring case (CD file systems often show names in upper case).
    QString findEntry(const QString &folder, const QString &name)
    {
        const QString exact = folder + QLatin1Char('/') + name;
        if (QFileInfo::exists(exact))
            return exact;
        const QStringList entries
            = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &e : entries)
            if (e.compare(name, Qt::CaseInsensitive) == 0)
                return folder + QLatin1Char('/') + e;
        return {};
    }

    // A path relative to the medium's root, "\" or "/" separated; empty when it
    // leaves the medium (drive letter, "..") or names no regular file.
    QString resolveOnMedium(const QString &base, const QString &relative)
    {
        // A colon anywhere, as in "C:\x.ico", is refused.
        if (relative.contains(QLatin1Char(':')))
            return {};
        const QStringList parts = QString(relative)
                                      .replace(QLatin1Char('\\'), QLatin1Char('/'))
                                      .split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            return {};
        QString path = base;
        // Trailing slashes are dropped but a lone "/" stays, so "/media/cd/" becomes "/media/cd"
        // before the parts are appended.
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        for (const QString &p : parts) {
            if (p == QLatin1String("..") || p == QLatin1String("."))
                return {};
            // Each part is looked up in the folder found so far, so "\ICONS\disc.ico" can match
            // icons/DISC.ICO on the disc.
            path = findEntry(path, p);
            if (path.isEmpty())
                return {};
        }
        return isRegular(path) ? path : QString();
    }

    // The file-name part as the icons folder keeps it: the text after the last
    // separator (lower case when the value had a folder), blanks made "_".
    QString iconFileName(const QString &value)
    {
        QString v = value;
        v.replace(QLatin1Char('/'), QLatin1Char('\\'));
        const qsizetype cut = v.lastIndexOf(QLatin1Char('\\'));
        // "Icons\My Disc.ICO" gives "my_disc.ico", while "My Disc.ICO", which has no folder, keeps
        // its case as "My_Disc.ICO".
        QString name = cut < 0 ? v : v.mid(cut + 1).toLower();
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            return {};
        return name;
    }

    QString extensionOf(const QString &name)
    {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // A name that ends in a dot, such as "setup.", has no extension.
        return dot < 0 || dot == name.size() - 1 ? QString() : name.mid(dot + 1).toLower();
    }

    QString changeExtension(const QString &name, const QString &ext)
    {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        return dot < 0 ? name + QLatin1Char('.') + ext : name.left(dot + 1) + ext;
    }

    bool copyReplacing(const QString &from, const QString &to)
    {
        QFile in(from);
        if (in.size() > kMaxIconSize || !in.open(QIODevice::ReadOnly))
            return false;
        const QByteArray data = in.readAll();
        QFile out(to);
        // A short write counts as a failure, just as a failed open does.
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(data) == data.size();
    }

    QString prepareIcon(const QString &base)
    {
        IScanIconLibrary &icons = iconLibrary();
        const QString folder = icons.iconsFolder();
        // The folder is created first so that the copy or save below has somewhere to write.
        QDir().mkpath(folder);

        const QString inf = findEntry(base, QStringLiteral("autorun.inf"));
        if (inf.isEmpty() || !isRegular(inf))
            return {};
        QFile f(inf);
        if (f.size() > kMaxInfSize || !f.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};

        QString value;
        QString onMedium;
        int index = 0;
        while (!f.atEnd()) {
            const QString line = QString::fromLocal8Bit(f.readLine()).trimmed();
            // Any line whose first four letters are "icon" in any case is read, so both "ICON="
            // and "IconFile=" count.
            if (!line.left(4).startsWith(QLatin1String("icon"), Qt::CaseInsensitive))
                continue;
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // A line with no "=" is used whole as the value.
            value = (eq < 0 ? line : line.mid(eq + 1)).trimmed();
            const qsizetype comma = value.indexOf(QLatin1Char(','));
            if (comma > 0) {
                bool numeric = false;
                // For "icon=setup.exe,2" the value becomes "setup.exe" and the index 2, and a
                // fractional index is truncated toward zero. Text after the comma that is not a
                // number leaves the index as it was, but it is still cut off.
                const double n = value.mid(comma + 1).trimmed().toDouble(&numeric);
                if (numeric) {
                    // An index no int can hold (or nan, inf) is refused as the
                    // runtime's overflow: the disc keeps its default icon.
                    if (!(n > double(INT_MIN) - 1.0 && n < double(INT_MAX) + 1.0))
                        throw zz::ZError(
                            6, QStringLiteral("Overflow"), QStringLiteral("frmAnimation.PrepareIcon"));
                    index = static_cast<int>(n);
                }
                value = value.left(comma).trimmed();
            }
            onMedium = resolveOnMedium(base, value);
            // The first line that names a file on the medium wins. A line that fails clears the
            // value, so an empty value after the loop means no line resolved.
            if (!onMedium.isEmpty())
                break;
            value.clear();
        }
        f.close();
        if (value.isEmpty())
            return {};

        QString name = iconFileName(value);
        if (name.isEmpty())
            return {};
        if (extensionOf(value) == QLatin1String("ico")) {
            // An .ico from the medium replaces any file of the same name in the folder, and a
            // failed copy throws.
            if (!copyReplacing(onMedium, folder + QLatin1Char('/') + name))
                throw zz::ZError(zz::err::PathFileAccess, QStringLiteral("Path/File access error"),
                    QStringLiteral("frmAnimation.PrepareIcon"));
        } else {
            const QImage picture = icons.IconFromFile(onMedium, index, true);
            // When nothing could be extracted nothing is written, so the load below either reads
            // an existing file of that name or throws.
            if (!picture.isNull()) {
                name = changeExtension(name, QStringLiteral("ico"));
                picture.save(folder + QLatin1Char('/') + name, "ICO");
            }
        }
        const QImage loaded(folder + QLatin1Char('/') + name);
        if (loaded.isNull())
            throw zz::ZError(
                481, QStringLiteral("Invalid picture"), QStringLiteral("frmAnimation.PrepareIcon"));
        const QString key = QStringLiteral("f_") + name;
        // A key that is already registered is reused without adding the picture again.
        if (!icons.IconKeyExists(key))
            icons.addIcon(key, loaded);
        return key;
    }

} // namespace

QString PrepareIcon(const QString &basePath)
{
    try {
        return prepareIcon(basePath);
    } catch (const std::exception &e) {
        logError(QStringLiteral("frmAnimation.PrepareIcon"), e, 0);
        return {};
    }
}

} // namespace zz::scan
