#pragma once
// The splash window shown while the program prepares itself, and the About
// box of the Help menu.

#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

class QLabel;

// The red part of the splash gradient for each row 0..height: from 240 at
// the top to 120 at the bottom.
QList<int> splashGradientReds(int height);

class frmSplash : public QWidget
{
    Q_OBJECT
public:
    explicit frmSplash(const QString &programVersion, const QString &webAddress, QWidget *parent = nullptr);

    QLabel *lblProductName;
    QLabel *lblVersion;
    QLabel *lblPlatform;
    QLabel *lblCompanyProduct;
    QLabel *lblCompany;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    // Steps aside when any other window opens: it stays on top, so a
    // question shown meanwhile would sit under it.
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// What the splash and the About box say the program needs.
QString programRequirements();

class frmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit frmAbout(const QString &programVersion, QWidget *parent = nullptr);

    QLabel *lblProductName;
    QLabel *lblVersion;
    QLabel *lblPlatform;
    QLabel *lblWarning;
    QLabel *lblCompanyProduct;
};
