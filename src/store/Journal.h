#pragma once
// The rollback journal of a catalogue: a file beside it, "<catalogue>-journal",
// that exists only while a change is being written. It holds the catalogue's
// length before the change and the original bytes of every block the change
// overwrites in place; it reaches the disk before the catalogue is touched.
// A journal found when a catalogue is opened is rolled back: the blocks are
// put back and the file is cut to its old length.
//
// A journal undoes the change it was written for and nothing else. What
// ties it to that change is the catalogue's header (its first 118 bytes):
// every change writes into the header's spare bytes a stamp of its own
// (random bits and a count, which no other change of this file or of any
// copy of it writes), and the journal holds the header as it was before the
// change and every header the change writes, each on disk in the journal
// before it is written to the catalogue. A file whose whole header is none
// of them is not in a state this change left: another file, or this one
// changed since (through another name of it, or a copy put over it). The
// header lies in one sector, written whole or not at all, so a power cut
// never leaves it between two of them. The inode number, which some file
// systems change at every mount and a copy changes, plays no part.
//
// The header does not tell a file another program cut below its old length
// and that the change's own write past the end then lengthened again (with
// zeros where the cut took bytes): the journal also holds a witness of the
// old end, the file's last byte below the old length that is not zero and
// lies in no block the journal holds (those the change may have written),
// and its place. When an entry is to hold the block the witness lies in, a
// witness below it goes to the journal first. A file that no longer has the
// last witness there is not undone onto: the undo would leave zeros where
// the cut took bytes the journal does not hold. Its blocks below the cut
// are still the file's own bytes from before the change, and go back.
//
// Layout (little-endian): a 192-byte head (mark "ZZJOURN4", salt, old
// length, the time the change began in milliseconds since 1970 UTC, the
// header before the change, zero-padded past the old length; at 152 the
// place of the last byte below the old length that is not zero, plus one
// (0: none), and at 160 that byte; at 164 the line its marker is named by
// (WorkNames.h; 0: none); at 168 the file's inode number where its file
// system keeps numbers for good (0: not known); zeros to 184; checksum at
// 184), then
// entries of a 24-byte head (position, length, kind, checksum) and the
// bytes. Kind 0 is an original block; kind 1 a header the change writes
// (position 0); kind 2 (version 4) a new witness of the old end (its place
// and the byte; a zero byte: no witness is left). Each checksum is salted with the journal's
// salt, so an entry left by an older journal, or one whose bytes never
// reached the disk, ends the journal there.
//
// Journals of older builds are still read, and judged as those builds
// judged them: "ZZJOURN3" (the same head without the last byte; at 152 32
// bytes that builds before it used to name the process writing the change,
// and later ones wrote as zeros), "ZZJOURN2" (a 160-byte head, no
// writer, checksum at 152; written by builds that stamped no change, judged
// by the same headers) and "ZZJOURN1" (a 64-byte head with the first 18
// bytes of the catalogue and its inode number at 48, judged by those, and
// only on a file no change of this build has stamped since). One whose
// mark names a later version is that version's to judge: it keeps the
// catalogue from changes here, and stays as it is.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace zz::store::journal {

// Blocks of the catalogue as the journal keeps them.
constexpr int kBlockBits = 12;
constexpr int64_t kBlockSize = int64_t(1) << kBlockBits;
constexpr int kHeadSize = 192;
constexpr int kHeadSize2 = 160;  // of the previous build's journals
constexpr int kOldHeadSize = 64; // of journals of older builds still
constexpr int kEntryHeadSize = 24;
// The catalogue header: what a journal is tied to.
constexpr int kHeaderSize = 118;
// Bytes of the catalogue header that no change ever alters: signature,
// version numbers and the creation date (how older journals were tied).
constexpr int kIdentSize = 18;
// The header's spare bytes, which the format's readers never read: the
// stamp of the last change written.
constexpr int kStampAt = 50;
constexpr int kStampSize = 16;

// A stamp no other change writes: 64 random bits, the count after the one
// in `previous` (kStampSize bytes, or null; 31 bits) and the file's line
// (32 bits): taken from `previous`, new and random where it has none.
// `light`: the header it goes into is the date of an opening alone, which
// the count's top bit tells every later writer and reader (builds before
// this one wrote it without a sync); its count stays that of `previous`, as
// it changes nothing a reader reads.
void makeStamp(char *out, const char *previous, bool light = false);
// The stamp a copy of a catalogue made by this program (a compaction, a
// backup, Save As) starts from, for its first change to go on from: the
// source's count, and a line of its own named by the source's line and
// count at the moment of copying and by its first bytes (kIdentSize of
// `sourceHeader`, whose stamp may be zeros). So a copy is told from the file
// it was copied from, from a later state of that file and from a copy of it
// made earlier, or copied with another program and changed elsewhere: those
// go on the source's line, or on one named by an earlier state.
void makeCopyStamp(char *out, const char *sourceHeader);
// Whether the header `copy` is of a copy this program made (makeCopyStamp)
// from the file whose header is `source`, as it is now or at an earlier
// count, changed by nothing since the copy's own change: a work file its
// operation may not have put in place yet.
bool copyAsMade(const char *source, int64_t nSource, const char *copy, int64_t nCopy);
// Whether a header of `n` bytes carries a stamp (older builds left zeros).
bool stamped(const char *header, int64_t n);
// Whether a header of `n` bytes says it is an opening's date (which builds
// before this one wrote without a sync): a change must not take it for its
// "before" image until it is known on disk.
bool stampedLight(const char *header, int64_t n);
// The stamp's count (without the light bit) and line; 0 without a stamp.
uint32_t stampCount(const char *header, int64_t n);
uint32_t stampLine(const char *header, int64_t n);
// Whether the header `later` (of `nLater` bytes) carries a stamp on the same
// line as `earlier`'s, with a higher count (or another light one of the same
// count): the same file changed since by this program (in place), or a copy
// of it made with another program and changed elsewhere no fewer times.
bool continues(const char *earlier, int64_t nEarlier, const char *later, int64_t nLater);
// Whether the header `later` is of a copy this program made (makeCopyStamp)
// from the file whose header was `earlier`, or from a later state of it,
// changed since or not: not the file itself, nor a copy of an earlier state.
bool copiedFrom(const char *earlier, int64_t nEarlier, const char *later, int64_t nLater);

