/*
 * Gives the program one per-user INI store, reached through instance(), with every value kept as
 * text. The QSettings behind it is opened lazily by s() on first use, so setFile only needs to
 * drop the open one for the next access to reopen at the new path. Every typed getter reads text
 * through get() and parses it, falling back to the caller's default when parsing fails. Writers
 * turn their value into text and go through save(). boolText and parseBool are the matching pair
 * for booleans.
 */
#include "platform/Settings.h"

#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>

#include <limits>

namespace zz {

namespace {
QString keyPath(const QString &section, const QString &key)
{
    return section + QLatin1Char('/') + key;
}
} // namespace

SettingsStore::SettingsStore() = default;
SettingsStore::~SettingsStore() = default;

SettingsStore &SettingsStore::instance()
{
    static SettingsStore store;
    return store;
}

// Syncs before dropping the old QSettings so pending writes reach the old file. An empty path
// makes s() fall back to the default location again.
void SettingsStore::setFile(const QString &path)
{
    if (m_settings)
        m_settings->sync();
    m_settings.reset();
    m_file = path;
}

// Const yet it creates the QSettings on demand, which is why m_settings is mutable. When the
// platform gives no config folder, the home folder's ".config" is used instead.
QSettings &SettingsStore::s() const
{
    if (!m_settings) {
        QString file = m_file;
        if (file.isEmpty()) {
            QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
            if (base.isEmpty())
                base = QDir::homePath() + QStringLiteral("/.config");
            file = base + QStringLiteral("/Zozivo/Zozivo.conf");
        }
        m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    }
    return *m_settings;
}

QString SettingsStore::fileName() const
{
    return s().fileName();
}

// In INI format, an unquoted value with a comma reads back as a list. For example, stored text
// "a,b" comes back as ["a","b"] and is joined here to "a,b" again.
QString SettingsStore::get(const QString &section, const QString &key, const QString &def) const
{
    const QVariant v = s().value(keyPath(section, key));
    if (!v.isValid())
        return def;
    // A value QSettings parsed as a list (it had a comma) is joined back.
    if (v.userType() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

void SettingsStore::save(const QString &section, const QString &key, const QString &value)
{
    s().setValue(keyPath(section, key), value);
}

bool SettingsStore::contains(const QString &section, const QString &key) const
{
    return s().contains(keyPath(section, key));
}

bool SettingsStore::getBool(const QString &section, const QString &key, bool def) const
{
    bool ok = false;
    const bool v = parseBool(get(section, key), &ok);
    return ok ? v : def;
}

void SettingsStore::saveBool(const QString &section, const QString &key, bool value)
{
    save(section, key, boolText(value));
}

// Parses as 64-bit first so the range can be checked. "3000000000" parses but is above the int32
// maximum, so it gives def. A value saved through saveInt's int64 beyond that range therefore
// reads back as the default.
int32_t SettingsStore::getInt(const QString &section, const QString &key, int32_t def) const
{
    bool ok = false;
    const QString t = get(section, key).trimmed();
    const qlonglong v = t.toLongLong(&ok);
    if (!ok || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return def;
    return static_cast<int32_t>(v);
}

double SettingsStore::getDouble(const QString &section, const QString &key, double def) const
{
    bool ok = false;
    const double v = get(section, key).trimmed().toDouble(&ok);
    return ok ? v : def;
}

void SettingsStore::saveInt(const QString &section, const QString &key, int64_t value)
{
    save(section, key, QString::number(value));
}

// An empty key removes the whole section with all its keys.
void SettingsStore::remove(const QString &section, const QString &key)
{
    s().remove(key.isEmpty() ? section : keyPath(section, key));
}

// beginGroup and endGroup must pair on the same QSettings. childKeys lists only the section's
// direct keys, not its subgroups.
QStringList SettingsStore::keys(const QString &section) const
{
    s().beginGroup(section);
    QStringList k = s().childKeys();
    s().endGroup();
    return k;
}

void SettingsStore::sync()
{
    s().sync();
}

QString boolText(bool v)
{
    return v ? QStringLiteral("True") : QStringLiteral("False");
}

// Trims first, so " TRUE " gives true with ok set.
bool parseBool(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        if (ok) *ok = true;
        return true;
    }
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        if (ok) *ok = true;
        return false;
    }
    if (ok) *ok = false;
    return false;
}

} // namespace zz
