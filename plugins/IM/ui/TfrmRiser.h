#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

class QLabel;
class QTimer;

// The messaging client's toast: a small window without border that slides
// out from behind the desktop's panel, shows one text with one picture,
// stays while the mouse rests on it, and on a click brings its window to
// the front. Never takes the focus. One at a time; a new notice reuses it.
class TfrmRiser : public QWidget
{
    Q_OBJECT
public:
    // 0 left, 1 right, 2 top, 3 bottom.
    enum Edge { EdgeLeft = 0, EdgeRight = 1, EdgeTop = 2, EdgeBottom = 3 };
    struct Placement
    {
        Edge TaskbarEdge = EdgeBottom;
        QRect TaskbarRect;
        QPoint Start;
    };
    // Where the panel is: the side where the available geometry falls
    // short of the screen, else the bottom (a panel of no height).
    static Placement Place(const QRect& screen, const QRect& available, const QSize& size);
    // One step of the slide (2 pixels); true when the toast is fully out.
    static bool SlideStep(Edge edge, const QRect& taskbar, const QSize& size, QPoint& position);

    // The toast, when one is showing.
    static TfrmRiser* Current();
    static void ShowToastFor(QWidget* form, qint64 handle, const QString& text, int image);

    QWidget* OwnerForm() const { return m_ownerForm; }
    qint64 OwnerHandle() const { return m_ownerHandle; }
    Edge TaskbarEdge() const { return m_placement.TaskbarEdge; }
    QRect TaskbarRect() const { return m_placement.TaskbarRect; }
    QLabel* Label1() const { return m_label; }
    QLabel* Image1() const { return m_image; }
    QTimer* Timer1() const { return m_timer1; }
    QTimer* Timer2() const { return m_timer2; }
    // The screen the toast places itself on; the primary one unless set (tests).
    static void SetScreenGeometry(const QRect& screen, const QRect& available);

    // A click on the toast.
    void Open();
    // Timer2: closes unless the mouse is on the toast.
    void LifeTimeOver();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TfrmRiser();
    void Fill(QWidget* form, qint64 handle, const QString& text, int image);
    void Slide();

    QPointer<QWidget> m_ownerForm;
    qint64 m_ownerHandle = 0;
    Placement m_placement;
    QLabel* m_image = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_logo = nullptr;
    QLabel* m_caption = nullptr;
    QLabel* m_closeNormal = nullptr;
    QLabel* m_closeHover = nullptr;
    QTimer* m_timer1 = nullptr;
    QTimer* m_timer2 = nullptr;
};
