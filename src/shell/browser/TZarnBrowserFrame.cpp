#include "TZarnBrowserFrame.h"

#include "MessageBus.h"
#include "PostTargetPolicy.h"
#include "TBrowserPopupFrame.h"
#include "TMessageEventHandler.h"
#include "TNewWindowPage.h"
#include "TPopupBrowserForm.h"
#include "TZarnModule.h"
#include "TZarnSytemConfig.h"
#include "TZarnWebPage.h"
#include "ZarnMessageBox.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace {
Q_LOGGING_CATEGORY(lcBrowser, "zarn.browser")

QString jsonArray(const QStringList& texts)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact));
}

bool multipleModuleTabs()
{
    const TZarnSytemConfig* config = TZarnSytemConfig::Instance();
    return config && config->Flag(ConfigKey::MultipleModuleTab);
}
} // namespace

TZarnBrowserFrame::TZarnBrowserFrame(QWidget* parent)
    : TZarnCustomFrame(parent),
      pnlTitle_(new QWidget(pnlClient())),
      lblWebTitle_(new QLabel(QStringLiteral("正在加载服务，请稍候..."), pnlTitle_)),
      gifLoader_(new QProgressBar(pnlTitle_)),
      wbMain_(new QWebEngineView(pnlClient()))
{
    pnlTitle_->setObjectName(QStringLiteral("pnlTitle"));
    pnlTitle_->setFixedHeight(18);
    pnlTitle_->setAutoFillBackground(true);
    QPalette palette = pnlTitle_->palette();
    palette.setColor(QPalette::Window, QColor(88, 138, 223));
    palette.setColor(QPalette::WindowText, Qt::white);
    pnlTitle_->setPalette(palette);

    lblWebTitle_->setObjectName(QStringLiteral("lblWebTitle"));
    QFont bold = lblWebTitle_->font();
    bold.setBold(true);
    lblWebTitle_->setFont(bold);

    // A busy bar stands in for the loading animation.
    gifLoader_->setObjectName(QStringLiteral("gifLoader"));
    gifLoader_->setRange(0, 0);
    gifLoader_->setTextVisible(false);
    gifLoader_->setFixedSize(60, 10);

    auto* titleLayout = new QHBoxLayout(pnlTitle_);
    titleLayout->setContentsMargins(4, 0, 4, 0);
    titleLayout->addWidget(lblWebTitle_, 1);
    titleLayout->addWidget(gifLoader_);

    wbMain_->setObjectName(QStringLiteral("wbMain"));
    auto* layout = new QVBoxLayout(pnlClient());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlTitle_);
    layout->addWidget(wbMain_, 1);

    // A page of our own rather than the view's default one, so that every
    // page the view shows is owned the same way (HoldNewWindow replaces it).
    attachPage(new TZarnWebPage(QWebEngineProfile::defaultProfile(), wbMain_));
}

TZarnBrowserFrame::~TZarnBrowserFrame()
{
    TMessageEventHandler::Instance().UnregisterHandler(ipc::MessageBus::IdOf(wbMain_));
    // The reused popup lives as long as the frame that opened it; windows
    // not yet decided on go with it too.
    delete popup_.data();
    for (const QPointer<TPopupBrowserForm>& pending : std::as_const(pendingPopups_))
        delete pending.data();
    // The page goes while the frame is still whole: its last signals may
    // still reach the frame.
    if (page_)
        page_->disconnect(this);
    delete wbMain_;
}

TPopupBrowserForm* TZarnBrowserFrame::SharedPopup() const
{
    return popup_;
}

void TZarnBrowserFrame::attachPage(TZarnWebPage* page)
{
    // Only pages of our own are let go here; the view frees a default page
    // it made itself.
    QWebEnginePage* old = page_;
    page->setParent(wbMain_);
    wbMain_->setPage(page);
    page_ = page;
    if (old && old != page) {
        old->disconnect(this);
        old->deleteLater();
    }
    connect(page, &QWebEnginePage::loadFinished, this, [this] { wbMainDocumentComplete(); });
    connect(page, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) { wbMainNewWindow2(request); });
    page->OnRedirect = [this](const QUrl& target) { return followRedirect(target); };
    // Posted, not handled here: closing may free the frame, and this signal
    // comes from inside the browser.
    connect(page, &QWebEnginePage::windowCloseRequested, this, [this] {
        ipc::MessageBus::Instance().Post(ipc::MessageBus::IdOf(wbMain_), ipc::kCloseMessage);
    });
}

