#pragma once
// Texts shared by the exports: the general date text and number texts.

#include <QtCore/QString>

namespace zz::exp
{

// The general date text of an OLE date: date and time, the time left out
// at midnight. A fixed ISO form, so exports read the same everywhere.
QString generalDateText(double oleDate);
// The same into out (at least 24 characters); returns the length, or -1
// for a year past 9999, whose text only generalDateText gives.
qsizetype generalDateChars(double oleDate, char16_t *out);
// The shortest decimal text of a size, without grouping.
QString numberText(double value);
// Whether numberText writes the value as the integer qint64(value).
bool isWholeNumber(double value);

} // namespace zz::exp
