#pragma once
// Chooses what a dialog works on: one category with everything below it,
// "All Categories", or one medium. Picking in one list clears the other.
// Use: setCaption, FillControl, setCategoryId then setCdId, and GetCdIds
// when the work starts.

#include <QtWidgets/QWidget>

#include <cstdint>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;

namespace zz::props {

class ctrlCategoryCdSelect : public QWidget
{
    Q_OBJECT
public:
    explicit ctrlCategoryCdSelect(QWidget *parent = nullptr);

    QString Caption() const { return m_caption; }
    void setCaption(const QString &caption);
    // Empties and refills both lists from the current catalogue; the chosen
    // ids stay as they are.
    void FillControl();
    int32_t CategoryId() const { return m_categoryId; }
    void setCategoryId(int32_t id);
    int32_t CdId() const { return m_cdId; }
    void setCdId(int32_t id);
    bool Enabled() const { return isEnabled(); }
    void setEnabledState(bool enabled) { setEnabled(enabled); }
    // The chosen medium, or the media of the chosen category and below it
    // (every medium for "All Categories"), in catalogue order.
    std::vector<int32_t> GetCdIds() const;
    void ResetFonts();

    QComboBox *categoryList() const { return m_cboSelectCategory; }
    QComboBox *cdList() const { return m_cboSelectCD; }

signals:
    void cdSelected(int32_t id);
    void catSelected(int32_t id);

private:
    void cboSelectCategory_Click(int index);
    void cboSelectCD_Click(int index);
    static int findTag(QComboBox *box, int32_t tag);

    QString m_caption;
    int32_t m_categoryId = 0;
    int32_t m_cdId = 0;
    bool m_filling = false;
    QGroupBox *m_frame;
    QLabel *m_label[3];
    QComboBox *m_cboSelectCategory;
    QComboBox *m_cboSelectCD;
};

} // namespace zz::props
