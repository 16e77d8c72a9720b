/*
 * Shows one conversation's XML log as an HTML page in a web view. SetJid and Refresh both lead to
 * Navigate, which finds the log, has TransformLog turn it into HTML, writes that to a file in the
 * window's temporary folder and points the view at it. The interceptor and Navigate share one
 * address: a request passes only if it equals that address or about:blank. m_html and m_pageUrl
 * record what Navigate last produced, and DeleteLog resets both. RegisterMsgHistoryWindow hooks
 * the window into the messaging windows, which open it by JID.
 */
#include "TfmMsgHistory.h"

#include "LogTransform.h"
#include "SafeFileWriter.h"
#include "TJabberSession.h"
#include "TMessageLog.h"
#include "TMessagingWindows.h"
#include "TMivoWindows.h"
#include "TMsgLogBook.h"
#include "TfrmMivo.h"
#include "IMConstants.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

const QUrl kBlank(QStringLiteral("about:blank"));

// Lets the view load the page file it was given and nothing else: the
// page holds other people's text, which must not fetch anything.
class PageOnlyInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    explicit PageOnlyInterceptor(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}
    // Empty until Navigate first sets it, so up to then only about:blank gets through.
    QUrl Allowed;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        // The whole address must match, so an image or link in a message is blocked even when it
        // names another file in the same folder.
        if (url != Allowed && url != kBlank)
            info.block(true);
    }
};

} // namespace

// The session is kept by reference and must outlive the window.
TfmMsgHistory::TfmMsgHistory(TJabberSession& session, QWidget* parent) : TMivoBaseForm(parent), m_session(session)
{
    setObjectName(QStringLiteral("TfmMsgHistory"));
    setWindowTitle(QStringLiteral("消息管理"));
    // Closing destroys the object, so it has to be created with new, and pointers to it dangle
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    m_menuBar = new QMenuBar(this);
    QMenu* file = m_menuBar->addMenu(QStringLiteral("文件(&F)"));
    file->addAction(QStringLiteral("退出(&X)"), this, &QWidget::close)->setObjectName(QStringLiteral("mnuExit"));
    QMenu* actions = m_menuBar->addMenu(QStringLiteral("操作(&A)"));
    actions->addAction(QStringLiteral("删除全部"), this, &TfmMsgHistory::DeleteAllTextLogs)->setObjectName(QStringLiteral("mnuDeleteAll"));

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_toolBar->addAction(QStringLiteral("搜索"), this, &TfmMsgHistory::ShowFindBar)->setObjectName(QStringLiteral("btnSearch"));
    m_toolBar->addAction(QStringLiteral("刷新"), this, &TfmMsgHistory::Refresh)->setObjectName(QStringLiteral("btnRefresh"));
    m_toolBar->addAction(QStringLiteral("删除"), this, &TfmMsgHistory::DeleteLog)->setObjectName(QStringLiteral("btnDelete"));
    m_toolBar->addAction(QStringLiteral("返回"), this, &TfmMsgHistory::BackToMain)->setObjectName(QStringLiteral("btnReturn"));

    m_findBox = new QLineEdit(this);
    m_findBox->setObjectName(QStringLiteral("edtFind"));
    m_findBox->setPlaceholderText(QStringLiteral("查找"));
    m_findBox->setClearButtonEnabled(true);
    m_findBox->hide();
    connect(m_findBox, &QLineEdit::returnPressed, this, &TfmMsgHistory::FindNext);

    // A profile of its own, kept in memory: no cookies, cache or scripts.
    m_profile = new QWebEngineProfile(this);
    // The member is a plain QObject pointer because the class is local to this source file; hence
    // the casts wherever it is used.
    m_interceptor = new PageOnlyInterceptor(m_profile);
    m_profile->setUrlRequestInterceptor(static_cast<PageOnlyInterceptor*>(m_interceptor));
    m_browser = new QWebEngineView(this);
    m_browser->setObjectName(QStringLiteral("HisBrowser"));
    // The view is the page's parent, so deleting the view in the destructor deletes the page too.
    auto* page = new QWebEnginePage(m_profile, m_browser);
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    m_browser->setPage(page);
    connect(m_browser, &QWebEngineView::loadFinished, this, &TfmMsgHistory::pageLoaded);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(m_menuBar);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_findBox);
    layout->addWidget(m_browser, 1);
    resize(640, 480);
}

