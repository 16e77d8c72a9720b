#pragma once

#include <QFrame>

class QLabel;
class QLineEdit;

// A field row of the older element-per-field protocols: a prompt left of a
// one-line edit; the element name is also the row's hint, and that is what
// the owner submits.
class TfrmField : public QFrame
{
    Q_OBJECT
public:
    explicit TfrmField(QWidget* parent = nullptr);

    QLabel* lblPrompt() const { return m_prompt; }
    QLineEdit* txtData() const { return m_data; }
    void SetField(const QString& element);
    QString Field() const { return toolTip(); }

private:
    QLabel* m_prompt;
    QLineEdit* m_data;
};
