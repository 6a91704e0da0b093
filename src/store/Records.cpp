#include "store/Records.h"

#include "store/CatalogFile.h"
#include "store/StoreErrors.h"

#include <QtCore/QtEndian>

#include <cstring>

namespace zz::store {

namespace {

struct Reader : FieldReader
{
    TextRef text(int o) const { return {i32(o), i32(o + 4)}; }
};

struct Writer
{
    char *b;
    void i32(int o, int32_t v) const { qToLittleEndian<int32_t>(v, b + o); }
    void i16(int o, int16_t v) const { qToLittleEndian<int16_t>(v, b + o); }
    void f64(int o, double d) const
    {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        qToLittleEndian<uint64_t>(bits, b + o);
    }
    void text(int o, TextRef t) const
    {
        i32(o, t.pos);
        i32(o + 4, t.len);
    }
};

} // namespace

void CatalogHeader::decode(const char *b)
{
    Reader r{b};
    std::memcpy(Signature, b, 4);
    VersionMajor = r.i16(4);
    VersionMinor = r.i16(6);
    VersionRevision = r.i16(8);
    Created = r.f64(10);
    FirstCdId = r.i32(18);
    LastCdId = r.i32(22);
    FirstCatId = r.i32(26);
    LastCatId = r.i32(30);
    CdCount = r.i32(34);
    CatCount = r.i32(38);
    LastOpened = r.f64(42);
    std::memcpy(Spare, b + 50, 16);
    BytesUsed = r.i32(66);
    Font = r.text(70);
    Name = r.text(78);
    Notes = r.text(86);
    Extra = r.text(94);
    IconKey = r.text(102);
    Password = r.text(110);
}

void CatalogHeader::encode(char *b) const
{
    Writer w{b};
    std::memcpy(b, Signature, 4);
    w.i16(4, VersionMajor);
    w.i16(6, VersionMinor);
    w.i16(8, VersionRevision);
    w.f64(10, Created);
    w.i32(18, FirstCdId);
    w.i32(22, LastCdId);
    w.i32(26, FirstCatId);
    w.i32(30, LastCatId);
    w.i32(34, CdCount);
    w.i32(38, CatCount);
    w.f64(42, LastOpened);
    std::memcpy(b + 50, Spare, 16);
    w.i32(66, BytesUsed);
    w.text(70, Font);
    w.text(78, Name);
    w.text(86, Notes);
    w.text(94, Extra);
    w.text(102, IconKey);
    w.text(110, Password);
}

bool CatalogHeader::isVersion21() const
{
    return std::memcmp(Signature, "PELK", 4) == 0 && VersionMajor == 2 && VersionMinor == 1;
}

void CategoryRecord::decode(const char *b)
{
    Reader r{b};
    RecordMark = uint8_t(b[0]);
    Id = r.i32(1);
    NextId = r.i32(5);
    PrevId = r.i32(9);
    Created = r.f64(13);
    Name = r.text(21);
    Notes = r.text(29);
    Extra = r.text(37);
    IconKey = r.text(45);
    ParentId = r.i32(53);
    BytesUsed = r.i32(57);
}

void CategoryRecord::encode(char *b) const
{
    Writer w{b};
    b[0] = char(RecordMark);
    w.i32(1, Id);
    w.i32(5, NextId);
    w.i32(9, PrevId);
    w.f64(13, Created);
    w.text(21, Name);
    w.text(29, Notes);
    w.text(37, Extra);
    w.text(45, IconKey);
    w.i32(53, ParentId);
    w.i32(57, BytesUsed);
}

void CdRecord::decode(const char *b)
{
    Reader r{b};
    Id = r.i32(0);
    NextId = r.i32(4);
    PrevId = r.i32(8);
    FirstDirId = r.i32(12);
    LastDirId = r.i32(16);
    Name = r.text(20);
    Notes = r.text(28);
    Label = r.text(36);
    BasePath = r.text(44);
    TotalSize = r.f64(52);
    FreeSpace = r.f64(60);
    Extra = r.text(68);
    DiskId = r.i32(76);
    IconKey = r.text(80);
    NumOfSubdirs = r.i32(88);
    NumOfFiles = r.i32(92);
    LastScanned = r.f64(96);
    MediaType = r.i32(104);
    Category = r.i32(108);
    BytesUsed = r.i32(112);
}

void CdRecord::encode(char *b) const
{
    Writer w{b};
    w.i32(0, Id);
    w.i32(4, NextId);
    w.i32(8, PrevId);
    w.i32(12, FirstDirId);
    w.i32(16, LastDirId);
    w.text(20, Name);
    w.text(28, Notes);
    w.text(36, Label);
    w.text(44, BasePath);
    w.f64(52, TotalSize);
    w.f64(60, FreeSpace);
    w.text(68, Extra);
    w.i32(76, DiskId);
    w.text(80, IconKey);
    w.i32(88, NumOfSubdirs);
    w.i32(92, NumOfFiles);
    w.f64(96, LastScanned);
    w.i32(104, MediaType);
    w.i32(108, Category);
    w.i32(112, BytesUsed);
}

void DirRecord::decode(const char *b)
{
    Reader r{b};
    Id = r.i32(0);
    CdId = r.i32(4);
    NextId = r.i32(8);
    PrevId = r.i32(12);
    FirstFileId = r.i32(16);
    LastFileId = r.i32(20);
    Size_ = r.f64(24);
    Date = r.f64(32);
    Attr = r.i32(40);
    Path = r.text(44);
    Name = r.text(52);
    Notes = r.text(60);
    Extra = r.text(68);
    CountOfFiles = r.i32(76);
    CountOfDirs = r.i32(80);
    CountOfFilesDirect = r.i32(84);
    Spare = r.i32(88);
}

void DirRecord::encode(char *b) const
{
    Writer w{b};
    w.i32(0, Id);
    w.i32(4, CdId);
    w.i32(8, NextId);
    w.i32(12, PrevId);
    w.i32(16, FirstFileId);
    w.i32(20, LastFileId);
    w.f64(24, Size_);
    w.f64(32, Date);
    w.i32(40, Attr);
    w.text(44, Path);
    w.text(52, Name);
    w.text(60, Notes);
    w.text(68, Extra);
    w.i32(76, CountOfFiles);
    w.i32(80, CountOfDirs);
    w.i32(84, CountOfFilesDirect);
    w.i32(88, Spare);
}

void FileRecord::encode(char *b) const
{
    Writer w{b};
    w.i32(0, Id);
    w.i32(4, DirId);
    w.i32(8, CdId);
    w.i32(12, NextId);
    w.i32(16, PrevId);
    w.i32(20, FirstZipId);
    w.i32(24, LastZipId);
    w.f64(28, Size_);
    w.f64(36, Date);
    w.i32(44, Attr);
    w.text(48, Path);
    w.text(56, Name);
    w.text(64, Notes);
    w.text(72, Extra);
}

void ZipRecord::decode(const char *b)
{
    Reader r{b};
    Id = r.i32(0);
    FileId = r.i32(4);
    DirId = r.i32(8);
    CdId = r.i32(12);
    NextId = r.i32(16);
    PrevId = r.i32(20);
    Path = r.text(24);
    Name = r.text(32);
    Notes = r.text(40);
    Extra = r.text(48);
    Encrypted = r.i16(56);
    SizeActual = r.f64(58);
    SizeCompressed = r.f64(66);
    Date = r.f64(74);
}

void ZipRecord::encode(char *b) const
{
    Writer w{b};
    w.i32(0, Id);
    w.i32(4, FileId);
    w.i32(8, DirId);
    w.i32(12, CdId);
    w.i32(16, NextId);
    w.i32(20, PrevId);
    w.text(24, Path);
    w.text(32, Name);
    w.text(40, Notes);
    w.text(48, Extra);
    w.i16(56, Encrypted);
    w.f64(58, SizeActual);
    w.f64(66, SizeCompressed);
    w.f64(74, Date);
}

template <typename R> void readRecord(CatalogFile &file, int64_t id, R &rec)
{
    if (id <= CatalogHeader::Size || id - 1 + R::Size > file.length())
        throwCorrupt(QStringLiteral("a record id names no place for a record"), id);
    // Decoded where it lies when it sits in one page: copying first costs
    // a store-forwarding stall on the unaligned doubles.
    char buf[R::Size];
    const char *b = file.span(id, R::Size);
    if (!b) {
        file.read(id, buf, R::Size);
        b = buf;
    }
    if (qFromLittleEndian<int32_t>(b + idOffset<R>()) != id)
        throwCorrupt(QStringLiteral("the record read does not carry its own id"), id);
    rec.decode(b);
}

namespace {
// Encodes the record at its Id, straight into the cached page when it can.
template <typename R> void encodeAt(CatalogFile &file, const R &rec)
{
    if (char *p = file.writeSpan(rec.Id, R::Size)) {
        rec.encode(p);
        return;
    }
    char buf[R::Size];
    rec.encode(buf);
    file.write(rec.Id, buf, R::Size);
}
} // namespace

template <typename R> void writeRecord(CatalogFile &file, const R &rec)
{
    if (rec.Id <= CatalogHeader::Size || int64_t(rec.Id) - 1 + R::Size > file.length())
        throwCorrupt(QStringLiteral("a record would be written outside its place"), rec.Id);
    encodeAt(file, rec);
}

template <typename R> int32_t appendRecord(CatalogFile &file, R &rec)
{
    file.ensureRoom(R::Size);
    rec.Id = int32_t(file.length() + 1);
    encodeAt(file, rec);
    return rec.Id;
}

#define ZZ_RECORD_IO(R)                                                                            \
    template void readRecord<R>(CatalogFile &, int64_t, R &);                                      \
    template void writeRecord<R>(CatalogFile &, const R &);                                        \
    template int32_t appendRecord<R>(CatalogFile &, R &);
ZZ_RECORD_IO(CategoryRecord)
ZZ_RECORD_IO(CdRecord)
ZZ_RECORD_IO(DirRecord)
ZZ_RECORD_IO(FileRecord)
ZZ_RECORD_IO(ZipRecord)
#undef ZZ_RECORD_IO

void readHeader(CatalogFile &file, CatalogHeader &h)
{
    char buf[CatalogHeader::Size];
    file.readPadded(1, buf, CatalogHeader::Size);
    h.decode(buf);
}

void writeHeader(CatalogFile &file, const CatalogHeader &h)
{
    char buf[CatalogHeader::Size];
    h.encode(buf);
    file.write(1, buf, CatalogHeader::Size);
}

} // namespace zz::store
