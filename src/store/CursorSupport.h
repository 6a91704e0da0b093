#pragma once
// Small helpers shared by the record cursors.

#include "store/CatalogFile.h"
#include "store/Records.h"
#include "store/StoreErrors.h"

#include <QtCore/QtEndian>

#include <QtCore/QString>

namespace zz::store {

inline CatalogFile &need(CatalogFile *f)
{
    if (!f)
        throwRefused(Refused::NoneOpen, zz::err::PathFileAccess, {});
    return *f;
}

// A walk can take no more steps than there are records of its kind in the
// file; one more means the chain loops. The bound is recomputed only when
// the walk reaches it (the file may have grown meanwhile).
inline void countStep(int64_t &steps, int64_t &limit, CatalogFile *f, int32_t recordSize)
{
    if (++steps <= limit)
        return;
    limit = (f ? f->length() : 0) / recordSize + 1;
    if (steps > limit)
        throwCorrupt(QStringLiteral("a chain of records never ends"), -1, f ? f->path() : QString());
}

// Points the record at `prev` (appended earlier in the same sequence) to the
// record `next` just appended: the NextId field alone changes.
template <typename R> void linkBehind(CatalogFile &f, int32_t prev, int32_t next)
{
    if (prev <= CatalogHeader::Size || int64_t(prev) - 1 + R::Size > f.length())
        throwCorrupt(QStringLiteral("an append sequence lost its place"), prev, f.path());
    char buf[4];
    qToLittleEndian<int32_t>(next, buf);
    f.write(int64_t(prev) + nextIdOffset<R>(), buf, 4);
}

// Appends the blank record `r` behind the last record of the running append
// sequence (head, last and the space it took are the cursor's own) and makes
// it the sequence's new end.
template <typename R>
int32_t appendToSequence(CatalogFile &f, R &r, int32_t &head, int32_t &last, int32_t &space)
{
    const int32_t id = appendRecord(f, r);
    if (last > 0)
        linkBehind<R>(f, last, id);
    if (head == 0)
        head = id;
    last = id;
    space += R::Size;
    return id;
}

// Path normalisation of directories and files: a leading "\" is dropped
// when something follows it.
inline QString dropLeadingBackslash(const QString &text)
{
    return text.size() >= 2 && text[0] == u'\\' ? text.mid(1) : text;
}

} // namespace zz::store
