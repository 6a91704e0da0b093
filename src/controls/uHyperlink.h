#pragma once
// A link label: underlined text that takes a hot colour under the pointer
// and, when clicked, opens its address. Only web (http, https) and mail
// (mailto) addresses are opened, through the desktop's URL handler.

#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>

class QLabel;

namespace zz
{

// Whether an address is one the link may hand to the desktop.
bool hyperlinkAllows(const QString &address);

class uHyperlink : public QWidget
{
    Q_OBJECT
public:
    using UrlOpener = std::function<bool(const QUrl &)>;
    // Tests put their own opener in place; returns the one it replaces.
    static UrlOpener setUrlOpener(UrlOpener opener);

    explicit uHyperlink(QWidget *parent = nullptr);

    QString Text() const { return m_text; }
    void setText(const QString &v);
    QString URL() const { return m_url; }
    void setURL(const QString &v);
    int32_t TextColor() const { return m_textColor; }
    void setTextColor(int32_t v);
    int32_t HotColor() const { return m_hotColor; }
    void setHotColor(int32_t v) { m_hotColor = v; }
    const QPixmap &BackPicture() const { return m_backPicture; }
    void setBackPicture(const QPixmap &p);

    // Opens the address; an empty one raises error 100, one of another kind error 5.
    void GoURL(const QString &URL);

    // The hover timer's tick: the text takes its normal colour again.
    void Timer1_Timer();

    QLabel *label() const { return m_label; }
    QTimer &timer() { return m_timer; }

    void WriteProperties(const QString &section) const;
    void ReadProperties(const QString &section);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void sizeToLabel();
    void setLabelColor(int32_t ole);

    QLabel *m_label;
    QTimer m_timer;
    int32_t m_textColor = 0;
    int32_t m_hotColor = 0;
    QString m_url;
    QString m_text;
    QPixmap m_backPicture;
};

} // namespace zz
