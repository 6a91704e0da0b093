#pragma once
// Escaping of texts for each export format, in one place.

#include <QtCore/QString>

#include <cstdint>

namespace zz::exp::Escape
{

// Element content and attribute values of XML: the five entities, every
// character outside ASCII as a reference to its Unicode code point, CR as
// a reference (a parser would fold it into LF), and each character XML 1.0
// cannot hold (control characters other than tab, LF and CR, U+FFFE, U+FFFF,
// a lone surrogate) as U+FFFD, the replacement character.
QString xml(QStringView text);
// The same written as ASCII at out, at most kXmlMaxPerUnit bytes per UTF-16
// unit of text ("&#xFFFD;"); returns the end. The exports write it straight
// into their buffer, a string per field costing more than the row.
constexpr qsizetype kXmlMaxPerUnit = 8;
char *xmlTo(char *out, QStringView text);
// Text and attribute values of HTML: & < > " ' as entities.
QString html(QStringView text);
// A CSV field: quoted, with inner quotes doubled, only when it holds a
// comma, a quote, CR or LF; otherwise as it is.
QString csvField(QStringView text);
// Whether csvField would quote the text.
bool csvNeedsQuotes(QStringView text);

} // namespace zz::exp::Escape

namespace basCommon
{
// "#RRGGBB" of an OLE colour (red in the low byte).
QString ConvertColorToHtmlColor(int32_t colour);
} // namespace basCommon
