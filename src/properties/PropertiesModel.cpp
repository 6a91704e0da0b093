/*
 * Builds the flat form the properties dialog shows for one catalogue item, and turns the user's
 * edits back into store updates. fillProperties picks a filler by item kind, and each filler reads
 * the item, names its tabs and sets the texts, icon keys and graph values. The dialog returns an
 * edited copy of the form. AnyChanges compares the two trimmed, resolvedEdits restores unchanged
 * texts exactly as stored, GetExtraString merges the changed parts into the stored Extra text, and
 * writeBack sends the result to an IPropertiesWriter. Because uses() reads the tabs array, only
 * pages a filler named are compared and written.
 */
#include "properties/PropertiesModel.h"

#include "platform/OleTypes.h"
#include "properties/basIcons.h"
#include "shellbase/basCommonText.h"
#include "store/ExtraParts.h"
#include "store/basClasses.h"
#include "store/basDatabase.h"
#include "store/classCd.h"
#include "store/classData.h"
#include "store/classDir.h"
#include "store/ClassFile.h"
#include "store/classZip.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

#include <cmath>

namespace zz::props {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// trimmedSize is the same text without surrounding blanks, used where a size stands alone in a
// label field. The ratio lines keep the untrimmed text.
QString size(double v) { return basCommon::formatSize(v); }
QString trimmedSize(double v) { return basCommon::formatSize(v).trimmed(); }

QString part(const QString &extra, int index) { return basCommon::GetExtraPart(extra, index); }

// Pages not named here keep an empty caption, which makes uses() false for them in AnyChanges,
// GetExtraString and writeBack.
void setTabs(PropertiesForm &f, std::initializer_list<std::pair<PropertiesPage, const char *>> tabs)
{
    for (const auto &[page, caption] : tabs)
        f.tabs[size_t(page)] = QString::fromLatin1(caption);
}

// The four free fields are consecutive Extra parts from epExtra1. The whole text is kept as well,
// so GetExtraString can rebuild it without touching other parts.
void fillOthers(PropertiesForm &f, const QString &extra)
{
    f.extra = extra;
    for (int i = 0; i < 4; ++i)
        f.attrib[size_t(i)] = part(extra, ::epExtra1 + i);
}

// A count of 3 gives the some text followed by "3". Zero or a negative count gives the none text.
QString countLine(int32_t n, const char *some, const char *none)
{
    return n > 0 ? QString::fromLatin1(some) + QString::number(n) : QString::fromLatin1(none);
}

// Two lines joined by CR LF. For example, 12 files and 0 dirs give "Total number of files [12]"
// and then "No subdirectories under this folder".
QString contentsLines(int32_t files, int32_t dirs, const QString &word)
{
    const QString first = files < 1 ? QStringLiteral("No files under this ") + word
                                     : QStringLiteral("Total number of files [%1]").arg(files);
    const QString second = dirs < 1 ? QStringLiteral("No subdirectories under this ") + word
                                    : QStringLiteral("Total number of subdirectories [%1]").arg(dirs);
    return first + kCrLf + second;
}

void setIcon(PropertiesForm &f, IconChooser c, const QString &key, bool changeable)
{
    f.iconKey[size_t(c)] = key;
    f.iconChangeable[size_t(c)] = changeable;
}

// Item 0 of the basClasses lookups is the catalogue itself. If the catalogue's font is not
// installed, lastIndexOf leaves fontIndex at -1 and fontText empty; AnyChanges then counts the
// font as unchanged and writeBack sends uiFont. With 10 MB physical and 7 MB live, the graph draws
// 3 MB of recycle space against 7 MB.
void fillRoot(PropertiesForm &f, const QStringList &fonts, const QString &uiFont)
{
    setTabs(f, {{PageGeneral, "General"}, {PageRatio, "Ratio"}, {PageOthers, "Others"}});
    f.name = basClasses::GetCatName(0);
    f.caption = QStringLiteral("Data File Properties : ") + f.name;
    f.notes = basClasses::GetCatNotes(0);
    setIcon(f, ChooserGeneral, basClasses::GetCatIconKey(0), true);
    f.lblCaption = {QString(), QString(), QStringLiteral("Catalog Font")};
    f.lblField[0] = countLine(basClasses::GetCatsInCatCount(0), "Number Of Categories : ", "No Categories Defined!");
    f.lblField[1] = countLine(basClasses::GetCdsInCatCount(0), "Number Of Cds : ", "No CDs or Folders Scanned!");
    f.showFont = true;
    f.fonts = fonts;
    f.fontIndex = int(fonts.lastIndexOf(uiFont));
    f.fontText = f.fontIndex >= 0 ? uiFont : QString();
    classData data;
    const double physical = data.CalcPhysicalSize();
    const double live = data.CalcDataSize();
    f.lblCdTotalSize = QStringLiteral("Data File Physical Size : ") + size(physical);
    f.lblCdFreeSpace = QStringLiteral("Data Contents Size : ") + size(live);
    f.graphFree = physical - live;
    f.graphTotal = live;
    f.captionFree = QStringLiteral("Recycle Space");
    f.captionUsed = QStringLiteral("Data Size");
    fillOthers(f, basClasses::GetCatExtra(0));
}

// Categories have no Ratio tab and leave lblCaption empty.
void fillCategory(PropertiesForm &f)
{
    setTabs(f, {{PageGeneral, "General"}, {PageOthers, "Others"}});
    const CategoryTransfer cat = basDatabase::cmdGetCatInfo(f.id);
    f.name = cat.Name;
    f.caption = QStringLiteral("Category Properties : ") + cat.Name;
    f.notes = cat.Notes;
    setIcon(f, ChooserGeneral, cat.IconKey, true);
    f.lblField[0] = countLine(basClasses::GetCatsInCatCount(f.id), "Number Of Sub-Categories : ",
                              "No Sub-Categories Defined!");
    f.lblField[1] = countLine(basClasses::GetCdsInCatCount(f.id), "Number Of Cds : ", "No CDs or Folders Scanned!");
    fillOthers(f, cat.Extra);
}

// Kinds 2 and 3 both land here, and lblField[2] stays empty.
void fillCd(PropertiesForm &f)
{
    setTabs(f, {{PageGeneral, "General"}, {PageRatio, "Ratio"}, {PageOthers, "Others"}});
    const CdTransfer cd = basDatabase::cmdGetCdInfo(f.id);
    f.name = cd.Name;
    f.caption = QStringLiteral("CD Properties : ") + cd.Name;
    f.notes = cd.Notes;
    setIcon(f, ChooserGeneral, cd.IconKey, true);
    f.lblCaption = {QStringLiteral("Data Size"), QStringLiteral("Last Scan"), QString()};
    f.lblField[0] = trimmedSize(cd.TotalSize);
    f.lblField[1] = generalDate(cd.LastScanned);
    f.lblField[3] = contentsLines(cd.NumOfFiles, cd.NumOfSubdirs, QStringLiteral("folder"));
    f.lblCdTotalSize = QStringLiteral("Media Size : ") + size(cd.TotalSize);
    f.lblCdFreeSpace = QStringLiteral("Media Free Space : ") + size(cd.FreeSpace);
    f.graphFree = cd.FreeSpace;
    f.graphTotal = cd.TotalSize;
    fillOthers(f, cd.Extra);
}

// Only the Audio and Others tabs are named, so General is hidden. audio[0] holds the disc name and
// audio[5] its notes, and writeBack sends these two as name and notes for kind 4.
void fillAudio(PropertiesForm &f)
{
    setTabs(f, {{PageAudio, "Audio"}, {PageOthers, "Others"}});
    const CdTransfer cd = basDatabase::cmdGetCdInfo(f.id);
    f.caption = QStringLiteral("Audio CD Properties : ") + cd.Name;
    setIcon(f, ChooserAudio, cd.IconKey, true);
    f.audio = std::array<QString, 6>{cd.Name,
               part(cd.Extra, ::epAudioArtist),
               part(cd.Extra, ::epAudioCategory),
               part(cd.Extra, ::epAudioTotalTime),
               part(cd.Extra, ::epAudioYear),
               cd.Notes};
    // The hidden General page carries the same name and notes.
    f.name = cd.Name;
    f.notes = cd.Notes;
    setIcon(f, ChooserGeneral, cd.IconKey, true);
    fillOthers(f, cd.Extra);
}

// Directories keep their name and icon fixed, and only notes and Extra are written back. The graph
// sets the directory, taken as an absolute size, against the rest of its CD: a CD of 100 with a
// directory of 30 draws 30 against 70.
void fillDir(PropertiesForm &f)
{
    setTabs(f, {{PageGeneral, "General"}, {PageRatio, "Ratio"}, {PageOthers, "Others"}});
    const DirTransfer dir = basDatabase::cmdGetDirInfo(f.id);
    f.name = dir.Name;
    f.nameEditable = false;
    f.caption = QStringLiteral("Directory Properties : ") + dir.Name;
    f.notes = dir.Notes;
    setIcon(f, ChooserGeneral, dir.IconKey, false);
    f.lblCaption = {QStringLiteral("Size"), QStringLiteral("Time"), QString()};
    f.lblField[0] = trimmedSize(dir.Size);
    f.lblField[1] = generalDate(dir.Date);
    f.lblField[2] = basCommon::FormatAttr(dir.Attr);
    f.lblField[3] = contentsLines(dir.CountOfFiles, dir.CountOfDirs, QStringLiteral("directory"));
    const double c = basDatabase::GetCdSize(dir.CdId);
    const double d = std::fabs(basDatabase::GetDirSize(f.id));
    f.lblCdTotalSize = QStringLiteral("Total Data Size : ") + size(c);
    f.lblCdFreeSpace = QStringLiteral("Dir Size : ") + size(d);
    f.graphFree = d;
    f.graphTotal = c - d;
    f.captionFree = QStringLiteral("Directory Size");
    f.captionUsed = QStringLiteral("Size of Remaining Directories");
    fillOthers(f, dir.Extra);
}

// Same scheme as fillDir, one level down: a directory of 100 with a file of 30 draws 30 against
// 70.
void fillFile(PropertiesForm &f, const FileTransfer &file)
{
    setTabs(f, {{PageGeneral, "General"}, {PageRatio, "Ratio"}, {PageOthers, "Others"}});
    f.name = file.Name;
    f.nameEditable = false;
    f.caption = QStringLiteral("File Properties : ") + file.Name;
    f.notes = file.Notes;
    setIcon(f, ChooserGeneral, file.IconKey, false);
    f.lblCaption = {QStringLiteral("Size"), QStringLiteral("Time"), QString()};
    f.lblField[0] = trimmedSize(file.Size);
    f.lblField[1] = generalDate(file.Date);
    f.lblField[2] = basCommon::FormatAttr(file.Attr);
    const double r = std::fabs(basDatabase::GetDirSize(file.DirId));
    const double s = std::fabs(basDatabase::GetFileSize(file.Id));
    f.lblCdTotalSize = QStringLiteral("Total Directory Size : ") + size(r);
    f.lblCdFreeSpace = QStringLiteral("File Size : ") + size(s);
    f.graphFree = s;
    f.graphTotal = r - s;
    f.captionFree = QStringLiteral("File Size");
    f.captionUsed = QStringLiteral("Size of Remaining File in Directory");
    fillOthers(f, file.Extra);
}

// The MP3 page replaces General, but name and notes are copied as well, so the General fields that
// are always compared match in both forms. Size and time are for display only.
void fillMp3(PropertiesForm &f, const FileTransfer &file)
{
    setTabs(f, {{PageMp3, "MP3 Info"}, {PageOthers, "Others"}});
    f.caption = QStringLiteral("MP3 File Properties : ") + file.Name;
    setIcon(f, ChooserMp3, file.IconKey, false);
    f.mp3Name = file.Name;
    f.mp3Size = trimmedSize(file.Size);
    f.mp3Time = generalDate(file.Date);
    f.mp3Title = part(file.Extra, ::epMp3Title);
    f.mp3Album = part(file.Extra, ::epMp3Album);
    f.mp3Artist = part(file.Extra, ::epMp3Artist);
    f.mp3Year = part(file.Extra, ::epMp3Year);
    f.mp3Notes = file.Notes;
    f.name = file.Name;
    f.notes = file.Notes;
    fillOthers(f, file.Extra);
}

// Album, time and number are for display only. On this page only the track's name and notes are
// compared and written.
void fillTrack(PropertiesForm &f, const FileTransfer &file, const CdTransfer &cd)
{
    setTabs(f, {{PageTrack, "Audio Track Info"}, {PageOthers, "Others"}});
    f.caption = QStringLiteral("Audio Track Properties : ") + file.Name;
    setIcon(f, ChooserTrack, file.IconKey, false);
    f.trackName = file.Name;
    f.trackTime = part(file.Extra, ::epTrackLength);
    f.trackNumber = part(file.Extra, ::epTrackNumber);
    f.trackNotes = file.Notes;
    f.trackAlbum = cd.Name;
    f.name = file.Name;
    f.notes = file.Notes;
    fillOthers(f, file.Extra);
}

// Zip entries have no Others tab and take their icon from the extension of their name. For kind -1
// only the notes are written back.
void fillZip(PropertiesForm &f)
{
    setTabs(f, {{PageGeneral, "General"}, {PageRatio, "Graph"}});
    classData data;
    classZip &zip = data.GetCdGoto(0).GetDirGoto(0).GetFileGoto(0).GetZipGoto(f.id);
    f.name = zip.GetZipName();
    f.nameEditable = false;
    f.caption = QStringLiteral("Zipped File Properties : ") + f.name;
    f.notes = zip.GetZipNotes();
    setIcon(f, ChooserGeneral, iconLibrary().GetFileExtensionIcon(f.name), false);
    const double actual = zip.GetZipSizeActual(), compressed = zip.GetZipSizeCompressed();
    f.lblCaption = {QStringLiteral("Size : "), QStringLiteral("Compressed : "), QStringLiteral("Time : ")};
    f.lblField[0] = size(actual);
    f.lblField[1] = size(compressed);
    f.lblField[2] = generalDate(zip.GetZipDate());
    f.lblCdTotalSize = QStringLiteral("Compressed Size : ") + size(compressed);
    f.lblCdFreeSpace = QStringLiteral("Actual File Size : ") + size(actual);
    f.graphFree = actual;
    f.graphTotal = compressed;
    f.captionFree = QStringLiteral("Actual Size");
    f.captionUsed = QStringLiteral("Compressed Size");
}

template <size_t N> void trimAll(std::array<QString, N> &a)
{
    for (QString &s : a)
        s = s.trimmed();
}

// Trims only the texts the user can edit, working on a copy. Captions, labels, sizes and the font
// text stay as they are.
PropertiesForm trimmedEdits(PropertiesForm f)
{
    f.name = f.name.trimmed();
    f.notes = f.notes.trimmed();
    trimAll(f.attrib);
    trimAll(f.audio);
    for (QString *s : {&f.mp3Name, &f.mp3Album, &f.mp3Artist, &f.mp3Year, &f.mp3Title, &f.mp3Notes, &f.trackName,
                       &f.trackNotes})
        *s = s->trimmed();
    return f;
}

} // namespace

