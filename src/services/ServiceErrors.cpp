#include "services/ServiceErrors.h"

#include "platform/ZError.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QFileInfo>

#include <exception>

namespace zz::services {

namespace {
IErrorSink *g_sink = nullptr;

QString describeCurrent()
{
    try {
        throw;
    } catch (const ZError &e) {
        return QStringLiteral("%1 %2 (%3)").arg(e.number()).arg(e.description(), e.source());
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
} // namespace

void setErrorSink(IErrorSink *sink) { g_sink = sink; }
IErrorSink *errorSink() { return g_sink; }

void reportError(const QString &location, int32_t action, const QString &caption)
{
    if (g_sink) {
        g_sink->handleError(location, action, caption);
        return;
    }
    qWarning().noquote() << location << describeCurrent();
    if (action == LogPassOn)
        throw;
}

void raiseObjectError(int32_t number, const QString &description)
{
    const QString program = QCoreApplication::instance()
                                ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                                : QStringLiteral("Zozivo");
    throw ZError(objectErrorNumber(number), description, program + QStringLiteral(".WindowProc"));
}

} // namespace zz::services
