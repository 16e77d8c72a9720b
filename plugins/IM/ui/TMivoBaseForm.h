#pragma once

#include <QWidget>

// The base of every messaging window, so that they share one class: a
// 249 x 192 window in the default font.
class TMivoBaseForm : public QWidget
{
    Q_OBJECT
public:
    explicit TMivoBaseForm(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);
};

// A messaging dialog: shown modally by Run, which answers the modal result
// (1 OK, 2 Cancel, 0 closed otherwise).
class TMivoDialog : public TMivoBaseForm
{
    Q_OBJECT
public:
    explicit TMivoDialog(QWidget* parent = nullptr);
    int Run();
    int ModalResult() const { return m_result; }
    void Done(int result);

signals:
    void finished(int result);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    int m_result = 0;
};
