#pragma once
// Texts as a user sees them. The catalogue keeps "\" as the separator of a
// medium's paths and a "\" inside a Linux name as U+FF3C; a name may hold a
// line break. Every window, export and report shows paths with "/" and the
// stored U+FF3C as "\". Windows and printed pages show a line break as a
// visible mark, so that the rest of the name is not hidden or split from its
// row; exports write the real name, line break and all, for their readers.

#include <QtCore/QString>

namespace zz {

// The mark shown in place of a line break (CR LF, CR or LF) inside a name.
inline constexpr char16_t kLineBreakMark = u'\u23CE';

// A stored name (or any one-line text from the catalogue) as shown.
QString shownName(const QString &stored);
// A free text of several lines (notes) shown on one line: each line break
// (CR LF, CR or LF) as the mark, so that the lines do not run together;
// nothing else changes.
QString shownOneLine(const QString &text);
// Whether a stored name shows exactly as stored (no stored backslash, no
// line break): hot paths use the stored text as it is then.
bool showsAsStored(QStringView stored);
// A stored path ("a\b\c", separators "\") as shown ("a/b/c"); each part as
// shownName shows it.
QString shownPath(const QString &stored);
// A native base path (already "/") joined with a stored path inside it, as
// shown: exactly one "/" between them, none added when either is empty.
QString shownJoin(const QString &nativeBase, const QString &storedPath);

// The same three as an export writes them: the real name, its line breaks
// kept (each format quotes or escapes them), a stored U+FF3C as "\".
QString writtenName(const QString &stored);
bool writesAsStored(QStringView stored);
QString writtenPath(const QString &stored);
QString writtenJoin(const QString &nativeBase, const QString &storedPath);

} // namespace zz
