#pragma once
// The values handed between the scan dialog, the scan engine and the views.

#include <QtCore/QString>

#include <cstdint>
#include <vector>

namespace zz::scan
{

// The parameters of one scan, in the order the dialog hands them over.
struct ScanOptions {
    int32_t nCdId = 0; // medium being rescanned; 0 for a new scan
    QString strPath; // drive root or folder to walk (native path)
    QString strLabel; // name of the new medium
    QString strNotes; // notes of the medium
    QString strLabelInternal; // volume label as the dialog read it
    int32_t nCategoryId = 0; // category that receives the medium; 0 = none
    QString strFileInclude; // "*.txt;*.doc;" (stored form)
    QString strFileExclude;
    bool lScanZip = false;
    bool lScanMp3 = false;
    bool lScanDirOnlyIn = false;
    int32_t cdType = 0; // MediaType; 105 selects the audio-CD scan
};

// Directories, files and bytes below a walked directory.
struct ScanTotals {
    int32_t NumOfSubdirs = 0;
    int32_t NumOfFiles = 0;
    double TotalSize = 0;
};

struct AudioTrack {
    QString Name;
    QString Time;
};

// Album values and tracks of the audio CD chosen in the scan dialog; the
// dialog fills them before the hand-over, the audio scan reads them.
struct AudioCdInfoValues {
    QString Album, Artist, Category, Time, Year;
    std::vector<AudioTrack> Tracks; // track 1 first
};

constexpr int32_t kAudioCdType = 105;

} // namespace zz::scan

namespace zz
{
// True while the scan engine walks a medium or writes an audio CD.
extern bool lScanInProgress;
// The audio CD of the scan dialog.
extern scan::AudioCdInfoValues AudioCdInfo;
} // namespace zz
