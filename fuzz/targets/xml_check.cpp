// The workbook check's XML reader against QXmlStreamReader: the first byte
// picks the size of the pieces the rest is fed in. The verdict is the same
// in pieces as whole, and agrees with QXmlStreamReader's as the export
// tests hold it to: both accept, or both refuse and the check calls a
// document cut short only when QXmlStreamReader does; the check may refuse
// more where QXmlStreamReader looks less closely.
#include "FuzzSupport.h"

#include "export/XmlCheck.h"

#include <QtCore/QXmlStreamReader>

#include <cstdlib>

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

bool qtLooksLessClosely(const Verdict &check, const QByteArray &doc)
{
    for (const char *why :
        { "an attribute's name", "a processing instruction's target", "the attribute xmlns",
            "not UTF-8 at the end", "other than UTF-8", "a document type declaration" })
        if (check.why.contains(QLatin1String(why)))
            return true;
    return check.why.contains(QLatin1String("XML declaration"))
        && doc.left(doc.indexOf("?>")).contains("xmlns");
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
    QXmlStreamReader xml(doc);
    while (!xml.atEnd())
        xml.readNext();
    const bool qtCutShort = xml.error() == QXmlStreamReader::PrematureEndOfDocumentError;
    const bool agree = !xml.hasError() ? whole.ok || qtLooksLessClosely(whole, doc)
                                       : !whole.ok && (qtCutShort || !whole.cutShort);
    if (!agree)
        std::abort();
    return 0;
}
