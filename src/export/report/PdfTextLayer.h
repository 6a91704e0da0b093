#pragma once
// The text a PDF reader finds and copies is not the text drawn but what each
// font's ToUnicode map says its glyphs stand for. The PDF writer builds that
// map from the font's own character map, taking the lowest character that
// gives each glyph; a CJK font gives a Kangxi radical and its ideograph (日
// and ⽇) one glyph, so "日本" reads back as "⽇本". This puts back the
// character the pages really drew, where the drawn text says which it is.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QFont>

#include <vector>

namespace zz::report {

// A piece of text as it went onto the pages, in the font it was drawn in.
struct DrawnText {
    QString text;
    QFont font;
};

// The PDF with each ToUnicode entry that names a character nowhere drawn
// turned to the one drawn character its font draws with the same glyph.
// Where no drawn character, or more than one, shares the glyph, an entry
// naming a joined form of a letter (Arabic) that was drawn is turned to
// that letter; any other stays as it was, and so does the map of a font no
// text is known drawn in;
// a PDF whose layout is not the one expected comes back as it was. The
// drawing is never touched.
QByteArray mendTextLayer(const QByteArray &pdf, const std::vector<DrawnText> &drawn);

} // namespace zz::report
