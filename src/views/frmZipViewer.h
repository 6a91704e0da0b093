#pragma once
// The zip viewer: the stored listing of one catalogued zip file, its folders
// as a tree on the left and the selected folder's entries on the right.
// Shown modally; settings "zipViewer_width", "zipViewer_height",
// "zipViewer_split" and the list "zipViewer". The list is read-only: the
// archive is launched only by double-clicking the tree's root.

#include "views/ZipViewerLogic.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

class QPushButton;
class QTreeView;
class SplitPanel;
class cTreeView;

class frmZipViewer : public QDialog
{
    Q_OBJECT
public:
    explicit frmZipViewer(int32_t fileId, QWidget *parent = nullptr);
    ~frmZipViewer() override;

    // Shows the entries of the zip file fileId; returns when closed.
    static void ShowZip(int32_t fileId, QWidget *parent = nullptr);
    // The properties dialog of an entry (kind -1); plugged by the layer above.
    static std::function<void(int16_t kind, int32_t id, bool &changed)> &propertiesHook();

    zz::views::ZipViewerLogic &logic() { return *m_logic; }
    QTreeView *TreeView1() const { return m_tree; }
    QTreeView *ListView1() const { return m_list; }
    SplitPanel *SplitPanel1() const { return m_split; }

    void ResetFonts();
    void RestoreDefaults();
    void SaveSettings();
    void RestoreSettings();
    void TreeView1_DblClick();
    void mnuPropertiesList_Click();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void RefillBackgrounds();
    void syncHeaderTags();
    void syncTreeSelection();

    std::unique_ptr<zz::views::ZipViewerLogic> m_logic;
    SplitPanel *m_split = nullptr;
    QTreeView *m_tree = nullptr;
    QTreeView *m_list = nullptr;
    QPushButton *m_close = nullptr;
    std::unique_ptr<cTreeView> m_treePainter;
    QSize m_listSize;
    bool m_syncing = false;
    bool m_saved = false;
};
