/*
 * Holds the fixed tables behind the two export dialogs' kind buttons and the small decisions made
 * around a writer: whether the file field allows an export, which extension it takes, and how an
 * error becomes an ExportOutcome and its message box. The catalogue and search tables are read by
 * button index, and the ...IndexOfType functions map a writer code back to its button.
 * confirmOverwrite runs before a writer, then outcomeOf sorts its error and reportOutcome or
 * askViewOutput speaks to the user.
 */
#include "export/ExportKinds.h"

#include "platform/ZError.h"
#include "platform/basApiFile.h"
#include "platform/basError.h"

namespace zz::exp
{

namespace
{
    // Table index is the button index, not the ExportType code: index 4 holds ExportHtmlPage (5)
    // and index 6 holds ExportExcelOneSheet (4).
    const ExportKind kCatalogue[kCatalogueKinds] = {
        { "CSV (Comma Delimited File)", "csv", ExportCsv, false },
        { "XML (Extensible Markup Language)", "xml", ExportXml, false },
        { "XLS (Excel Hierarchal)", "xlsx", ExportExcelHierarchical, false },
        { "XLS (Excel Normal)", "xlsx", ExportExcelNormal, false },
        { "html (Single html Page)", "html", ExportHtmlPage, true },
        { "html (Website Multi-Pages)", "html", ExportHtmlSite, true },
        { "XLS (Single Sheet for All CDs)", "xlsx", ExportExcelOneSheet, false },
    };
    // Only four kinds, and none shows the Options tab, including the HTML page.
    const ExportKind kSearch[kSearchKinds] = {
        { "CSV (Comma Delimited File)", "csv", ExportCsv, false },
        { "XML (Extensible Markup Language)", "xml", ExportXml, false },
        { "XLS (Excel)", "xlsx", ExportExcelHierarchical, false },
        { "html (Single html Page)", "html", ExportHtmlPage, false },
    };
} // namespace

// The index must lie within the table; no bounds check is made.
const ExportKind &catalogueKind(int index)
{
    return kCatalogue[index];
}
const ExportKind &searchKind(int index)
{
    return kSearch[index];
}

// A linear search over seven entries. For example, ExportExcelOneSheet (4) finds index 6.
int catalogueIndexOfType(int32_t type)
{
    for (int i = 0; i < kCatalogueKinds; ++i)
        if (kCatalogue[i].type == type)
            return i;
    return -1;
}

// ExportExcelNormal, ExportExcelOneSheet and ExportHtmlSite have no search button, so they give
// -1.
int searchIndexOfType(int32_t type)
{
    for (int i = 0; i < kSearchKinds; ++i)
        if (kSearch[i].type == type)
            return i;
    return -1;
}

bool exportEnabled(const QString &fieldText)
{
    const QString t = fieldText.trimmed();
    return !t.isEmpty() && !t.endsWith(u'/') && !t.endsWith(u'\\');
}

QString fieldWithExtension(const QString &fieldText, const QString &extension)
{
    // When the field is refused, the text comes back untrimmed, exactly as typed.
    if (!exportEnabled(fieldText))
        return fieldText;
    return basApiFile::FileChangeExt(fieldText.trimmed(), extension);
}

ExportOutcome outcomeOf(const ZError *error)
{
    if (!error)
        return ExportOutcome::Done;
    // Only the error number picks the outcome; ExportOutcome::NotDone is never produced here.
    switch (error->number()) {
    case err::ExportWrite:
        return ExportOutcome::WriteError;
    case err::ExportCancelled:
        return ExportOutcome::Cancelled;
    default:
        return isRefusal(*error) ? ExportOutcome::Refused : ExportOutcome::Failed;
    }
}

QString writeErrorMessage()
{
    return QStringLiteral("File Write Error!!\r\nPlease Verify or Re-Enter File Name");
}
QString cancelledMessage()
{
    return QStringLiteral("Data Export Cancelled!!");
}
QString failedMessage()
{
    return QStringLiteral("Data Export Failed!!");
}

} // namespace zz::exp

#include "platform/MsgBox.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/ShellGlobals.h"
#include "shellbase/basLaunch.h"

#include <QtCore/QFileInfo>

namespace zz::exp
{

bool confirmOverwrite(const QString &fileName)
{
    // Only an existing regular file prompts; a missing path or a folder passes without a question.
    if (!QFileInfo(fileName).isFile())
        return true;
    const QString a = basMsgBox::uMsgBox(
        QStringLiteral("File already Exists!!\r\nDo you want to over-write"), YesNoCancel, 14);
    // No and Cancel both give false.
    return a.toInt() == ResultYes;
}

void askViewOutput(
    const QString &message, const QString &fileName, bool &notifySwitch, const QString &switchKey)
{
    // Once the switch is off, the question is never asked again.
    if (!notifySwitch)
        return;
    bool dontAsk = false;
    const QString caption = DontShowAgainCaption.isEmpty() ? QStringLiteral("Don't display this prompt again")
                                                           : DontShowAgainCaption;
    const QString a = basMsgBox::uMsgBox(message, YesNo, caption, dontAsk, 14);
    if (a.toInt() == ResultYes)
        basCommon::ExecuteFileUsingName(fileName);
    // A ticked box switches the prompt off and stores that choice whatever the answer was, so a No
    // with the box ticked also stops later prompts.
    if (dontAsk) {
        notifySwitch = false;
        basCommon::SetSwitchInReg(switchKey, false);
    }
}

void reportOutcome(ExportOutcome outcome, const ZError *error)
{
    // A null error gives an empty reason, so only the standard texts are shown.
    const QString reason = error ? userText(*error) : QString();
    switch (outcome) {
    case ExportOutcome::WriteError:
        basMsgBox::uMsgBox(
            reason.isEmpty() ? writeErrorMessage() : writeErrorMessage() + QStringLiteral("\r\n\r\n") + reason,
            OkOnly, 14);
        break;
    case ExportOutcome::Cancelled:
        // Stopped for the user, or by a catalogue changed under the export.
        basMsgBox::uMsgBox(reason.isEmpty() || reason == QLatin1String("Export cancelled") ? cancelledMessage() : reason,
                           OkOnly, 14);
        break;
    case ExportOutcome::Refused:
        // The error must be non-null here; outcomeOf only yields Refused from a real error.
        basError::ShowRefusal(*error);
        break;
    case ExportOutcome::Failed:
        basError::LogPrompt(failedMessage(), reason);
        break;
    default:
        break;
    }
}

} // namespace zz::exp
