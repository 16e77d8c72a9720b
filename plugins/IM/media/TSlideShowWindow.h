#pragma once

#include <QImage>
#include <QWidget>
#include <stdexcept>

class QPdfDocument;

// What the slide show cannot do (a page it does not have, no document).
class ESlideShowError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The kiosk slide show of a presentation converted to PDF: one page at a
// time, filling the window, moved only by the program (clicks, keys and
// the wheel do nothing).
class TSlideShowWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TSlideShowWindow(QWidget* parent = nullptr);
    ~TSlideShowWindow() override;

    // False with a reason when the PDF cannot be read or has no page.
    bool Load(const QString& pdf, QString* error = nullptr);
    int SlidesCount() const;
    // 1-based; throws for a page the show does not have.
    void GotoSlide(int page);
    int CurrentShowPosition() const { return m_page; }
    // The shown page as drawn now (tests, screenshots).
    QImage ShownImage() const { return m_image; }

signals:
    // A page was drawn for the first time after Load (the benchmark's end).
    void FirstPageShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void Render();

    QPdfDocument* m_document;
    int m_page = 0;
    QImage m_image;
    bool m_firstShown = false;
};
