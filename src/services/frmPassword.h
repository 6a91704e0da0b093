#pragma once
// The catalogue password dialog: ask mode (one field) and change mode
// (current password and the new one typed twice). It compares with the
// password the caller passes and never touches the catalogue itself.

#include <QtGui/QPixmap>
#include <QtWidgets/QDialog>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

class frmPassword : public QDialog
{
    Q_OBJECT
public:
    // True only when the user confirmed the expected password with OK.
    static bool AskPassword(const QString &expected);
    // The new password when the user confirmed a change, else the current one.
    static QString ChangePassword(const QString &current);
    // Every character's code lies in 32..127; the empty text is valid.
    static bool isValidPassword(const QString &text);

    explicit frmPassword(QWidget *parent = nullptr);

    // Hook for background tiling: a non-empty picture is tiled over the dialog.
    void SetTilePicture(const QPixmap &picture);

    // State and controls, for the operations above and for tests.
    QString Password() const { return m_password; }
    bool PasswordOk() const { return m_passwordOk; }
    int32_t PasswordMode() const { return m_mode; }
    QLineEdit *fldPassword() const { return m_fld; }
    QLineEdit *fldPasswordNew1() const { return m_new1; }
    QLineEdit *fldPasswordNew2() const { return m_new2; }
    QLabel *lblError() const { return m_lblError; }
    QPushButton *btnOk() const { return m_ok; }
    QPushButton *btnCancel() const { return m_cancel; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setMode(int32_t mode, const QString &password);
    void btnOk_Click();
    void showError(const QString &text);

    QLabel *m_lblError;
    QLabel *m_lblPassword;
    QLabel *m_lblNew1;
    QLabel *m_lblNew2;
    QLineEdit *m_fld;
    QLineEdit *m_new1;
    QLineEdit *m_new2;
    QPushButton *m_cancel;
    QPushButton *m_ok;
    QString m_password;
    bool m_passwordOk = false;
    int m_extraWidth = 0; // pixels added where the captions need more room than designed
    int32_t m_mode = 0;
    QPixmap m_tile;
};
