#pragma once
// The icon library: the built-in icons in their fixed order, less the ones
// the user removed ("[Icons]" of Zozivo.ini), plus the icon files of the
// "icons" folder, and the map from file extensions to keys (Zozivo.map).
// One list holds both sizes: every entry's QIcon carries its 16 and 32 pixel
// pictures, so the small and the large list can never disagree.

#include "properties/IconFormats.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtGui/QIcon>

#include <optional>
#include <vector>

namespace zz::props {

class IconLibrary
{
public:
    struct Paths
    {
        QString iniFile;      // Zozivo.ini (section "Icons")
        QString iconsFolder;  // the user's icon files
        QString mapFile;      // Zozivo.map
    };

    IconLibrary() = default;
    explicit IconLibrary(Paths paths) : m_paths(std::move(paths)) {}
    void setPaths(Paths paths) { m_paths = std::move(paths); }
    const Paths &paths() const { return m_paths; }

    // The start-up steps, in this order.
    void loadBuiltins();
    void PrepareIcons32() {}
    void RemoveUnwantedIcons();
    void LoadExtraIcons();
    void LoadIconMappings();
    // All four, each step logging its own failures.
    void start();

    int count() const { return int(m_entries.size()); }
    // 1-based positions; 0 when the key is not in the library.
    int indexOf(const QString &key) const;
    QString key(int position) const;
    QIcon icon(int position) const;
    QIcon icon(const QString &key) const;
    QString firstKey() const { return m_entries.empty() ? QString() : m_entries.front().key; }

    bool IconKeyExists(const QString &key) const;
    QString GetFileExtensionIcon(const QString &name) const;
    QString GetDefaultDataIconKey() const;
    QString GetDefaultCategoryIconKey() const;
    QString GetDefaultCdIconKey(int32_t mediaType) const;
    QString GetDefaultDirIconKey();
    QString GetDefaultFileIconKey();

    // Copies the icon file into the icons folder (as its plain lower-case
    // name) and adds or replaces its entry. Throws on failure.
    void AddIcon(const QString &path);
    // Adds a picture under a user key ("f_" and a file name) or replaces it.
    void addPicture(const QString &key, const QIcon &icon);
    // Takes the key out of the library and records it: a built-in key goes
    // to the removal list of the ini file, a user icon's file is deleted.
    // False (and nothing done) for the last icon or a key not present.
    bool RemoveIcon(const QString &key);

    const std::vector<IconMapRow> &mapping() const { return m_mapping; }

    // The icon of a Windows program, library or .ico file; null when none.
    static QImage IconFromFile(const QString &path, int index, bool large);
    // A file name from an outside source reduced to its plain base name, or
    // empty when nothing usable is left ("", ".", "..").
    static QString plainFileName(const QString &name);

private:
    struct Entry
    {
        QString key;
        // A built-in icon is made on its first request: decoding all of
        // them cost every start more than the rest of the library.
        mutable QIcon icon;
        QString builtin; // the built-in picture's key while icon is not made
    };
    void append(const QString &key, const QIcon &icon);
    void reindex();
    QString preferredOrFirst(const QString &key) const;

    Paths m_paths;
    std::vector<Entry> m_entries;
    QHash<QString, int> m_index; // key -> 0-based position
    std::vector<IconMapRow> m_mapping;
    std::optional<QString> m_dirDefault;
    std::optional<QString> m_fileDefault;
};

// The program's one library, filled by the start routine.
IconLibrary &iconLibrary();

// Builds the library from the program's files and puts it in place of the
// fallbacks of the store and the scan engine.
void installIconLibrary();

} // namespace zz::props
