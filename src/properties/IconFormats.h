#pragma once
// The outside formats the icon library reads: the extension map file
// "Zozivo.map" and icons inside icon files and Windows programs. Pure
// functions over bytes, so they are tested and fuzzed without files.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <vector>

namespace zz::props {

struct IconMapRow
{
    QString extension;
    QString iconKey;
};

// Lines "extension,key"; a line that does not split into exactly two fields
// at its commas is skipped. Line ends may be LF or CR LF (the file is written
// with CR LF, which must not end up in the key).
std::vector<IconMapRow> parseIconMap(const QByteArray &bytes);

// The four lines a new map file holds, CR LF ended.
QByteArray defaultIconMap();

// The icon group `index` (0-based in resource order; negative: the group
// whose resource id is -index) of a Windows program or library, as a
// one-image .ico file: the image closest to 32 pixels when large, else to
// 16. Empty when the bytes are no such file or have no such group. Every
// offset is checked against the bytes; the walk is bounded.
QByteArray iconGroupFromPe(const QByteArray &bytes, int index, bool large);

// The picture of an .ico file's bytes, the image closest to the size asked
// for; null when the bytes are not an icon.
QImage imageFromIco(const QByteArray &bytes, int size);

} // namespace zz::props
