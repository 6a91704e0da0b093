#pragma once
// Small helpers shared by the record cursors.

#include "store/CatalogFile.h"
#include "store/StoreErrors.h"

#include <QtCore/QString>

namespace zz::store {

inline CatalogFile &need(CatalogFile *f)
{
    if (!f)
        throw ZError(zz::err::PathFileAccess, QStringLiteral("No catalogue file is open"));
    return *f;
}

// A walk can take no more steps than there are records of its kind in the
// file; one more means the chain loops.
inline void countStep(int64_t &steps, CatalogFile *f, int32_t recordSize)
{
    if (++steps > (f ? f->length() : 0) / recordSize + 1)
        throwCorrupt(QStringLiteral("a chain of records never ends"));
}

// Sizes as the export prints them: whole numbers without a fraction.
QString numberText(double v);

// Path normalisation of directories and files: a leading "\" is dropped
// when something follows it.
inline QString dropLeadingBackslash(const QString &text)
{
    return text.size() >= 2 && text[0] == u'\\' ? text.mid(1) : text;
}

} // namespace zz::store
