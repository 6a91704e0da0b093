// libFuzzer entry: the icon resources of Windows programs.
#include "properties/IconFormats.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (int index : {0, 1, -1, -32768})
        for (bool large : {false, true}) {
            const QByteArray ico = zz::props::iconGroupFromPe(bytes, index, large);
            if (!ico.isEmpty() && ico.size() < 22)
                __builtin_trap(); // an answer is always a whole one-image .ico
        }
    return 0;
}
