#pragma once
// The small modeless window that long operations show while they work: an
// animation of the kind of work, two text lines and Cancel. The work runs in
// the command's own handler, yields between items and polls Cancel.

#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include <cstdint>

class QLabel;
class QMovie;
class QPushButton;

class frmAnimation2 : public QWidget
{
    Q_OBJECT
public:
    // The default instance, loaded on first use.
    static frmAnimation2 &instance();
    static bool isLoaded();
    // Hides and releases the default instance (never refused); harmless when
    // it is not loaded. The next instance() loads a fresh window.
    static void Unload();

    // The picture of an animation kind: ":/AniGif/..." or empty for an
    // unknown kind.
    static QString animationResource(int32_t nAnimationType);

    void StartAnimation(int32_t nAnimationType, const QString &sCancelMsg, const QString &sWindowCaption,
                        bool lCancelVisible);

    bool InProcess() const { return m_inProcess; }
    void setInProcess(bool mInProcess) { m_inProcess = mInProcess; }
    bool Cancel() const { return m_cancel; }
    void setCancel(bool mCancel) { m_cancel = mCancel; }
    // Reads give the shown (shortened) text; the full text is the tooltip.
    QString LabelCd() const;
    void setLabelCd(const QString &mLabelCd);
    QString LabelFile() const;
    void setLabelFile(const QString &mLabelFile);
    void ResetFonts();

    // Hook for background tiling: a non-empty picture is tiled over the window.
    void SetTilePicture(const QPixmap &picture);

    // Controls, for tests and screenshots.
    QPushButton *btnCancel() const { return m_btnCancel; }
    QLabel *lblCD() const { return m_lblCD; }
    QLabel *lblFiles() const { return m_lblFiles; }
    QLabel *uAniGif1() const { return m_aniGif; }
    QMovie *movie() const { return m_movie; }
    QString cancelMessage() const { return m_cancelMsg; }
    // Press Cancel as the user does (asks the question).
    void btnCancel_Click();

signals:
    void CancelRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    explicit frmAnimation2(QWidget *parent = nullptr);
    ~frmAnimation2() override;
    void layoutControls();
    void setEllipsed(QLabel *label, const QString &text);
    int32_t contentHeightTwips() const;

    QLabel *m_aniGif;
    QLabel *m_lblCD;
    QLabel *m_lblFiles;
    QPushButton *m_btnCancel;
    QMovie *m_movie = nullptr;
    QString m_cancelMsg;
    QPixmap m_tile;
    bool m_inProcess = false;
    bool m_cancel = false;
    bool m_unloading = false;
};
