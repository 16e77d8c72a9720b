#pragma once

#include <QString>
#include <QWidget>
#include <functional>

// A panel with a caption bar whose button rolls the panel up to that bar
// and down again. While rolled up its child controls are disabled.
class TRollUp : public QWidget {
    Q_OBJECT
public:
    explicit TRollUp(QWidget* parent = nullptr);

    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    quint8 CaptionHeight() const { return captionHeight_; }
    void SetCaptionHeight(quint8 height);
    quint8 BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(quint8 width);

    bool RolledUp() const { return rolledUp_; }
    void SetRolledUp(bool rolledUp);
    // The height before the last roll-up, which unrolling restores.
    int SavedHeight() const { return savedHeight_; }

    // After every plain left click on the panel, with the current state.
    std::function<void(bool rolledUp)> OnButtonClick;

    QRect CaptionRect() const;
    QRect ButtonRect() const;
    QSize sizeHint() const override { return {128, 128}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintCaption(class QPainter& painter);
    void paintButton(QPainter& painter);

    QString caption_;
    quint8 captionHeight_;
    quint8 borderWidth_;
    bool rolledUp_ = false;
    int savedHeight_ = 0;
};
