#pragma once
// Shows one icon of the library; while changes are allowed, arrows on both
// sides step through the library (wrapping round) and a click on the icon
// opens the icon library dialog.

#include <QtWidgets/QWidget>

class QToolButton;

namespace zz::props {

class uIconSelect : public QWidget
{
    Q_OBJECT
public:
    explicit uIconSelect(QWidget *parent = nullptr);

    QString IconKey() const { return m_key; }
    // Shows the key's picture and raises IconChanged; a key the library does
    // not hold is kept, the old picture stays, and the error is thrown.
    void setIconKey(const QString &key);
    bool EnableChange() const { return m_enableChange; }
    void setEnableChange(bool enable);

    void imgPrev_Click();
    void imgNext_Click();
    void fldIcon_Click();

    QToolButton *iconButton() const { return m_fldIcon; }

signals:
    void IconChanged();

private:
    void step(int delta);
    void show(const QString &key);

    QString m_key;
    bool m_enableChange = true;
    QToolButton *m_imgPrev;
    QToolButton *m_fldIcon;
    QToolButton *m_imgNext;
};

} // namespace zz::props
