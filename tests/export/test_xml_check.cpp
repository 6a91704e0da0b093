// The check of a finished workbook's XML parts against QXmlStreamReader,
// which it stands in for: the same verdict on each rule and on damage to
// real parts, whatever pieces a document comes in; refusals of its own
// only where QXmlStreamReader looks less closely.

#include "ExportFixture.h"

#include "export/ExportTypes.h"
#include "export/SearchExport.h"
#include "export/XmlCheck.h"

#include <QtCore/QFile>
#include <QtCore/QXmlStreamReader>

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace zz::exp;
using namespace zz::test;

namespace
{

struct Verdict {
    bool ok = false;
    bool cutShort = false;
    std::string why;
};

Verdict qtVerdict(const QByteArray &doc)
{
    QXmlStreamReader xml(doc);
    while (!xml.atEnd())
        xml.readNext();
    return { !xml.hasError(), xml.error() == QXmlStreamReader::PrematureEndOfDocumentError,
        xml.errorString().toStdString() };
}

// The document fed in pieces ending at `ends` (the rest in one piece).
void feed(XmlCheck &check, const QByteArray &doc, const std::vector<qsizetype> &ends)
{
    qsizetype from = 0;
    bool going = true;
    for (const qsizetype end : ends) {
        going = going && check.feed(doc.constData() + from, size_t(end - from));
        from = end;
    }
    if (going && check.feed(doc.constData() + from, size_t(doc.size() - from)))
        check.finish();
}

Verdict checkVerdict(const QByteArray &doc, const std::vector<qsizetype> &ends = {})
{
    XmlCheck check;
    feed(check, doc, ends);
    return { !check.failed(), check.cutShort(),
        QStringLiteral("%1 (line %2, column %3)")
            .arg(check.why())
            .arg(check.line())
            .arg(check.column())
            .toStdString() };
}

std::vector<qsizetype> piecesOf(qsizetype docSize, qsizetype piece)
{
    std::vector<qsizetype> ends;
    for (qsizetype at = piece; at < docSize; at += piece)
        ends.push_back(at);
    return ends;
}

std::string shown(const QByteArray &doc)
{
    std::string s;
    for (const char ch : doc.left(300)) {
        const auto b = uint8_t(ch);
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            s += ch;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            s += hex;
        }
    }
    return doc.size() > 300 ? s + "..." : s;
}

// Where QXmlStreamReader looks less closely than the check, by the check's
// reason: attribute names (it takes nearly anything there), what follows a
// processing instruction's target, a namespace declared twice in one tag
// (an attribute given twice all the same), a character cut off after the
// root element, an encoding other than UTF-8 (it decodes the part as the
// declaration says) and a namespace declaration inside the XML declaration.
bool qtLooksLessClosely(const Verdict &check, const QByteArray &doc)
{
    for (const char *why :
        { "an attribute's name", "a processing instruction's target", "the attribute xmlns",
            "not UTF-8 at the end", "other than UTF-8", "a document type declaration" })
        if (check.why.find(why) != std::string::npos)
            return true;
    return check.why.find("XML declaration") != std::string::npos
        && doc.left(doc.indexOf("?>")).contains("xmlns");
}

// The verdicts agree: both accept; or both refuse, and when the check
// calls the document cut short, so does QXmlStreamReader. The check may
// refuse what QXmlStreamReader accepts where that reader looks less
// closely, and may find a fault where QXmlStreamReader was still waiting
// for more (it reads an end tag's name to its '>' before it looks, and
// waits for more after a NUL at the start).
bool agree(const Verdict &qt, const Verdict &check, const QByteArray &doc)
{
    if (qt.ok)
        return check.ok || qtLooksLessClosely(check, doc);
    return !check.ok && (qt.cutShort || !check.cutShort);
}

