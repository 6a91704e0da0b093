#include "export/report/PdfTextLayer.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtGui/QGlyphRun>
#include <QtGui/QRawFont>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <map>
#include <optional>

namespace zz::report {

namespace {

// ---- Reading the file --------------------------------------------------

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

struct Cursor {
    const QByteArray &data;
    qsizetype at = 0;

    void skipSpace()
    {
        while (at < data.size() && isSpace(data[at]))
            ++at;
    }
    bool literal(QByteArrayView word)
    {
        skipSpace();
        if (!QByteArrayView(data).sliced(std::min(at, data.size())).startsWith(word))
            return false;
        at += word.size();
        return true;
    }
    std::optional<qint64> number()
    {
        skipSpace();
        const qsizetype start = at;
        while (at < data.size() && data[at] >= '0' && data[at] <= '9' && at - start < 12)
            ++at;
        if (at == start || (at < data.size() && data[at] >= '0' && data[at] <= '9'))
            return std::nullopt;
        return data.mid(start, at - start).toLongLong();
    }
};

// One entry of the cross-reference table: where its offset is written.
struct XrefEntry {
    qsizetype field = 0; // of the ten digits
    qint64 offset = 0;
};

// The one cross-reference table the PDF writer makes, by object number.
struct Layout {
    std::map<qint64, XrefEntry> objects;
    qsizetype startxrefField = 0, startxrefEnd = 0; // the digits after "startxref"
    qint64 xrefAt = 0;
};

std::optional<Layout> readLayout(const QByteArray &pdf)
{
    Layout layout;
    const qsizetype key = pdf.lastIndexOf("startxref");
    if (key < 0)
        return std::nullopt;
    Cursor c{pdf, key + 9};
    c.skipSpace();
    layout.startxrefField = c.at;
    const auto xref = c.number();
    if (!xref || *xref <= 0 || *xref >= pdf.size())
        return std::nullopt;
    layout.startxrefEnd = c.at;
    layout.xrefAt = *xref;
    // An update appended to the file, or a table kept in a stream, is not
    // what the writer makes: such a file is left alone.
    const qsizetype trailer = pdf.lastIndexOf("trailer", key);
    const qsizetype previous = trailer < 0 ? -1 : pdf.indexOf("/Prev", trailer);
    if (trailer < 0 || (previous >= 0 && previous < key))
        return std::nullopt;
    c.at = layout.xrefAt;
    if (!c.literal("xref"))
        return std::nullopt;
    for (;;) {
        const qsizetype before = c.at;
        const auto first = c.number();
        if (!first) {
            c.at = before;
            break;
        }
        const auto count = c.number();
        if (!count || *count < 0 || *count > 8'000'000)
            return std::nullopt;
        c.skipSpace();
        for (qint64 i = 0; i < *count; ++i) {
            const qsizetype entry = c.at + i * 20;
            if (entry + 18 > pdf.size())
                return std::nullopt;
            const QByteArray digits = pdf.mid(entry, 10);
            bool ok = false;
            const qint64 offset = digits.toLongLong(&ok);
            if (!ok || pdf[entry + 10] != ' ' || pdf[entry + 16] != ' ')
                return std::nullopt;
            if (pdf[entry + 17] == 'n')
                layout.objects[*first + i] = {entry, offset};
        }
        c.at += *count * 20;
    }
    if (!c.literal("trailer"))
        return std::nullopt;
    return layout;
}

// A stream whose dictionary holds its length and nothing else: the form
// the writer gives a ToUnicode map. Anything else (a filter, a length kept
// elsewhere) is not touched.
struct PlainStream {
    qsizetype lengthField = 0, lengthEnd = 0;
    qsizetype dataStart = 0, dataEnd = 0;
};

std::optional<PlainStream> plainStream(const QByteArray &pdf, qint64 object, qint64 offset)
{
    if (offset <= 0 || offset >= pdf.size())
        return std::nullopt;
    Cursor c{pdf, qsizetype(offset)};
    if (c.number() != object || c.number() != 0 || !c.literal("obj") || !c.literal("<<") || !c.literal("/Length"))
        return std::nullopt;
    PlainStream s;
    c.skipSpace();
    s.lengthField = c.at;
    const auto length = c.number();
    s.lengthEnd = c.at;
    if (!length || !c.literal(">>") || !c.literal("stream"))
        return std::nullopt;
    if (c.at < pdf.size() && pdf[c.at] == '\r')
        ++c.at;
    if (c.at >= pdf.size() || pdf[c.at] != '\n')
        return std::nullopt;
    s.dataStart = c.at + 1;
    s.dataEnd = s.dataStart + *length;
    if (*length < 0 || s.dataEnd > pdf.size())
        return std::nullopt;
    c.at = s.dataEnd;
    if (!c.literal("endstream"))
        return std::nullopt;
    return s;
}

// ---- The ToUnicode map -------------------------------------------------

// A map's entries, glyph code to the UTF-16 it stands for, with the text
// before and after them kept as written.
struct CMap {
    QByteArray head, tail;
    std::map<uint16_t, QString> entries;
};

std::optional<uint32_t> hexValue(QByteArrayView hex)
{
    if (hex.isEmpty() || hex.size() > 8)
        return std::nullopt;
    uint32_t v = 0;
    for (const char c : hex) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : -1;
        if (digit < 0)
            return std::nullopt;
        v = v * 16 + uint32_t(digit);
    }
    return v;
}

std::optional<QString> utf16Of(QByteArrayView hex)
{
    if (hex.isEmpty() || hex.size() % 4 != 0)
        return std::nullopt;
    QString s;
    for (qsizetype i = 0; i < hex.size(); i += 4) {
        const auto unit = hexValue(hex.sliced(i, 4));
        if (!unit)
            return std::nullopt;
        s += QChar(char16_t(*unit));
    }
    return s;
}

std::optional<CMap> readCMap(const QByteArray &stream)
{
    static const QRegularExpression sectionStart(QStringLiteral(R"(\d+\s+beginbf(char|range)\b)"));
    const QString text = QString::fromLatin1(stream);
    const auto first = sectionStart.match(text);
    const qsizetype end = stream.indexOf("endcmap");
    if (!first.hasMatch() || end < first.capturedStart())
        return std::nullopt;
    CMap map;
    map.head = stream.left(first.capturedStart());
    map.tail = stream.mid(end);

    // The entries as tokens: <hex>, [ and ], numbers and the section words.
    std::vector<QByteArrayView> tokens;
    const QByteArrayView body = QByteArrayView(stream).sliced(first.capturedStart(), end - first.capturedStart());
    for (qsizetype at = 0; at < body.size();) {
        const char c = body[at];
        qsizetype to = at + 1;
        if (isSpace(c)) {
            ++at;
            continue;
        }
        if (c == '<') {
            to = body.indexOf('>', at);
            if (to < 0)
                return std::nullopt;
            ++to;
        } else if (c >= '0' && c <= '9') {
            while (to < body.size() && body[to] >= '0' && body[to] <= '9')
                ++to;
        } else if (c >= 'a' && c <= 'z') {
            while (to < body.size() && body[to] >= 'a' && body[to] <= 'z')
                ++to;
        } else if (c != '[' && c != ']') {
            return std::nullopt;
        }
        tokens.push_back(body.sliced(at, to - at));
        at = to;
    }
    auto hexOf = [](QByteArrayView t) -> std::optional<QByteArrayView> {
        if (t.size() < 2 || t.front() != '<')
            return std::nullopt;
        return t.sliced(1, t.size() - 2);
    };
    auto code = [&](QByteArrayView t) -> std::optional<uint16_t> {
        const auto hex = hexOf(t);
        if (!hex || hex->size() != 4)
            return std::nullopt;
        const auto v = hexValue(*hex);
        return v ? std::optional<uint16_t>(uint16_t(*v)) : std::nullopt;
    };
    size_t i = 0;
    auto next = [&]() -> QByteArrayView { return i < tokens.size() ? tokens[i++] : QByteArrayView(); };
    while (i < tokens.size()) {
        if (tokens[i].isEmpty() || tokens[i].front() < '0' || tokens[i].front() > '9')
            return std::nullopt;
        ++i;
        const QByteArrayView kind = next();
        if (kind == "beginbfchar") {
            for (QByteArrayView t = next(); t != "endbfchar"; t = next()) {
                const auto src = code(t);
                const auto hex = hexOf(next());
                const auto dst = hex ? utf16Of(*hex) : std::nullopt;
                if (!src || !dst)
                    return std::nullopt;
                map.entries[*src] = *dst;
            }
        } else if (kind == "beginbfrange") {
            for (QByteArrayView t = next(); t != "endbfrange"; t = next()) {
                const auto lo = code(t);
                const auto hi = code(next());
                if (!lo || !hi || *hi < *lo)
                    return std::nullopt;
                const QByteArrayView what = next();
                if (what == "[") {
                    for (uint32_t g = *lo; g <= *hi; ++g) {
                        const auto hex = hexOf(next());
                        const auto dst = hex ? utf16Of(*hex) : std::nullopt;
                        if (!dst)
                            return std::nullopt;
                        map.entries[uint16_t(g)] = *dst;
                    }
                    if (next() != "]")
                        return std::nullopt;
                } else {
                    // A run of glyphs for a run of characters: only the form
                    // of one UTF-16 unit is read, the only one written.
                    const auto hex = hexOf(what);
                    const auto dst = hex && hex->size() == 4 ? hexValue(*hex) : std::nullopt;
                    if (!dst || *dst + (*hi - *lo) > 0xFFFF)
                        return std::nullopt;
                    for (uint32_t g = *lo; g <= *hi; ++g)
                        map.entries[uint16_t(g)] = QString(QChar(char16_t(*dst + (g - *lo))));
                }
            }
        } else {
            return std::nullopt;
        }
    }
    return map;
}

QByteArray hex4(uint32_t v)
{
    return QByteArray::number(v, 16).toUpper().rightJustified(4, '0');
}

QByteArray writeCMap(const CMap &map)
{
    // One entry a line, at most a hundred to a section (the limit readers
    // keep to).
    QByteArray out = map.head;
    auto it = map.entries.begin();
    while (it != map.entries.end()) {
        QByteArray lines;
        int n = 0;
        for (; it != map.entries.end() && n < 100; ++it, ++n) {
            lines += '<' + hex4(it->first) + "> <";
            for (const QChar unit : it->second)
                lines += hex4(unit.unicode());
            lines += ">\n";
        }
        out += QByteArray::number(n) + " beginbfchar\n" + lines + "endbfchar\n";
    }
    return out + map.tail;
}

char32_t onlyCharacter(const QString &s)
{
    const QList<uint> ucs = s.toUcs4();
    return ucs.size() == 1 ? char32_t(ucs[0]) : 0;
}

// The letter a joined form stands for (an Arabic letter at the start,
// middle or end of a word), when the form itself was not drawn and its
// letter was: the shaping of the drawn text chose the form's glyph, which
// the font's own map names by the form's character, a character no reader
// searches for. Empty otherwise, and for a form of two letters (lam with
// alef): readers put the letters of one glyph of right-to-left text in
// differing orders, so it stays as it was.
QString lettersOfForm(char32_t c, const QSet<char32_t> &drawnChars)
{
    if (c == 0 || drawnChars.contains(c))
        return {};
    switch (QChar::decompositionTag(c)) {
    case QChar::Initial:
    case QChar::Medial:
    case QChar::Final:
    case QChar::Isolated:
        break;
    default:
        return {};
    }
    const QString letters = QChar::decomposition(c);
    const char32_t letter = onlyCharacter(letters);
    return letter != 0 && drawnChars.contains(letter) ? letters : QString();
}

// ---- What was drawn ----------------------------------------------------

quint32 glyphOf(const QRawFont &font, char32_t c)
{
    const QChar units[2] = {QChar::requiresSurrogates(c) ? QChar::highSurrogate(c) : QChar(char16_t(c)),
                            QChar::lowSurrogate(c)};
    quint32 glyphs[2] = {0, 0};
    int n = 2;
    if (!font.glyphIndexesForChars(units, QChar::requiresSurrogates(c) ? 2 : 1, glyphs, &n) || n < 1)
        return 0;
    return glyphs[0];
}

// The font's PostScript name, the name the PDF writer gives the font.
QByteArray postscriptName(const QRawFont &font)
{
    const QByteArray table = font.fontTable("name");
    auto u16 = [&table](qsizetype at) {
        return at + 2 <= table.size() ? uint16_t(uchar(table[at]) << 8 | uchar(table[at + 1])) : uint16_t(0);
    };
    const uint16_t count = u16(2), strings = u16(4);
    for (uint16_t i = 0; i < count; ++i) {
        const qsizetype record = 6 + 12 * qsizetype(i);
        const uint16_t platform = u16(record), name = u16(record + 6), length = u16(record + 8);
        const qsizetype at = qsizetype(strings) + u16(record + 10);
        if (name != 6 || at + length > table.size())
            continue;
        if (platform == 1)
            return table.mid(at, length);
        if (platform == 3 || platform == 0) {
            QByteArray ascii;
            for (qsizetype k = 0; k + 1 < length; k += 2)
                ascii += table[at + k + 1];
            return ascii;
        }
    }
    return {};
}

// By the PostScript name of each font the text was drawn in, fallbacks
// included: for each character named in a map but never drawn, the drawn
// characters the font draws with the same glyph. Each font is asked about
// every character drawn in the fonts it stood in for, which may find more
// characters than it drew, never fewer.
using Candidates = QHash<QByteArray, QHash<char32_t, QSet<char32_t>>>;

Candidates drawnFor(const QSet<char32_t> &undrawn, const std::vector<DrawnText> &drawn)
{
    // The characters drawn in each font, each once.
    QHash<QString, std::pair<QFont, QSet<char32_t>>> byFont;
    for (const DrawnText &d : drawn) {
        auto &entry = byFont[d.font.key()];
        entry.first = d.font;
        for (const uint c : d.text.toUcs4())
            entry.second.insert(char32_t(c));
    }
    Candidates candidates;
    for (const auto &[font, chars] : std::as_const(byFont)) {
        // In order, so that the same pages always find the same fonts.
        QList<char32_t> list(chars.cbegin(), chars.cend());
        std::sort(list.begin(), list.end());
        QString units;
        for (const char32_t c : list)
            units += QString::fromUcs4(&c, 1);
        QTextLayout layout(units, font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(1e9);
        layout.endLayout();
        QList<QRawFont> used;
        for (const QGlyphRun &run : layout.glyphRuns())
            if (!used.contains(run.rawFont()))
                used << run.rawFont();
        for (const QRawFont &raw : std::as_const(used)) {
            const QByteArray name = postscriptName(raw);
            if (name.isEmpty())
                continue;
            auto &found = candidates[name]; // the font is known even when it has nothing to mend
            QHash<quint32, QList<char32_t>> wanted; // glyph: the undrawn characters it is in this font
            for (const char32_t u : undrawn)
                if (const quint32 g = glyphOf(raw, u))
                    wanted[g] << u;
            if (wanted.isEmpty())
                continue;
            std::vector<quint32> glyphs(size_t(units.size()));
            int n = int(glyphs.size());
            const bool whole = raw.glyphIndexesForChars(units.constData(), int(units.size()), glyphs.data(), &n)
                               && n == list.size();
            for (qsizetype i = 0; i < list.size(); ++i) {
                const auto same = wanted.constFind(whole ? glyphs[size_t(i)] : glyphOf(raw, list[i]));
                if (same != wanted.cend())
                    for (const char32_t u : *same)
                        found[u].insert(list[i]);
            }
        }
    }
    return candidates;
}

// The name of the font whose dictionary holds the reference at `at`, the
// subset's tag left off.
QByteArray baseFontAround(const QByteArray &pdf, qsizetype at)
{
    const qsizetype start = pdf.lastIndexOf(" obj", at);
    const qsizetype key = pdf.lastIndexOf("/BaseFont", at);
    if (start < 0 || key < start)
        return {};
    Cursor c{pdf, key + 9};
    if (!c.literal("/"))
        return {};
    qsizetype end = c.at;
    while (end < pdf.size() && !isSpace(pdf[end]) && !QByteArrayView("/<>[]()").contains(pdf[end]))
        ++end;
    QByteArray name = pdf.mid(c.at, end - c.at);
    if (name.size() > 7 && name[6] == '+')
        name = name.mid(7);
    return name;
}

} // namespace

QByteArray mendTextLayer(const QByteArray &pdf, const std::vector<DrawnText> &drawn)
{
    const auto layout = readLayout(pdf);
    if (!layout)
        return pdf;

    // Every ToUnicode map, read.
    struct Map {
        PlainStream where;
        CMap cmap;
        QByteArray font;
    };
    std::vector<Map> maps;
    QSet<qint64> seen;
    for (qsizetype at = pdf.indexOf("/ToUnicode"); at >= 0; at = pdf.indexOf("/ToUnicode", at + 1)) {
        Cursor c{pdf, at + 10};
        const auto object = c.number();
        if (!object || c.number() != 0 || !c.literal("R") || seen.contains(*object))
            continue;
        seen.insert(*object);
        const auto entry = layout->objects.find(*object);
        if (entry == layout->objects.end())
            continue;
        const auto where = plainStream(pdf, *object, entry->second.offset);
        if (!where)
            continue;
        auto cmap = readCMap(pdf.mid(where->dataStart, where->dataEnd - where->dataStart));
        if (cmap)
            maps.push_back({*where, std::move(*cmap), baseFontAround(pdf, at)});
    }

    QSet<char32_t> drawnChars;
    for (const DrawnText &d : drawn)
        for (const uint c : d.text.toUcs4())
            drawnChars.insert(char32_t(c));
    QSet<char32_t> undrawn;
    for (const Map &m : maps)
        for (const auto &[glyph, text] : m.cmap.entries)
            if (const char32_t c = onlyCharacter(text); c > 0x20 && !drawnChars.contains(c))
                undrawn.insert(c);
    if (undrawn.isEmpty())
        return pdf;
    const Candidates candidates = drawnFor(undrawn, drawn);

    // The new maps, and the spans of the file they replace.
    struct Edit {
        qsizetype from, to;
        QByteArray with;
    };
    std::vector<Edit> edits;
    for (Map &m : maps) {
        // A map of a font the text was not found drawn in is left alone.
        const auto font = candidates.constFind(m.font);
        if (font == candidates.cend())
            continue;
        bool changed = false;
        for (auto &[glyph, text] : m.cmap.entries) {
            const auto found = font->constFind(onlyCharacter(text));
            if (found != font->cend() && found->size() == 1) {
                const char32_t drawnChar = *found->cbegin();
                text = QString::fromUcs4(&drawnChar, 1);
                changed = true;
            } else if (const QString letters = lettersOfForm(onlyCharacter(text), drawnChars); !letters.isEmpty()) {
                text = letters;
                changed = true;
            }
        }
        if (!changed)
            continue;
        const QByteArray data = writeCMap(m.cmap);
        edits.push_back({m.where.lengthField, m.where.lengthEnd, QByteArray::number(data.size())});
        edits.push_back({m.where.dataStart, m.where.dataEnd, data});
    }
    if (edits.empty())
        return pdf;

    // Everything after an edit moves by what the edits before it added; the
    // table's offsets and the one to the table are written anew in place.
    auto moved = [&edits](qint64 offset) {
        qint64 shift = 0;
        for (const Edit &e : edits)
            if (e.from < offset)
                shift += e.with.size() - (e.to - e.from);
        return offset + shift;
    };
    std::vector<Edit> offsets;
    for (const auto &[object, entry] : layout->objects) {
        const QByteArray digits = QByteArray::number(moved(entry.offset)).rightJustified(10, '0');
        if (digits.size() != 10)
            return pdf;
        offsets.push_back({entry.field, entry.field + 10, digits});
    }
    offsets.push_back({layout->startxrefField, layout->startxrefEnd, QByteArray::number(moved(layout->xrefAt))});
    edits.insert(edits.end(), offsets.begin(), offsets.end());
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.from < b.from; });

    QByteArray out;
    out.reserve(pdf.size() + 4096);
    qsizetype at = 0;
    for (const Edit &e : edits) {
        out += QByteArrayView(pdf).sliced(at, e.from - at);
        out += e.with;
        at = e.to;
    }
    out += QByteArrayView(pdf).sliced(at);
    return out;
}

} // namespace zz::report