QString generalDate(double oleDate)
{
    const QDateTime dt = zz::fromOleDate(oleDate);
    const QLocale locale = QLocale::system();
    QString text = locale.toString(dt.date(), QLocale::ShortFormat);
    // Only an exact midnight time is left out, so a date-only value shows just the date.
    if (dt.time() != QTime(0, 0))
        text += QLatin1Char(' ') + locale.toString(dt.time(), QLocale::LongFormat);
    return text;
}

PropertiesForm fillProperties(int16_t kind, int32_t id, const QStringList &fonts, const QString &uiFont)
{
    PropertiesForm f;
    f.kind = kind;
    f.id = id;
    // This caption and the empty tabs remain for a kind that has no filler, so such a form uses no
    // page.
    f.caption = QStringLiteral("Properties");
    switch (kind) {
    case 0: fillRoot(f, fonts, uiFont); break;
    case 1: fillCategory(f); break;
    case 2:
    case 3: fillCd(f); break;
    case 4: fillAudio(f); break;
    case 5: fillDir(f); break;
    case -1: fillZip(f); break;
    case 6: {
        const FileTransfer file = basDatabase::cmdGetFileInfo(id);
        const CdTransfer cd = basDatabase::cmdGetCdInfo(file.CdId);
        // The file counts as a track when its CD's type is 105, whatever its extension. Otherwise
        // an extension of exactly "mp3" (case-sensitive) picks the MP3 page, and fileType records
        // the choice for writeBack.
        if (cd.TypeExt == 105) {
            f.fileType = QStringLiteral("cda");
            fillTrack(f, file, cd);
        } else {
            f.fileType = file.Extension;
            if (file.Extension == QLatin1String("mp3"))
                fillMp3(f, file);
            else
                fillFile(f, file);
        }
        break;
    }
    default: break;
    }
    return f;
}

