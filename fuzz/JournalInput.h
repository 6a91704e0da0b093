#pragma once
// A journal beside a catalogue taken from the fuzz input, as a crash may
// leave one: none, the input's own bytes (a damaged or foreign journal), or
// a well-formed journal whose old length, blocks and the headers it is tied
// to the input chooses (so that the roll-back itself is exercised, not only
// the checksums), of the current kind or an older build's.

#include "FuzzSupport.h"

#include "store/CatalogFile.h"
#include "store/Journal.h"

#include <QtCore/QFile>

#include <algorithm>
#include <cstring>

namespace zz::fuzz {

inline void writeJournalBeside(const QString &catalogue, const uint8_t *data, size_t size)
{
    const QString path = zz::store::journal::pathFor(zz::store::CatalogFile::realPath(catalogue));
    QFile::remove(path);
    // A journal the last run kept aside.
    QFile::remove(path + QStringLiteral(".kept"));
    // The choice comes from the input's last byte: every catalogue begins
    // with the same signature, and a choice from the first byte would give
    // every one of them a journal, so that a catalogue was never read whole
    // (the catalogue seeds are, as their last bytes fall).
    const int choice = size == 0 ? 0 : (data[size - 1] + 1) % 3;
    if (choice == 0)
        return;
    QByteArray out;
    if (choice == 1) {
        out = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    } else {
        // Choices from the input's tail, bytes from the input itself.
        size_t at = size;
        auto take = [&](int bytes) {
            uint32_t v = 0;
            for (int i = 0; i < bytes && at > 1; ++i)
                v = (v << 8) | data[--at];
            return v;
        };
        namespace j = zz::store::journal;
        j::Head head;
        const uint32_t kind = take(1);
        head.version = kind % 4 == 0 ? 1 : kind % 4 == 1 ? 2 : kind % 8 == 2 ? 3 : 4;
        head.salt = take(4);
        head.oldLength = int64_t(take(4) % (size + 1));
        head.began = int64_t(take(4)) * 1000;
        // Tied to the input's own first bytes (the catalogue beside it), or
        // now and then to bytes from elsewhere in it.
        const size_t tieAt = take(1) % 8 == 0 ? size_t(take(4) % size) : 0;
        std::memcpy(head.header, data + tieAt, std::min<size_t>(size - tieAt, j::kHeaderSize));
        std::memcpy(head.ident, data + tieAt, std::min<size_t>(size - tieAt, j::kIdentSize));
        head.inode = take(1) % 2 ? 0 : take(4);
        // A witness of the old end, somewhere below it.
        if (head.version >= 4 && head.oldLength > 0 && take(1) % 2) {
            head.witnessAt = int64_t(take(4) % uint64_t(head.oldLength));
            head.witness = char(take(1) | 1);
        }
        j::appendHead(out, head);
        const int entries = int(take(1) % 5);
        for (int i = 0; i < entries && head.oldLength > 0; ++i) {
            const int64_t offset = int64_t(take(4) % uint64_t(head.oldLength));
            const int32_t n = int32_t(std::min<int64_t>(1 + take(2) % zz::store::journal::kBlockSize,
                                                        head.oldLength - offset));
            const int64_t from = int64_t(take(4) % size);
            QByteArray bytes(n, '\0');
            std::memcpy(bytes.data(), data + from, size_t(std::min<int64_t>(n, int64_t(size) - from)));
            zz::store::journal::appendEntry(out, head.salt, offset, bytes.constData(), n);
        }
        // Headers the change wrote: the input's own or bytes from inside it.
        const int headers = head.version >= 2 ? int(take(1) % 3) : 0;
        for (int i = 0; i < headers; ++i) {
            const size_t from = take(1) % 2 ? 0 : size_t(take(4) % size);
            const int32_t n = int32_t(std::min<size_t>({size - from, size_t(1 + take(1) % j::kHeaderSize)}));
            j::appendHeader(out, head.salt, reinterpret_cast<const char *>(data) + from, n);
        }
        // A torn tail: part of one more entry.
        out.append(reinterpret_cast<const char *>(data), qsizetype(take(1) % std::min<size_t>(size, 64)));
    }
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(out);
}

} // namespace zz::fuzz
