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

void throwHeld(Held why, const QString &path, const QString &source, const QString &second)
{
    QString d;
    switch (why) {
    case Held::ForChanges:
        d = QStringLiteral("The catalogue %1 is open for changes in another process; it cannot be opened for changes "
                           "here");
        if (!second.isEmpty()) {
            d += QStringLiteral(". The lock file %2 beside it says so: a window makes one where the file system "
                                "keeps no file locks, and removes it when it closes the catalogue")
                 + QStringLiteral(". If no Zozivo window anywhere has the catalogue open, the window that made it "
                                  "ended without closing it (a crash or a power cut): remove %2, and the catalogue "
                                  "opens for changes again");
        }
        break;
    case Held::BeingChanged:
        d = QStringLiteral("The catalogue %1 is being changed by another process; it cannot be read until that "
                           "change is written");
        break;
    case Held::BeingRead:
        d = QStringLiteral("The catalogue %1 is being read by another process, so the change was not made");
        break;
    case Held::ChangeLive:
        d = QStringLiteral("The catalogue %1 is being changed by another process; it cannot be opened for changes "
                           "until that change is written");
        break;
    case Held::AboutToChange:
        d = QStringLiteral("The catalogue %1 is about to be changed by another process; it cannot be read until "
                           "that change is written or given up");
        break;
    case Held::JournalInUse:
        d = QStringLiteral("The catalogue %1 is being changed by another process: its journal %2 is in use, so "
                           "this change cannot be written");
        break;
    case Held::SecondName:
        d = QStringLiteral("The catalogue %1 has a second name (a hard link, or a mount of the file itself) on a "
                           "file system that keeps no file locks, where a writer by the other name could not be "
                           "kept out; it cannot be opened for changes, only for viewing");
        break;
    case Held::None:
        d = QStringLiteral("The catalogue %1 is held by another process");
        break;
    }
    d = second.isEmpty() ? d.arg(path) : d.arg(path, second);
    QStringList paths{path};
    if (!second.isEmpty())
        paths << second;
    throw ZError(zz::err::CatalogBusy, d, source, int32_t(why), paths);
}

Held heldReason(const ZError &e)
{
    if (e.number() != zz::err::CatalogBusy || e.paths().isEmpty())
        return Held::None;
    return Held(e.reason());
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
