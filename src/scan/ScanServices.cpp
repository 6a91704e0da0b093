#include "scan/ScanServices.h"

#include "platform/Folders.h"
#include "platform/ZError.h"
#include "platform/basError.h"

namespace zz::scan
{

namespace
{

    class FolderOnlyIconLibrary : public IScanIconLibrary
    {
    public:
        QString iconsFolder() const override { return zz::folders::writePath(QStringLiteral("icons")); }
        bool IconKeyExists(const QString &) const override { return false; }
        void addIcon(const QString &, const QImage &) override { }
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
    const auto *z = dynamic_cast<const zz::ZError *>(&e);
    const zz::ZError error = z ? *z : zz::ZError(51, QString::fromLocal8Bit(e.what()), procedure);
    try {
        basError::HandleError(error, procedure, action, QString());
    } catch (...) {
        // Action 3 passes the error on by throwing; our callers rethrow it
        // themselves after their clean-up.
    }
}

} // namespace zz::scan
