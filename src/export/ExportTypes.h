#pragma once
// The export kinds handed to the writers, the HTML options, and what every
// writer needs of its surroundings: the cancel test and the progress lines.
// The writers are headless; the dialogs fill these in.

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace zz::exp
{

enum ExportType : int32_t {
    ExportCsv = 0,
    ExportXml = 1,
    ExportExcelHierarchical = 2,
    ExportExcelNormal = 3,
    ExportExcelOneSheet = 4,
    ExportHtmlPage = 5,
    ExportHtmlSite = 6,
};

// The seven HTML option boxes of the export dialog.
struct ExportOptions {
    bool chkDirSize = true;
    bool chkDirDate = false;
    bool chkDirNotes = true;
    bool chkDirFiles = true;
    bool chkFileSizes = true;
    bool chkFileDates = false;
    bool chkFileNotes = true;
};

// What a running export reports and polls. The default does nothing and
// never cancels, so writers run headless in tests and tools.
class IExportProgress
{
public:
    virtual ~IExportProgress() = default;
    // Yields to the message loop (as often as the implementation finds
    // worthwhile) and answers whether the user asked to cancel.
    virtual bool cancelRequested() { return false; }
    // Why cancelRequested said yes when the user did not ask: the catalogue
    // changed under the export. Empty for the user's Cancel.
    virtual QString stopReason() const { return {}; }
    virtual void labelCd(const QString &text) { }
    virtual void labelFile(const QString &text) { }
    // The export dialog's status line and the main window's panel 1.
    virtual void dialogStatus(const QString &text) { }
    virtual void mainStatus(const QString &text) { }
    virtual void progressNext() { }
    virtual void progressLoop() { }
};

IExportProgress &nullProgress();

} // namespace zz::exp
