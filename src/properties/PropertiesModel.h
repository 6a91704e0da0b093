#pragma once
// What the properties dialog shows for one catalogue item, read from the
// catalogue by one filler per item kind; the change test and the write-back
// of the user's edits. No widgets: the dialog copies these values onto its
// pages and back.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <cstdint>

namespace zz::props {

enum PropertiesPage { PageGeneral = 0, PageRatio, PageAudio, PageMp3, PageTrack, PageOthers };
// The four icon choosers: General, Audio, MP3 Info, Audio Track Info.
enum IconChooser { ChooserGeneral = 0, ChooserAudio, ChooserMp3, ChooserTrack };

struct PropertiesForm
{
    int16_t kind = 0;
    int32_t id = 0;
    QString fileType; // kind 6: "cda" for a track, else the stored extension
    QString caption;
    std::array<QString, 6> tabs; // per page; empty: the page is not used

    std::array<QString, 4> iconKey;
    std::array<bool, 4> iconChangeable {false, false, false, false};

    // General
    QString name;
    bool nameEditable = true;
    QString notes;
    std::array<QString, 3> lblCaption;
    std::array<QString, 4> lblField;
    bool showFont = false;
    QStringList fonts;
    int fontIndex = -1; // the selected entry, -1 for none
    QString fontText;   // what the font list shows

    // Ratio / Graph
    QString lblCdTotalSize, lblCdFreeSpace;
    double graphFree = 0, graphTotal = 0;
    QString captionFree = QStringLiteral("Free Space"), captionUsed = QStringLiteral("Used Space");

    // Audio: Album, Artist, Category, Total Time, Year, Notes
    std::array<QString, 6> audio;

    // MP3 Info
    QString mp3Name, mp3Size, mp3Time, mp3Title, mp3Album, mp3Artist, mp3Year, mp3Notes;

    // Audio Track Info
    QString trackAlbum, trackName, trackTime, trackNumber, trackNotes;

    // Others: the whole Extra text as read and the four free fields
    QString extra;
    std::array<QString, 4> attrib;

    bool uses(PropertiesPage p) const { return !tabs[size_t(p)].isEmpty(); }
};

// Reads the item and fills the form; kind -1 is a zip entry. `fonts` are
// the installed font names offered for the catalogue; `uiFont` the open
// catalogue's font. Throws what the catalogue throws.
PropertiesForm fillProperties(int16_t kind, int32_t id, const QStringList &fonts, const QString &uiFont);

// True when the user changed anything that is written back. Editable texts
// are compared trimmed with the form as filled, so blanks alone are no
// change; a font list that shows nothing (the catalogue's font is not
// installed here) is no change.
bool AnyChanges(const PropertiesForm &filled, const PropertiesForm &edited, const QString &uiFont);

// The edited form as it is written: changed texts trimmed, unchanged ones
// exactly as stored.
PropertiesForm resolvedEdits(const PropertiesForm &filled, const PropertiesForm &edited);

// The item's new Extra text: the text as read with the changed parts set.
QString GetExtraString(const PropertiesForm &resolved);

// The store's update operations, one per item kind (tests spy on them).
class IPropertiesWriter
{
public:
    virtual ~IPropertiesWriter() = default;
    virtual void UpdateDataInfo(const QString &name, const QString &notes, const QString &font, const QString &extra,
                                const QString &iconKey);
    virtual void UpdateCatInfo(int32_t id, const QString &name, const QString &notes, const QString &extra,
                               const QString &iconKey);
    virtual void UpdateCdInfo(int32_t id, const QString &name, const QString &notes, const QString &extra,
                              const QString &iconKey);
    virtual void UpdateDirInfo(int32_t id, const QString &notes, const QString &extra);
    virtual void UpdateFileInfo(int32_t id, const QString &name, const QString &notes, const QString &extra);
    virtual void UpdateZipFileNotes(int32_t id, const QString &notes);
};

// OK: writes the edits when there are any; true when it wrote. Errors of
// the update pass to the caller.
bool writeBack(const PropertiesForm &filled, const PropertiesForm &edited, const QString &uiFont,
               IPropertiesWriter &writer);

// The system's general date text of an OLE date: short date, then the long
// time unless it is midnight.
QString generalDate(double oleDate);

} // namespace zz::props