bool AnyChanges(const PropertiesForm &filled, const PropertiesForm &edited, const QString &uiFont)
{
    // The font is compared with uiFont rather than with the filled form, only when showFont is set
    // (the root form), and an empty font text never counts as a change.
    const PropertiesForm e = trimmedEdits(edited);
    const PropertiesForm r = trimmedEdits(filled);
    if (e.name != r.name)
        return true;
    if (e.showFont && !e.fontText.isEmpty() && e.fontText != uiFont)
        return true;
    // Name, notes, the General icon and the free fields are compared for every kind, and page
    // fields only for pages the filler named. The MP3 and track choosers are filled as
    // unchangeable and are not compared.
    if (e.notes != r.notes || e.iconKey[ChooserGeneral] != r.iconKey[ChooserGeneral] || e.attrib != r.attrib)
        return true;
    if (e.uses(PageAudio) && (e.iconKey[ChooserAudio] != r.iconKey[ChooserAudio] || e.audio != r.audio))
        return true;
    if (e.uses(PageMp3)
        && (e.mp3Name != r.mp3Name || e.mp3Album != r.mp3Album || e.mp3Artist != r.mp3Artist || e.mp3Year != r.mp3Year
            || e.mp3Title != r.mp3Title || e.mp3Notes != r.mp3Notes))
        return true;
    if (e.uses(PageTrack) && (e.trackName != r.trackName || e.trackNotes != r.trackNotes))
        return true;
    return false;
}

