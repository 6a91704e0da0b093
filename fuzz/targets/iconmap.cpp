// libFuzzer entry: the icon map file "Zozivo.map".
#include "properties/IconFormats.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const zz::props::IconMapRow &row : zz::props::parseIconMap(bytes))
        if (row.extension.contains(QLatin1Char('\n')) || row.iconKey.contains(QLatin1Char('\n')))
            __builtin_trap(); // a row never spans lines
    return 0;
}
