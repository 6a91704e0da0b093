/*
 * Reads an ID3v1 tag from the last 128 bytes of a file whose name ends in .mp3, keeps the decoded
 * fields and a raw copy of the tag, and writes that copy back in place. setFileName must come
 * first: it either loads the buffer and fields or clears the file name. Every field getter and
 * setter checks each time that the file still exists as a regular file, and otherwise returns
 * empty or does nothing. Setters change both the raw buffer at the field's byte offset and the
 * cached text, and SaveTag writes the buffer over the existing tag.
 */
#include "scan/clsID3.h"

#include "platform/TextCodec.h"

#include <QtCore/QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr qsizetype kTagSize = 128;

bool hasMp3Extension(const QString &path)
{
    return path.endsWith(QLatin1String(".MP3"), Qt::CaseInsensitive);
}

bool isRegularFile(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Blanks at both ends go first, then every NUL: blanks before NUL fill stay.
QString tagText(const QByteArray &tag, int offset, int length)
{
    QByteArray f = tag.mid(offset, length);
    qsizetype b = 0, e = f.size();
    while (b < e && f[b] == ' ')
        ++b;
    while (e > b && f[e - 1] == ' ')
        --e;
    f = f.mid(b, e - b);
    f.replace('\0', QByteArray());
    return zz::decodeText(f);
}

} // namespace

clsID3::clsID3()
    : m_tag(kTagSize, '\0')
{
}

bool clsID3::fileExists() const
{
    return !m_fileName.isEmpty() && isRegularFile(m_fileName);
}

void clsID3::invalidate()
{
    m_valid = false;
    m_fileName.clear();
}

void clsID3::setFileName(const QString &path)
{
    QByteArray tag;
    // Opened without blocking and read only when it is a regular file: a FIFO
    // named x.mp3 must never hang the scan.
    if (hasMp3Extension(path)) {
        const int fd
            = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) {
            struct stat st;
            // Only files of at least 128 bytes are read; a short pread clears the buffer so the
            // check below rejects it.
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size - 127 > 0) {
                tag.resize(kTagSize);
                if (::pread(fd, tag.data(), kTagSize, st.st_size - kTagSize) != kTagSize)
                    tag.clear();
            }
            ::close(fd);
        }
    }
    if (tag.size() != kTagSize || !tag.startsWith("TAG")) {
        invalidate();
        return;
    }
    m_tag = tag;
    m_title = tagText(tag, 3, 30);
    m_artist = tagText(tag, 33, 30);
    m_album = tagText(tag, 63, 30);
    m_year = tagText(tag, 93, 4);
    m_comment = tagText(tag, 97, 30);
    // The last byte is read unsigned, so the genre runs from 0 to 255.
    m_genre = static_cast<uint8_t>(tag[127]);
    m_valid = true;
    m_fileName = path;
}

int32_t clsID3::genre() const
{
    return fileExists() ? m_genre : 0;
}

void clsID3::setField(QString &value, const QString &text, int offset, int length)
{
    if (!fileExists())
        return;
    QByteArray bytes = zz::encodeText(text).left(length);
    // The encoded text is cut to the field's byte width and padded with NULs, while the cached
    // text is cut to that many characters instead.
    bytes.append(QByteArray(length - bytes.size(), '\0'));
    m_tag.replace(offset, length, bytes);
    value = text.left(length);
}

void clsID3::setgenre(int32_t v)
{
    if (!fileExists())
        return;
    // Values outside one byte become 255.
    if (v < 0 || v > 255)
        v = 255;
    m_tag[127] = static_cast<char>(v);
    m_genre = v;
}

QString clsID3::SaveTag()
{
    if (!fileExists()) {
        invalidate();
        return QStringLiteral("File not found");
    }
    if (!hasMp3Extension(m_fileName)) {
        invalidate();
        return QStringLiteral("Wrong file extension. Must be .mp3");
    }
    QFile f(m_fileName);
    // Only the tag's 128 bytes are rewritten in place: the same result as
    // writing the whole file back, without the risk of cutting it short.
    if (!f.open(QIODevice::ReadWrite) || f.size() <= kTagSize || !f.seek(f.size() - kTagSize)
        || !f.read(3).startsWith("TAG") || !f.seek(f.size() - kTagSize) || f.write(m_tag) != kTagSize) {
        // Any failed step clears the file name, so the getters return empty until setFileName is
        // called again.
        invalidate();
        return QStringLiteral("Could not write the tag");
    }
    return QString();
}
