/*
 * Loads the built-in background tiles from the resources and, through the settings host, stores
 * the chosen one in the shared tile image. installShellSettingsHost also hands that image to the
 * dialog services as a pixmap.
 */
#include "shell/Backgrounds.h"

#include "platform/ZError.h"
#include "platform/basError.h"
#include "services/ImageSupport.h"
#include "services/ServiceHooks.h"
#include "shell/ShellInterfaces.h"

#include <QtGui/QPixmap>

namespace basCommon
{

QImage GetBackgroundImageFromResource(int16_t number)
{
    return basError::trap("basCommon.GetBackgroundImageFromResource", zz::LogAndPassOn, {}, [&] {
        // The number is zero-padded to two digits: 3 gives ":/backgrounds/back_03.png".
        const QString name = QStringLiteral(":/backgrounds/back_%1.png").arg(number, 2, 10, QLatin1Char('0'));
        const QImage image = basImageSupport::ReadPng(name);
        // A missing resource raises ZError 326, which the trap logs and passes on to the caller.
        if (image.isNull())
            throw zz::ZError(326,
                QStringLiteral("Resource with identifier 'back_%1' not found")
                    .arg(number, 2, 10, QLatin1Char('0')));
        // Converted to RGB32, with no alpha channel.
        return image.convertToFormat(QImage::Format_RGB32);
    });
}

} // namespace basCommon

namespace zz
{

void ShellSettingsHost::loadPicBackTile()
{
    basImageSupport::NewBackTileDC();
    // Skins supply the background only when a skin engine is there to load
    // one; without it the chosen built-in background is used.
    const bool skinsActive = ProgramSettings.SkinSupportEnabled && shell::subsystems().skins;
    const int16_t n = ProgramSettings.CurrentBackground;
    // With skins active, the tile is left as it was; without them, numbers outside 1..9 clear it.
    if (!skinsActive && n >= 1 && n <= 9)
        frmResources::picBackTile() = basCommon::GetBackgroundImageFromResource(n);
    else if (!skinsActive)
        frmResources::picBackTile() = QImage();
}

void installShellSettingsHost()
{
    static ShellSettingsHost host;
    setSettingsHost(&host);
    // Both callbacks read the settings when called, so a tile loaded later is still seen. A
    // background counts as present while CurrentBackground is above zero.
    services::setBackgroundTileSource([] { return QPixmap::fromImage(frmResources::picBackTile()); },
        [] { return ProgramSettings.CurrentBackground > 0; });
}

} // namespace zz
