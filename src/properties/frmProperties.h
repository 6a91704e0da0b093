#pragma once
// The properties dialog of one catalogue item of any kind: a thin form over
// PropertiesForm. OK (and closing from the frame) writes back what changed;
// Cancel writes nothing.

#include "properties/PropertiesModel.h"

#include <QtWidgets/QDialog>

#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class ctrlGraph;
namespace zz {
class uTabStrip;
}

namespace zz::props {

class uIconSelect;

class frmProperties : public QDialog
{
    Q_OBJECT
public:
    explicit frmProperties(QWidget *parent = nullptr);
    ~frmProperties() override;

    // Shows the item's properties modally; true when OK wrote something.
    static bool ShowProperties(int16_t kind, int32_t id, QWidget *parent = nullptr);
    // Tests write through a spy; nullptr restores the catalogue's updates.
    static void setWriter(IPropertiesWriter *writer);

    void load(int16_t kind, int32_t id);
    void btnOK_Click();
    void btnCancel_Click();
    bool changed() const { return m_changed; }
    // The form as the widgets hold it now.
    PropertiesForm edited() const;
    const PropertiesForm &filled() const { return m_filled; }

    // Pages and fields, for tests and screenshots.
    zz::uTabStrip *tabStrip() const { return m_tabs; }
    QLineEdit *fldName() const { return m_fldName; }
    QPlainTextEdit *fldNotes() const { return m_fldNotes; }
    QLineEdit *fldMp3Title() const { return m_fldMp3Title; }
    QLineEdit *fldAudio(int i) const { return m_fldAudio[size_t(i)]; }
    QLineEdit *fldTrackNumber() const { return m_fldTrackNumber; }
    QLineEdit *fldTrackTime() const { return m_fldTrackTime; }
    QComboBox *cboFont() const { return m_cboFont; }

protected:
    void done(int r) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildGeneral();
    QWidget *buildRatio();
    QWidget *buildAudio();
    QWidget *buildMp3();
    QWidget *buildTrack();
    QWidget *buildOthers();
    void show(const PropertiesForm &f);
    void showReadOnly();

    PropertiesForm m_filled;
    bool m_changed = false;
    bool m_closingByButton = false;
    zz::uTabStrip *m_tabs;
    std::array<QWidget *, 6> m_pages {};
    QPushButton *m_btnOK;
    QPushButton *m_btnCancel;
    std::array<uIconSelect *, 4> m_icon {};
    QLineEdit *m_fldName;
    std::array<QLabel *, 3> m_lblCaption {};
    std::array<QLabel *, 4> m_lblField {};
    QComboBox *m_cboFont;
    QPlainTextEdit *m_fldNotes;
    QLabel *m_lblCdTotalSize;
    QLabel *m_lblCdFreeSpace;
    ctrlGraph *m_graph;
    std::array<QLineEdit *, 5> m_fldAudio {};
    QPlainTextEdit *m_fldAudioNotes;
    QLineEdit *m_fldMp3Name;
    QLabel *m_fldMp3Size;
    QLabel *m_fldMp3Time;
    QLineEdit *m_fldMp3Title, *m_fldMp3Album, *m_fldMp3Artist, *m_fldMp3Year;
    QPlainTextEdit *m_fldMp3Notes;
    QLineEdit *m_fldTrackAlbum, *m_fldTrackName, *m_fldTrackTime, *m_fldTrackNumber;
    QPlainTextEdit *m_fldTrackNotes;
    std::array<QLineEdit *, 3> m_fldAttrib {};
    QPlainTextEdit *m_fldAttrib3;
};

} // namespace zz::props
