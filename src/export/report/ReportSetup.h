#pragma once
// What a printed report looks like on paper: the output type (full page, CD
// cover, DVD inlay) with its margins or position, the background, guides and
// page title, and the options the listing shows. Stored in the settings'
// "Preview" section; applied to a new document by SetupPreview.

#include "export/report/ReportBuilder.h"

#include <QtCore/QString>

#include <array>
#include <cstdint>

namespace zz::report {

enum OutputType : int32_t { FullPage = 0, CdCover = 1, DvdInlay = 3 };

struct CoverSize {
    double width, height; // inches
};
constexpr CoverSize kCdCover{4.5, 4.0};
constexpr CoverSize kDvdInlay{4.875, 7.3125};

// The check boxes, in the order of the settings keys.
enum ReportBox : int {
    BoxDirSize, BoxDirDate, BoxDirAttrib, BoxDirNotes, BoxDirFiles,
    BoxFileSizes, BoxFileDates, BoxFileAttrib, BoxFileNotes, BoxCount
};
const char *boxKey(ReportBox box);
const char *boxCaption(ReportBox box);

class ReportSetup
{
public:
    ReportSetup();

    std::array<bool, BoxCount> boxes{};
    QString watermark;
    QString title;
    QString background = QStringLiteral("Background 1"); // the field's text
    int32_t backgroundNumber = 1; // 0: the text names a picture file
    bool printGuides = false;
    int32_t outputType = FullPage;
    double paperWidth = 8.5, paperHeight = 11; // inches

    // Margins L, T (full page) or the position X, Y (covers), per type.
    double left(int32_t type) const;
    double top(int32_t type) const;
    // Accepts a typed value when it fits the paper for the type; else false
    // and nothing changes.
    bool setLeft(int32_t type, const QString &text);
    bool setTop(int32_t type, const QString &text);

    // Inches: left, top, right, bottom of the layout area (before the 0.2 in).
    std::array<double, 4> margins() const;

    void load();             // from the settings
    void save() const;       // to the settings
    ReportOptions listingOptions(const QString &uiFontName) const;

    // The page set-up of a new document.
    void SetupPreview(PreviewDocument &preview);
    QImage backgroundImage() const;

private:
    std::array<double, 4> m_left{0.7, 1, 0, 1};
    std::array<double, 4> m_top{0.7, 1, 0, 1};
};

// "0.9in": margins are handed on in inches, written with a dot whatever the
// locale.
QString inchesText(double inches);
// A typed number of inches, "." or "," as the decimal sign; false for text
// that is not a plain number.
bool parseInches(const QString &text, double &value);

} // namespace zz::report
