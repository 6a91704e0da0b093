#pragma once
// The names of the work files that whole-file operations (a compaction, a
// backup, Save As, an upgrade) write beside a catalogue. Each carries the
// identity of the process that writes it, so that a file a killed operation
// left, or the lock file it made (which says it made it), is told from a
// live one's by its name where no lock can tell: a proof, never a guess.

#include <QtCore/QString>

#include <cstdint>
#include <optional>

namespace zz::store {

// What tells this process from every other, also after a restart of the
// computer or in another process namespace on it: the kernel's boot and the
// namespace of process numbers (16 hexadecimal digits, zeros where /proc
// cannot tell them), the process's number and its start, joined by "-".
QString workFileIdentity();

// What a work file's name says of its writer.
enum class WorkWriter {
    Gone,    // it was this computer's present boot and namespace, and no process of its number and start lives
    Alive,   // that process lives
    Unknown, // the name carries no identity (the old fixed names), or another computer's, boot's or namespace's
};
// Nothing when `fileName` (a name, not a path) is no work file's name.
std::optional<WorkWriter> workFileWriter(const QString &fileName);
// The process number a work file's name gives its writer; nothing when it
// gives none (the old fixed names) or `fileName` is no work file's name.
std::optional<qint64> workFileWriterPid(const QString &fileName);

// The name of a marker a change makes beside its journal for as long as the
// journal lives, named by what the catalogue holds: the line of its changes'
// stamps (Journal.h), which every change of the file keeps, whichever of its
// names it is opened by and however its disk numbers it. Copies of one file
// share a line, so each line has a few names (`slot` 0 to kMarkerSlots - 1).
// An opening of the file under a name it took since (a rename, another hard
// link) finds the journal by these names alone, never by reading the folder.
constexpr int kMarkerSlots = 4;
QString journalMarkerName(uint32_t line, int slot);
// Whether `fileName` (a name, not a path) is exactly a marker's name.
bool isJournalMarkerName(const QString &fileName);

} // namespace zz::store
