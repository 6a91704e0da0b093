#pragma once
// The start routine: version, paths, splash, settings, fonts, the choice of
// catalogue, the notices, the file association, then the main window.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace basCommon {

// The catalogue the program opens: the whole command line as one path when
// it names an existing file (a bare name is looked for beside the program),
// else the first recent file, else the default catalogue; it must exist and
// be writable, otherwise the program starts without a catalogue (empty).
struct CatalogChoice
{
    QString commandLine;
    QString historyFirst;      // "History"/"HistoryMenu1", empty when none
    QString defaultCatalog;    // "Zozivo.cd" where the program keeps its files
    QString programFolder;     // where a bare name is looked for
    std::function<bool(const QString &)> fileExists;
    std::function<bool(const QString &)> ensureWritable;
};
QString ChooseCatalogPath(const CatalogChoice &c);

// Qt splits the command line; the program takes it as one text.
QString JoinCommandLine(const QStringList &arguments);

void CleanUp1();
bool isFontValid(const QString &fontName);
QString SelectValidFont();

// What the start hands over to: the main window, created and loaded, with
// the view chosen, then started.
struct MainWindowStart
{
    std::function<void(bool explorerView)> createMainWindow;
    // Fills the icon library (before the interface font is chosen).
    std::function<void()> prepareIcons;
    std::function<void()> menuStart;
};

// The very-old-version notice (once per version unless kept on).
void ShowVeryOldNotice();

// Runs the start sequence; returns false when the program cannot go on.
bool main(const QStringList &arguments, const MainWindowStart &mainWindow);

} // namespace basCommon
