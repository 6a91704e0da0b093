/*
 * Maps numeric ids to the program's caption texts. A fixed table of id/text pairs is built into a
 * hash on the first lookup. Id 10001 is the exception: its text is composed at call time around
 * basError::SupportHost(). LoadResString returns the stored text or throws, and LoadResStringMod
 * runs that lookup inside basError::trap and turns each "||" into CR LF.
 */
#include "shellbase/basResources.h"

#include "platform/basError.h"

#include <QtCore/QHash>

namespace basResources {

namespace {
// One row of the table: an id and its UTF-8 text, held as a plain constant array of pointers and
// numbers.
struct Entry
{
    int32_t id;
    const char *text;
};

// 10028 has no text.
const Entry kTable[] = {
    {10002, "Report Failed!!"},
    {10003, "Error Validating Passwords||Quitting !!!!"},
    {10004, "Properties Save Error"},
    {10005, "An Error Has Occured !! Quitting !!"},
    {10006, "Error Ciphering password!!!||Quitting!!!"},
    {10007, "Error Deciphering password!!!||Quitting!!!"},
    {10008, "Data File Error (1001) !!! Please Start Zozivo Again. If the error persist, then use your data backup"},
    {10009, "Error Verifying Password"},
    {10010, "Error In Category Selection"},
    {10011, "Error Adding CD"},
    {10012, "Error Removing CD"},
    {10013, "Error Editing CD Properties"},
    {10014, "Error Scanning CD"},
    {10015, "Error Performing Search"},
    {10016, "Error Displaying CD List"},
    {10017, "Error While Backing-Up Data"},
    {10018, "Error Compacting Data Catalog"},
    {10019, "Error Exporting Data!!"},
    {10020, "Error Opening Catalog"},
    {10021, "Error Creating New Catalog File"},
    {10022, "Error Opening Catalog File"},
    {10023, "Error Changing Password"},
    {10024, "Error Creating Report"},
    {10025, "Error Showing Help File"},
    {10026, "Error Sending Report File"},
    {10027, "Error Showing Tips"},
    {10029, "Error Displaying the About Page"},
    {10030, "Error Verifying Zozivo Version Updates"},
    {10031, "Error While Processing Catalog Properties"},
    {10032, "Error Switching to Explorer View"},
    {10033, "Error Displaying Available Options"},
    {10034, "Error Switching to Standard Mode"},
    {10035, "Error Switching to Large Icons Mode"},
    {10036, "Error Switching to Small Icons Mode"},
    {10037, "Error Switching to List Mode"},
    {10038, "Error Switching to Details Mode"},
    {10039, "Error Launching File"},
    {10040, "Error Switching to Print/Preview Mode"},
    {10041, "Error Showing Properties Panel"},
    {10042, "Error Switching to Search Mode"},
    {10043, "Error Rescanning CD"},
    {10044, "Error Displaying Categories Panel"},
    {10045, "Error Removing Category"},
    {10046, "Error Renaming Category"},
    {10047, "Error Displaying Category Properties"},
    {10048, "Error Switching to Standard Mode"},
    {10049, "Error Adding Category"},
    {10050, "Error Chosing Search Fields"},
    {10051, "Error Syncing to Default View"},
    {10052, "Error Syncing to Explorer View Mode"},
    {10053, "Error Syncing to Traditional View Mode"},
    {10054, "Error Viewing Zip File Contents"},
};

// Built on each call rather than stored, so the text carries whatever SupportHost() returns at
// that moment.
QString text10001()
{
    return QStringLiteral("An error occured while trying to send the error report to the ") + basError::SupportHost()
           + QStringLiteral(" website!!||Please try again later");
}
} // namespace

QString LoadResString(int32_t id)
{
    // 10001 is answered before the table is touched because it is not in kTable; looking it up
    // there would throw error 326.
    if (id == 10001)
        return text10001();
    // Function-local static, so it is filled from kTable once, on the first call that gets past
    // 10001, and reused afterwards; C++ runs this initialisation once even when first calls race.
    // A repeated id in kTable would keep its later text, since QHash::insert replaces.
    static const QHash<int32_t, QString> table = [] {
        QHash<int32_t, QString> h;
        for (const Entry &e : kTable)
            h.insert(e.id, QString::fromUtf8(e.text));
        return h;
    }();
    const auto it = table.constFind(id);
    // Any id that is neither 10001 nor in kTable, such as 0 or 10055, ends here with ZError 326
    // naming the id.
    if (it == table.constEnd())
        throw zz::ZError(326, QStringLiteral("Resource with identifier '%1' not found").arg(id));
    return *it;
}

QString LoadResStringMod(int32_t id)
{
    // The lookup runs inside basError::trap, tagged with this function's name and the LogAndPassOn
    // mode, so what becomes of a failure such as error 326 is decided there. Example: "Error
    // Validating Passwords||Quitting !!!!" comes back as two lines joined by CR LF.
    return basError::trap("basResources.LoadResStringMod", zz::LogAndPassOn, {}, [&] {
        return LoadResString(id).replace(QStringLiteral("||"), QStringLiteral("\r\n"));
    });
}

} // namespace basResources
