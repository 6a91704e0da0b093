/*
 * Holds the report page set-up and moves it between the settings' "Preview" section and a new
 * preview document. kBoxes gives each check box its settings key, caption and default, indexed by
 * ReportBox. Margins and cover positions are kept per output type in m_left and m_top. setLeft and
 * setTop check them against paperWidth and paperHeight. SetupPreview first takes the paper size
 * from the document, then applies margins, background, guides and title to the first page.
 */
#include "export/report/ReportSetup.h"

#include "platform/gui/OleColors.h"
#include "platform/Settings.h"
#include "platform/basError.h"

#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

namespace zz::report {

namespace {

const QString kSection = QStringLiteral("Preview");

struct BoxInfo {
    const char *key;
    const char *caption;
    bool def;
};
// Indexed by ReportBox, so the entries must stay in the enum's order.
constexpr BoxInfo kBoxes[BoxCount] = {
    {"chkDirSize", "Show Directory Size", true},
    {"chkDirDate", "Show Directory Update Date", false},
    {"chkDirAttrib", "Show Directory Attributes", false},
    {"chkDirNotes", "Show Directory Notes", true},
    {"chkDirFiles", "Show Files", true},
    {"chkFileSizes", "Show File Sizes", true},
    {"chkFileDates", "Show File Update Dates", false},
    {"chkFileAttrib", "Show File Attributes", false},
    {"chkFileNotes", "Show File Notes", true},
};

// FullPage uses slot 0, CdCover slot 1 and DvdInlay slot 3; any other type falls back to slot 0.
int slot(int32_t type) { return type == DvdInlay ? 3 : type == CdCover ? 1 : 0; }

} // namespace

const char *boxKey(ReportBox box) { return kBoxes[box].key; }
const char *boxCaption(ReportBox box) { return kBoxes[box].caption; }

// 'g' with 6 significant digits: 0.9 gives "0.9in" and 1.125 gives "1.125in". QString::number
// always writes a dot.
QString inchesText(double inches) { return QString::number(inches, 'g', 6) + QStringLiteral("in"); }

bool parseInches(const QString &text, double &value)
{
    QString t = text.trimmed();
    // A comma becomes a dot, so "0,75" reads as 0.75. Empty text and values such as "inf" or "nan"
    // are rejected.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || t.isEmpty() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

ReportSetup::ReportSetup()
{
    // Every box starts at its table default.
    for (int b = 0; b < BoxCount; ++b)
        boxes[size_t(b)] = kBoxes[b].def;
}

double ReportSetup::left(int32_t type) const { return m_left[size_t(slot(type))]; }
double ReportSetup::top(int32_t type) const { return m_top[size_t(slot(type))]; }

bool ReportSetup::setLeft(int32_t type, const QString &text)
{
    double v = 0;
    // Unparsable or negative text fails before anything changes.
    if (!parseInches(text, v) || v < 0)
        return false;
    bool fits;
    switch (type) {
    // A cover's position plus its own width must fit on the paper; a full page has equal left and
    // right margins, so twice the value must fit. On 8.5 in paper that allows up to 4.0 for a CD
    // cover, 3.625 for a DVD inlay and 4.25 for a full page.
    case CdCover: fits = v + kCdCover.width <= paperWidth; break; // the printed cover's own width
    case DvdInlay: fits = v + kDvdInlay.width <= paperWidth; break;
    default: fits = 2 * v <= paperWidth; break;
    }
    if (fits)
        m_left[size_t(slot(type))] = v;
    return fits;
}

bool ReportSetup::setTop(int32_t type, const QString &text)
{
    double v = 0;
    if (!parseInches(text, v) || v < 0)
        return false;
    bool fits;
    switch (type) {
    // On 11 in paper: a CD cover's Y can be up to 7.0, a DVD inlay's up to 3.6875, and a full
    // page's top margin up to 5.5.
    case CdCover: fits = v + kCdCover.height <= paperHeight; break;
    case DvdInlay: fits = v + kDvdInlay.height <= paperHeight; break;
    default: fits = 2 * v <= paperHeight; break;
    }
    if (fits)
        m_top[size_t(slot(type))] = v;
    return fits;
}

std::array<double, 4> ReportSetup::margins() const
{
    // For covers, the right and bottom values are the paper left over around the cover. For
    // example, a CD cover at 1, 1 on 8.5 x 11 gives {1, 1, 3, 6}. A full page mirrors left and
    // top.
    const double x = left(outputType), y = top(outputType);
    switch (outputType) {
    case CdCover:
        return {x, y, paperWidth - (x + kCdCover.width), paperHeight - (y + kCdCover.height)};
    case DvdInlay:
        return {x, y, paperWidth - (x + kDvdInlay.width), paperHeight - (y + kDvdInlay.height)};
    default:
        return {x, y, x, y};
    }
}

void ReportSetup::load()
{
    basError::trap("frmPreviewOptions.RestoreSettings", zz::LogOnly, {}, [&] {
        auto &s = zz::settings();
        for (int b = 0; b < BoxCount; ++b)
            boxes[size_t(b)] = s.getInt(kSection, QString::fromLatin1(kBoxes[b].key), kBoxes[b].def ? 1 : 0) != 0;
        watermark = s.get(kSection, QStringLiteral("Watermark"));
        title = s.get(kSection, QStringLiteral("Title"));
        background = s.get(kSection, QStringLiteral("Background"), QStringLiteral("Background 1"));
        // Only an exact "Background 1" to "Background 9" sets a number; any other text leaves 0,
        // so it is taken as a file name.
        backgroundNumber = 0;
        for (int n = 1; n <= 9; ++n)
            if (background == QStringLiteral("Background %1").arg(n))
                backgroundNumber = n;
        printGuides = s.getInt(kSection, QStringLiteral("PrintGuides"), 0) != 0;
        const int32_t type = s.getInt(kSection, QStringLiteral("OutputType"), 0);
        // Any stored type other than 1 or 3 reads as FullPage.
        outputType = type == CdCover || type == DvdInlay ? type : FullPage;
    });
}

void ReportSetup::save() const
{
    basError::trap("frmPreviewOptions.SaveSettings", zz::LogOnly, {}, [&] {
        auto &s = zz::settings();
        for (int b = 0; b < BoxCount; ++b)
            s.save(kSection, QString::fromLatin1(kBoxes[b].key), boxes[size_t(b)] ? QStringLiteral("1") : QStringLiteral("0"));
        s.save(kSection, QStringLiteral("Watermark"), watermark);
        s.save(kSection, QStringLiteral("Title"), title);
        s.save(kSection, QStringLiteral("Background"), background);
        // Only the margins of the current output type are saved.
        s.save(kSection, QStringLiteral("MarginLeft"), QString::number(left(outputType)));
        s.save(kSection, QStringLiteral("MarginTop"), QString::number(top(outputType)));
        s.save(kSection, QStringLiteral("PrintGuides"), printGuides ? QStringLiteral("1") : QStringLiteral("0"));
        s.save(kSection, QStringLiteral("OutputType"), QString::number(outputType));
    });
}

ReportOptions ReportSetup::listingOptions(const QString &uiFontName) const
{
    ReportOptions o;
    o.showFiles = boxes[BoxDirFiles];
    o.showDirSize = boxes[BoxDirSize];
    o.showDirDate = boxes[BoxDirDate];
    o.showDirNotes = boxes[BoxDirNotes];
    o.showFileSizes = boxes[BoxFileSizes];
    o.showFileDates = boxes[BoxFileDates];
    o.showFileNotes = boxes[BoxFileNotes];
    // An empty font name leaves the ReportOptions default in place.
    if (!uiFontName.isEmpty())
        o.uiFontName = uiFontName;
    return o;
}

QImage ReportSetup::backgroundImage() const
{
    // A numbered background loads the picture named by its two-digit number: "Background 3" gives
    // "back_03". Other text is used as a path only when it names an existing file; otherwise a
    // null image is returned.
    if (backgroundNumber > 0)
        return PreviewDocument::GetBackgroundImage(QStringLiteral("back_%1").arg(backgroundNumber, 2, 10, QLatin1Char('0')),
                                                   true);
    if (!background.trimmed().isEmpty() && QFileInfo(background).isFile())
        return PreviewDocument::GetBackgroundImage(background, false);
    return {};
}

void ReportSetup::SetupPreview(PreviewDocument &preview)
{
    basError::trap("frmPreviewOptions.SetupPreview", zz::LogOnly, {}, [&] {
        ReportDocument &doc = preview.doc();
        // Twips to inches: 12240 / 1440 = 8.5. This must come before margins(), which works from
        // the paper size.
        paperWidth = doc.pageWidth() / 1440.0;
        paperHeight = doc.pageHeight() / 1440.0;
        const auto m = margins();
        // The margins as the layout takes them: inches with a dot, "0.9in".
        double twips[4];
        for (int i = 0; i < 4; ++i) {
            double inches = 0;
            // Each margin gets 0.2 in added and then goes through inchesText and parseInches, with
            // the "in" chopped off, so it is rounded to 6 significant digits. For example, 0.7
            // becomes "0.9in", then 0.9, then 1296 twips.
            parseInches(inchesText(m[size_t(i)] + 0.2).chopped(2), inches);
            twips[i] = inches * 1440.0;
        }
        doc.setMargins(twips[0], twips[1], twips[2], twips[3]);
        // The first page was begun before the margins: start it again.
        doc.setCurrentY(twips[1]);
        doc.setCurrentX(twips[0]);
        if (!background.isEmpty()) {
            const QImage picture = backgroundImage();
            if (!picture.isNull()) {
                preview.SetBackground(picture, true); // the first page has begun: it shows there too
            }
        }
        preview.setEnableGuides(printGuides);
        // Guides are drawn only when enabled, and for the current output type.
        if (printGuides) {
            preview.setGuideType(outputType);
            preview.DrawGuides();
        }
        if (!title.trimmed().isEmpty()) {
            preview.PushStatus();
            // The title is 15 pt italic Arial with align 2.
            TextStyle &s = doc.style();
            s.fontName = QStringLiteral("Arial");
            s.size = 15;
            s.bold = false;
            s.italic = true;
            s.align = 2;
            // On a full page the title is a paragraph at the pen. On a cover it is a box 720 twips
            // (half an inch) high across the margins, filled with the button colour, and the pen
            // then moves below it.
            if (outputType == FullPage) {
                doc.writeParagraph(title.trimmed());
                preview.PopStatus(false);
            } else {
                s.colour = 0;
                const uint32_t face = zz::colorToOle(QGuiApplication::palette().color(QPalette::Button));
                doc.textBox(title.trimmed(),
                            QRectF(doc.marginLeft(), doc.marginTop(),
                                   doc.pageWidth() - doc.marginLeft() - doc.marginRight(), 720),
                            0, face);
                preview.PopStatus(true);
                doc.setCurrentY(doc.marginTop() + 720);
            }
        }
    });
}

} // namespace zz::report
