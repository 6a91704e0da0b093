#pragma once
// "Select Skin": the user picks a skin and switches skins on or off. The
// highlighted skin is previewed on the dialog's own frame with a definition
// of its own, before anything is chosen.

#include "skins/cSkin.h"
#include "skins/cSkinDefinition.h"

#include <QtWidgets/QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class cFormSize;

class frmSkinSelect : public QDialog
{
    Q_OBJECT
public:
    explicit frmSkinSelect(QWidget *parent = nullptr);
    ~frmSkinSelect() override;

    // True when the user pressed OK with a row highlighted; then skinName is
    // that row's file name and enabled the check box. Else both stay.
    static bool SelectSkin(QString &skinName, bool &enabled);

    void ResetFonts();
    void SaveSettings();

    QTreeWidget *ListView1;
    QCheckBox *chkEnableSkin;
    QLabel *lblEnableSkin;
    QPushButton *btnOk;
    QPushButton *btnCancel;

    // The preview's frame and the key shown in it (tests look).
    cSkin &previewSkin() { return m_preview; }
    const QString &previewKey() const { return m_previewKey; }

    // Prepares the dialog for one SelectSkin call; false when there is
    // nothing to choose from.
    bool Form_Load(const QString &currentSkinName);
    void chkEnableSkin_Click();
    void lblEnableSkin_Click();
    void ListView1_ItemClick();
    void btnOk_Click();
    void btnCancel_Click();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void RestoreSettings();
    bool LoadSkinLocal(const QString &key);
    void SetBackground();
    void layoutControls();
    QString highlightedFileName() const;

    cSkin m_preview;
    cSkinDefinition m_definition;
    std::unique_ptr<cFormSize> m_formSize;
    QString m_previewKey;
    bool m_result = false;
    QString m_chosenName;
    bool m_chosenEnabled = false;
    bool m_settingUp = false;
    bool m_activatedOnce = false;
    bool m_unloaded = false;
};
