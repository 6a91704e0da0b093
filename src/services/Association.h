#pragma once
// Desktop registration, per user, as freedesktop.org files under the data
// home ($XDG_DATA_HOME, or a folder tests choose):
// - the file association: a shared-mime-info type for the catalogue
//   extension (mime/packages) and a desktop entry that opens such files with
//   the program (applications);
// - the folder command "&Catalog with Zozivo": a file-manager service menu
//   for folders (kio/servicemenus), which adds a context-menu command without
//   making the program a handler, let alone the default one, for folders.
// Files are written only when missing or different, and the desktop
// databases are refreshed only after a change.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace basAssociation {

// Registers the extension (".cd") as the type fileTypeName ("Zozivo.cd")
// described as description ("Zozivo Data File"), opened by programFile.
void CreateAssociation(const QString &programFile, const QString &extension, const QString &fileTypeName,
                       const QString &description);
// The folder command; programFile empty: the running program.
void AddZozivoToStartMenu(const QString &programFile = {});
void RemoveZozivoFromStartMenu();

// Where the files go: empty restores the data home.
void setBaseDir(const QString &dataHome);
QString baseDir();
// Runs a refresh tool (update-mime-database, update-desktop-database) with
// its arguments; tests record the calls instead.
using Refresher = std::function<void(const QString &tool, const QStringList &args)>;
void setRefresher(Refresher refresher);

// The files, for a file-type name.
QString MimeTypeName(const QString &fileTypeName);
QString MimePackagePath(const QString &fileTypeName);
QString DesktopEntryPath(const QString &fileTypeName);
QString FolderCommandPath();
// Where the program's icon is installed for its desktop entries (the user's
// hicolor theme), named as their Icon= key.
QString IconPath(const QString &programFile);
// One argument of a desktop entry's Exec line, quoted.
QString QuoteExecArg(const QString &arg);

} // namespace basAssociation