void TZarnBrowserFrame::SetActive(bool active)
{
    const ipc::ReceiverId handle = ipc::MessageBus::IdOf(wbMain_);
    if (active) {
        TZarnCustomFrame::SetActive(true);
        TMessageEventHandler::Instance().RegisterHandler(
            handle, [this](const ipc::BusMessage& message, bool& handled) { HandleMessage(message, handled); }, this);
        return;
    }
    TZarnCustomFrame::SetActive(false);
    TMessageEventHandler::Instance().UnregisterHandler(handle);
    StopLoading();
    if (QWidget* mainWindow = GetMainWindow()) {
        QWidget* focus = mainWindow->focusWidget();
        if (focus && isAncestorOf(focus))
            focus->clearFocus();
    }
}

void TZarnBrowserFrame::SetModule(TZarnModule* module)
{
    TZarnCustomFrame::SetModule(module);
    options_ = BrowserOptions::FromModule(module);
}

void TZarnBrowserFrame::Activated()
{
    documentComplete_ = false;
    pnlTitle_->setVisible(!multipleModuleTabs());
    gifLoader_->show();

    if (url_.isEmpty())
        return;
    const QUrl target(url_);
    QByteArray body = BuildPostData();
    if (!body.isEmpty() && !PostTargetPolicy::FromConfiguration(Module() ? Module()->CurrentURL() : QString()).Allows(target)) {
        qCWarning(lcBrowser) << "form fields not sent to" << target.host() << "(not a configured service host)";
        body.clear();
    }
    QWebEngineHttpRequest request(target, body.isEmpty() ? QWebEngineHttpRequest::Get : QWebEngineHttpRequest::Post);
    request.setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded"));
    if (!body.isEmpty())
        request.setPostData(body);
    postInFlight_ = !body.isEmpty();
    wbMain_->page()->load(request);
}

void TZarnBrowserFrame::Navigate()
{
    wbMain_->page()->load(QUrl(url_));
}

void TZarnBrowserFrame::GoBack()
{
    wbMain_->page()->triggerAction(QWebEnginePage::Back);
}

void TZarnBrowserFrame::GoForward()
{
    wbMain_->page()->triggerAction(QWebEnginePage::Forward);
}

void TZarnBrowserFrame::ReloadPage()
{
    wbMain_->page()->triggerAction(QWebEnginePage::Reload);
}

void TZarnBrowserFrame::StopLoading()
{
    wbMain_->page()->triggerAction(QWebEnginePage::Stop);
}

void TZarnBrowserFrame::SetURL(const QString& url)
{
    if (url == url_)
        return;
    url_ = url;
    if (Active())
        Activated();
}

void TZarnBrowserFrame::AddPostField(const QString& name, const QString& value)
{
    postFields_.append({name, value});
}

void TZarnBrowserFrame::ClearPostFields()
{
    postFields_.clear();
}

// Runs in the application's own script world: the page's scripts cannot
// replace what the lookup calls.
void TZarnBrowserFrame::readPageFields(const QStringList& ids, std::function<void(const QStringList&)> done)
{
    const QString script = QStringLiteral("(function(ids){return ids.map(function(id){"
                                          "var e=document.getElementById(id);var v=e?e.value:'';"
                                          "return (v===undefined||v===null)?'':String(v);});})(%1)")
                               .arg(jsonArray(ids));
    QPointer<TZarnBrowserFrame> self(this);
    const int count = int(ids.size());
    wbMain_->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                   [self, count, done = std::move(done)](const QVariant& result) {
                                       if (!self)
                                           return;
                                       QStringList values = result.toStringList();
                                       if (values.size() != count)
                                           values = QStringList(count, QString());
                                       done(values);
                                   });
}

void TZarnBrowserFrame::GetPageFieldValue(const QString& id, std::function<void(const QString&)> done)
{
    readPageFields({id}, [done = std::move(done)](const QStringList& values) { done(values.first()); });
}

