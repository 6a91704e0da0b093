/*
 * Builds test input on disk: plain files, directory trees, zip archives written through libzip,
 * and ID3v1 tag bytes. Each helper reports failure through a gtest ASSERT, which ends that helper
 * early and marks the running test failed.
 */
#include "ScanFixtures.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>
#include <zip.h>

namespace scanfix
{

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(data);
}

void makeDir(const QString &path)
{
    ASSERT_TRUE(QDir().mkpath(path));
}

bool zipEncryptionAvailable()
{
    return zip_encryption_method_supported(ZIP_EM_AES_256, 1) != 0;
}

void makeZip(const QString &path, const std::vector<ZipItem> &items)
{
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    for (const ZipItem &it : items) {
        const QByteArray name = it.name.toUtf8();
        zip_int64_t idx;
        // A name ending in '/' becomes a directory entry with no data.
        if (name.endsWith('/')) {
            idx = zip_dir_add(za, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip reads the data only when zip_close writes the archive, so the bytes go into a
            // malloc copy that the source frees itself, since the last argument is 1.
            auto *copy = static_cast<char *>(malloc(size_t(it.data.size()) + 1));
            memcpy(copy, it.data.constData(), size_t(it.data.size()));
            zip_source_t *src = zip_source_buffer(za, copy, zip_uint64_t(it.data.size()), 1);
            idx = zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8);
            if (it.encrypted)
                zip_file_set_encryption(za, zip_uint64_t(idx), ZIP_EM_AES_256, "pw");
        }
        ASSERT_GE(idx, 0);
        // An mtime of 0 keeps libzip's default time.
        if (it.mtime)
            zip_file_set_mtime(za, zip_uint64_t(idx), it.mtime, 0);
    }
    ASSERT_EQ(zip_close(za), 0);
}

QByteArray id3Tag(const QByteArray &title, const QByteArray &artist, const QByteArray &album,
    const QByteArray &year, const QByteArray &comment, uint8_t genre)
{
    auto field = [](const QByteArray &v, int len) {
        QByteArray f = v.left(len);
        f.append(QByteArray(len - f.size(), '\0'));
        return f;
    };
    QByteArray tag("TAG");
    // Fixed widths give the 128-byte ID3v1 layout: 3 + 30 + 30 + 30 + 4 + 30 + 1 genre byte; a
    // year "1999" fills its field exactly, a short title is padded with NUL bytes.
    tag += field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) + field(comment, 30);
    tag.append(char(genre));
    return tag;
}

} // namespace scanfix
