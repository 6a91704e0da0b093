/*
 * Gives each fuzz target a scratch folder of its own, a way to write inputs there by name, and a
 * runner for the parse step. The first call to workDir points HOME and the XDG config and data
 * folders into that folder, and installs message boxes that answer Cancel. It must therefore run
 * before any code reads settings; writeInput calls it itself.
 */
#include "FuzzSupport.h"

#include "platform/ZError.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cstdlib>
#include <new>
#include <unistd.h>

namespace zz::fuzz {

namespace {
class CancelBoxes : public IMsgBoxService
{
public:
    int32_t show(MsgBoxRequest &) override { return ResultCancel; }
};
} // namespace

const QString &workDir()
{
    // The lambda runs once per process, so later calls return the same path and leave the
    // environment as it is.
    static const QString dir = [] {
        const QString d = QDir::tempPath() + QStringLiteral("/zozivo-fuzz-%1").arg(::getpid());
        QDir().mkpath(d);
        // Settings, the error log and the program folder stay in here.
        qputenv("HOME", QFile::encodeName(d));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(d));
        qputenv("XDG_DATA_HOME", QFile::encodeName(d));
        static CancelBoxes boxes;
        setMsgBoxService(&boxes);
        return d;
    }();
    return dir;
}

QString writeInput(const QString &name, const uint8_t *data, size_t size)
{
    const QString path = workDir() + QLatin1Char('/') + name;
    QFile f(path);
    // The path is returned whether or not the file could be opened and written.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}

void run(const std::function<void()> &parse)
{
    try {
        parse();
    } catch (const ZError &) {
    } catch (const std::bad_alloc &) {
    }
}

} // namespace zz::fuzz
