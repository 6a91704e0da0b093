#pragma once
// The fixed-size records of the catalogue file, encoded field by field at
// their byte offsets (little-endian, packed; the doubles sit at unaligned
// offsets, so nothing here is ever cast onto the bytes).

#include <QtCore/QtEndian>

#include <cstdint>
#include <cstring>

namespace zz::store {

// Little-endian fields at byte offsets of an encoded record.
struct FieldReader
{
    const char *b;
    int32_t i32(int o) const { return qFromLittleEndian<int32_t>(b + o); }
    int16_t i16(int o) const { return qFromLittleEndian<int16_t>(b + o); }
    double f64(int o) const
    {
        const uint64_t bits = qFromLittleEndian<uint64_t>(b + o);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
};

class CatalogFile;

// A text field: position (1-based) and length of its bytes; (0, 0) is empty.
struct TextRef
{
    int32_t pos = 0;
    int32_t len = 0;
    bool operator==(const TextRef &) const = default;
};

constexpr double kNoDate = 2.0; // 1900-01-01, the date of a new record

struct CatalogHeader
{
    static constexpr int32_t Size = 118;
    uint8_t Signature[4] = {0, 0, 0, 0};
    int16_t VersionMajor = 0;
    int16_t VersionMinor = 0;
    int16_t VersionRevision = 0;
    double Created = 0;
    int32_t FirstCdId = 0;
    int32_t LastCdId = 0;
    int32_t FirstCatId = 0;
    int32_t LastCatId = 0;
    int32_t CdCount = 0;
    int32_t CatCount = 0;
    double LastOpened = 0;
    uint8_t Spare[16] = {};
    int32_t BytesUsed = 0;
    TextRef Font, Name, Notes, Extra, IconKey, Password;

    void decode(const char *b);
    void encode(char *b) const;
    bool isVersion21() const;
};

struct CategoryRecord
{
    static constexpr int32_t Size = 61;
    uint8_t RecordMark = 0;
    int32_t Id = 0;
    int32_t NextId = 0;
    int32_t PrevId = 0;
    double Created = 0;
    TextRef Name, Notes, Extra, IconKey;
    int32_t ParentId = 0;
    int32_t BytesUsed = 0;

    void decode(const char *b);
    void encode(char *b) const;
};

struct CdRecord
{
    static constexpr int32_t Size = 116;
    int32_t Id = 0;
    int32_t NextId = 0;
    int32_t PrevId = 0;
    int32_t FirstDirId = 0;
    int32_t LastDirId = 0;
    TextRef Name, Notes, Label, BasePath;
    double TotalSize = 0;
    double FreeSpace = 0;
    TextRef Extra;
    int32_t DiskId = 0;
    TextRef IconKey;
    int32_t NumOfSubdirs = 0;
    int32_t NumOfFiles = 0;
    double LastScanned = 0;
    int32_t MediaType = 0;
    int32_t Category = 0;
    int32_t BytesUsed = 0;

    void decode(const char *b);
    void encode(char *b) const;
};

struct DirRecord
{
    static constexpr int32_t Size = 92;
    int32_t Id = 0;
    int32_t CdId = 0;
    int32_t NextId = 0;
    int32_t PrevId = 0;
    int32_t FirstFileId = 0;
    int32_t LastFileId = 0;
    double Size_ = 0; // `Size`
    double Date = 0;
    int32_t Attr = 0;
    TextRef Path, Name, Notes, Extra;
    int32_t CountOfFiles = 0;
    int32_t CountOfDirs = 0;
    int32_t CountOfFilesDirect = 0;
    int32_t Spare = 0;

    void decode(const char *b);
    void encode(char *b) const;
};

struct FileRecord
{
    static constexpr int32_t Size = 80;
    // Where the fields a walk may read without decoding the record lie.
    static constexpr int NextIdAt = 12, FirstZipIdAt = 20, NameAt = 56, NotesAt = 64, ExtraAt = 72;
    int32_t Id = 0;
    int32_t DirId = 0;
    int32_t CdId = 0;
    int32_t NextId = 0;
    int32_t PrevId = 0;
    int32_t FirstZipId = 0;
    int32_t LastZipId = 0;
    double Size_ = 0; // `Size`
    double Date = 0;
    int32_t Attr = 0;
    TextRef Path, Name, Notes, Extra;

    void decode(const char *b);
    void encode(char *b) const;
};

struct ZipRecord
{
    static constexpr int32_t Size = 82;
    int32_t Id = 0;
    int32_t FileId = 0;
    int32_t DirId = 0;
    int32_t CdId = 0;
    int32_t NextId = 0;
    int32_t PrevId = 0;
    TextRef Path, Name, Notes, Extra;
    int16_t Encrypted = 0;
    double SizeActual = 0;
    double SizeCompressed = 0;
    double Date = 0;

    void decode(const char *b);
    void encode(char *b) const;
};

// Inline: walks decode a file record per step.
inline void FileRecord::decode(const char *b)
{
    const FieldReader r{b};
    Id = r.i32(0);
    DirId = r.i32(4);
    CdId = r.i32(8);
    NextId = r.i32(12);
    PrevId = r.i32(16);
    FirstZipId = r.i32(20);
    LastZipId = r.i32(24);
    Size_ = r.f64(28);
    Date = r.f64(36);
    Attr = r.i32(44);
    Path = {r.i32(48), r.i32(52)};
    Name = {r.i32(56), r.i32(60)};
    Notes = {r.i32(64), r.i32(68)};
    Extra = {r.i32(72), r.i32(76)};
}

// Byte offset of the Id field inside each record kind (the category record
// starts with its mark).
template <typename R> constexpr int idOffset() { return 0; }
template <> constexpr int idOffset<CategoryRecord>() { return 1; }
// Byte offset of NextId in the records that append sequences chain.
template <typename R> constexpr int nextIdOffset();
template <> constexpr int nextIdOffset<DirRecord>() { return 8; }
template <> constexpr int nextIdOffset<FileRecord>() { return 12; }
template <> constexpr int nextIdOffset<ZipRecord>() { return 16; }

// Reads a record at its id: the record must lie inside the file, after the
// header, and carry its own id; anything else is a damaged file.
template <typename R> void readRecord(CatalogFile &file, int64_t id, R &rec);
// Writes a record at its Id, which must name a place inside the file.
template <typename R> void writeRecord(CatalogFile &file, const R &rec);
// Appends a record with Id := file length + 1 and returns the id.
template <typename R> int32_t appendRecord(CatalogFile &file, R &rec);

void readHeader(CatalogFile &file, CatalogHeader &h);
void writeHeader(CatalogFile &file, const CatalogHeader &h);

} // namespace zz::store
