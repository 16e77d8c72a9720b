/*
 * Keeps one reusable browser window for web filings and returns control to the editing frame when
 * it closes. Open fills the frame before activating it, and OpenModal then waits in exec(). Both
 * reject() and a plain close lead to closeEvent, and closing_ lets a reject() made during that
 * close reach the base class.
 */
#include "TSubmitPopupBrowserForm.h"

#include "TSubmitBrowserPopupFrame.h"

#include <QCloseEvent>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {
// The QPointer turns null when the window is deleted, so Shared can make a new one after
// FreeShared.
QPointer<TSubmitPopupBrowserForm>& shared()
{
    static QPointer<TSubmitPopupBrowserForm> form;
    return form;
}
} // namespace

TSubmitPopupBrowserForm::TSubmitPopupBrowserForm(const TWebFilingSources& sources, QWidget* parent)
    : TPopupBrowserForm(parent), frame_(new TSubmitBrowserPopupFrame(sources))
{
    setObjectName(QStringLiteral("TSubmitPopupBrowserForm"));
    setWindowTitle(QStringLiteral("联网申报"));
    resize(900, 650);
    // Reused for every filing.
    FreeOnClose = false;
    SetFrame(frame_);
}

TSubmitPopupBrowserForm* TSubmitPopupBrowserForm::Shared(const TWebFilingSources& sources)
{
    if (!shared())
        shared() = new TSubmitPopupBrowserForm(sources);
    return shared();
}

void TSubmitPopupBrowserForm::FreeShared()
{
    delete shared().data();
}

void TSubmitPopupBrowserForm::SetEditFrame(TWebFilingHost* editFrame)
{
    editFrame_ = editFrame;
    frame_->SetEditFrame(editFrame);
}

void TSubmitPopupBrowserForm::Open(TZarnModule* module, const QString& urlId, TWebFilingHost* editFrame)
{
    // Module, filing code and editing frame must be set before SetActive(true), because activation
    // opens the page with them.
    frame_->SetModule(module);
    frame_->SetUrlId(urlId);
    SetEditFrame(editFrame);
    frame_->show();
    frame_->SetActive(true);
    setWindowModality(Qt::ApplicationModal);
    show();
}

void TSubmitPopupBrowserForm::OpenModal(TZarnModule* module, const QString& urlId, TWebFilingHost* editFrame)
{
    Open(module, urlId, editFrame);
    exec();
}

// Escape and the dialog's own rejection go through the close handler, so
// that the result query follows every way of closing.
void TSubmitPopupBrowserForm::reject()
{
    if (closing_)
        TPopupBrowserForm::reject();
    else
        close();
}

void TSubmitPopupBrowserForm::closeEvent(QCloseEvent* event)
{
    if (closing_)
        return;
    closing_ = true;
    TPopupBrowserForm::closeEvent(event);
    frame_->wbMain()->page()->load(QUrl(QStringLiteral("about:blank")));
    hide();
    closing_ = false;
    event->accept();
    // The editing frame is the opener's for this filing only.
    TWebFilingHost* editFrame = editFrame_;
    // Cleared before the query, so an editing frame set while the query runs is not wiped
    // afterwards.
    SetEditFrame(nullptr);
    if (editFrame)
        editFrame->QuerySubmitResult();
}