// The XML parts of a workbook the search export wrote, with names that
// need escaping, characters beyond ASCII and line breaks.
const std::vector<QByteArray> &workbookParts()
{
    static const std::vector<QByteArray> parts = [] {
        SandboxDir sandbox;
        const QString file = sandbox.file(QStringLiteral("found.xlsx"));
        SearchExportData results;
        const QString names[] = { QStringLiteral("a.txt"), QStringLiteral("Tom & \"Jerry\" <1> 'x'.doc"),
            QStringLiteral("caf\u00E9 \u540D\u524D \U0001F600.jpg"), QStringLiteral("two\r\nlines]]>.txt"),
            QStringLiteral(" lead\ttab") };
        for (const QString &n : names)
            results.rows.push_back(
                { n, QStringLiteral("disc \u20AC"), u'/' + n, QStringLiteral("2001-02-03 04:05:06"),
                    QStringLiteral("12345"), QStringLiteral("A"), QStringLiteral("note & more") });
        std::vector<QByteArray> out;
        if (!ExportSearchToXlsx(file, results, nullProgress()))
            return out;
        int err = 0;
        zip_t *z = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &err);
        for (zip_int64_t i = 0; z && i < zip_get_num_entries(z, 0); ++i) {
            zip_stat_t st;
            const QByteArrayView name(zip_get_name(z, zip_uint64_t(i), 0));
            if (!(name.endsWith(".xml") || name.endsWith(".rels"))
                || zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0)
                continue;
            QByteArray part(qsizetype(st.size), '\0');
            zip_file_t *f = zip_fopen_index(z, zip_uint64_t(i), 0);
            if (f && zip_fread(f, part.data(), st.size) == zip_int64_t(st.size))
                out.push_back(part);
            if (f)
                zip_fclose(f);
        }
        if (z)
            zip_close(z);
        // The sheet first.
        std::stable_partition(
            out.begin(), out.end(), [](const QByteArray &p) { return p.contains("<sheetData>"); });
        return out;
    }();
    return parts;
}

