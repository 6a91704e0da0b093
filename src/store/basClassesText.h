#pragma once
// The text store of the catalogue: a text is appended at the end of the file
// and its (position, length) kept in the record; the empty text is (0, 0).

#include "store/Records.h"

#include <QtCore/QString>

#include <cstdint>

namespace basClasses {

// Sets the field to the text, appending its bytes; adjusts `counter` by the
// change of length and returns it (new bytes minus old). The record itself
// is not written.
int32_t storeTextChecked(zz::store::CatalogFile *file, const QString &text, zz::store::TextRef &field,
                         int32_t &counter);
inline int32_t StoreText(zz::store::CatalogFile *file, const QString &text, zz::store::TextRef &field,
                         int32_t &counter)
{
    // An empty text over an empty field changes nothing (appends mostly
    // leave notes and extra empty): no call.
    if (file && text.isEmpty() && field == zz::store::TextRef{})
        return 0;
    return storeTextChecked(file, text, field, counter);
}
// UTF-8 of a text of up to 170 units into `out` (`capacity` bytes), without
// allocating: the bytes written, -1 when it does not fit or holds a
// surrogate (left to the full encoder).
int32_t encodeShortText(const QString &text, char *out, int32_t capacity);
// Whether the processor has what the sixteen-units-at-a-time text encoder
// and decoder need (AVX-512 with byte compress, BMI2): asked once.
bool hasWideTextUnits();
// Reads a text field; a length of 0 gives the empty text without reading.
QString ReadString(zz::store::CatalogFile *file, const zz::store::TextRef &field);

} // namespace basClasses
