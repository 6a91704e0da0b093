#pragma once
// The catalogue export to CSV and to XML with its stylesheet: every chosen
// medium with all its directories (in chain order) and their files.

#include "export/ExportTypes.h"

#include <QtCore/QString>

#include <cstdint>
#include <vector>

namespace zz::exp
{

struct TextExportJob {
    QString folder; // the output file's folder; the stylesheet goes there
    QString fileName; // full path of the output file
    int32_t type = ExportCsv;
    std::vector<int32_t> cdIds;
    // The stylesheet template beside the program ("Zozivo.xsx").
    QString stylesheetTemplate;
    // The root element's ExtractDate (OLE date); 0 takes the time of the run.
    double extractDate = 0;
};

// frmExport.ExportToText: throws ExportCancelled, ExportWrite or the error
// that stopped it; the file keeps what was written.
void ExportToText(const TextExportJob &job, IExportProgress &progress);

// The stylesheet template path beside the program.
QString stylesheetTemplatePath();

} // namespace zz::exp