// One case per rule (most inside a root element, where the check takes
// the common tags in a run of its own), and the damage the workbook check
// was written for done to a real sheet. Each is also fed split at every byte and one byte
// at a time: a split inside a character, a name, a reference or any
// markup gives the same verdict, reason and place.
TEST(XmlCheckTest, AgreesWithQtOnEachRuleInAnyPieces)
{
    const struct {
        const char *what;
        QByteArray doc;
    } cases[] = {
        { "a part as a workbook has them",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:doc xmlns:w=\"u\" "
            "xmlns=\"v\">"
            "<row r=\"1\" x='\"2\"'><c>t&amp;&lt;&gt;&quot;&apos;&#65;&#x10FFFF;&#xe9;</c></row>"
            "<e\ta = \"1\"\n/><!-- a note - -->]]x]><![CDATA[<&]]]><?pi data?></w:doc >\n<!-- after -->" },
        { "a byte-order mark, no declaration", "\xEF\xBB\xBF<a/>" },
        { "names and texts beyond ASCII",
            "<caf\xC3\xA9\xE5\x90\x8D a\xC2\xB7\x62=\"\xE2\x82\xAC\">\xF0\x9F\x98\x80 \xEF\xBF\xBD \xC2\x85 "
            "\x7F</caf\xC3\xA9"
            "\xE5\x90\x8D>" },
        { "the declaration's other forms", "<?xml version = '1.0' encoding='utf-8' ?><a/>" },
        { "xml: and an undeclared default", "<a xml:lang=\"en\" xmlns=\"\"><xml:b/></a>" },
        // UTF-8 and the characters XML allows
        { "an overlong form", "<a>\xC0\xAF</a>" },
        { "an overlong three-byte form", "<a>\xE0\x80\xAF</a>" },
        { "a surrogate", "<a>\xED\xA0\x80</a>" },
        { "past U+10FFFF", "<a>\xF4\x90\x80\x80</a>" },
        { "a stray continuation byte", "<a>\x80</a>" },
        { "U+FFFE", "<a>\xEF\xBF\xBE</a>" },
        { "U+FFFF in an attribute", "<a b=\"\xEF\xBF\xBF\"/>" },
        { "a control character", "<a>\x01</a>" },
        { "NUL", QByteArray("<a>x\0</a>", 9) },
        { "a control character in a comment", "<a/><!-- \x1F -->" },
        // tags and the document
        { "a mismatched end tag", "<r><a><b></a></b></r>" },
        { "an end tag with another prefix", "<p:a xmlns:p=\"u\" xmlns:q=\"u\"></q:a>" },
        { "two roots", "<a/><b/>" },
        { "text after the root", "<a/>x" },
        { "a reference after the root", "<a/>&#32;" },
        { "text before the root", "x<a/>" },
        { "an XML declaration not at the start", " <?xml version=\"1.0\"?><a/>" },
        { "a name starting with a digit", "<1a/>" },
        { "two colons in a name", "<a xmlns:a=\"u\"><a:b:c/></a>" },
        { "a name character XML 1.0 took in only later", "<\xC4\xB2/>" },
        { "an attribute without quotes", "<r><a b=1/></r>" },
        { "attributes without a space between", "<r><a b=\"1\"c=\"2\"/></r>" },
        { "an attribute twice", "<r><a b=\"1\" c=\"2\" b=\"3\"/></r>" },
        { "an attribute of the root twice", "<a b=\"1\" b=\"2\"/>" },
        { "an attribute twice by its namespace", "<a xmlns:p=\"u\" xmlns:q=\"u\" p:b=\"1\" q:b=\"2\"/>" },
        // A namespace is its declaration's value as a reader normalises it.
        { "one namespace with a line end and a space",
            "<a xmlns:p=\"u\r\nv\" xmlns:q=\"u v\" p:b=\"1\" q:b=\"2\"/>" },
        { "one namespace with a lone CR and a space", "<a xmlns:p=\"u\rv\" xmlns:q=\"u v\" p:b=\"1\" q:b=\"2\"/>" },
        { "one namespace with a tab and a space", "<a xmlns:p=\"u\tv\" xmlns:q=\"u v\" p:b=\"1\" q:b=\"2\"/>" },
        { "an undeclared prefix", "<x:a/>" },
        { "an undeclared attribute prefix", "<a p:b=\"1\"/>" },
        { "a prefix declared empty", "<a xmlns:p=\"\"/>" },
        { "xml: bound elsewhere", "<a xmlns:xml=\"u\"/>" },
        { "a processing instruction named xml", "<a/><?xml version=\"1.0\"?>" },
        { "'--' in a comment", "<a><!-- a -- b --></a>" },
        { "XML version 1.1", "<?xml version=\"1.1\"?><a/>" },
        { "a broken encoding name", "<?xml version=\"1.0\" encoding=\"UTF*8\"?><a/>" },
        // '<' and '&' and references
        { "a raw '<' in an attribute", "<r><a b=\"x<y\"/></r>" },
        { "a raw '&' in a text", "<a>x & y</a>" },
        { "a raw '&' in an attribute", "<a b=\"&\"/>" },
        { "']]>' in a text", "<a>x]]>y</a>" },
        { "an undeclared entity", "<a>&nbsp;</a>" },
        { "an entity without ';'", "<a>&amp</a>" },
        { "&#0;", "<a>&#0;</a>" },
        { "a reference to a control character", "<a b=\"&#x1;\"/>" },
        { "a reference to a surrogate", "<a>&#xD800;</a>" },
        { "a reference to U+FFFE", "<a>&#65534;</a>" },
        { "a reference past U+10FFFF", "<a>&#x110000;</a>" },
        { "a reference without digits", "<a>&#x;</a>" },
        // cut short
        { "empty", "" },
        { "only a declaration", "<?xml version=\"1.0\"?>\n" },
        { "cut in a tag", "<a><b c=\"1" },
        { "cut in a character", "<a>\xE5\x90" },
        { "cut in a reference", "<a>&am" },
        { "cut in a comment", "<a/><!-- x" },
    };
    for (const auto &c : cases) {
        const Verdict qt = qtVerdict(c.doc);
        const Verdict whole = checkVerdict(c.doc);
        EXPECT_TRUE(qt.ok == whole.ok && qt.cutShort == whole.cutShort)
            << c.what << ": QXmlStreamReader " << (qt.ok ? "accepts" : qt.why) << ", the check "
            << (whole.ok ? "accepts" : whole.why);
        for (qsizetype at = 1; at < c.doc.size(); ++at) {
            const Verdict split = checkVerdict(c.doc, { at });
            EXPECT_EQ(split.why, whole.why) << c.what << ", split at " << at;
        }
        EXPECT_EQ(checkVerdict(c.doc, piecesOf(c.doc.size(), 1)).why, whole.why)
            << c.what << ", byte by byte";
    }

    const std::vector<QByteArray> &parts = workbookParts();
    ASSERT_FALSE(parts.empty());
    const QByteArray &sheet = parts.front();
    const qsizetype text = sheet.indexOf("a.txt");
    ASSERT_GT(text, 0);
    const struct {
        const char *what;
        QByteArray part;
    } damaged[] = {
        { "U+FFFF in a text", QByteArray(sheet).replace(text, 1, "\xEF\xBF\xBF") },
        { "U+FFFE in a text", QByteArray(sheet).replace(text, 1, "\xEF\xBF\xBE") },
        { "a control character", QByteArray(sheet).replace(text, 1, "\x01") },
        { "a broken element, then the end tag", QByteArray(sheet).replace(text, 1, "<b>") },
        { "cut short", sheet.left(sheet.size() / 2) },
    };
    for (const auto &d : damaged) {
        const Verdict qt = qtVerdict(d.part), whole = checkVerdict(d.part);
        EXPECT_FALSE(whole.ok) << d.what;
        EXPECT_TRUE(qt.ok == whole.ok && qt.cutShort == whole.cutShort) << d.what << ": " << whole.why;
        EXPECT_EQ(checkVerdict(d.part, piecesOf(d.part.size(), 7)).why, whole.why) << d.what;
    }
    for (const QByteArray &part : parts)
        EXPECT_TRUE(checkVerdict(part).ok) << shown(part);
}