void TZarnBrowserFrame::AutoRefresh()
{
    if (!options_.Has(BrowserOptions::AutoRefresh) || !Active())
        return;
    if (options_.refreshScript.trimmed().isEmpty()) {
        ReloadPage();
        return;
    }
    // Indirect eval runs the script at the page window's global scope.
    const QString script =
        QStringLiteral("(function(s){try{(0,eval)(s);return true;}catch(e){return false;}})(%1[0])")
            .arg(jsonArray({options_.refreshScript}));
    QPointer<TZarnBrowserFrame> self(this);
    wbMain_->page()->runJavaScript(script, QWebEngineScript::MainWorld, [self](const QVariant& ran) {
        if (self && !ran.toBool())
            self->ReloadPage();
    });
}

// Only the page's own close arrives here: the browser takes its keys itself,
// so there is nothing to translate for it.
void TZarnBrowserFrame::HandleMessage(const ipc::BusMessage& message, bool& handled)
{
    if (message.message != ipc::kCloseMessage)
        return;
    // In a tab the frame's parent is a page of the tab area; in a popup it is
    // the window, and the close is the frame's only when its browser holds the
    // window's focus (or nothing does).
    const QWidget* parent = parentWidget();
    if (parent && parent->isWindow()) {
        const QWidget* focus = parent->focusWidget();
        if (focus && focus != wbMain_ && !wbMain_->isAncestorOf(focus))
            return;
    }
    handled = true;
    SetActive(false);
    RequestClose();
}

// A redirect that keeps the method (307, 308) sends the form fields again:
// only to a host that may have them. Elsewhere the address is loaded plainly.
bool TZarnBrowserFrame::followRedirect(const QUrl& target)
{
    if (!postInFlight_ || PostTargetPolicy::FromConfiguration(Module() ? Module()->CurrentURL() : QString()).Allows(target))
        return true;
    qCWarning(lcBrowser) << "form fields not sent again to" << target.host() << "(not a configured service host)";
    postInFlight_ = false;
    QPointer<TZarnBrowserFrame> self(this);
    QTimer::singleShot(0, this, [self, target] {
        if (self)
            self->wbMain_->page()->load(target);
    });
    return false;
}

void TZarnBrowserFrame::wbMainDocumentComplete()
{
    postInFlight_ = false;
    documentComplete_ = true;
    pnlTitle_->hide();
    gifLoader_->hide();
    if (hideScrollBarsOnce) {
        wbMain_->page()->runJavaScript(QStringLiteral("if(document.body)document.body.style.overflow='hidden';"),
                                       QWebEngineScript::ApplicationWorld);
        hideScrollBarsOnce = false;
    }
    emit documentCompleted();
}

// The new window is taken at once (the request lasts only while this runs)
// into the browser of a popup window not yet shown: a page moved to another
// view or window later never paints there. What becomes of it is decided
// when the opener's page has told its fields.
void TZarnBrowserFrame::wbMainNewWindow2(QWebEngineNewWindowRequest& request)
{
    if (options_.Has(BrowserOptions::ExternalNewWindows)) {
        QDesktopServices::openUrl(request.requestedUrl());
        return;
    }
    if (options_.Has(BrowserOptions::SuppressNewWindows))
        return;
    QPointer<TPopupBrowserForm> popup(new TPopupBrowserForm);
    pendingPopups_.append(popup);
    auto* frame = new TBrowserPopupFrame;
    popup->SetFrame(frame);
    frame->HoldNewWindow(new TNewWindowPage(page_->profile(), frame->wbMain()));
    request.openIn(frame->wbMain()->page());
    QPointer<TZarnBrowserFrame> self(this);
    readPageFields({QStringLiteral("ZarnModuleName"), QStringLiteral("OpenModuleName"),
                    QStringLiteral("ZarnWindowTitle")},
                   [self, popup](const QStringList& fields) {
                       if (self && popup)
                           self->openNewWindow(popup, fields);
                   });
}

