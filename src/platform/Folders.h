#pragma once
// "Beside the program". Files the program ships are read from the
// executable's folder, then from the installed data folder. Files the program
// writes go to the executable's folder when it is writable, else to
// $XDG_DATA_HOME/Zozivo.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace zz::folders {

QString programDir();
// Folders searched for shipped files, in order.
QStringList readDirs();
// The path of a shipped file: the first folder that has it, else the path in
// the program's folder (which then does not exist).
QString readPath(const QString &name);
// The folder written files go to (created on first use).
QString writeDir();
QString writePath(const QString &name);

// Where a dialog for a file the user keeps (a backup, a PDF) starts: the
// folder of the catalogue when it is there, else the home folder; never the
// program's own folder, nor wherever the program was started from.
QString userFileDir(const QString &catalogPath);

// Tests redirect both questions to folders of their own; empty restores.
void setOverride(const QStringList &readDirs, const QString &writeDir);

} // namespace zz::folders
