#include "shellbase/CatalogueHold.h"

#include "platform/basError.h"
#include "store/CatalogFile.h"
#include "store/StoreErrors.h"
#include "store/StoreNotice.h"

#include <QtCore/QFileInfo>

namespace zz {

namespace {

// The lock the program's window keeps: the catalogue's real path, and the
// lock once the file exists.
struct ProgramHold
{
    QString path;
    std::shared_ptr<store::WriterLock> lock;
    // A catalogue viewed while another window changes it stays open, so
    // that a file cut or replaced under it is noticed.
    std::shared_ptr<store::CatalogFile> view;
};

ProgramHold &programHold()
{
    // Never destroyed: the end of a held file uses the store's own statics,
    // which may be gone by then. Every clean end of the program releases it
    // before (a lock file goes with it); at any other, the kernel lets go.
    static ProgramHold &h = *new ProgramHold;
    return h;
}

// The first writable open of a catalogue that did not exist when the
// window chose it takes the lock the window keeps.
void lockTaken(const QString &path, const std::shared_ptr<store::WriterLock> &lock)
{
    ProgramHold &hold = programHold();
    if (!hold.lock && !hold.path.isEmpty() && hold.path == store::CatalogFile::realPath(path))
        hold.lock = lock;
}

QString fileNameOf(const QString &path) { return QFileInfo(path).fileName(); }

} // namespace

CatalogueHold holdCatalogue(const QString &path, QString *lockFile, store::Held *why)
{
    store::WriterLock::setTakenCall(lockTaken);
    ProgramHold &hold = programHold();
    // The new lock before the old one goes: the same file opened again is
    // never without it for a moment.
    bool elsewhere = false;
    const QString real = store::CatalogFile::realPath(path);
    std::shared_ptr<store::WriterLock> lock = store::WriterLock::take(real, elsewhere, lockFile, why);
    hold.view.reset();
    hold.path = real;
    hold.lock = std::move(lock);
    if (hold.lock)
        return CatalogueHold::ForChanges;
    if (elsewhere) {
        hold.path.clear();
        try {
            hold.view = store::CatalogFile::openReadOnly(path);
        } catch (const ZError &) {
            // Told when the window reads it.
        }
        return CatalogueHold::ForViewing;
    }
    return CatalogueHold::NotThere;
}

void releaseCatalogue()
{
    ProgramHold &hold = programHold();
    hold.path.clear();
    hold.lock.reset();
    hold.view.reset();
}

void catalogueReplaced(const QString &path, std::shared_ptr<store::WriterLock> lock)
{
    ProgramHold &hold = programHold();
    if (!hold.path.isEmpty() && hold.path == store::CatalogFile::realPath(path))
        hold.lock = std::move(lock);
}

namespace {
// What the user is to know of a lock file that keeps the catalogue: the
// window that made it may be gone.
QString lockFileText(const QString &lockFile)
{
    if (lockFile.isEmpty())
        return QString();
    const QString taker = store::WriterLock::takerOf(lockFile);
    return QStringLiteral(" The lock file %1 beside it says so: a window makes one where the file system keeps no "
                          "file locks, and removes it when it closes the catalogue")
               .arg(lockFile)
        + (taker.isEmpty() ? QString() : QStringLiteral(" (this one was made by %1)").arg(taker))
        + QStringLiteral(". If no Zozivo window anywhere has the catalogue open, the window that made it ended "
                         "without closing it (a crash or a power cut): remove the lock file, and the catalogue opens "
                         "for changes again.");
}
} // namespace

QString openElsewhereText(const QString &path, const QString &lockFile)
{
    return QStringLiteral("%1 is open for changes in another Zozivo window, so it opens here for viewing.")
               .arg(fileNameOf(path))
        + lockFileText(lockFile);
}

QString secondNameText(const QString &path)
{
    return QStringLiteral("%1 has a second name (a hard link, or a mount of the file itself) on a disk that keeps no "
                          "file locks: a Zozivo window that opened it by the other name could not be kept from "
                          "changing it at the same time, so it opens here for viewing only.")
        .arg(fileNameOf(path));
}

QString changingElsewhereText(const QString &path, const QString &lockFile)
{
    return QStringLiteral("%1 is open for changes in another Zozivo window; it cannot be changed here until it is "
                          "closed there.")
               .arg(fileNameOf(path))
        + lockFileText(lockFile);
}

QString beingChangedText(const QString &path)
{
    return QStringLiteral("%1 is being changed in another Zozivo window; it shows here once that change is written")
        .arg(fileNameOf(path));
}

QString searchAgainText()
{
    return QStringLiteral(
        "The catalog was changed in another Zozivo window: search again to list what it holds now.");
}

QString compactedSearchAgainText()
{
    return QStringLiteral("The search list was emptied by the compaction: search again to list what the catalog "
                          "holds now.");
}

QString noticeText(const store::StoreNotice &notice)
{
    return notice.description();
}

QString beingReadText(const QString &path)
{
    return QStringLiteral("%1 is being read in another Zozivo window, so the change was not made. Try again when "
                          "that window has finished.")
        .arg(fileNameOf(path));
}

QString waitingForReadersText(const QString &path)
{
    return QStringLiteral("Waiting for another Zozivo window to finish reading %1...").arg(fileNameOf(path));
}

QString userErrorText(const ZError &e)
{
    using store::Held;
    const Held why = store::heldReason(e);
    if (why == Held::None)
        return e.description();
    const QString &path = e.paths().first();
    switch (why) {
    case Held::ForChanges:
        return changingElsewhereText(path, e.paths().value(1));
    case Held::BeingChanged:
        return beingChangedText(path);
    case Held::BeingRead:
        return beingReadText(path);
    case Held::ChangeLive:
        return QStringLiteral("%1 is being changed in another Zozivo window; it cannot be changed here until that "
                              "change is written.")
            .arg(fileNameOf(path));
    case Held::AboutToChange:
        return QStringLiteral("%1 is about to be changed in another Zozivo window, so it cannot be read now. Try "
                              "again in a moment.")
            .arg(fileNameOf(path));
    case Held::JournalInUse:
        return QStringLiteral("%1 is being changed in another Zozivo window: its journal %2 is in use, so this "
                              "change cannot be written.")
            .arg(fileNameOf(path), e.paths().value(1));
    case Held::SecondName:
        return secondNameText(path);
    case Held::None:
        break;
    }
    return e.description();
}

void installCatalogueTexts()
{
    setErrorWording(userErrorText);
}

} // namespace zz
