#pragma once
// The platform's common dialogs (file, colour, font, print, page setup,
// help) behind one interface. The Qt dialogs answer in the program; tests and
// scripted runs install their own answerer, so no dialog needs a display.

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <cstdint>
#include <memory>

class QPrinter;
class QWidget;

namespace zz {

// What a hooked dialog tells its owner while it is open.
class ICommonDialogHook
{
public:
    virtual ~ICommonDialogHook() = default;
    virtual int32_t InitDialog(QWidget *dialog) = 0;
    virtual int32_t FileChange(QWidget *dialog) = 0;
    virtual int32_t FolderChange(QWidget *dialog) = 0;
    virtual int32_t TypeChange(QWidget *dialog) = 0;
    // False keeps the dialog open.
    virtual bool ConfirmOK() = 0;
    virtual void DialogClose() = 0;
};

struct FileDialogRequest
{
    bool save = false;
    QString title;
    QString initDir;
    QString fileName;
    QString defaultExt;                     // without dot: "cd"
    QList<QPair<QString, QString>> filters; // description, pattern
    int32_t filterIndex = 1;                // 1-based
    bool fileMustExist = false;
    bool multiSelect = false;
    bool readOnly = false;
    bool hideReadOnly = false;
    bool overwritePrompt = false;
    QWidget *owner = nullptr;
    ICommonDialogHook *hook = nullptr;
};

struct FileDialogAnswer
{
    QStringList files; // full paths
    int32_t filterIndex = 1;
    bool readOnly = false;
};

struct ColorDialogRequest
{
    uint32_t colour = 0; // 0x00BBGGRR
    bool anyColor = false;
    bool fullOpen = false;
    bool preventFullOpen = false;
    QWidget *owner = nullptr;
};

struct FontChoice
{
    QString name;
    int32_t pointSize10 = 0; // tenths of a point
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    int16_t weight = 400;
    uint32_t colour = 0;
    bool effects = false; // colour, underline and strike-out offered
    int32_t minSize = 0;
    int32_t maxSize = 0;
};

struct PrintChoice
{
    int32_t range = 0; // 0 all, 1 pages, 2 selection
    int32_t fromPage = 0;
    int32_t toPage = 0;
    int32_t copies = 1;
    bool collate = false;
    bool printToFile = false;
    bool disablePageNumbers = false;
    bool disableSelection = false;
    bool disablePrintToFile = false;
    bool setupOnly = false;
    std::shared_ptr<QPrinter> printer; // the chosen printer (the device context)
};

struct PageSetupChoice
{
    bool millimetres = true;
    // left, top, right, bottom in hundredths of a millimetre or thousandths
    // of an inch, as the units say.
    std::array<int32_t, 4> margins{};
    std::array<int32_t, 4> minMargins{};
    int32_t paperSize = 0;
    int32_t orientation = 1; // 1 portrait, 2 landscape
    int32_t printQuality = 0;
    bool disableMargins = false;
    bool disableOrientation = false;
    bool disablePaper = false;
    bool disablePrinter = false;
};

class ICommonDialogs
{
public:
    virtual ~ICommonDialogs() = default;
    virtual bool getFileName(const FileDialogRequest &request, FileDialogAnswer &answer) = 0;
    virtual bool chooseColor(const ColorDialogRequest &request, std::array<uint32_t, 16> &customColours,
                             uint32_t &chosen) = 0;
    virtual bool chooseFont(FontChoice &font, QWidget *owner) = 0;
    virtual bool print(PrintChoice &choice, QWidget *owner) = 0;
    virtual bool pageSetup(PageSetupChoice &choice, QWidget *owner) = 0;
    virtual bool showHelp(const QString &helpFile, int32_t command) = 0;
};

// Installs an answerer; nullptr restores the Qt dialogs.
void setCommonDialogs(ICommonDialogs *dialogs);
ICommonDialogs *commonDialogs(); // never null

// The Qt filter text of one description/pattern pair.
QString qtNameFilter(const QString &description, const QString &pattern);

} // namespace zz
