#pragma once
// The per-user settings store (the registry's place): an INI file at
// ~/.config/Zozivo/Zozivo.conf, sections and keys as the program names them,
// every value stored as text, booleans as "True"/"False".

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <memory>

class QSettings;

namespace zz {

class SettingsStore
{
public:
    static SettingsStore &instance();

    // Tests point the store at a file of their own.
    void setFile(const QString &path);
    QString fileName() const;

    QString get(const QString &section, const QString &key, const QString &def = {}) const;
    void save(const QString &section, const QString &key, const QString &value);
    bool contains(const QString &section, const QString &key) const;
    // Read case-insensitively; anything but "true"/"false" gives the default.
    bool getBool(const QString &section, const QString &key, bool def) const;
    void saveBool(const QString &section, const QString &key, bool value);
    // A non-numeric or out-of-range value gives the default, never an error.
    int32_t getInt(const QString &section, const QString &key, int32_t def) const;
    double getDouble(const QString &section, const QString &key, double def) const;
    void saveInt(const QString &section, const QString &key, int64_t value);
    void remove(const QString &section, const QString &key = {});
    QStringList keys(const QString &section) const;
    void sync();

private:
    SettingsStore();
    ~SettingsStore();
    QSettings &s() const;
    mutable std::unique_ptr<QSettings> m_settings;
    QString m_file;
};

inline SettingsStore &settings() { return SettingsStore::instance(); }

QString boolText(bool v); // "True" / "False"
// "True"/"False" in any letter case; other texts leave ok false.
bool parseBool(const QString &text, bool *ok = nullptr);

} // namespace zz
