#pragma once
// The status bar: a text panel with one line of text on the left and a
// fixed-width progress panel on the right whose bar shows only while a long
// operation reports progress. Both panels show a colour or a tiled picture.

#include "controls/Picture.h"
#include "controls/StatusBarModel.h"

#include <QtGui/QFont>
#include <QtWidgets/QWidget>

class QProgressBar;

class uStatusBar : public QWidget
{
    Q_OBJECT
public:
    explicit uStatusBar(QWidget *parent = nullptr);
    ~uStatusBar() override;

    QFont Font() const { return m_font; }
    void setFont(const QFont &v);
    uint32_t ForeColor() const { return m_foreColor; }
    void setForeColor(uint32_t v);
    // Twips; the panels take it at the next resize.
    int32_t PanelProgressWidth() const { return m_panelProgressWidth; }
    void setPanelProgressWidth(int32_t v);
    uint32_t BackgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(uint32_t v);
    bool BackgroundEnable() const { return m_backgroundEnable; }
    void setBackgroundEnable(bool v);
    zz::Picture BackgroundPicture() const { return m_backgroundPicture; }
    void setBackgroundPicture(const zz::Picture &v);
    QString Caption1() const { return m_caption; }
    void setCaption1(const QString &v);

    void Redraw();
    void RedrawCaption();
    void ProgressShow(int32_t Maximum);
    void ProgressHide();
    void ProgressNext();
    // Steps as ProgressNext does, the bar set once.
    void ProgressAdvance(int32_t steps);
    void ProgressLoop();

    const zz::StatusBarModel &progress() const { return m_model; }
    QWidget *textPanel() const;
    QWidget *progressPanel() const;
    QProgressBar *progressBar() const { return m_bar; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Panel;
    void syncBar();

    zz::StatusBarModel m_model;
    Panel *m_text = nullptr;
    Panel *m_progressPanel = nullptr;
    QProgressBar *m_bar = nullptr;
    int32_t m_panelProgressWidth = 3000;
    QString m_caption;
    zz::Picture m_backgroundPicture;
    bool m_backgroundEnable = true;
    uint32_t m_backgroundColor = 0x8000000F;
    QFont m_font;
    uint32_t m_foreColor = 0;
    QPixmap m_savedText; // the text panel's painted background
};
