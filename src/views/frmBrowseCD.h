#pragma once
// The standard view: a document window of the main window with the media
// of the catalogue above, the chosen medium's tree and the details panel
// below. StandardLogic does the work; this window shows its list, tree and
// details, forwards clicks, keys, focus and typing, and keeps the splits and
// the list's columns in the settings ("browse1_split1", "browse1_split2",
// "Browse1_colN_...").

#include "views/StandardLogic.h"

#include <QtWidgets/QWidget>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QTreeView;
class SplitPanel;
class cTreeView;

class frmBrowseCD : public QWidget
{
    Q_OBJECT
public:
    explicit frmBrowseCD(QWidget *parent = nullptr);
    ~frmBrowseCD() override;

    zz::views::StandardLogic &logic() { return *m_logic; }
    QTreeView *ListView1() const { return m_list; }
    QTreeView *TreeView1() const { return m_tree; }
    QPlainTextEdit *fldNotes() const { return m_notes; }
    QWidget *picDetails() const { return m_details; }
    QLabel *fldName() const { return m_name; }
    QLabel *fldSize() const { return m_size; }
    QLabel *fldDate() const { return m_date; }
    QLabel *fldAttr() const { return m_attr; }
    QLabel *Label2() const { return m_sizeCaption; }
    QLabel *Label3() const { return m_dateCaption; }
    SplitPanel *SplitPanel1() const { return m_split1; }
    SplitPanel *SplitPanel2() const { return m_split2; }

    void Form_Activate();
    void RefillListCds(int32_t cdId) { m_logic->RefillListCds(cdId); }
    void ResetFonts();
    void RestoreDefaults();
    void SaveSettings();
    void RestoreSettings();
    void RefillBackgrounds();
    void RefillIcons() { m_logic->RefillIcons(); }
    void HighlightTreeNode(int32_t cdId, int32_t dirId, int32_t fileId);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Load();
    void buildDetails();
    void showDetails();
    void layoutDetails();
    void connectList();
    void connectTree();
    void syncHeaderTags();
    void showSortIndicator();

    std::unique_ptr<zz::views::StandardLogic> m_logic;
    SplitPanel *m_split1 = nullptr;
    SplitPanel *m_split2 = nullptr;
    QTreeView *m_list = nullptr;
    QTreeView *m_tree = nullptr;
    QWidget *m_details = nullptr;
    QLabel *m_name = nullptr, *m_size = nullptr, *m_date = nullptr, *m_attr = nullptr;
    QLabel *m_sizeCaption = nullptr, *m_dateCaption = nullptr, *m_notesCaption = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    std::unique_ptr<cTreeView> m_treePainter;
    bool m_syncing = false;
};