PropertiesForm resolvedEdits(const PropertiesForm &filled, const PropertiesForm &edited)
{
    PropertiesForm e = trimmedEdits(edited);
    const PropertiesForm r = trimmedEdits(filled);
    // A text the user did not change (blanks aside) goes back as stored.
    auto keep = [](QString &value, const QString &trimmedFilled, const QString &original) {
        if (value == trimmedFilled)
            value = original;
    };
    keep(e.name, r.name, filled.name);
    keep(e.notes, r.notes, filled.notes);
    for (size_t i = 0; i < 4; ++i)
        keep(e.attrib[i], r.attrib[i], filled.attrib[i]);
    for (size_t i = 0; i < 6; ++i)
        keep(e.audio[i], r.audio[i], filled.audio[i]);
    keep(e.mp3Name, r.mp3Name, filled.mp3Name);
    keep(e.mp3Album, r.mp3Album, filled.mp3Album);
    keep(e.mp3Artist, r.mp3Artist, filled.mp3Artist);
    keep(e.mp3Year, r.mp3Year, filled.mp3Year);
    keep(e.mp3Title, r.mp3Title, filled.mp3Title);
    keep(e.mp3Notes, r.mp3Notes, filled.mp3Notes);
    keep(e.trackName, r.trackName, filled.trackName);
    keep(e.trackNotes, r.trackNotes, filled.trackNotes);
    return e;
}

