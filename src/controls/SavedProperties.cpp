/*
 * Reads and writes one control's values in its own settings section, each through settings() with
 * that section; fonts travel as QFont's string form and pictures as base64 PNG text.
 */
#include "controls/SavedProperties.h"

#include "platform/Settings.h"

#include <QtCore/QBuffer>

namespace zz
{

bool SavedProperties::has(const QString &key) const
{
    return settings().contains(m_section, key);
}

QString SavedProperties::text(const QString &key, const QString &def) const
{
    return settings().get(m_section, key, def);
}

int32_t SavedProperties::number(const QString &key, int32_t def) const
{
    return settings().getInt(m_section, key, def);
}

double SavedProperties::real(const QString &key, double def) const
{
    return settings().getDouble(m_section, key, def);
}

bool SavedProperties::flag(const QString &key, bool def) const
{
    return settings().getBool(m_section, key, def);
}

QFont SavedProperties::font(const QString &key, const QFont &def) const
{
    const QString s = text(key);
    QFont f = def;
    // An empty or unparsable entry gives def unchanged.
    if (s.isEmpty() || !f.fromString(s))
        return def;
    return f;
}

QPixmap SavedProperties::picture(const QString &key) const
{
    const QByteArray data = QByteArray::fromBase64(text(key).toLatin1());
    QPixmap pm;
    // Empty or undecodable data leaves pm null.
    if (!data.isEmpty())
        pm.loadFromData(data, "PNG");
    return pm;
}

void SavedProperties::setText(const QString &key, const QString &value)
{
    settings().save(m_section, key, value);
}

void SavedProperties::setNumber(const QString &key, int64_t value)
{
    settings().saveInt(m_section, key, value);
}

void SavedProperties::setReal(const QString &key, double value)
{
    // Nine significant digits: 1/3 is stored as "0.333333333", so doubles with more digits come
    // back rounded.
    settings().save(m_section, key, QString::number(value, 'g', 9));
}

void SavedProperties::setFlag(const QString &key, bool value)
{
    settings().saveBool(m_section, key, value);
}

void SavedProperties::setFont(const QString &key, const QFont &value)
{
    setText(key, value.toString());
}

void SavedProperties::setPicture(const QString &key, const QPixmap &value)
{
    // A null picture removes the key, so picture() then reads it as null.
    if (value.isNull()) {
        remove(key);
        return;
    }
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    // PNG is lossless and keeps alpha, so a saved picture reads back pixel for pixel.
    value.save(&buf, "PNG");
    setText(key, QString::fromLatin1(data.toBase64()));
}

void SavedProperties::remove(const QString &key)
{
    settings().remove(m_section, key);
}

} // namespace zz
