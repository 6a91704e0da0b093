#pragma once
// What the two export dialogs decide without widgets: the kind buttons and
// their extensions and codes, the file field's rules, and how a writer's
// outcome becomes the dialog's message.

#include "export/ExportTypes.h"
#include "platform/ZError.h"

#include <QtCore/QString>

#include <cstdint>

namespace zz::exp
{

struct ExportKind {
    const char *label;
    const char *extension;
    int32_t type;
    bool options; // shows the "Options" tab
};

// frmExport's seven buttons by index (Option1(0) to Option1(6)), and the
// order they stand on screen.
const ExportKind &catalogueKind(int index);
constexpr int kCatalogueKinds = 7;
constexpr int kCatalogueKindOrder[kCatalogueKinds] = { 0, 1, 2, 3, 6, 4, 5 };
// The button of an ExportType; -1 for an unknown code.
int catalogueIndexOfType(int32_t type);

// frmExport_Search's four buttons.
const ExportKind &searchKind(int index);
constexpr int kSearchKinds = 4;
int searchIndexOfType(int32_t type);

// Export is possible when the trimmed text is not empty and does not end
// with a folder separator.
bool exportEnabled(const QString &fieldText);
// The field with the kind's extension, or unchanged when it names a folder.
QString fieldWithExtension(const QString &fieldText, const QString &extension);

// What the Export button does after a writer ran or threw.
enum class ExportOutcome {
    Done, // success message (when wanted), close
    NotDone, // the writer said no (already told the user): close
    Cancelled, // "Data Export Cancelled!!", close
    WriteError, // "File Write Error!!...", the dialog stays open
    Refused, // a refusal (a full disk, a size limit) in its own words in a plain box, the dialog stays open
    Failed, // "Data Export Failed!!" with the error-log prompt, close
};
// Done for no error.
ExportOutcome outcomeOf(const ZError *error);

QString writeErrorMessage();
QString cancelledMessage();
QString failedMessage();

} // namespace zz::exp

namespace zz::exp
{

// "File already Exists!!": true when the file is not there or the user
// answered Yes.
bool confirmOverwrite(const QString &fileName);
// The success question; Yes opens the file, a ticked box turns the switch
// off and stores it under its key.
void askViewOutput(
    const QString &message, const QString &fileName, bool &notifySwitch, const QString &switchKey);
// Shows the message of an unsuccessful outcome (nothing for Done/NotDone),
// with the system's reason for a failure below it; a refusal in its own
// words alone.
void reportOutcome(ExportOutcome outcome, const ZError *error = nullptr);

} // namespace zz::exp
