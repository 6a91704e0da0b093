/*
 * Throws a service object's error with the facility-tagged number and a source naming the
 * executable, or "Zozivo" before any application object exists.
 */
#include "services/ServiceErrors.h"

#include "platform/ZError.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

namespace zz::services {

void raiseObjectError(int32_t number, const QString &description)
{
    const QString program = QCoreApplication::instance()
                                ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                                : QStringLiteral("Zozivo");
    throw ZError(objectErrorNumber(number), description, program + QStringLiteral(".WindowProc"));
}

} // namespace zz::services