// What QXmlStreamReader lets through and the check refuses, each with its
// reason: none of these is XML, and no workbook part holds one.
TEST(XmlCheckTest, RefusesWhatQtLetsThrough)
{
    const struct {
        QByteArray doc;
        const char *why;
    } cases[] = {
        { "<a b\x01=\"1\"/>", "U+0001 (not allowed in XML) in an attribute's name" },
        { "<a {b=\"1\"/>", "unexpected '{' at an attribute's name" },
        { "<a xmlns:p=\"u\" p:1=\"1\"/>", "unexpected '1' in an attribute's name" },
        { "<a/><?pi\x01?>", "U+0001 (not allowed in XML) in a processing instruction's target" },
        { "<a xmlns:p=\"u\" xmlns:p=\"v\"/>", "the attribute xmlns:p twice" },
        { "<a xmlns=\"u\" xmlns=\"v\"/>", "the attribute xmlns twice" },
        { "<a/>\xE4\xB8", "bytes that are not UTF-8 at the end" },
        { "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>", "an encoding other than UTF-8" },
        { "<?xml version=\"1.0\" encoding=\"UTF8\"?><a/>", "an encoding other than UTF-8" },
        { "<?xml version=\"1.0\" xmlns:r=\"u\"?><a/>", "unexpected 'x' in the XML declaration" },
        { "<!DOCTYPE a><a/>", "a document type declaration, which no workbook part holds" },
    };
    for (const auto &c : cases) {
        const Verdict v = checkVerdict(c.doc);
        EXPECT_FALSE(v.ok) << shown(c.doc);
        EXPECT_EQ(v.why.substr(0, v.why.find(" (line ")), c.why) << shown(c.doc);
        EXPECT_TRUE(agree(qtVerdict(c.doc), v, c.doc)) << shown(c.doc);
    }
}

// A document that ends inside a character is cut short only where such a
// character could stand; where only ASCII may (after "b=", in "</a ",
// "&#x1" or "--" in a comment) it went wrong before its end, as expat says.
TEST(XmlCheckTest, ACharacterCutOffWhereOnlyAsciiMayStandIsAFault)
{
    const struct {
        QByteArray doc;
        bool cutShort;
    } cases[] = {
        { "<a b=\xCB", false }, { "<a b=\"1\"\xE5\x90", false }, { "<r><a/\xF0", false },
        { "<a></a \xCB", false }, { "<a>&#x1\xCB", false }, { "<!\xCB", false }, { "<?t?\xE0", false },
        { "<a><!-- --\xE0", false }, { "<a>\xCB", true }, { "<a b=\"\xE5\x90", true }, { "<a \xCB", true },
        { "<a\xF0\x90", true }, { "<a><?t x?\xE0", true }, { "<a><!-- -\xE0", true },
    };
    for (const auto &c : cases) {
        const Verdict whole = checkVerdict(c.doc);
        EXPECT_FALSE(whole.ok) << shown(c.doc);
        EXPECT_EQ(whole.cutShort, c.cutShort) << shown(c.doc) << ": " << whole.why;
        EXPECT_EQ(checkVerdict(c.doc, piecesOf(c.doc.size(), 1)).why, whole.why) << shown(c.doc);
    }
    EXPECT_EQ(checkVerdict("<a\nb=\xE5\x90").why, "a character cut off in a start tag (line 2, column 3)");
}

