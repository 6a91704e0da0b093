#pragma once
// A folder path field with a browse button at its right. The button (or
// Alt+Down) opens the folder picker on the folder in the field; the chosen
// folder replaces the text, and every change of the text raises Change.

#include <QtWidgets/QWidget>

#include <cstdint>

class QLineEdit;
class QToolButton;

// The modal folder picker; tests install their own. Returns the chosen
// folder, or an empty text when the user cancelled.
class IFolderPicker
{
public:
    virtual ~IFolderPicker() = default;
    virtual QString pickFolder(QWidget *owner, const QString &title, const QString &initialFolder) = 0;
};

namespace basFolderBrowser {
void setFolderPicker(IFolderPicker *picker); // nullptr: the Qt dialog
IFolderPicker *folderPicker();
// A trailing "/" goes, except from the root.
QString RemoveTrailingSlash(const QString &path);
// The root of the file system holding a path (the "drive" of the program's folder).
QString GetDriveName(const QString &path);
} // namespace basFolderBrowser

class uFolderBrowser : public QWidget
{
    Q_OBJECT
public:
    explicit uFolderBrowser(QWidget *parent = nullptr);

    uint32_t backColor() const;
    void setBackColor(uint32_t colour);
    uint32_t ForeColor() const;
    void setForeColor(uint32_t colour);
    bool Enabled() const;
    void setEnabled(bool enabled);
    QFont Font() const;
    void setFont(const QFont &font);
    void Refresh();
    bool Locked() const;
    void setLocked(bool locked);
    int32_t SelLength() const;
    void setSelLength(int32_t length);
    int32_t SelStart() const;
    void setSelStart(int32_t start);
    QString SelText() const;
    void setSelText(const QString &text);
    QString Text() const;
    void setText(const QString &text);

    // What the button does.
    void Browse();

    QLineEdit *txtFolder() const { return m_txtFolder; }
    QToolButton *cmdBrowse() const { return m_cmdBrowse; }

signals:
    void Change();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isBrowseKey(const QKeyEvent *event) const;
    void layoutParts();

    QLineEdit *m_txtFolder;
    QToolButton *m_cmdBrowse;
};
