#include "scan/ScanServices.h"

#include "platform/Folders.h"
#include "platform/ZError.h"

#include <QtCore/QDebug>

namespace zz::scan {

namespace {

class FolderOnlyIconLibrary : public IScanIconLibrary
{
public:
    QString iconsFolder() const override { return zz::folders::writePath(QStringLiteral("icons")); }
    bool IconKeyExists(const QString &) const override { return false; }
    void addIcon(const QString &, const QImage &) override {}
    QImage IconFromFile(const QString &, int, bool) override { return {}; }
};

IScanIconLibrary *g_iconLibrary = nullptr;

} // namespace

IScanIconLibrary &iconLibrary()
{
    static FolderOnlyIconLibrary fallback;
    return g_iconLibrary ? *g_iconLibrary : fallback;
}

void setIconLibrary(IScanIconLibrary *library)
{
    g_iconLibrary = library;
}

void logError(const QString &procedure, const std::exception &e, int action)
{
    if (auto *z = dynamic_cast<const zz::ZError *>(&e))
        qWarning().noquote() << procedure << action << z->number() << z->description();
    else
        qWarning().noquote() << procedure << action << e.what();
}

} // namespace zz::scan