TfmMsgHistory::~TfmMsgHistory()
{
    // The view and its page go before their profile.
    delete m_browser;
    m_browser = nullptr;
}

void TfmMsgHistory::SetJid(const QString& jid)
{
    m_jid = jid;
    Navigate();
}

QString TfmMsgHistory::LogFile() const
{
    // Looked up afresh on each call, so a log created or removed since the last page is noticed.
    return m_jid.isEmpty() ? QString() : FindXmlLog(LogFolder(m_session), m_jid);
}

void TfmMsgHistory::Navigate()
{
    // Reset first, so that a missing log or a failed transform leaves a blank page instead of the
    // previous contact's.
    m_html.clear();
    m_pageUrl = kBlank;
    m_browser->setUrl(kBlank);
    const QString log = LogFile();
    if (log.isEmpty())
        return;
    TLogPage page = TransformLog(log);
    if (!page.Ok) {
        TMessagingWindows::Current().ShowToast(QStringLiteral("无法显示对话记录: %1").arg(page.FailedFile), IMConst::ToastImage);
        return;
    }
    m_html = page.Html;
    // Pages of long logs pass the size a data URL takes: the page is a file of
    // the window's own folder, the only address its view may load.
    const QString target = m_pageDir.filePath(QStringLiteral("history.html"));
    SafeFileWriter out(target);
    // The checks run left to right: commit is reached only after every byte was written, and a
    // short write counts as failure.
    if (!m_pageDir.isValid() || !out.open(QIODevice::WriteOnly) || out.write(m_html) != m_html.size() || !out.commit())
        return;
    m_pageUrl = QUrl::fromLocalFile(target);
    // Must be set before setUrl, or the interceptor would block the page's own request.
    static_cast<PageOnlyInterceptor*>(m_interceptor)->Allowed = m_pageUrl;
    m_browser->setUrl(m_pageUrl);
    // The view loads in its own process meanwhile.
    FreeInBackground(std::move(page.Trees));
}

void TfmMsgHistory::Refresh()
{
    Navigate();
}

void TfmMsgHistory::DeleteLog()
{
    const QString log = LogFile();
    // If the file can't be removed, the page stays as it is.
    if (log.isEmpty() || !QFile::remove(log))
        return;
    m_html.clear();
    m_pageUrl = kBlank;
    m_browser->setUrl(kBlank);
}

void TfmMsgHistory::ShowFindBar()
{
    m_findBox->show();
    m_findBox->setFocus();
    m_findBox->selectAll();
}

void TfmMsgHistory::FindNext()
{
    // Repeating the same text moves on to the next match; an empty text clears the highlighting.
    m_browser->page()->findText(m_findBox->text());
}

void TfmMsgHistory::BackToMain()
{
    if (TfrmMivo* main = TfrmMivo::Instance())
        TMessagingWindows::Current().ForceForegroundWindow(main);
}

void TfmMsgHistory::DeleteAllTextLogs()
{
    // Takes the whole session, not just this window's JID.
    ClearAllLogs(m_session);
}

TfmMsgHistory* ShowMsgHistory(TJabberSession& session, const QString& jid)
{
    auto* form = new TfmMsgHistory(session);
    form->show();
    form->SetJid(jid);
    return form;
}

void RegisterMsgHistoryWindow()
{
    TMivoWindows::Install().SetMsgHistoryViewer([](const QString& jid) {
        // MainSession is read when a window is requested, not at registration; without a session
        // nothing opens.
        if (MainSession)
            ShowMsgHistory(*MainSession, jid);
    });
}

#include "TfmMsgHistory.moc"
