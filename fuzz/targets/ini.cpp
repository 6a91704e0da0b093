// The ini reader: parse, every value, and the text written back.
#include "FuzzSupport.h"

#include "platform/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zz::fuzz::run([&] {
        zz::IniFile ini;
        ini.parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
        for (const QString &s : ini.sections())
            for (const QString &k : ini.keys(s))
                ini.value(s, k);
        ini.setValue(QStringLiteral("Zozivo"), QStringLiteral("Key"), QStringLiteral("v"));
        ini.toBytes();
    });
    return 0;
}
