// A skin file as the skin list and the skin loader read it.
#include "FuzzSupport.h"

#include "skins/cSkinDefinition.h"

#include <QtGui/QGuiApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_skin";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv); // fonts and image readers need one
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = zz::fuzz::writeInput(QStringLiteral("input.skc"), data, size);
    zz::fuzz::run([&] {
        cSkinDefinition skin;
        skin.LoadSkinBasicInformation(path);
        if (skin.LoadSkinFromData(bytes)) {
            skin.BorderWidthLeftRight();
            skin.BorderHeightTopBottom();
        }
    });
    return 0;
}