// The journal of the catalogue at `catalogue`, which is its real path (a
// file reached through a symbolic link has one journal, beside the file
// itself; a hard link has a journal of its own).
QString pathFor(const QString &catalogue);

struct Head
{
    int version = 4; // 1, 2, 3: an older build's
    uint64_t salt = 0;
    int64_t oldLength = 0;
    // When the change began, in milliseconds since 1970 UTC (0: unknown).
    int64_t began = 0;
    // The catalogue's header before the change: its first
    // min(oldLength, kHeaderSize) bytes count.
    char header[kHeaderSize] = {};
    // The last byte below the old length that is not zero, and its place
    // (-1: none; versions 1 to 3 have none).
    int64_t witnessAt = -1;
    char witness = 0;
    // The line of the stamps its marker is named by (0: none; version 4).
    uint32_t markLine = 0;
    // The inode number of the file the change was written to, where its file
    // system never numbers a file anew (0: not known; version 4). It may
    // tell another file under the journal's name from that one; a file with
    // another number is never kept from its journal by it.
    uint64_t fileNumber = 0;
    // Older journals: the first bytes and the inode number of the file
    // (0 in journals older still).
    char ident[kIdentSize] = {};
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
    // Headers the change wrote or was about to write, in order.
    std::vector<QByteArray> headers;
    int64_t used = 0; // bytes the head and the entries read whole take
    // An entry after the last that reads whole was cut off or damaged.
    bool torn = false;
    // The last witness of the old end (version 4; -1: none).
    int64_t witnessAt = -1;
    char witness = 0;
};

// Writes a head of the current kind (version 4; versions 1 to 3 for tests
// and fuzzing of the older readers).
void appendHead(QByteArray &out, const Head &head);
void appendEntry(QByteArray &out, uint64_t salt, int64_t offset, const char *bytes, int32_t n);
// A header the change is about to write (its first min(length, kHeaderSize)
// bytes).
void appendHeader(QByteArray &out, uint64_t salt, const char *bytes, int32_t n);
// A new witness of the old end (at -1: none left).
void appendWitness(QByteArray &out, uint64_t salt, int64_t at, char byte);

// Every journal begins with its mark: "ZZJOURN" and its version's number.
constexpr int kMarkSize = 8;
// Whether the `size` bytes at `data` begin with the mark of a journal of a
// version this build does not know (a later one's): not damaged, but not
// to be judged, applied or kept aside here.
bool ofNewerVersion(const char *data, int64_t size);

// Reads a journal's bytes: false when its head is incomplete or damaged
// (a journal that never reached the disk whole before the catalogue was
// touched, so there is nothing to undo). Entries end at the first one that
// is incomplete or fails its checksum.
bool parse(const char *data, int64_t size, Contents &out);

// Whether the journal belongs to a catalogue that is `length` bytes long
// (its length as the file system gives it), begins with `head` (its first
// min(length, kHeaderSize) bytes, all read) and has inode number `inode`
// (for the oldest journals only): a change only ever grows the file, and the
// file's whole header is the one before the change or one the change wrote.
// An image shorter than a whole header (the change began on a file shorter
// than that) matches only a file of exactly its length, in every version:
// zeros after it may as well be a catalogue's own as bytes never written.
// (For a journal of version 4 the last byte below the old length is taken
// to be there: judge tells.)
bool belongsTo(const Contents &journal, const char *head, int64_t length, uint64_t inode);
// The same judgement, telling a journal of this file that another program
// cut since (below its old length, or below the last byte that was not zero
// there, or below its header's end but past its stamp: the file's first
// bytes a whole stamped header the journal holds up to the cut and zeros
// after, and perhaps lengthened again; an empty file, or one cut below the
// stamp, is never one, nor one whose byte at the witness is neither the
// witness nor a zero): `atWitness` is the file's byte at
// journal.witnessAt, read by the caller where the file reaches it.
// A header of zeros (what a disk gives back of a block it lost) belongs
// where the journal, whole, holds the original of the header's block and
// the file is no shorter and keeps the witness of its old end, or, where the
// change left none, shows the header's block lost alone (`lostAlone`, read
// by the caller: zeros wherever below the old length the journal holds no
// block, and bytes still in every block past the header's it holds that had
// any; or the file exactly as the change's own undo, which the disk failed,
// noted it beside the journal): it gives the file back whole.
// Journals of versions 1 to 3 are judged as belongsTo, and never Cut.
enum class Judged { Belongs, NotTheLast, Cut };
Judged judge(const Contents &journal, const char *head, int64_t length, uint64_t inode, char atWitness,
             bool lostAlone = false);
// The runs [from, to) below the old length that no original the journal
// holds covers: where the change kept nothing.
std::vector<std::pair<int64_t, int64_t>> unkept(const Contents &journal);
// Whether a file of `length` bytes whose header is at `head` (its first
// min(length, kHeaderSize) bytes) is in the state `image` of n bytes tells,
// by that rule.
bool headerIs(const char *head, int64_t length, const char *image, int64_t n);

} // namespace zz::store::journal
