// The ID3v1 tag at the end of an MP3 file.
#include "FuzzSupport.h"

#include "scan/clsID3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = zz::fuzz::writeInput(QStringLiteral("input.mp3"), data, size);
    zz::fuzz::run([&] {
        clsID3 tag;
        tag.setFileName(path);
        tag.title();
        tag.Artist();
        tag.Album();
        tag.Year();
        tag.comment();
        tag.genre();
    });
    return 0;
}
