#pragma once
// Where a main window opens when the program already runs: a second window
// is put a step down and right of the first, as desktop programs cascade
// theirs, instead of exactly over it.
//
// Each running window holds one place of the cascade, a lock file named
// after the settings file whose saved position it restores: the first
// window takes place 0 (the saved position), a second one place 1, and so
// on. A place is free again when its window closes, or when its program
// ended without closing it (the lock file names a process that is gone).

#include <QtCore/QRect>
#include <QtCore/QString>

#include <memory>

class QLockFile;

namespace zz::shell {

class WindowPlace
{
public:
    // Takes the lowest free place among `most`, with lock files in folder
    // whose names begin with stem. Without a folder it can write in, the
    // window takes place 0.
    WindowPlace(const QString &folder, const QString &stem, int most = 16);
    ~WindowPlace();
    WindowPlace(const WindowPlace &) = delete;
    WindowPlace &operator=(const WindowPlace &) = delete;

    int place() const { return m_place; }

    // The folder and stem of the places of windows that restore their
    // position from the settings file at settingsFile: the session's
    // runtime folder, a stem made from the file's path.
    static QString folderFor();
    static QString stemFor(const QString &settingsFile);

private:
    std::unique_ptr<QLockFile> m_lock;
    int m_place = 0;
};

// The rectangle (pixels) of the window at a place of the cascade: the saved
// one moved by step per place, down and right, or up or left along an axis
// with no room down or right. An axis out of room stops while the other goes
// on; once both are, the cascade starts again at the saved position. A
// window that fills the area stays where it was saved.
QRect cascadedPlacement(const QRect &saved, int place, int step, const QRect &available);

} // namespace zz::shell
