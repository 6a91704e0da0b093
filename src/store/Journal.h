#pragma once
// The rollback journal of a catalogue: a file beside it, "<catalogue>-journal",
// that exists only while a change is being written. It holds the catalogue's
// length before the change and the original bytes of every block the change
// overwrites in place; it reaches the disk before the catalogue is touched.
// A journal found when a catalogue is opened is rolled back: the blocks are
// put back and the file is cut to its old length.
//
// Layout (little-endian): a 64-byte head (mark, salt, old length, the first
// bytes of the catalogue it belongs to, the file's inode number or 0 in
// journals of older builds, checksum), then entries of a 24-byte
// head (position, length, checksum) and the bytes. Each checksum is salted
// with the journal's salt, so an entry left by an older journal, or one whose
// bytes never reached the disk, ends the journal there.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <vector>

namespace zz::store::journal {

// Blocks of the catalogue as the journal keeps them.
constexpr int kBlockBits = 12;
constexpr int64_t kBlockSize = int64_t(1) << kBlockBits;
constexpr int kHeadSize = 64;
constexpr int kEntryHeadSize = 24;
// Bytes of the catalogue header that no change ever alters: signature,
// version numbers and the creation date. They tell whose journal it is.
constexpr int kIdentSize = 18;

// The journal of the catalogue at `catalogue`, which is its real path (a
// file reached through a link has one journal, beside the file itself).
QString pathFor(const QString &catalogue);

struct Head
{
    uint64_t salt = 0;
    int64_t oldLength = 0;
    char ident[kIdentSize] = {};
    // The catalogue's inode number: a file put in its place (a copy renamed
    // over it) has another, whatever its first bytes.
    uint64_t inode = 0;
};

struct Entry
{
    int64_t offset = 0; // 0-based
    QByteArray bytes;
};

struct Contents
{
    Head head;
    std::vector<Entry> entries;
    int64_t used = 0; // bytes the head and the entries read whole take
};

void appendHead(QByteArray &out, const Head &head);
void appendEntry(QByteArray &out, uint64_t salt, int64_t offset, const char *bytes, int32_t n);

// Reads a journal's bytes: false when its head is incomplete or damaged
// (a journal that never reached the disk whole before the catalogue was
// touched, so there is nothing to undo). Entries end at the first one that
// is incomplete or fails its checksum.
bool parse(const char *data, int64_t size, Contents &out);

// Whether the journal belongs to a catalogue that now begins with `head`
// (its first kIdentSize bytes, fewer when the file is shorter) and is
// `length` bytes long and has inode number `inode`: a change only ever grows
// the file, and never alters those first bytes.
bool belongsTo(const Contents &journal, const char *head, int64_t headBytes, int64_t length, uint64_t inode);

} // namespace zz::store::journal
