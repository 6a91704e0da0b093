#pragma once
// One category's name in a text field with a browse button that opens the
// category dialog as a picker. Use: setCategoryId before showing, read
// CategoryId back when the work starts.

#include <QtWidgets/QWidget>

#include <cstdint>

class QLineEdit;
class QToolButton;

namespace zz::props {

class uComboCategory : public QWidget
{
    Q_OBJECT
public:
    explicit uComboCategory(QWidget *parent = nullptr);

    int32_t CategoryId() const { return m_categoryId; }
    // Stores the id and shows the category's name (the catalogue's for 0).
    void setCategoryId(int32_t id);
    QString Caption() const;
    void setCaption(const QString &text);
    void cmdBrowse_Click();

    QLineEdit *textField() const { return m_txtFolder; }
    QToolButton *browseButton() const { return m_cmdBrowse; }

signals:
    void Changed();

private:
    int32_t m_categoryId = 0;
    QLineEdit *m_txtFolder;
    QToolButton *m_cmdBrowse;
};

} // namespace zz::props
