#pragma once
// What the whole-file operations on catalogues need from around them: the
// main window (disabled while they run, views refilled afterwards), the
// message loop, and the file system's renames and deletes. The shell
// installs its own host; tests install hosts that cancel or fail on cue.

#include "store/ViewPause.h"

#include <QtCore/QString>

#include <cstdint>

namespace zz::maint
{

class IMaintenanceHost
{
public:
    virtual ~IMaintenanceHost() = default;
    // Disables or enables the main window (frmMenu).
    virtual void setMainWindowEnabled(bool enabled);
    // The hourglass while an operation runs.
    virtual void setBusy(bool busy);
    // After the catalogue was put in its own place (every record id may
    // differ): sets both refill flags (lRefillBrowse1, lRefillBrowse2); the
    // shell's host also builds the chosen browsing view again, keeping the
    // user's place where it still exists.
    virtual void refillViews();
    // Asked at every record of a long operation: whether the window is due
    // to run its events (about every 30 ms).
    virtual bool yieldDue();
    // Lets the progress window repaint and its Cancel button be pressed.
    // Called through yieldSlice only, with no view holding its lock.
    virtual void yield();
};

void setHost(IMaintenanceHost *host); // nullptr restores the default
IMaintenanceHost &host();

// At every record of a long operation: when the host is due, its events
// run with no view of this process holding its lock (LongRead), so that
// another window's change waits one slice at most. What became of the file
// `read` watches since its last slice; Same when no slice was due.
zz::store::LongRead::Slice yieldSlice(zz::store::LongRead &read);
void yieldSlice();

// The file operations of the maintenance commands. Each answers whether it
// succeeded; none throws.
class IFileOps
{
public:
    virtual ~IFileOps() = default;
    virtual bool exists(const QString &path);
    // Deletes a file; true when it is gone afterwards.
    virtual bool remove(const QString &path);
    // Renames a file, replacing the target in one step (never a moment
    // without a file under the target's name).
    virtual bool rename(const QString &from, const QString &to);
    // Exchanges the names of two files in one step (each name leads to the
    // other's file afterwards). False with errno set; EINVAL or ENOSYS where
    // the file system or the kernel has no such step.
    virtual bool exchange(const QString &a, const QString &b);
    // Writes the file's data to the disk (fsync).
    virtual bool sync(const QString &path);
    // Makes the renames inside a folder durable.
    virtual bool syncDir(const QString &folder);
    // Copies a file (the target is replaced).
    virtual bool copy(const QString &from, const QString &to);
    // Copies the file `from` into `to`, an empty file the operation made for
    // it, and writes the copy to the disk: a kept file is never a second
    // name of the file it keeps, whose later edits it would share.
    virtual bool keep(const QString &from, const QString &to);
    // Makes a new file exclusively (never one that exists) and returns its
    // open descriptor, or -1 with errno set.
    virtual int createNew(const QString &path);
};

void setFileOps(IFileOps *ops); // nullptr restores the default
IFileOps &fileOps();

// Whether two paths name the same file (device and inode; for paths that do
// not exist, the same absolute path).
bool sameFile(const QString &a, const QString &b);

} // namespace zz::maint
