#include "store/StoreErrors.h"

#include "store/StoreHost.h"

#include <new>

namespace zz::store {

void throwCorrupt(const QString &what, int64_t position)
{
    QString d = QStringLiteral("The catalogue file is damaged: %1").arg(what);
    if (position >= 0)
        d += QStringLiteral(" (position %1)").arg(position);
    throw ZError(err::CatalogCorrupt, d);
}

void throwFull()
{
    throw ZError(err::CatalogFull,
                 QStringLiteral("The catalogue file has reached its largest size (2 GB); nothing more can be "
                                "added. Compact the catalogue or start a new one."));
}

namespace {
ZError pendingAsZError(const char *name)
{
    try {
        throw;
    } catch (ZError &e) {
        if (e.source().isEmpty())
            e.setSource(QString::fromLatin1(name));
        return e;
    } catch (const std::bad_alloc &) {
        return ZError(zz::err::OutOfMemory, QStringLiteral("Out of memory"), QString::fromLatin1(name));
    } catch (const std::exception &e) {
        return ZError(zz::err::PathFileAccess, QString::fromLocal8Bit(e.what()), QString::fromLatin1(name));
    } catch (...) {
        return ZError(zz::err::PathFileAccess, QStringLiteral("Unknown error"), QString::fromLatin1(name));
    }
}
} // namespace

void rethrowTrapped(const char *name, int action)
{
    ZError e = pendingAsZError(name);
    host().handleError(QString::fromLatin1(name), action, e);
    throw e;
}

void rethrowWriteError(const char *name)
{
    ZError e = pendingAsZError(name);
    host().handleWriteError(QString::fromLatin1(name), e);
    throw e;
}

} // namespace zz::store
