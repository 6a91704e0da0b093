/*
 * Shared helpers for dialogs. Window sizes are kept in the settings' "Defaults" section, in twips,
 * under a prefix plus "width" or "height". The helpers also set the interface font, and on opening
 * set the minimum size, the icon and the centring. Errors in reading or saving sizes are handled
 * with LogOnly under the caller's procedure name and do not reach the caller.
 */
#include "properties/DialogSupport.h"

#include "platform/OleTypes.h"
#include "platform/Settings.h"
#include "platform/basError.h"
#include "services/ServiceHooks.h"
#include "shellbase/WindowFunctions.h"
#include "store/StoreHost.h"

#include <QtWidgets/QWidget>

namespace zz::props {

namespace {
const QString kDefaults = QStringLiteral("Defaults");
} // namespace

void restoreWindowSize(QWidget *window, const QString &prefix, const char *procName)
{
    // Each value on its own: one that is not a number keeps its design size.
    for (bool width : {true, false}) {
        basError::trap(procName, zz::LogOnly, QString(), [&] {
            const QString key = prefix + (width ? QStringLiteral("width") : QStringLiteral("height"));
            const QString text = zz::settings().get(kDefaults, key);
            if (text.isEmpty())
                return;
            bool ok = false;
            const double twips = text.toDouble(&ok);
            // Error 13 goes to the trap, which logs it and leaves this dimension as it was; the
            // other dimension is still read.
            if (!ok)
                throw zz::ZError(13, QStringLiteral("Type mismatch"), key);
            const int px = zz::twipsToPixels(twips);
            if (width)
                window->resize(px, window->height());
            else
                window->resize(window->width(), px);
        });
    }
}

void saveWindowSize(QWidget *window, const QString &prefix, const char *procName)
{
    basError::trap(procName, zz::LogOnly, QString(), [&] {
        // Both values are saved in one trap: if the width fails, the height is not saved.
        zz::settings().save(kDefaults, prefix + QStringLiteral("width"), QString::number(zz::pixelsToTwips(window->width())));
        zz::settings().save(kDefaults, prefix + QStringLiteral("height"), QString::number(zz::pixelsToTwips(window->height())));
    });
}

void applyUiFont(QWidget *window)
{
    QFont f = window->font();
    // Only the family changes; the size and style stay as they were.
    f.setFamily(zz::UiFontName.isEmpty() ? QStringLiteral("Arial") : zz::UiFontName);
    window->setFont(f);
}

void prepareDialog(QWidget *window, int minWidthTwips, int minHeightTwips)
{
    // The minimum is given in twips, like the stored sizes.
    window->setMinimumSize(zz::twipsToPixels(minWidthTwips), zz::twipsToPixels(minHeightTwips));
    if (QWidget *main = zz::services::mainWindow())
        window->setWindowIcon(main->windowIcon());
    basCommon::CenterForm(window);
}

} // namespace zz::props
