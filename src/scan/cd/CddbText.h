#pragma once
// Small text helpers of the CDDB client: reading TOC numbers the way the
// program always has, and the checks that keep values taken from a server
// reply from changing the next request or a local path.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <vector>

namespace zz::cd {

// The leading decimal number of a text (sign, digits, optional fraction),
// rounded half to even; 0 when the text does not start with one.
int32_t leadingNumber(const QString &text);
// The numbers of a trimmed TOC text split at single blanks, at most 100.
std::vector<int32_t> tocNumbers(const QString &toc);

// A CDDB category as a request or a folder name may carry it.
bool isSafeCategory(const QString &category);
// Eight hexadecimal digits.
bool isSafeDiscId(const QString &discId);
// A host name, optionally with a port.
bool isSafeHost(const QString &host);
// An e-mail address as the CDDB hello takes it: an at sign followed by a
// letter, digit or comma, and a point somewhere after that.
bool isEmailAddress(const QString &address);

// Splits at single blanks into at most limit pieces; the last piece keeps the rest.
QStringList splitLimited(const QString &text, QChar sep, int limit);
// The lines of a reply: split at LF, a CR before it dropped.
QStringList replyLines(const QString &reply);
// Resolves the escapes of an entry's extended data: \n, \t and \\.
QString unescapeCddb(const QString &text);

} // namespace zz::cd
