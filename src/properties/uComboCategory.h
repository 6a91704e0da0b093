#pragma once
// One category's name in a text field with a browse button that opens the
// category dialog as a picker. Use: setCategoryId before showing, read
// CategoryId back when the work starts.

#include <QtWidgets/QWidget>

#include <QtGui/QPalette>

#include <cstdint>
#include <functional>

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

    // The text field's look, passed straight through.
    QFont Font() const;
    void setFont(const QFont &font);
    QString FontName() const;
    void setFontName(const QString &name);
    double FontSize() const;
    void setFontSize(double points);
    bool FontBold() const;
    void setFontBold(bool on);
    bool FontItalic() const;
    void setFontItalic(bool on);
    bool FontUnderline() const;
    void setFontUnderline(bool on);
    bool FontStrikethru() const;
    void setFontStrikethru(bool on);
    uint32_t ForeColor() const; // OLE colours
    void setForeColor(uint32_t colour);
    uint32_t backColor() const;
    void setBackColor(uint32_t colour);
    int Alignment() const; // 0 left, 1 right, 2 centre
    void setAlignment(int alignment);

    QLineEdit *textField() const { return m_txtFolder; }
    QToolButton *browseButton() const { return m_cmdBrowse; }

signals:
    void Changed();

private:
    void changeFont(const std::function<void(QFont &)> &change);
    void setColour(QPalette::ColorRole role, uint32_t colour);

    int32_t m_categoryId = 0;
    uint32_t m_foreColor = 0x80000008;
    uint32_t m_backColor = 0x80000005;
    QLineEdit *m_txtFolder;
    QToolButton *m_cmdBrowse;
};

} // namespace zz::props
