/*
 * Rethrows the exception in flight to learn its kind, logs it with the procedure name, and for
 * action 3 throws it on, so trap never returns the fallback.
 */
#include "scan/cd/CdTrap.h"

#include <QtCore/QDebug>

#include <new>

namespace zz::cd {

void handleError(const QString &procName, int32_t action)
{
    QString text;
    try {
        // With no exception being handled, this bare throw ends the program through
        // std::terminate.
        throw;
    } catch (const ZError &e) {
        text = QStringLiteral("%1 %2").arg(e.number()).arg(e.description());
    } catch (const std::bad_alloc &) {
        text = QStringLiteral("7 Out of memory");
    } catch (const std::exception &e) {
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
        text = QStringLiteral("unknown error");
    }
    qWarning().noquote() << procName << text;
    if (action == 3)
        throw;
}

} // namespace zz::cd
