#pragma once
// The ID3v1 tag in the last 128 bytes of an MP3 file. Setting FileName reads
// the tag; the properties return its fields while that file exists.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>

class clsID3
{
public:
    clsID3();

    QString FileName() const { return m_fileName; }
    void setFileName(const QString &path);

    QString title() const { return field(m_title); }
    QString Artist() const { return field(m_artist); }
    QString Album() const { return field(m_album); }
    QString Year() const { return field(m_year); }
    QString comment() const { return field(m_comment); }
    int32_t genre() const;

    void settitle(const QString &v) { setField(m_title, v, 3, 30); }
    void setArtist(const QString &v) { setField(m_artist, v, 33, 30); }
    void setAlbum(const QString &v) { setField(m_album, v, 63, 30); }
    void setYear(const QString &v) { setField(m_year, v, 93, 4); }
    void setcomment(const QString &v) { setField(m_comment, v, 97, 30); }
    void setgenre(int32_t v);

    // Writes the tag buffer over the file's existing tag; empty text on
    // success, else the reason. A file without a tag is not given one.
    QString SaveTag();

private:
    bool fileExists() const;
    QString field(const QString &value) const { return fileExists() ? value : QString(); }
    void setField(QString &value, const QString &text, int offset, int length);
    void invalidate();

    QString m_fileName;
    bool m_valid = false;
    QString m_title, m_artist, m_album, m_year, m_comment;
    int32_t m_genre = 0;
    QByteArray m_tag;
};