void TZarnBrowserFrame::openNewWindow(TPopupBrowserForm* pending, const QStringList& fields)
{
    pendingPopups_.removeAll(pending);
    const QString moduleName = fields[0].isEmpty() ? fields[1] : fields[0];
    if (!moduleName.isEmpty()) {
        delete pending;
        ipc::MessageBus& bus = ipc::MessageBus::Instance();
        bus.Send(ipc::MessageBus::IdOf(GetMainWindow()), ipc::kOpenModuleMessage, 0, moduleName);
        return;
    }
    TPopupBrowserForm* popup = popupFor(pending);
    if (!popup)
        return;
    QPointer<TZarnBrowserFrame> self(this);
    popup->OnClose = [self] {
        if (self)
            self->AutoRefresh();
    };
    TBrowserPopupFrame* frame = popup->Frame();
    frame->SetMainWindow(GetMainWindow());
    frame->pnlTitle()->hide();
    // Its URL is empty: activating it loads nothing over the new window.
    if (!options_.Has(BrowserOptions::PopupSlideIn))
        frame->SetActive(true);
    BrowserOptions copied = frame->Options();
    copied.bits = (copied.bits & ~BrowserOptions::PopupMaximized) | (options_.bits & BrowserOptions::PopupMaximized);
    frame->SetOptions(copied);
    frame->ShowNewWindow();

    const QString title = fields[2].trimmed().isEmpty() ? options_.popupTitle : fields[2].trimmed();
    placePopup(popup, title);
}

// The window the new one is shown in; null when the user keeps the popup
// that is open. The one popup of option ReusePopup is the latest window:
// the page cannot move into the former one (see wbMainNewWindow2).
TPopupBrowserForm* TZarnBrowserFrame::popupFor(TPopupBrowserForm* pending)
{
    if (!options_.Has(BrowserOptions::ReusePopup)) {
        pending->FreeOnClose = true;
        return pending;
    }
    if (popup_ && popup_->isVisible() && options_.Has(BrowserOptions::AskBeforeReplace)) {
        const auto answer = ZarnMessageBox::Show(
            this, QStringLiteral("您已经打开一个窗口，如果打开新的窗口将关闭原来的窗口。\r\n是否继续打开新窗口？"),
            QStringLiteral("系统提示"), ZarnMessageBox::Icon::Information, QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            delete pending;
            popup_->show();
            popup_->raise();
            return nullptr;
        }
    }
    delete popup_.data();
    popup_ = pending;
    popup_->FreeOnClose = false;
    return popup_;
}

void TZarnBrowserFrame::placePopup(TPopupBrowserForm* popup, const QString& title) const
{
    const TZarnSytemConfig* config = TZarnSytemConfig::Instance();
    const QString mainTitle = config ? config->Text(ConfigKey::MainTitle) : QString();
    popup->setWindowTitle(title.isEmpty() ? mainTitle : title);
    popup->setWindowFlag(Qt::WindowStaysOnTopHint, options_.Has(BrowserOptions::PopupStaysOnTop));

    const bool slideIn = options_.Has(BrowserOptions::PopupSlideIn);
    const bool fixedBorder = options_.Has(BrowserOptions::PopupFixedBorder);
    const bool maximized = options_.Has(BrowserOptions::PopupMaximized) && !fixedBorder && !slideIn;
    const QSize size(options_.popupWidth != 0 ? options_.popupWidth : 630,
                     options_.popupHeight != 0 ? options_.popupHeight : 530);
    if (!maximized)
        popup->resize(size);
    if (fixedBorder)
        popup->SetFixedBorder();
    if (slideIn) {
        popup->PlaceOffScreen();
        popup->setAttribute(Qt::WA_ShowWithoutActivating);
        popup->show();
        popup->Timer1()->start();
        return;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->geometry().size() : QSize(1024, 768);
    popup->move(TPopupBrowserForm::DesignedPosition(options_, popup->size(), screenSize));
    if (maximized)
        popup->showMaximized();
    else
        popup->show();
}

void TZarnBrowserFrame::HoldNewWindow(TNewWindowPage* page)
{
    attachPage(page);
}

void TZarnBrowserFrame::ShowNewWindow()
{
    pnlTitle_->show();
    gifLoader_->hide();
    documentComplete_ = false;
    auto* page = qobject_cast<TNewWindowPage*>(page_.data());
    // A window that loaded while held sends no more signals.
    if (page && !page->Release() && page->Loaded())
        wbMainDocumentComplete();
}
