/*
 * Moves each record kind between its bytes in the catalogue file and its struct, using the field
 * order in RecordLayout. Ids are 1-based byte positions, with the header at position 1. readRecord
 * and writeRecord refuse an id outside the file, and appendRecord takes the next id after the
 * current length. Every path encodes or decodes in place when the file gives a span, and otherwise
 * goes through a stack buffer.
 */
#include "store/Records.h"

#include "store/CatalogFile.h"
#include "store/StoreErrors.h"

#include <QtCore/QtEndian>

#include <cstring>

namespace zz::store {

void CatalogHeader::decode(const char *b) { RecordLayout<CatalogHeader>::decode(b, *this); }
void CatalogHeader::encode(char *b) const { RecordLayout<CatalogHeader>::encode(b, *this); }

bool CatalogHeader::isVersion21() const
{
    return std::memcmp(Signature, "PELK", 4) == 0 && VersionMajor == 2 && VersionMinor == 1;
}

void CategoryRecord::decode(const char *b) { RecordLayout<CategoryRecord>::decode(b, *this); }
void CategoryRecord::encode(char *b) const { RecordLayout<CategoryRecord>::encode(b, *this); }
void CdRecord::decode(const char *b) { RecordLayout<CdRecord>::decode(b, *this); }
void CdRecord::encode(char *b) const { RecordLayout<CdRecord>::encode(b, *this); }
void DirRecord::decode(const char *b) { RecordLayout<DirRecord>::decode(b, *this); }
void DirRecord::encode(char *b) const { RecordLayout<DirRecord>::encode(b, *this); }
// Only encode is defined here, because FileRecord::decode is inline in Records.h.
void FileRecord::encode(char *b) const { RecordLayout<FileRecord>::encode(b, *this); }
void ZipRecord::decode(const char *b) { RecordLayout<ZipRecord>::decode(b, *this); }
void ZipRecord::encode(char *b) const { RecordLayout<ZipRecord>::encode(b, *this); }

template <typename R> void readRecord(CatalogFile &file, int64_t id, R &rec)
{
    // The header fills positions 1 to 118, so the first id a record can have is 119.
    if (id <= CatalogHeader::Size)
        throwCorrupt(QStringLiteral("a record id names no place for a record"), id, file.path());
    // The record's last byte is at id - 1 + Size. For example, a CdRecord (116 bytes) at id 119 in
    // a 200-byte file ends at 234, which is past the end.
    if (id - 1 + R::Size > file.length())
        file.refuseOutside(QStringLiteral("a record id names no place for a record"), id, R::Size);
    // Decoded where it lies when it sits in one page: copying first costs
    // a store-forwarding stall on the unaligned doubles.
    char buf[R::Size];
    const char *b = file.span(id, R::Size);
    if (!b) {
        file.read(id, buf, R::Size);
        b = buf;
    }
    // A record whose Id field differs from the place it was read at is taken as damage, not
    // decoded.
    if (qFromLittleEndian<int32_t>(b + idOffset<R>()) != id)
        throwCorrupt(QStringLiteral("the record read does not carry its own id"), id, file.path());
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
        throwCorrupt(QStringLiteral("a record would be written outside its place"), rec.Id, file.path());
    encodeAt(file, rec);
}

template <typename R> int32_t appendRecord(CatalogFile &file, R &rec)
{
    file.ensureRoom(R::Size);
    // The id is the byte just past the current end, taken after ensureRoom. For example, a length
    // of 500 gives id 501.
    rec.Id = int32_t(file.length() + 1);
    encodeAt(file, rec);
    return rec.Id;
}

// The templates declared in Records.h are instantiated only for these five kinds, so any other
// record type fails to link.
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
