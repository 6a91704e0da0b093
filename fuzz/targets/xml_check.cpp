// The workbook check's XML reader against expat, which reads namespaces as
// strictly as the check means to: the first byte picks the size of the
// pieces the rest is fed in. The verdict is the same in pieces as whole;
// the check accepts what expat accepts and refuses what expat refuses, and
// calls a document cut short only when expat found nothing wrong before
// its end. It differs from expat on purpose only where the document itself
// says so (see `byDesign`), never by what the check's message says.
// QXmlStreamReader, which the check stands in for, refuses nothing the
// check lets through.
#include "FuzzSupport.h"

#include "export/XmlCheck.h"

#include <QtCore/QXmlStreamReader>

#include <expat.h>

#include <cstdlib>
#include <cstring>

namespace
{

struct Verdict {
    bool ok, cutShort;
    QString why;
};

Verdict checkInPieces(const QByteArray &doc, qsizetype piece)
{
    zz::exp::XmlCheck check;
    bool going = true;
    for (qsizetype at = 0; going && at < doc.size(); at += piece)
        going = check.feed(doc.constData() + at, size_t(std::min(piece, doc.size() - at)));
    if (going)
        check.finish();
    return { !check.failed(), check.cutShort(),
        QStringLiteral("%1 %2 %3").arg(check.why()).arg(check.line()).arg(check.column()) };
}

struct Expat {
    bool ok = false;
    // Nothing wrong was found before the end: the last call, which says
    // no more is coming, was the first to fail.
    bool failedAtEnd = false;
    XML_Error code = XML_ERROR_NONE;
    // What the document declares, as expat read it.
    bool doctype = false;
    bool declared = false;
    QByteArray version, encoding;
};

void XMLCALL onDecl(void *data, const XML_Char *version, const XML_Char *encoding, int)
{
    auto *e = static_cast<Expat *>(data);
    e->declared = true;
    e->version = version ? QByteArray(version) : QByteArray();
    e->encoding = encoding ? QByteArray(encoding) : QByteArray();
}

void XMLCALL onDoctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int)
{
    static_cast<Expat *>(data)->doctype = true;
}

Expat expatVerdict(const QByteArray &doc)
{
    Expat e;
    // With namespaces: a prefix must be declared, an attribute may not come
    // twice under two prefixes of one namespace, "xml" and "xmlns" keep
    // their own.
    XML_Parser p = XML_ParserCreateNS(nullptr, '\x01');
    XML_SetUserData(p, &e);
    XML_SetXmlDeclHandler(p, onDecl);
    XML_SetStartDoctypeDeclHandler(p, onDoctype);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
    const bool before = XML_Parse(p, doc.constData(), int(doc.size()), XML_FALSE) == XML_STATUS_OK;
    e.ok = before && XML_Parse(p, nullptr, 0, XML_TRUE) == XML_STATUS_OK;
    e.failedAtEnd = before && !e.ok;
    e.code = XML_GetErrorCode(p);
    XML_ParserFree(p);
    return e;
}

// Where the check refuses what expat accepts on purpose, as the document
// shows: no workbook part has a document type declaration, another
// encoding than UTF-8 or another version of XML, and the check reads none.
bool byDesign(const Expat &e, const QByteArray &doc)
{
    if (e.doctype)
        return true;
    if (e.declared && (e.version != "1.0" || (!e.encoding.isEmpty() && e.encoding.toLower() != "utf-8")))
        return true;
    // UTF-16, which expat tells by its byte-order mark or by a '<' and a
    // zero byte in either order.
    const auto starts = [&](const char *bytes) { return doc.startsWith(QByteArray(bytes, 2)); };
    return starts("\xFE\xFF") || starts("\xFF\xFE") || starts("\0<") || starts("<\0");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + data[0] % 16;
    const QByteArray doc(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const Verdict whole = checkInPieces(doc, doc.size() + 1), pieces = checkInPieces(doc, piece);
    if (whole.ok != pieces.ok || whole.cutShort != pieces.cutShort || whole.why != pieces.why)
        std::abort();

    const Expat e = expatVerdict(doc);
    if (e.ok) {
        if (!whole.ok && !byDesign(e, doc))
            std::abort();
    } else if (whole.ok) {
        std::abort();
    } else if (whole.cutShort && !e.failedAtEnd) {
        std::abort();
    }

    QXmlStreamReader xml(doc);
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError() && whole.ok)
        std::abort();
    return 0;
}
