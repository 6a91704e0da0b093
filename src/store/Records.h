#pragma once
// The fixed-size records of the catalogue file, encoded field by field at
// their byte offsets (little-endian, packed; the doubles sit at unaligned
// offsets, so nothing here is ever cast onto the bytes).

#include <QtCore/QtEndian>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>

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

// How each kind of field is laid out: little-endian, packed.
template <class T> struct FieldCodec;
template <> struct FieldCodec<uint8_t>
{
    static constexpr int size = 1;
    static void get(const char *b, uint8_t &v) { v = uint8_t(*b); }
    static void put(char *b, uint8_t v) { *b = char(v); }
};
template <> struct FieldCodec<int16_t>
{
    static constexpr int size = 2;
    static void get(const char *b, int16_t &v) { v = qFromLittleEndian<int16_t>(b); }
    static void put(char *b, int16_t v) { qToLittleEndian<int16_t>(v, b); }
};
template <> struct FieldCodec<int32_t>
{
    static constexpr int size = 4;
    static void get(const char *b, int32_t &v) { v = qFromLittleEndian<int32_t>(b); }
    static void put(char *b, int32_t v) { qToLittleEndian<int32_t>(v, b); }
};
template <> struct FieldCodec<double>
{
    static constexpr int size = 8;
    static void get(const char *b, double &v) { v = FieldReader{b}.f64(0); }
    static void put(char *b, double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        qToLittleEndian<uint64_t>(bits, b);
    }
};
template <> struct FieldCodec<TextRef>
{
    static constexpr int size = 8;
    static void get(const char *b, TextRef &v) { v = {qFromLittleEndian<int32_t>(b), qFromLittleEndian<int32_t>(b + 4)}; }
    static void put(char *b, TextRef v)
    {
        qToLittleEndian<int32_t>(v.pos, b);
        qToLittleEndian<int32_t>(v.len, b + 4);
    }
};
template <std::size_t N> struct FieldCodec<uint8_t[N]>
{
    static constexpr int size = int(N);
    static void get(const char *b, uint8_t (&v)[N]) { std::memcpy(v, b, N); }
    static void put(char *b, const uint8_t (&v)[N]) { std::memcpy(b, v, N); }
};

template <class M> struct MemberOf;
template <class R, class T> struct MemberOf<T R::*>
{
    using Record = R;
    using Codec = FieldCodec<T>;
};

// A record's fields in the order the file lays them out, one after the
// other: each one's offset is the sum of the sizes before it, so the one
// list drives decoding, encoding and every offset asked for by name.
template <auto... Members> struct RecordFields
{
    using Record = typename MemberOf<std::tuple_element_t<0, std::tuple<decltype(Members)...>>>::Record;
    static constexpr int size = (MemberOf<decltype(Members)>::Codec::size + ...);

    static void decode(const char *b, Record &r)
    {
        int at = 0;
        ((MemberOf<decltype(Members)>::Codec::get(b + at, r.*Members), at += MemberOf<decltype(Members)>::Codec::size),
         ...);
    }
    static void encode(char *b, const Record &r)
    {
        int at = 0;
        ((MemberOf<decltype(Members)>::Codec::put(b + at, r.*Members), at += MemberOf<decltype(Members)>::Codec::size),
         ...);
    }
    template <auto Member> static constexpr int at()
    {
        int offset = 0;
        bool found = false;
        auto step = [&](auto m, int size) {
            if constexpr (std::is_same_v<decltype(m), decltype(Member)>)
                found = found || m == Member;
            if (!found)
                offset += size;
        };
        (step(Members, MemberOf<decltype(Members)>::Codec::size), ...);
        return found ? offset : -1;
    }
};

