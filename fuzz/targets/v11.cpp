// The reader of version 1.1 catalogues: a full walk and the sizes.
#include "FuzzSupport.h"

#include "maintenance/classv115Data.h"

// Each category is visited twice: a walk over all of them first, then a lookup by id for each, so
// that every lookup starts only after the walk has ended.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = zz::fuzz::writeInput(QStringLiteral("input.v11"), data, size);
    zz::fuzz::run([&] {
        classv115Data d(path);
        // If the reader cannot open the input, the run ends here, and everything below works on an
        // open catalogue.
        if (!d.isOpen())
            return;
        std::vector<int32_t> categories;
        // c is bound once to what GetCatFirst returns, but the loop advances through d, and the
        // end test reads c.
        for (classv115Cat &c = d.GetCatFirst(); !c.isEof(); d.GetCatNext()) {
            categories.push_back(c.GetCatId());
            c.GetCatName();
        }
        for (int32_t id : categories) {
            d.GetCatGoto(id).GetCategoryPathIncludingMine();
            d.GetZozivoBasePath(id);
            basv115Classes::recCatGetV115(d, id);
        }
        // Media ids are gathered in a full pass in the same way before any medium is looked up by
        // id.
        std::vector<int32_t> media;
        for (classv115Cd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext())
            media.push_back(cd.GetCdId());
        for (int32_t id : media) {
            basv115Classes::recCdGetV115(d, id);
            for (classv115Dir &dir = d.GetCdGoto(id).GetDirFirst(); !dir.isEof(); d.GetCdGoto(0).GetDirNext()) {
                basv115Classes::recDirGetV115(d, dir.GetDirId());
                // Each directory's files are read for their name and notes.
                for (classv115File &f = dir.GetFileFirst(); !f.isEof(); dir.GetFileNext()) {
                    f.GetFileName();
                    f.GetFileNotes();
                }
            }
        }
        // The size calculation runs last, after every walk over the same reader.
        d.CalcDataSize();
    });
    return 0;
}