QString GetExtraString(const PropertiesForm &e)
{
    QString extra = e.extra;
    // Only parts whose value changed are touched, so the text keeps every
    // other part, and its order, exactly as stored.
    auto put = [&extra](int index, const QString &value) {
        if (basCommon::GetExtraPart(extra, index) != value)
            basCommon::PutExtraPart(extra, index, value);
    };
    for (int i = 0; i < 4; ++i)
        put(::epExtra1 + i, e.attrib[size_t(i)]);
    // Audio notes and the MP3 name and notes are not Extra parts; writeBack passes them as the
    // name and notes arguments.
    if (e.uses(PageAudio)) {
        put(::epAudioAlbum, e.audio[0]);
        put(::epAudioArtist, e.audio[1]);
        put(::epAudioCategory, e.audio[2]);
        put(::epAudioTotalTime, e.audio[3]);
        put(::epAudioYear, e.audio[4]);
    }
    if (e.uses(PageMp3)) {
        put(::epMp3Album, e.mp3Album);
        put(::epMp3Artist, e.mp3Artist);
        put(::epMp3Title, e.mp3Title);
        put(::epMp3Year, e.mp3Year);
    }
    return extra;
}

bool writeBack(const PropertiesForm &filled, const PropertiesForm &edited, const QString &uiFont,
               IPropertiesWriter &writer)
{
    // An unchanged form makes no store call and returns false.
    if (!AnyChanges(filled, edited, uiFont))
        return false;
    const PropertiesForm e = resolvedEdits(filled, edited);
    const QString extra = GetExtraString(e);
    // A font list without a selection keeps the catalogue's font.
    const QString font = e.fontText.isEmpty() ? uiFont : e.fontText;
    // Each kind calls exactly one writer method. Directories and zip entries send no name. For
    // kind 6, fileType decides whether the MP3, track or General texts are sent, and an unknown
    // kind writes nothing.
    switch (e.kind) {
    case 0: writer.UpdateDataInfo(e.name, e.notes, font, extra, e.iconKey[ChooserGeneral]); break;
    case 1: writer.UpdateCatInfo(e.id, e.name, e.notes, extra, e.iconKey[ChooserGeneral]); break;
    case 2:
    case 3: writer.UpdateCdInfo(e.id, e.name, e.notes, extra, e.iconKey[ChooserGeneral]); break;
    case 4: writer.UpdateCdInfo(e.id, e.audio[0], e.audio[5], extra, e.iconKey[ChooserAudio]); break;
    case 5: writer.UpdateDirInfo(e.id, e.notes, extra); break;
    case 6:
        if (e.fileType == QLatin1String("mp3"))
            writer.UpdateFileInfo(e.id, e.mp3Name, e.mp3Notes, extra);
        else if (e.fileType == QLatin1String("cda"))
            writer.UpdateFileInfo(e.id, e.trackName, e.trackNotes, extra);
        else
            writer.UpdateFileInfo(e.id, e.name, e.notes, extra);
        break;
    case -1: writer.UpdateZipFileNotes(e.id, e.notes); break;
    default: return false;
    }
    return true;
}

