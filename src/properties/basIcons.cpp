/*
 * Builds and serves the program's icon list. loadBuiltins numbers the built-in icons of a resource
 * manifest as i_0001, i_0002 and so on, RemoveUnwantedIcons drops those listed in the ini file,
 * LoadExtraIcons appends the .ico files of the icons folder under "f_" keys, and LoadIconMappings
 * reads the extension map, first writing a default map when none exists. start runs the four in
 * that order, and a throw in one is logged without stopping the next. Entries sit in a vector with
 * a hash from key to 0-based position, rebuilt after every erase. Callers see 1-based positions,
 * where 0 means absent. Built-in pictures are decoded only when first asked for.
 */
#include "properties/basIcons.h"

#include "platform/IniFile.h"
#include "platform/ZError.h"
#include "platform/basApiFile.h"
#include "platform/basError.h"
#include "services/ImageSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QPixmap>

namespace zz::props {

namespace {

// The ini section read by RemoveUnwantedIcons and written by RemoveIcon.
const QString kSection = QStringLiteral("Icons");
// 16 << 20 is 16 MiB. loadIconFile, AddIcon and IconFromFile refuse larger files before reading
// them.
constexpr qint64 kMaxIconFile = 16 << 20;

// The ini functions' reading of a count or a number: numeric text or 0.
int numericValue(const QString &text, bool *ok = nullptr)
{
    bool good = false;
    // Parsed as a double and then truncated toward zero: " 12.7" gives 12 and "-3" gives -3, while
    // "abc" gives 0 with *ok false.
    const double v = text.trimmed().toDouble(&good);
    if (ok)
        *ok = good;
    return good ? int(v) : 0;
}

void logOnly(const char *name, const zz::ZError &e)
{
    // LogOnly records the error without interrupting the caller, so loops can go on to their next
    // item.
    basError::HandleError(e, QString::fromLatin1(name), zz::LogOnly, QString());
}

QIcon iconFromImage(const QImage &image)
{
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

// An icon file as a QIcon with the pictures nearest 16 and 32 pixels.
QIcon loadIconFile(const QString &path)
{
    QFile f(path);
    // The size is checked before opening; a missing file reports size 0, then fails to open and
    // yields a null icon.
    if (f.size() > kMaxIconFile || !f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    // imageFromIco is asked twice against the same bytes, once for each of the two list sizes.
    const QImage small = imageFromIco(bytes, 16);
    const QImage large = imageFromIco(bytes, 32);
    // With no picture from the icon decoder, the bytes are tried as any image format Qt reads,
    // giving a one-picture icon.
    if (small.isNull() && large.isNull()) {
        const QImage other = QImage::fromData(bytes);
        return other.isNull() ? QIcon() : iconFromImage(other);
    }
    QIcon icon;
    if (!small.isNull())
        icon.addPixmap(QPixmap::fromImage(small));
    // The large picture is skipped when it has the small one's size. For example, a file holding
    // only a 16-pixel picture returns it for both requests and is added once.
    if (!large.isNull() && large.size() != small.size())
        icon.addPixmap(QPixmap::fromImage(large));
    return icon;
}


} // namespace

void IconLibrary::append(const QString &key, const QIcon &icon)
{
    // The hash value is taken before push_back, so it equals the new entry's 0-based position.
    // append does not look for an existing key; addPicture does that first.
    m_index.insert(key, int(m_entries.size()));
    m_entries.push_back({key, icon, QString()});
}

// Needed after any erase, because every entry behind the erased one moves down one position.
void IconLibrary::reindex()
{
    m_index.clear();
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_index.insert(m_entries[i].key, int(i));
}

void IconLibrary::loadBuiltins()
{
    // Everything is cleared, cached defaults included, so a rerun starts from the manifest alone.
    m_entries.clear();
    m_index.clear();
    m_dirDefault.reset();
    m_fileDefault.reset();
    QFile manifest(QStringLiteral(":/builtin-icons/manifest.txt"));
    // Inside start, this throw is logged and the library stays empty, so firstKey gives an empty
    // key.
    if (!manifest.open(QIODevice::ReadOnly))
        throw zz::ZError(zz::err::FileNotFound, QStringLiteral("The built-in icons are missing"),
                         QStringLiteral("basIcons.PrepareIcons32"));
    int n = 0;
    while (!manifest.atEnd()) {
        const QByteArray line = manifest.readLine().trimmed();
        // Blank lines and '#' lines do not advance the numbering.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        ++n;
        // Keys follow the position, whatever the manifest line says.
        const QString key = QStringLiteral("i_%1").arg(n, 4, 10, QLatin1Char('0'));
        append(key, QIcon());
        // The icon stays null and builtin holds the key, so icon(int) decodes the picture on first
        // request.
        m_entries.back().builtin = key;
    }
}

void IconLibrary::RemoveUnwantedIcons()
{
    zz::IniFile ini(m_paths.iniFile);
    ini.load();
    // A missing RemoveCount reads as "0" and the loop does not run.
    const int count = numericValue(ini.value(kSection, QStringLiteral("RemoveCount"), QStringLiteral("0")));
    for (int i = 1; i <= std::min(count, 32767); ++i) {
        const QString text = ini.value(kSection, QStringLiteral("Remove%1").arg(i, 4, 10, QLatin1Char('0')),
                                       QStringLiteral("0"));
        bool ok = false;
        // Entries that do not parse, or parse below 1, are skipped without a log.
        if (numericValue(text, &ok) < 1 || !ok)
            continue;
        const QString key = QStringLiteral("i_") + text; // exactly as read
        const int pos = indexOf(key);
        // Position 0 means the key is absent, for example already removed. It is logged as error
        // 35601 and the loop goes on.
        if (pos == 0) {
            logOnly("basIcon.RemoveUnwantedIcons",
                    zz::ZError(35601, QStringLiteral("Element not found"), QStringLiteral("ImageList")));
            continue;
        }
        // indexOf is 1-based, hence pos - 1.
        m_entries.erase(m_entries.begin() + (pos - 1));
        reindex();
    }
}

void IconLibrary::LoadExtraIcons()
{
    QDir dir(m_paths.iconsFolder);
    if (!dir.exists())
        QDir().mkpath(m_paths.iconsFolder);
    // Sorted by name, so the "f_" entries are appended in name order.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &fi : files) {
        const QString name = fi.fileName();
        if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || basApiFile::getFileExtension(name) != QLatin1String("ico"))
            continue;
        const QIcon icon = loadIconFile(fi.filePath());
        // A file that yields no picture is logged as error 481 and skipped; the other files still
        // load.
        if (icon.isNull()) {
            logOnly("basIcons.LoadExtraIcons",
                    zz::ZError(481, QStringLiteral("Invalid picture: ") + name, QStringLiteral("LoadPicture")));
            continue;
        }
        // addPicture replaces the icon of an existing key instead of adding a second entry.
        addPicture(QStringLiteral("f_") + name, icon);
    }
}

void IconLibrary::LoadIconMappings()
{
    // Cleared first, so any failure below leaves the map empty rather than stale.
    m_mapping.clear();
    if (!QFileInfo::exists(m_paths.mapFile)) {
        QFile out(m_paths.mapFile);
        // A failed write is only logged; the read below is still tried and logs its own failure.
        if (!out.open(QIODevice::WriteOnly) || out.write(defaultIconMap()) < 0)
            logOnly("basIcons.LoadIconMappings",
                    zz::ZError(zz::err::PathFileAccess, QStringLiteral("Path/File access error"), m_paths.mapFile));
    }
    QFile in(m_paths.mapFile);
    if (!in.open(QIODevice::ReadOnly)) {
        logOnly("basIcons.LoadIconMappings",
                zz::ZError(zz::err::FileNotFound, QStringLiteral("File not found"), m_paths.mapFile));
        return;
    }
    // At most 1 << 20 bytes (1 MiB) of the map file are parsed.
    m_mapping = parseIconMap(in.read(1 << 20));
}

void IconLibrary::start()
{
    // Catches anything the body throws and logs it under the step's name, so a failed step never
    // stops the steps after it.
    auto step = [](const char *name, auto &&body) {
        try {
            body();
        } catch (...) {
            basError::HandleError(QString::fromLatin1(name), zz::LogOnly, QString());
        }
    };
    // The order matters: removals need the built-in entries in place, and user icons are appended
    // after them.
    step("basIcons.PrepareIcons32", [&] { loadBuiltins(); });
    step("basIcon.RemoveUnwantedIcons", [&] { RemoveUnwantedIcons(); });
    step("basIcons.LoadExtraIcons", [&] { LoadExtraIcons(); });
    step("basIcons.LoadIconMappings", [&] { LoadIconMappings(); });
}

int IconLibrary::indexOf(const QString &key) const
{
    const auto it = m_index.constFind(key);
    // Stored positions are 0-based. A key at vector index 4 returns 5, and a missing key returns
    // 0.
    return it == m_index.constEnd() ? 0 : *it + 1;
}

QString IconLibrary::key(int position) const
{
    // Any position outside 1..count() gives an empty key.
    return position >= 1 && position <= count() ? m_entries[size_t(position - 1)].key : QString();
}

QIcon IconLibrary::icon(int position) const
{
    if (position < 1 || position > count())
        return QIcon();
    const Entry &e = m_entries[size_t(position - 1)];
    // Only a built-in entry whose picture is not made yet. Once decoded, icon is no longer null
    // and is not read again; if both reads fail, it stays null and the reads are retried on the
    // next call.
    if (!e.builtin.isEmpty() && e.icon.isNull()) {
        // Read here rather than by the icon itself, which would have Qt try
        // every image-format plugin on the first one drawn.
        for (const char *size : {"16", "32"}) {
            // Reads the resource path for each size, for example ":/builtin-icons/16/i_0003.png"
            // and then ".../32/...".
            const QImage picture = basImageSupport::ReadPng(
                QStringLiteral(":/builtin-icons/%1/%2.png").arg(QLatin1String(size), e.builtin));
            if (!picture.isNull())
                e.icon.addPixmap(QPixmap::fromImage(picture));
        }
    }
    return e.icon;
}

QIcon IconLibrary::icon(const QString &key) const { return icon(indexOf(key)); }

// An empty key is never reported as present.
bool IconLibrary::IconKeyExists(const QString &key) const { return !key.isEmpty() && indexOf(key) > 0; }

QString IconLibrary::preferredOrFirst(const QString &key) const
{
    // When the preferred key has been removed, falls back to the first key, or to an empty key for
    // an empty library.
    return IconKeyExists(key) ? key : firstKey();
}

QString IconLibrary::GetFileExtensionIcon(const QString &name) const
{
    const QString ext = basApiFile::getFileExtension(name);
    // The first row with a matching extension decides. If that row's key is gone, firstKey is used
    // rather than i_0005. A name without an extension, or with no matching row, gets i_0005.
    if (!ext.isEmpty())
        for (const IconMapRow &row : m_mapping)
            if (row.extension == ext)
                return IconKeyExists(row.iconKey) ? row.iconKey : firstKey();
    return IconKeyExists(QStringLiteral("i_0005")) ? QStringLiteral("i_0005") : firstKey();
}

QString IconLibrary::GetDefaultDataIconKey() const { return preferredOrFirst(QStringLiteral("i_0001")); }
QString IconLibrary::GetDefaultCategoryIconKey() const { return preferredOrFirst(QStringLiteral("i_0006")); }

QString IconLibrary::GetDefaultCdIconKey(int32_t mediaType) const
{
    // Media type 5 gets i_0002; types 2, 3, 4 and 6 get i_0003; any other value gets the first
    // key.
    if (mediaType == 5)
        return preferredOrFirst(QStringLiteral("i_0002"));
    if (mediaType == 2 || mediaType == 3 || mediaType == 4 || mediaType == 6)
        return preferredOrFirst(QStringLiteral("i_0003"));
    return firstKey();
}

QString IconLibrary::GetDefaultDirIconKey()
{
    // Computed once and cached. RemoveIcon clears the cache when it names the removed key, and
    // loadBuiltins clears it on reload.
    if (!m_dirDefault)
        m_dirDefault = preferredOrFirst(QStringLiteral("i_0004"));
    return *m_dirDefault;
}

QString IconLibrary::GetDefaultFileIconKey()
{
    if (!m_fileDefault)
        m_fileDefault = preferredOrFirst(QStringLiteral("i_0005"));
    return *m_fileDefault;
}

QString IconLibrary::plainFileName(const QString &name)
{
    QString n = name;
    // For example, "C:\dir\Foo.ICO" becomes "C:/dir/Foo.ICO", then "Foo.ICO". NUL characters are
    // stripped after the last separator is taken.
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    n = n.mid(n.lastIndexOf(QLatin1Char('/')) + 1);
    n.remove(QChar(0));
    if (n.isEmpty() || n == QLatin1String(".") || n == QLatin1String(".."))
        return {};
    return n;
}

void IconLibrary::addPicture(const QString &key, const QIcon &icon)
{
    const int pos = indexOf(key);
    if (pos > 0) {
        m_entries[size_t(pos - 1)].icon = icon;
        // Clearing builtin stops icon(int) from replacing the new picture with the built-in one.
        m_entries[size_t(pos - 1)].builtin.clear();
    } else
        append(key, icon);
}

void IconLibrary::AddIcon(const QString &path)
{
    const QString source = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Lower-cased, so "Foo.ICO" is stored as "foo.ico" under the key "f_foo.ico".
    const QString name = plainFileName(path).toLower();
    if (name.isEmpty())
        throw zz::ZError(52, QStringLiteral("Bad file name or number"), QStringLiteral("basIcons.AddIcon"));
    QDir().mkpath(m_paths.iconsFolder);
    const QString target = QDir(m_paths.iconsFolder).filePath(name);
    QFile in(source);
    if (!in.exists())
        throw zz::ZError(zz::err::FileNotFound, QStringLiteral("File not found"), QStringLiteral("basIcons.AddIcon"));
    if (in.size() > kMaxIconFile || !in.open(QIODevice::ReadOnly))
        throw zz::ZError(zz::err::PathFileAccess, QStringLiteral("Path/File access error"),
                         QStringLiteral("basIcons.AddIcon"));
    const QByteArray bytes = in.readAll();
    // When source and target are the same file (already in the icons folder), the copy is skipped,
    // so the file is never truncated onto itself.
    if (QFileInfo(source).canonicalFilePath() != QFileInfo(target).canonicalFilePath()) {
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
            throw zz::ZError(zz::err::PathFileAccess, QStringLiteral("Path/File access error"),
                             QStringLiteral("basIcons.AddIcon"));
    }
    // Loaded from the copy, so the entry matches what LoadExtraIcons will read on the next start.
    const QIcon icon = loadIconFile(target);
    if (icon.isNull())
        throw zz::ZError(481, QStringLiteral("Invalid picture"), QStringLiteral("basIcons.AddIcon"));
    addPicture(QStringLiteral("f_") + name, icon);
}

bool IconLibrary::RemoveIcon(const QString &key)
{
    const int pos = indexOf(key);
    // Refuses both an unknown key and the only remaining icon.
    if (pos == 0 || count() <= 1)
        return false;
    m_entries.erase(m_entries.begin() + (pos - 1));
    reindex();
    // A cached default that named the removed icon is found again next time.
    if (m_dirDefault == key)
        m_dirDefault.reset();
    if (m_fileDefault == key)
        m_fileDefault.reset();
    if (key.startsWith(QLatin1String("f_"))) {
        // The name goes through plainFileName, so only a file inside the icons folder can be
        // deleted.
        const QString name = plainFileName(key.mid(2));
        if (!name.isEmpty())
            QFile::remove(QDir(m_paths.iconsFolder).filePath(name));
    } else if (key.startsWith(QLatin1String("i_"))) {
        zz::IniFile ini(m_paths.iniFile);
        ini.load();
        // The next free slot. For example, RemoveCount "0003" gives n = 4, and removing i_0005
        // writes Remove0004 = "0005".
        const int n = numericValue(ini.value(kSection, QStringLiteral("RemoveCount"), QStringLiteral("0"))) + 1;
        // Padded to four digits, matching the "Remove%1" names RemoveUnwantedIcons reads back.
        const QString nText = QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
        ini.setValue(kSection, QStringLiteral("RemoveCount"), nText);
        ini.setValue(kSection, QStringLiteral("Remove") + nText, key.mid(2));
        // A failed save is only logged; the entry stays removed for this session.
        if (!ini.save())
            logOnly("frmIconSelect.btnRemove_Click",
                    zz::ZError(zz::err::PathFileAccess, QStringLiteral("Path/File access error"), m_paths.iniFile));
    }
    return true;
}

QImage IconLibrary::IconFromFile(const QString &path, int index, bool large)
{
    QFile f(path);
    if (f.size() > kMaxIconFile || !f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    const int size = large ? 32 : 16;
    // Bytes starting with the .ico header are a plain icon file, which has only index 0.
    if (bytes.startsWith(QByteArray("\0\0\1\0", 4)))
        return index == 0 ? imageFromIco(bytes, size) : QImage();
    // Any other file is handed to iconGroupFromPe to extract the indexed icon group; an empty
    // result gives a null image.
    const QByteArray ico = iconGroupFromPe(bytes, index, large);
    return ico.isEmpty() ? QImage() : imageFromIco(ico, size);
}

IconLibrary &iconLibrary()
{
    // A function-local static, constructed on first call with empty Paths until setPaths fills
    // them.
    static IconLibrary library;
    return library;
}

} // namespace zz::props
