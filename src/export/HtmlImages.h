#pragma once
// The seven pictures of the HTML exports, drawn here for this program: six
// 16 by 16 GIF node pictures (tree lines, folder, music note) and a 300 by
// 300 JPEG sky background.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QImage>

namespace zz::exp
{

// The folder the pictures go in, beside the page, and how the pages name it.
inline QString imagesFolderName()
{
    return QStringLiteral("Images");
}

// The file names, in a fixed order.
const QStringList &htmlImageNames();
// The bytes of one picture by file name (empty for an unknown name).
QByteArray htmlImageBytes(const QString &fileName);
// Writes every picture into folder for the page exportFile; throws the
// runtime error of a failure, which names the page and then the picture.
void writeHtmlImages(const QString &folder, const QString &exportFile);
// Writes only the background (the search-result page uses no node pictures).
void writeBackgroundImage(const QString &folder, const QString &exportFile);

// A GIF89a of an indexed image with at most 128 colours; colour 0 is
// transparent when transparent is set.
QByteArray encodeGif(const QImage &indexed, bool transparent);

} // namespace zz::exp
