#pragma once
// Sends a finished report to paper: a PDF file or a printer. Both are paged
// devices, so the pages go through the one renderer the preview uses.

#include "export/report/ReportDocument.h"
#include "platform/ZError.h"

#include <QtCore/QString>

#include <functional>
#include <optional>

class QPagedPaintDevice;
class QPageSize;

namespace zz::report {

// The paper of the default printer, or Letter when no printer is installed.
QPageSize defaultPaper();
// Twips of a page size (portrait).
QSizeF paperTwips(const QPageSize &size);

// Draws pages first..last (1-based, inclusive) onto the device, one per sheet.
// progress, when given, hears of each page before it is drawn and stops the
// output by returning false.
bool renderPages(const ReportDocument &doc, QPagedPaintDevice &device, int32_t first, int32_t last,
                 const std::function<bool(int32_t page)> &progress = {});
// Writes every page to a PDF file; false when the file cannot be written,
// with the reason (the system's, and the file) in why when it is given.
// A write the disk refused (no room, a size limit, a quota, a read-only or
// failing disk) is put in refusal when it is given, to be told in its own
// words as every export's is.
bool writePdf(const ReportDocument &doc, const QString &path, QString *why = nullptr,
              std::optional<ZError> *refusal = nullptr);

} // namespace zz::report
