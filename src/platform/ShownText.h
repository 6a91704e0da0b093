#pragma once
// Texts as a user sees them. The catalogue keeps "\" as the separator of a
// medium's paths and a "\" inside a Linux name as U+FF3C; a name may hold a
// line break. Every window, export and report shows paths as the system
// names them, from "/" with "/" between parts, and the stored U+FF3C as
// "\". Windows and printed pages show a line break as a visible mark, so
// that the rest of the name is not hidden or split from its row; exports
// write the real name, line break and all, for their readers.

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
// A stored path that is not a place on this system ("a\b\c" inside an
// archive) as shown ("a/b/c"); each part as shownName shows it. A
// medium's paths are shown through MediumPlace.
QString shownPath(const QString &stored);

// A stored name as an export writes it: the real name, its line breaks
// kept (each format quotes or escapes them), a stored U+FF3C as "\".
QString writtenName(const QString &stored);
bool writesAsStored(QStringView stored);

// Where a medium's stored paths lie on this system: the one way from a
// stored path ("home\ann\docs", "\a\b\" alike) to the path a window
// shows or an export writes, from "/" and with "/" between its parts.
//
// A scan stores its paths from the mount point it read; the medium's first
// directory, the scanned folder, holds the part of the base path below that
// point (for a whole disc, nothing). So the base path less that part is
// where every stored path begins, and a path above the scanned folder (the
// folder's own parent, as a search lists it) is right too. When the base
// path does not end with that part (a base path edited since), the scanned
// folder stands at the base path. A Windows catalogue's base path loses its
// drive letter and takes "/".
//
// A "\" in a name is stored as U+FF3C and comes back as "\"; a name with
// a real U+FF3C comes back with "\" too, as the store cannot tell them.
class MediumPlace
{
public:
    // An unknown base path: stored paths run from "/".
    MediumPlace();
    // The medium's base path as stored, and the stored full name of its
    // first directory (empty for a medium without one).
    MediumPlace(const QString &basePath, const QString &firstDirFullName);

    // A stored path of the medium as a window shows it (a line break as
    // its mark) and as an export writes it (line breaks kept).
    QString shown(const QString &stored) const;
    QString written(const QString &stored) const;
    // The base path itself (the medium's own row), shown and written.
    QString shownBase() const;
    QString writtenBase() const;

private:
    QString placed(const QString &stored, bool marked) const;

    QString m_root; // where stored paths begin, "/" between parts
    QString m_base; // the base path, "/" between parts
    QString m_top;  // stored scanned folder, set when it stands at m_base
};

} // namespace zz
