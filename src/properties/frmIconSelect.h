#pragma once
// The icon library dialog: every icon of the library in a scrolling grid,
// the highlighted one larger beside it; imports icon files (Add, Insert,
// dropped files) and removes icons (Remove, Delete).

#include <QtWidgets/QDialog>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

namespace zz::props {

class frmIconSelect : public QDialog
{
    Q_OBJECT
public:
    explicit frmIconSelect(QWidget *parent = nullptr);
    ~frmIconSelect() override;

    // Shows the dialog modally; the chosen key, or "" when closed without a
    // choice (or the neighbour of the passed key when that was removed).
    static QString SelectIcon(const QString &key, const QString &buttonCaption, QWidget *parent = nullptr);

    // Called after the library lost an icon, so the views show their
    // items' fallback icons (installed by the program).
    static void setIconsRemovedHook(std::function<void()> hook);

    void btnOk_Click();
    void btnAdd_Click();
    void btnRemove_Click();
    void importFiles(const QStringList &paths, bool dropped);
    QString currentKey() const { return m_currentKey; }
    void highlight(const QString &key);
    QListWidget *grid() const { return m_grid; }
    QPushButton *okButton() const { return m_btnOk; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void done(int r) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void refill();
    void currentChanged();

    QString m_resultKey;
    QString m_initialKey;
    QString m_currentKey;
    QListWidget *m_grid;
    QLabel *m_imgPreview;
    QPushButton *m_btnOk;
    QPushButton *m_btnAdd;
    QPushButton *m_btnRemove;
};

} // namespace zz::props
