#pragma once
// Catalogue texts are bytes. Written as UTF-8; read as UTF-8, or as
// Windows-1252 where the bytes are not valid UTF-8 (catalogues from Windows).

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace zz {

QByteArray encodeText(const QString &text);
QString decodeText(const char *data, qsizetype size);
inline QString decodeText(const QByteArray &bytes) { return decodeText(bytes.constData(), bytes.size()); }
QString decodeWindows1252(const char *data, qsizetype size);

} // namespace zz
