#pragma once
// What the catalogue store asks of the layers above it. Each question goes
// through a small interface that a higher subsystem installs at start-up;
// until then a default answers, so the store runs headless (tests, tools).

#include "store/StoreNotice.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <functional>

namespace zz {
// Program-wide values the store reads and sets (the start routine and the
// main window keep them): the current catalogue and the interface font.
extern QString CatalogPath;
extern QString UiFontName;
// The user views CatalogPath without changing it (the file is read-only):
// every root object made for it opens for reading only, so nothing, not
// even the last-opened date, is written.
extern bool CatalogReadOnly;
class ZError;
} // namespace zz

class classCd;
class classDir;
class ClassFile;
class classZip;

namespace zz::store {

// The program shell and the dialog services, as far as the store needs them.
class IStoreHost
{
public:
    virtual ~IStoreHost() = default;
    // Font of a catalogue whose font field is empty (program settings).
    virtual QString defaultFont() { return QStringLiteral("Arial"); }
    // The password prompt: true when the user entered `expected`.
    virtual bool askPassword(const QString &expected) { return false; }
    // Status-bar text panel 1 (seconds 0: no time-out) and progress.
    virtual void statusPanel(const QString &text, int seconds) {}
    virtual void progressShow(int32_t maximum) {}
    virtual void progressNext() {}
    virtual void progressHide() {}
    // The central error handler: log (and more, by action) an error that is
    // on its way to the caller. The default logs nothing.
    virtual void handleError(const QString &name, int action, const ZError &error) {}
    // A record or text writer failed; the default passes it on.
    virtual void handleWriteError(const QString &name, const ZError &error) {}
    // Something the user is to know about the catalogue that needs no
    // answer: a journal kept aside, a file replaced under a viewer.
    virtual void notice(const StoreNotice &notice) {}
    // A change waits for another process to finish reading the catalogue
    // at `path` (a short, bounded wait), for the window to say so until
    // waitingEnded. No events may run meanwhile: the change is half made.
    virtual void waitingFor(const QString &path) {}
    virtual void waitingEnded() {}
};

// The icon library. The default knows the six built-in keys the store
// itself hands out and nothing else.
class IIconLibrary
{
public:
    virtual ~IIconLibrary() = default;
    virtual bool IconKeyExists(const QString &key);
    virtual QString GetDefaultDataIconKey();
    virtual QString GetDefaultCategoryIconKey();
    virtual QString GetDefaultCdIconKey(int32_t mediaType);
    virtual QString GetDefaultDirIconKey();
    virtual QString GetDefaultFileIconKey();
    virtual QString GetFileExtensionIcon(const QString &name);
    // Key of the icon list's first image.
    virtual QString firstKey() { return QStringLiteral("i_0001"); }
};

// The search window's matcher: whether the record the cursor stands on
// matches the search that is set up. Without a search nothing matches.
class ISearchMatcher
{
public:
    virtual ~ISearchMatcher() = default;
    virtual bool matchCd(classCd &cd) { return false; }
    virtual bool matchDir(classDir &dir) { return false; }
    virtual bool matchFile(ClassFile &file) { return false; }
    // A zip entry: its name, notes and (when it has extra parts) six of them
    // joined by CR-LF.
    virtual bool matchZip(const QString &name, const QString &notes, const QString &extraLines)
    {
        return false;
    }
};

// Installing nullptr restores the default.
void setHost(IStoreHost *host);
IStoreHost &host();
void setIconLibrary(IIconLibrary *icons);
IIconLibrary &icons();
void setSearchMatcher(ISearchMatcher *matcher);
ISearchMatcher &searchMatcher();

} // namespace zz::store
