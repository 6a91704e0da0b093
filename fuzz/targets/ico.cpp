// libFuzzer entry: icon files (.ico) as the icon library reads them.
#include "properties/IconFormats.h"

#include <QtGui/QGuiApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_ico";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv); // image plug-ins need an application
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    zz::props::imageFromIco(bytes, 16);
    zz::props::imageFromIco(bytes, 32);
    return 0;
}
