/*
 * Shows a PDF one page at a time, scaled to fit the window and centred on black. Load and
 * GotoSlide choose the page, Render turns it into m_image, and paintEvent only draws that image.
 * Load may already emit FirstPageShown, so a receiver has to be connected before it.
 */
#include "TSlideShowWindow.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPdfDocument>

TSlideShowWindow::TSlideShowWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_document(new QPdfDocument(this))
{
    setObjectName(QStringLiteral("SlideShowWindow"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

TSlideShowWindow::~TSlideShowWindow() = default;

bool TSlideShowWindow::Load(const QString& pdf, QString* error)
{
    const QPdfDocument::Error result = m_document->load(pdf);
    if (result != QPdfDocument::Error::None || m_document->pageCount() < 1) {
        if (error)
            *error = QStringLiteral("无法读取转换后的演示文稿");
        return false;
    }
    m_page = 1;
    // Reset, so every successful load announces its first page again.
    m_firstShown = false;
    Render();
    return true;
}

int TSlideShowWindow::SlidesCount() const
{
    // With no document ready this is 0, so GotoSlide then throws for any page.
    return m_document->status() == QPdfDocument::Status::Ready ? m_document->pageCount() : 0;
}

void TSlideShowWindow::GotoSlide(int page)
{
    if (page < 1 || page > SlidesCount())
        throw ESlideShowError("no such slide");
    m_page = page;
    Render();
    update();
}

void TSlideShowWindow::Render()
{
    if (m_page < 1 || width() <= 0 || height() <= 0)
        return;
    // Pages count from 1 here and from 0 in QPdfDocument.
    const QSizeF points = m_document->pagePointSize(m_page - 1);
    if (points.isEmpty())
        return;
    // A page of 720 by 540 points in a window of 1920 by 1080 becomes 1440 by 1080, which leaves
    // 240 black pixels on each side.
    const QSize fitted = points.scaled(size(), Qt::KeepAspectRatio).toSize();
    m_image = m_document->render(m_page - 1, fitted);
    if (!m_firstShown && !m_image.isNull()) {
        m_firstShown = true;
        emit FirstPageShown();
    }
}

void TSlideShowWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_image.isNull())
        return;
    const QPoint at((width() - m_image.width()) / 2, (height() - m_image.height()) / 2);
    painter.drawImage(at, m_image);
}

void TSlideShowWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The image was made for the old size and has to be rendered again to fit.
    Render();
}

// A kiosk show: only the program moves it.
void TSlideShowWindow::keyPressEvent(QKeyEvent* event)
{
    event->accept();
}

void TSlideShowWindow::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void TSlideShowWindow::wheelEvent(QWheelEvent* event)
{
    event->accept();
}