// The default methods forward straight to basDatabase, and a subclass can override any of them to
// capture the calls instead.
void IPropertiesWriter::UpdateDataInfo(const QString &name, const QString &notes, const QString &font,
                                       const QString &extra, const QString &iconKey)
{
    basDatabase::UpdateDataInfo(name, notes, font, extra, iconKey);
}
void IPropertiesWriter::UpdateCatInfo(int32_t id, const QString &name, const QString &notes, const QString &extra,
                                      const QString &iconKey)
{
    basDatabase::UpdateCatInfo(id, name, notes, extra, iconKey);
}
void IPropertiesWriter::UpdateCdInfo(int32_t id, const QString &name, const QString &notes, const QString &extra,
                                     const QString &iconKey)
{
    basDatabase::UpdateCdInfo(id, name, notes, extra, iconKey);
}
void IPropertiesWriter::UpdateDirInfo(int32_t id, const QString &notes, const QString &extra)
{
    basDatabase::UpdateDirInfo(id, notes, extra);
}
void IPropertiesWriter::UpdateFileInfo(int32_t id, const QString &name, const QString &notes, const QString &extra)
{
    basDatabase::UpdateFileInfo(id, name, notes, extra);
}
void IPropertiesWriter::UpdateZipFileNotes(int32_t id, const QString &notes)
{
    basDatabase::UpdateZipFileNotes(id, notes);
}

} // namespace zz::props
