// The catalogue reader: opens the input read-only and walks everything,
// texts included and dates turned into dates as the windows show them,
// then the counts and sizes computed from the records; with a journal
// beside it (from the input too), first as the read-only view
// rolled back in memory, then once more after a writable opening rolled it
// back on disk.
#include "FuzzSupport.h"
#include "JournalInput.h"

#include "platform/OleTypes.h"
#include "store/Journal.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = zz::fuzz::writeInput(QStringLiteral("input.cd"), data, size);
    zz::fuzz::writeJournalBeside(path, data, size);
    const auto date = [](double ole) {
        zz::fromOleDate(ole).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        zz::fromOleDateFields(ole).date().year();
    };
    const auto walk = [&] {
        std::vector<int32_t> media;
        std::vector<int32_t> categories;
        {
            classData d{classData::NoOpen{}};
            if (!d.OpenReadOnly(path, false))
                return;
            d.GetDataName();
            d.GetDataNotes();
            d.GetDataExtra();
            d.GetDataPassword();
            for (classCat &c = d.GetCatFirst(); !c.isEof(); d.GetCatNext()) {
                categories.push_back(c.GetCatId());
                c.GetCatName();
                c.GetCatNotes();
                c.GetCatExtra();
                c.GetSpaceUsed();
            }
            for (int32_t id : categories)
                d.GetCatGoto(id).GetCategoryPathIncludingMine();
            for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext())
                media.push_back(cd.GetCdId());
            for (int32_t id : media) {
                classCd &cd = d.GetCdGoto(id);
                cd.GetCdName(true);
                cd.GetCdBasepath();
                cd.GetCdNotes();
                cd.GetCdLabel();
                for (classDir &dir = d.GetCdGoto(id).GetDirFirst(); !dir.isEof(); d.GetCdGoto(0).GetDirNext()) {
                    dir.GetDirFullName();
                    dir.GetDirExtra();
                    date(dir.GetDirDate());
                    for (ClassFile &f = dir.GetFileFirst(); !f.isEof(); dir.GetFileNext()) {
                        f.GetFileName();
                        f.GetFileExtra();
                        f.GetFileAudioLength();
                        date(f.GetFileDate());
                        for (classZip &z = f.GetZipFirst(); !z.isEof(); f.GetZipNext()) {
                            z.GetZipName();
                            z.GetZipPath();
                            date(z.GetZipDate());
                        }
                    }
                }
            }
            d.CalcDataSize();
        }
        zz::CatalogPath = path;
        basClasses::GetItemsCount(media, true, true, true);
        for (int32_t id : categories)
            basClasses::GetCdsInCatCount(id);
    };
    zz::fuzz::run(walk);
    // The rule every opening keeps: a journal is applied only to a file whose
    // whole header is its "before" image or one it wrote.
    struct Undone : zz::store::IStoreHost
    {
        bool applied = false;
        void notice(const zz::store::StoreNotice &n) override
        {
            using N = zz::store::StoreNotice;
            applied = applied || n.kind == N::Kind::JournalUndone
                      || (n.kind == N::Kind::JournalKeptAside && n.journal == N::Journal::UndonePart);
        }
    } undone;
    namespace j = zz::store::journal;
    j::Contents journal;
    bool parsed = false;
    {
        QFile jf(j::pathFor(zz::store::CatalogFile::realPath(path)));
        if (jf.open(QIODevice::ReadOnly)) {
            const QByteArray b = jf.readAll();
            parsed = j::parse(b.constData(), b.size(), journal);
        }
    }
    zz::store::setHost(&undone);
    zz::fuzz::run([&] {
        classData d{classData::NoOpen{}};
        d.OpenFiles(path, false, false);
    });
    zz::store::setHost(nullptr);
    // An image shorter than a whole header matches only a file of exactly
    // its length, in every version.
    if (undone.applied) {
        const int64_t have = std::min<int64_t>(int64_t(size), j::kHeaderSize);
        const char *head = reinterpret_cast<const char *>(data);
        auto is = [&](const char *image, int64_t n) {
            return n == have && std::memcmp(head, image, size_t(n)) == 0;
        };
        const j::Head &h = journal.head;
        bool matches = parsed && int64_t(size) >= h.oldLength;
        if (matches && h.version == 1) {
            const int64_t ident = std::min<int64_t>(h.oldLength, j::kIdentSize);
            matches = !j::stamped(head, have) && (h.oldLength >= j::kHeaderSize || int64_t(size) == h.oldLength)
                      && have >= ident && std::memcmp(head, h.ident, size_t(ident)) == 0;
        } else if (matches) {
            bool any = is(h.header, std::min<int64_t>(h.oldLength, j::kHeaderSize));
            for (const QByteArray &image : journal.headers)
                any = any || is(image.constData(), image.size());
            matches = any;
        }
        if (!matches)
            __builtin_trap();
    }
    zz::fuzz::run(walk);
    return 0;
}