template <class R> struct RecordLayout;
template <> struct RecordLayout<CatalogHeader>
    : RecordFields<&CatalogHeader::Signature, &CatalogHeader::VersionMajor, &CatalogHeader::VersionMinor,
                   &CatalogHeader::VersionRevision, &CatalogHeader::Created, &CatalogHeader::FirstCdId,
                   &CatalogHeader::LastCdId, &CatalogHeader::FirstCatId, &CatalogHeader::LastCatId,
                   &CatalogHeader::CdCount, &CatalogHeader::CatCount, &CatalogHeader::LastOpened,
                   &CatalogHeader::Spare, &CatalogHeader::BytesUsed, &CatalogHeader::Font, &CatalogHeader::Name,
                   &CatalogHeader::Notes, &CatalogHeader::Extra, &CatalogHeader::IconKey, &CatalogHeader::Password>
{
};
template <> struct RecordLayout<CategoryRecord>
    : RecordFields<&CategoryRecord::RecordMark, &CategoryRecord::Id, &CategoryRecord::NextId, &CategoryRecord::PrevId,
                   &CategoryRecord::Created, &CategoryRecord::Name, &CategoryRecord::Notes, &CategoryRecord::Extra,
                   &CategoryRecord::IconKey, &CategoryRecord::ParentId, &CategoryRecord::BytesUsed>
{
};
template <> struct RecordLayout<CdRecord>
    : RecordFields<&CdRecord::Id, &CdRecord::NextId, &CdRecord::PrevId, &CdRecord::FirstDirId, &CdRecord::LastDirId,
                   &CdRecord::Name, &CdRecord::Notes, &CdRecord::Label, &CdRecord::BasePath, &CdRecord::TotalSize,
                   &CdRecord::FreeSpace, &CdRecord::Extra, &CdRecord::DiskId, &CdRecord::IconKey,
                   &CdRecord::NumOfSubdirs, &CdRecord::NumOfFiles, &CdRecord::LastScanned, &CdRecord::MediaType,
                   &CdRecord::Category, &CdRecord::BytesUsed>
{
};
template <> struct RecordLayout<DirRecord>
    : RecordFields<&DirRecord::Id, &DirRecord::CdId, &DirRecord::NextId, &DirRecord::PrevId, &DirRecord::FirstFileId,
                   &DirRecord::LastFileId, &DirRecord::Size_, &DirRecord::Date, &DirRecord::Attr, &DirRecord::Path,
                   &DirRecord::Name, &DirRecord::Notes, &DirRecord::Extra, &DirRecord::CountOfFiles,
                   &DirRecord::CountOfDirs, &DirRecord::CountOfFilesDirect, &DirRecord::Spare>
{
};
template <> struct RecordLayout<FileRecord>
    : RecordFields<&FileRecord::Id, &FileRecord::DirId, &FileRecord::CdId, &FileRecord::NextId, &FileRecord::PrevId,
                   &FileRecord::FirstZipId, &FileRecord::LastZipId, &FileRecord::Size_, &FileRecord::Date,
                   &FileRecord::Attr, &FileRecord::Path, &FileRecord::Name, &FileRecord::Notes, &FileRecord::Extra>
{
};
template <> struct RecordLayout<ZipRecord>
    : RecordFields<&ZipRecord::Id, &ZipRecord::FileId, &ZipRecord::DirId, &ZipRecord::CdId, &ZipRecord::NextId,
                   &ZipRecord::PrevId, &ZipRecord::Path, &ZipRecord::Name, &ZipRecord::Notes, &ZipRecord::Extra,
                   &ZipRecord::Encrypted, &ZipRecord::SizeActual, &ZipRecord::SizeCompressed, &ZipRecord::Date>
{
};
static_assert(RecordLayout<CatalogHeader>::size == CatalogHeader::Size);
static_assert(RecordLayout<CategoryRecord>::size == CategoryRecord::Size);
static_assert(RecordLayout<CdRecord>::size == CdRecord::Size);
static_assert(RecordLayout<DirRecord>::size == DirRecord::Size);
static_assert(RecordLayout<FileRecord>::size == FileRecord::Size);
static_assert(RecordLayout<ZipRecord>::size == ZipRecord::Size);

// The byte offset of a field inside its encoded record, for code that reads
// a field or two without decoding the record.
template <auto Member> constexpr int fieldAt()
{
    constexpr int at = RecordLayout<typename MemberOf<decltype(Member)>::Record>::template at<Member>();
    static_assert(at >= 0, "the field is not in its record's layout");
    return at;
}

// Inline: walks decode a file record per step.
inline void FileRecord::decode(const char *b) { RecordLayout<FileRecord>::decode(b, *this); }

// Byte offset of the Id field inside each record kind (the category record
// starts with its mark), and of NextId in the records append sequences chain.
template <typename R> constexpr int idOffset() { return fieldAt<&R::Id>(); }
template <typename R> constexpr int nextIdOffset() { return fieldAt<&R::NextId>(); }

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
