#include "services/ServiceErrors.h"

#include "platform/ZError.h"
#include "platform/basError.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QFileInfo>

#include <exception>

namespace zz::services {

namespace {
IErrorSink *g_sink = nullptr;
} // namespace

void setErrorSink(IErrorSink *sink) { g_sink = sink; }
IErrorSink *errorSink() { return g_sink; }

void reportError(const QString &location, int32_t action, const QString &caption)
{
    if (g_sink) {
        g_sink->handleError(location, action, caption);
        return;
    }
    // The central handler logs, and for action 3 passes the error on.
    basError::HandleError(location, action, caption);
}

void raiseObjectError(int32_t number, const QString &description)
{
    const QString program = QCoreApplication::instance()
                                ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                                : QStringLiteral("Zozivo");
    throw ZError(objectErrorNumber(number), description, program + QStringLiteral(".WindowProc"));
}

} // namespace zz::services
