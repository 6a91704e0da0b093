// The real icon library takes the place of the fallbacks that let the store
// and the scan engine run without it.
#include "properties/basIcons.h"

#include "scan/ScanServices.h"
#include "shellbase/ShellGlobals.h"
#include "store/StoreHost.h"

#include <QtGui/QPixmap>

namespace zz::props {

namespace {

// Forwards each call to iconLibrary(), looking it up anew every time, so the store reaches the
// library that installIconLibrary set up.
class StoreIcons : public zz::store::IIconLibrary
{
public:
    bool IconKeyExists(const QString &key) override { return iconLibrary().IconKeyExists(key); }
    QString GetDefaultDataIconKey() override { return iconLibrary().GetDefaultDataIconKey(); }
    QString GetDefaultCategoryIconKey() override { return iconLibrary().GetDefaultCategoryIconKey(); }
    QString GetDefaultCdIconKey(int32_t mediaType) override { return iconLibrary().GetDefaultCdIconKey(mediaType); }
    QString GetDefaultDirIconKey() override { return iconLibrary().GetDefaultDirIconKey(); }
    QString GetDefaultFileIconKey() override { return iconLibrary().GetDefaultFileIconKey(); }
    QString GetFileExtensionIcon(const QString &name) override { return iconLibrary().GetFileExtensionIcon(name); }
    QString firstKey() override { return iconLibrary().firstKey(); }
};

class ScanIcons : public zz::scan::IScanIconLibrary
{
public:
    QString iconsFolder() const override { return iconLibrary().paths().iconsFolder; }
    bool IconKeyExists(const QString &key) const override { return iconLibrary().IconKeyExists(key); }
    void addIcon(const QString &key, const QImage &picture) override
    {
        // The key came from a disc: only its plain file name is used.
        const QString name = IconLibrary::plainFileName(key.mid(2));
        // Keys without the f_ prefix are refused. The text after the prefix is reduced to a plain
        // file name, and an empty name or a null picture adds nothing.
        if (!key.startsWith(QLatin1String("f_")) || name.isEmpty() || picture.isNull())
            return;
        QIcon icon;
        icon.addPixmap(QPixmap::fromImage(picture));
        iconLibrary().addPicture(QStringLiteral("f_") + name, icon);
    }
    QImage IconFromFile(const QString &path, int index, bool large) override
    {
        return IconLibrary::IconFromFile(path, index, large);
    }
};

} // namespace

// The adapters are function statics, so the pointers handed to the store and the scan engine stay
// valid for the rest of the run. The paths are set before start, and both adapters are installed
// only after the library has started.
void installIconLibrary()
{
    static StoreIcons storeIcons;
    static ScanIcons scanIcons;
    IconLibrary &lib = iconLibrary();
    lib.setPaths({zz::IniFilePath(), zz::IconsFolder(), zz::IconMapPath()});
    lib.start();
    zz::store::setIconLibrary(&storeIcons);
    zz::scan::setIconLibrary(&scanIcons);
}

} // namespace zz::props
