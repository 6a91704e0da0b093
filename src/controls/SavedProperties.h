#pragma once
// The property store of a placed control: one settings section per control
// instance, every value as text through the program's settings store. Hosts
// pick the section (e.g. "frmScan.uTabStrip1"); controls read and write their
// own keys with the defaults they document.

#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QPixmap>

#include <cstdint>

namespace zz
{

class SavedProperties
{
public:
    explicit SavedProperties(QString section)
        : m_section(std::move(section))
    {
    }

    const QString &section() const { return m_section; }
    bool has(const QString &key) const;

    QString text(const QString &key, const QString &def = {}) const;
    int32_t number(const QString &key, int32_t def) const;
    double real(const QString &key, double def) const;
    bool flag(const QString &key, bool def) const;
    QFont font(const QString &key, const QFont &def) const;
    // Pictures are kept as PNG bytes in base64; a missing or damaged one reads as none.
    QPixmap picture(const QString &key) const;

    void setText(const QString &key, const QString &value);
    void setNumber(const QString &key, int64_t value);
    void setReal(const QString &key, double value);
    void setFlag(const QString &key, bool value);
    void setFont(const QString &key, const QFont &value);
    void setPicture(const QString &key, const QPixmap &value);
    void remove(const QString &key);

private:
    QString m_section;
};

} // namespace zz
