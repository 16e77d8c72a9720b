#pragma once

#include <QFrame>

class QLabel;
class QLineEdit;

// A field of the older element-per-field protocols: its caption above a
// one-line edit; the element name is what the owner submits.
class TframeTopLabel : public QFrame
{
    Q_OBJECT
public:
    explicit TframeTopLabel(QWidget* parent = nullptr);

    QLabel* lbl() const { return m_label; }
    QLineEdit* txtData() const { return m_data; }
    QString Field;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_label;
    QLineEdit* m_data;
};
