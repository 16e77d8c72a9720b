#pragma once

#include "TMivoWebDraw.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

// The transparent layer over a co-browsing page that shows the strokes, in
// page coordinates moved by the page's scroll offset. While drawing is on
// it takes the mouse and records a new stroke; otherwise the mouse goes
// through to the page.
class TCoBrowseOverlay : public QWidget
{
    Q_OBJECT
public:
    TCoBrowseOverlay(const std::vector<TMivoWebDraw>& strokes, QWidget* parent);

    void SetDrawing(bool on);
    bool Drawing() const { return m_drawing; }
    // The stroke being drawn, if any.
    const std::optional<TMivoWebDraw>& Current() const { return m_current; }

    // The page's scroll offset now.
    std::function<QPoint()> ScrollOffset;
    // The colour of a new stroke.
    std::function<quint32()> PenColor;
    // A finished stroke (any length; the window decides what to keep).
    std::function<void(TMivoWebDraw stroke)> OnStroke;

    static constexpr int PenWidth = 4;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPoint Offset() const;

    const std::vector<TMivoWebDraw>& m_strokes;
    std::optional<TMivoWebDraw> m_current;
    bool m_drawing = false;
};
