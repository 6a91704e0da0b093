#pragma once
// A strict check that bytes are one well-formed XML 1.0 document with
// namespaces, made for the parts of a finished workbook: read in pieces as
// they come out of the archive, in one pass, fast enough for a sheet of a
// hundred megabytes.
//
// What it holds a document to: UTF-8 (no overlong forms, no surrogates,
// nothing past U+10FFFF) of characters XML 1.0 allows; an optional XML
// declaration (version 1.0, encoding UTF-8); one root element with
// balanced, matching tags; unique attributes in quotes, with no raw '<' or
// '&' in their values or in a text; the five named entities and character
// references to characters XML allows; comments, CDATA sections and
// processing instructions; declared namespace prefixes. A document type
// declaration is refused: no workbook part has one.
//
// It refuses whatever QXmlStreamReader, which it stands in for, refuses
// (names beyond ASCII as XmlNames.h has them), and more: QXmlStreamReader
// looks less closely at attribute names, at what follows a processing
// instruction's target, at a namespace declared twice in one tag, at a
// broken character after the root element and at the encoding declared.
// It also refuses whatever expat, reading namespaces, refuses; it refuses
// more than expat only where a document declares a type, another encoding
// or another version of XML (its fuzz target holds it to both).

#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zz::exp
{

class XmlCheck
{
public:
    // The next bytes of the document; false once a fault was found (later
    // bytes are ignored).
    bool feed(const char *data, size_t size);
    // The end of the document; false when it is faulty or incomplete.
    bool finish();

    bool failed() const { return !m_why.empty(); }
    // The document ended before it was complete, and had no fault before.
    bool cutShort() const { return m_cutShort; }
    // The first fault in a few words ("U+FFFF (not allowed in XML) in a
    // text"); empty while there is none.
    QString why() const { return QString::fromUtf8(m_why); }
    // Where it is: the line (counted as XML counts line ends) and the
    // character in that line, both from 1.
    int64_t line() const { return m_faultLine; }
    int64_t column() const { return m_faultColumn; }

private:
    enum State : uint8_t {
        Start, // nothing read yet but a byte-order mark
        Misc, // before or after the root element
        MiscLt, // "<" there
        Bang, // "<!"
        BangDash, // "<!-"
        Comment,
        CdataOpen, // "<![" and part of "CDATA["
        Cdata,
        PiStart, // "<?"
        PiTarget,
        PiData,
        PiEnd, // a target and "?"
        Decl, // the XML declaration's content
        Text, // inside the root element
        Lt, // "<" in a text
        StartName,
        InTag, // where an attribute may start
        AttrName,
        AttrEq,
        AttrOpen, // "=" read, a quote expected
        AttrValue,
        AfterValue,
        EmptyEnd, // "/" in a start tag
        EndName,
        EndWs,
        Ref, // "&"
        CharRef, // "&#"
        DecRef,
        HexRef0, // "&#x"
        HexRef,
        EntityName,
    };
    struct Attr {
        uint32_t off, len, colon; // in m_tag; colon relative to off, npos: none
        uint32_t valueOff, valueLen; // in m_values, for a namespace declaration
        bool declares;
    };
    struct Binding {
        std::string prefix, uri;
        uint32_t depth;
    };
    static constexpr uint32_t npos = UINT32_MAX;

    // No character beyond ASCII may come next.
    bool asciiOnly() const;
    bool feedBytes(const uint8_t *p, const uint8_t *end);
    const uint8_t *content(const uint8_t *p, const uint8_t *end);
    bool character(uint32_t c);
    bool step(uint32_t c);
    bool nameCharacter(uint32_t c, bool &taken);
    void startName(uint32_t c);
    void endAttrName();
    bool declareNamespace(const Attr &a);
    bool endStartTag(bool empty);
    bool endEndTag();
    bool endCharRef();
    bool endEntity();
    bool endTarget(State next);
    bool declaration(bool complete, uint32_t last);
    void afterMarkup();
    void capture(uint32_t c);
    const std::string *uriOf(std::string_view prefix) const;
    const char *where() const;
    bool fault(std::string why);
    bool unexpected(uint32_t c);

    State m_state = Start;
    State m_refReturn = Text;
    bool m_rootDone = false;
    bool m_declAllowed = false; // the first "<" opened the document
    bool m_needStart = false; // the next name character starts a name or its local part
    bool m_capture = false; // an attribute value that declares a namespace
    bool m_q = false; // the last character was '?'
    bool m_cutShort = false;
    uint8_t m_rsqb = 0; // ']' just before, up to 2
    uint8_t m_dashes = 0; // '-' just before in a comment, up to 2
    uint8_t m_match = 0;
    char m_quote = 0;
    uint32_t m_colon = npos; // in the name being read, relative to its start
    uint32_t m_nameOff = 0;
    uint32_t m_elemLen = 0, m_elemColon = npos;
    uint32_t m_refValue = 0;
    uint32_t m_depth = 0;

    std::string m_tag; // the tag being read: its name, then its attributes' names
    std::vector<Attr> m_attrs;
    std::string m_values;
    std::vector<const std::string *> m_attrUris;
    std::string m_entity;
    std::string m_decl;
    std::string m_open; // the names of the open elements, one after the other
    std::vector<uint32_t> m_openEnd;
    std::vector<Binding> m_bindings;

    // A character split between two pieces.
    uint8_t m_pend[4] = {};
    uint8_t m_pendLen = 0, m_pendNeed = 0;
    int64_t m_pendAt = 0;

    // Where we are: the offset of the piece and of the character in hand,
    // the line, and the bytes of multi-byte characters read, to count
    // columns in characters.
    int64_t m_base = 0;
    int64_t m_at = 0;
    int64_t m_line = 1;
    int64_t m_lineStart = 0;
    int64_t m_crEnd = -1;
    int64_t m_extra = 0, m_extraAtLine = 0;

    std::string m_why;
    int64_t m_faultLine = 0, m_faultColumn = 0;
};

} // namespace zz::exp
