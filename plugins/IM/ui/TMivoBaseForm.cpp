/*
 * Provides the common window base and a modal dialog, whose Run blocks in a nested event loop
 * until closeEvent emits finished.
 */
#include "TMivoBaseForm.h"

#include "TMessagingWindows.h"

#include <QEventLoop>

TMivoBaseForm::TMivoBaseForm(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    resize(249, 192);
}

TMivoDialog::TMivoDialog(QWidget* parent) : TMivoBaseForm(parent, Qt::Dialog)
{
    setWindowModality(Qt::ApplicationModal);
}

int TMivoDialog::Run()
{
    QEventLoop loop;
    connect(this, &TMivoDialog::finished, &loop, &QEventLoop::quit);
    TMessagingWindows::Current().CenterOverMainWindow(this);
    show();
    loop.exec();
    return m_result;
}

void TMivoDialog::Done(int result)
{
    // Stored before closing, because closeEvent sends it on from within close().
    m_result = result;
    close();
}

void TMivoDialog::closeEvent(QCloseEvent* event)
{
    TMivoBaseForm::closeEvent(event);
    emit finished(m_result);
}
