#pragma once
// A second reader of the catalogue file, written for the tests from the
// file's layout alone: raw bytes, no code of the store's. It reads the header
// and every record reachable from it, walks every chain both ways, and
// refuses a file whose records do not hold together (a link out of the file
// or onto the wrong kind of record, a loop, a count or tail the chain does
// not agree with).

#include <QtCore/QString>

#include <cstdint>
#include <vector>

namespace zz::storemodel::format {

struct Zip
{
    int32_t id = 0;
    QString path, name, notes, extra;
    int16_t encrypted = 0;
    double sizeActual = 0, sizeCompressed = 0, date = 0;

    bool operator==(const Zip &) const = default;
};

struct File
{
    int32_t id = 0;
    double size = 0, date = 0;
    int32_t attr = 0;
    QString path, name, notes, extra;
    std::vector<Zip> zips;

    bool operator==(const File &) const = default;
};

struct Dir
{
    int32_t id = 0;
    double size = 0, date = 0;
    int32_t attr = 0;
    QString path, name, notes, extra;
    int32_t countOfFiles = 0, countOfDirs = 0, countOfFilesDirect = 0;
    std::vector<File> files;

    bool operator==(const Dir &) const = default;
};

struct Cd
{
    int32_t id = 0;
    QString name, notes, label, basePath, extra, iconKey;
    double totalSize = 0, freeSpace = 0, lastScanned = 0;
    int32_t diskId = 0, numOfSubdirs = 0, numOfFiles = 0, mediaType = 0, category = 0, bytesUsed = 0;
    std::vector<Dir> dirs;
    // Not read: set by the model on a medium the scan engine read from a
    // real folder, whose own facts (and its entries' dates and attributes)
    // are the disk's to say, not the model's.
    bool fromDisk = false;

    bool operator==(const Cd &) const = default;
};

struct Category
{
    int32_t id = 0;
    QString name, notes, extra, iconKey;
    int32_t parentId = 0;

    bool operator==(const Category &) const = default;
};

struct Catalogue
{
    int32_t cdCount = 0, catCount = 0, bytesUsed = 0;
    QString font, name, notes, extra, iconKey;
    QByteArray password; // enciphered: never empty
    // What the catalogue's live data takes: the header's bytes used, every
    // medium's and every category's.
    int64_t liveBytes = 0;
    std::vector<Category> cats; // in chain order
    std::vector<Cd> cds;        // in chain order

    bool operator==(const Catalogue &) const = default;
};

// Reads the catalogue at `path`; false with the reason in `error` when the
// file is not a whole catalogue.
bool read(const QString &path, Catalogue &out, QString &error);

// The same without what a copy or a compaction renumbers (every record's id
// 0, a category known by its place in the chain, 1 the first), and without
// the header's password, enciphered afresh each time, and its count of bytes,
// which read() holds to its texts.
Catalogue comparable(Catalogue c);

// One line per record, its fields in order (ids and links left out, a
// category named by its name): what two catalogues are compared by.
QStringList lines(const Catalogue &c);

} // namespace zz::storemodel::format
