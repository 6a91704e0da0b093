/*
 * Builds a catalogue image in memory, one record at a time: each add call appends a zero-filled
 * record at the end of the buffer, takes its 1-based start as its id, sets fields at fixed offsets
 * from that id, and appends each text's UTF-8 bytes after it. Categories and CDs are chained
 * through first/last slots in the header. Directories hang under the last CD added and files under
 * the last directory added, so addDir needs an addCd before it and addFile an addDir. bytes()
 * gives the finished image.
 */
#pragma once
// Writes catalogue files of the older format (version 1.1) record by record,
// from that format's layouts: an 82-byte header, categories of 69 bytes,
// CDs of 104, directories of 84 and files of 64; ids are 1-based byte
// positions, texts are (position, length) pairs.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QtEndian>

#include <cstdint>
#include <cstring>

namespace zz::test
{

class V11Builder
{
public:
    // The buffer starts as the zeroed header, so the first record's id is 83.
    V11Builder()
        : m_bytes(82, '\0')
    {
        std::memcpy(m_bytes.data(), "PELK", 4);
        set16(5, 1);
        set16(7, 1);
    }

    // The category's own id goes at offset 1, after the byte set to 2 at offset 0; a CD's id goes
    // at offset 0.
    int32_t addCategory(const QString &name, const QString &notes, int32_t imageId, int32_t parentId)
    {
        const int32_t id = record(69);
        m_bytes[id - 1] = 2;
        set32(id + 1, id);
        setText(id + 21, name);
        setText(id + 29, notes);
        set32(id + 37, imageId);
        set32(id + 41, parentId);
        // The stored length counts the text bytes appended after the record: with name "ab" and
        // empty notes it is 69 + 2 = 71.
        set32(id + 45, 69 + int32_t(name.toUtf8().size() + notes.toUtf8().size()));
        // Chained through header slots 27 (first) and 31 (last), with next at offset 5 and prev at
        // offset 9; header position 39 counts the categories.
        link(id, 27, 31, 1, 5, 9);
        set32(39, get32(39) + 1);
        return id;
    }

    struct Cd {
        QString name, notes, label, basePath;
        double totalSize = 0, freeSpace = 0;
        int32_t subdirs = 0, files = 0;
        double lastScanned = 0;
        int32_t mediaType = 5, category = 0;
    };
    int32_t addCd(const Cd &c)
    {
        const int32_t id = record(104);
        set32(id, id);
        setText(id + 20, c.name);
        setText(id + 28, c.notes);
        setText(id + 36, c.label);
        setText(id + 44, c.basePath);
        setDouble(id + 52, c.totalSize);
        setDouble(id + 60, c.freeSpace);
        set32(id + 68, c.subdirs);
        set32(id + 72, c.files);
        setDouble(id + 76, c.lastScanned);
        set32(id + 84, c.mediaType);
        set32(id + 88, c.category);
        set32(id + 92, 104);
        // The CD chain uses header slots 19 and 23, and position 35 counts the CDs.
        link(id, 19, 23, 0, 4, 8);
        set32(35, get32(35) + 1);
        // Clearing the last directory makes the next addDir start this CD's own directory list.
        m_lastDir = 0;
        m_cd = id;
        return id;
    }

    struct Dir {
        QString path, name, notes;
        double size = 0, date = 0;
        int32_t attr = 16, countOfFiles = 0, countOfDirs = 0, countOfFilesDirect = 0;
    };
    // A directory of the last CD added.
    int32_t addDir(const Dir &d)
    {
        const int32_t id = record(84);
        set32(id, id);
        set32(id + 4, m_cd);
        setText(id + 16, d.path);
        setText(id + 24, d.name);
        setText(id + 32, d.notes);
        setDouble(id + 40, d.size);
        setDouble(id + 48, d.date);
        set32(id + 56, d.attr);
        set32(id + 60, d.countOfFiles);
        set32(id + 64, d.countOfDirs);
        set32(id + 68, d.countOfFilesDirect);
        // A CD's first directory goes in its slot at offset 12; slot 16 always holds its latest
        // directory.
        if (m_lastDir > 0) {
            set32(m_lastDir + 8, id);
            set32(id + 12, m_lastDir);
        } else {
            set32(m_cd + 12, id);
        }
        set32(m_cd + 16, id);
        m_lastDir = id;
        // The next addFile starts this directory's file list.
        m_lastFile = 0;
        return id;
    }

    // A file of the last directory added.
    int32_t addFile(const QString &name, const QString &notes, double size, double date, int32_t attr)
    {
        const int32_t id = record(64);
        set32(id, id);
        set32(id + 4, m_cd);
        set32(id + 8, m_lastDir);
        setText(id + 28, name);
        setText(id + 36, notes);
        setDouble(id + 44, size);
        setDouble(id + 52, date);
        set32(id + 60, attr);
        // The first file goes in the directory's slot at offset 76. This relies on m_lastDir being
        // set by an earlier addDir.
        if (m_lastFile > 0) {
            set32(m_lastFile + 12, id);
            set32(id + 16, m_lastFile);
        } else {
            set32(m_lastDir + 76, id);
        }
        m_lastFile = id;
        return id;
    }

    // Positions are 1-based, hence the -1 when indexing the buffer.
    void set32(int32_t pos, int32_t v) { qToLittleEndian<int32_t>(v, m_bytes.data() + pos - 1); }
    void set16(int32_t pos, int16_t v) { qToLittleEndian<int16_t>(v, m_bytes.data() + pos - 1); }
    int32_t get32(int32_t pos) const { return qFromLittleEndian<int32_t>(m_bytes.constData() + pos - 1); }
    const QByteArray &bytes() const { return m_bytes; }

private:
    int32_t record(int size)
    {
        // The id is the 1-based position just past the current end, e.g. 83 + 69 = 152 after one
        // category.
        const int32_t id = int32_t(m_bytes.size()) + 1;
        m_bytes.append(QByteArray(size, '\0'));
        return id;
    }
    void setText(int32_t pos, const QString &text)
    {
        const QByteArray b = text.toUtf8();
        // An empty text leaves its (position, length) pair at zero and appends nothing.
        if (b.isEmpty())
            return;
        set32(pos, int32_t(m_bytes.size()) + 1);
        set32(pos + 4, int32_t(b.size()));
        m_bytes.append(b);
    }
    void setDouble(int32_t pos, double v)
    {
        // The double's bits are copied and then written little-endian, as the 32-bit fields are.
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        qToLittleEndian<uint64_t>(bits, m_bytes.data() + pos - 1);
    }
    // Links a record at the end of a header chain (first/last at header
    // positions) through its id/next/prev offsets.
    void link(int32_t id, int32_t firstPos, int32_t lastPos, int idOff, int nextOff, int prevOff)
    {
        (void)idOff;
        // A last slot of 0 means an empty chain, so the record becomes the first as well as the
        // last.
        const int32_t last = get32(lastPos);
        if (last > 0) {
            set32(last + nextOff, id);
            set32(id + prevOff, last);
        } else {
            set32(firstPos, id);
        }
        set32(lastPos, id);
    }

    QByteArray m_bytes;
    int32_t m_cd = 0, m_lastDir = 0, m_lastFile = 0;
};

} // namespace zz::test