// The place of a fault: lines end at LF, CR LF or a lone CR; columns
// count characters, not bytes.
TEST(XmlCheckTest, SaysOnWhichLineAndColumn)
{
    const struct {
        QByteArray doc;
        int64_t line, column;
    } cases[] = {
        { "<a>\n<b>\n\xEF\xBF\xBF</b></a>", 3, 1 }, { "<a>\r\n\r<b>\xC3\xA9\xE5\x90\x8D\x01</b></a>", 3, 6 },
        { "<a>\n<b>", 2, 4 }, // cut short: the end
    };
    for (const auto &c : cases) {
        for (const qsizetype piece : { c.doc.size(), qsizetype(1) }) {
            XmlCheck check;
            feed(check, c.doc, piecesOf(c.doc.size(), piece));
            EXPECT_TRUE(check.failed());
            EXPECT_EQ(check.line(), c.line) << shown(c.doc);
            EXPECT_EQ(check.column(), c.column) << shown(c.doc);
        }
    }
}

// Random damage to the parts of a real workbook, fed in pieces of random
// sizes: the check agrees with QXmlStreamReader on every one.
TEST(XmlCheckTest, AgreesWithQtOnDamagedParts)
{
    const std::vector<QByteArray> &parts = workbookParts();
    ASSERT_FALSE(parts.empty());
    const QByteArray inserts[]
        = { "<", ">", "&", ";", "\"", "'", "/", "=", " ", ":", "]]>", "<!--", "-->", "<![CDATA[", "<?", "?>",
              "&amp;", "&#0;", "&#x41;", "&#xFFFE;", "</", "/>", "xmlns:r=\"u\" ", "x:", "\xC0\x80",
              "\xED\xA0\x80", "\xEF\xBF\xBE", "\xEF\xBF\xBF", "\xF4\x90\x80\x80", "\xC3\xA9", "\xE5\x90\x8D",
              "\xF0\x9F\x98\x80", "\xC4\xB2", "\xCC\x80", "\x01", "\x7F", "\r\n", "\t", QByteArray(1, '\0') };
    const qsizetype pieces[] = { 1, 2, 3, 7, 64, 4096, 1 << 30 };
    std::mt19937 random(20240611);
    auto below = [&](qsizetype n) { return qsizetype(random() % uint32_t(n)); };
    int accepted = 0, refused = 0, failures = 0;
    for (int i = 0; i < 20000 && failures < 5; ++i) {
        QByteArray doc = parts[size_t(below(qsizetype(parts.size())))];
        for (int n = 1 + int(below(3)); n > 0; --n) {
            const qsizetype at = below(doc.size() + 1);
            switch (below(6)) {
            case 0:
                doc.insert(at, char(random()));
                break;
            case 1:
                doc.remove(at, 1 + below(8));
                break;
            case 2:
                doc.insert(at, inserts[below(std::size(inserts))]);
                break;
            case 3:
                doc.insert(at, doc.mid(below(doc.size() + 1), 1 + below(24)));
                break;
            default:
                if (at < doc.size())
                    doc[at] = char(below(2) ? random() : doc[at] ^ (1 << below(8)));
                break;
            }
        }
        const qsizetype piece = pieces[below(std::size(pieces))];
        const Verdict qt = qtVerdict(doc), check = checkVerdict(doc, piecesOf(doc.size(), piece));
        (check.ok ? accepted : refused)++;
        if (!agree(qt, check, doc)) {
            ++failures;
            ADD_FAILURE() << "QXmlStreamReader " << (qt.ok ? "accepts" : qt.why) << ", the check "
                          << (check.ok ? "accepts" : check.why) << " in pieces of " << piece << ": "
                          << shown(doc);
        }
    }
    // Damage of every kind was tried: some of it leaves a part XML.
    EXPECT_GT(accepted, 100);
    EXPECT_GT(refused, 100);
}

} // namespace
