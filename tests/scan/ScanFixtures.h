#pragma once
// Small fixture builders shared by the scan tests: files, zip archives made
// with libzip, MP3 files with or without an ID3v1 trailer.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <ctime>
#include <vector>

namespace scanfix
{

void writeFile(const QString &path, const QByteArray &data);
void makeDir(const QString &path);

struct ZipItem {
    QString name; // "/" separated; a trailing "/" makes a folder entry
    QByteArray data;
    bool encrypted = false; // AES-256 with password "pw"
    time_t mtime = 0; // 0: libzip's default
};
void makeZip(const QString &path, const std::vector<ZipItem> &items);
bool zipEncryptionAvailable();

// An ID3v1 tag of 128 bytes (fields NUL padded unless given full length).
QByteArray id3Tag(const QByteArray &title, const QByteArray &artist, const QByteArray &album,
    const QByteArray &year, const QByteArray &comment, uint8_t genre);

} // namespace scanfix
