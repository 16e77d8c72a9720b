// The co-browsing window: its widgets, the tool bar, the navigations it
// shares and the scroll bars that drive the page.
#include "TCoBrowseFrom.h"

#include "IMConstants.h"
#include "Registry.h"
#include "TJabberIQ.h"
#include "TJabberSession.h"
#include "TResponders.h"
#include "TXMLTag.h"
#include "TCoBrowseOverlay.h"
#include "TCoBrowsePage.h"
#include "TColorBox.h"
#include "TZarnGlobals.h"
#include "TypedUrls.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <stdexcept>

namespace {

constexpr int kClientWidth = 792;
constexpr int kClientHeight = 549;

// The document's scroll size, as [width, height].
const char kMeasure[] =
    "(function(){var d=document.documentElement,b=document.body;"
    "return [Math.max(d?d.scrollWidth:0,b?b.scrollWidth:0),Math.max(d?d.scrollHeight:0,b?b.scrollHeight:0)];})()";

} // namespace

TCoBrowseFrom::TCoBrowseFrom(TJabberSession& session, bool initiator, QWidget* parent)
    : TMivoBaseForm(parent, Qt::Dialog), m_session(session), m_initiator(initiator)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("CoBrowseFrom"));
    setWindowTitle(CoBrowse::Caption);
    BuildWidgets();
    LoadTypedUrls();
    resize(kClientWidth, kClientHeight);
    SetBothFlags();
    // The contact killed or quit: its windows send nothing more, and its
    // presence going is the last word.
    m_presenceWatch = std::make_unique<TFactoryResponder>(
        session, QStringLiteral("/packet/presence[@type=\"unavailable\"]"),
        [this](TXMLTag& packet) { ContactLeft(packet.GetAttribute(QStringLiteral("from"))); });
    // Logging out or quitting ends the session here while the stream can
    // still carry its close.
    m_disconnectListener = session.RegisterCallback(IMConst::EvDisconnecting, [this](const QString&, TXMLTag*) {
        if (!m_closing)
            close();
    });
    if (!m_initiator) {
        m_toolBar->setEnabled(false);
        m_hbar->setEnabled(false);
        m_vbar->setEnabled(false);
    }
}

TCoBrowseFrom::~TCoBrowseFrom()
{
    m_session.UnRegisterCallback(std::exchange(m_disconnectListener, -1));
    // A window freed without being closed (the program's exit frees its
    // windows) still tells the contact that the session ends.
    if (!std::exchange(m_closing, true))
        SendCommand(CoBrowse::Close);
    // Freeing an unanswered request cancels it.
    for (TJabberIQ* iq : std::exchange(m_pending, {}))
        delete iq;
    // The page calls its waiting script callbacks as it goes: it goes while
    // this window is still whole, and tells it nothing more.
    m_presenceWatch.reset();
    m_overlay->ScrollOffset = nullptr;
    m_page->OnNavigate = nullptr;
    m_page->OnNewWindow = nullptr;
    m_page->disconnect(this);
    delete std::exchange(m_view, nullptr);
}

void TCoBrowseFrom::BuildWidgets()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildToolBar();
    layout->addWidget(m_toolBar);

    auto* area = new QGridLayout;
    area->setSpacing(0);
    auto* stack = new QWidget(this);
    stack->setObjectName(QStringLiteral("pnlBrowser"));
    auto* layers = new QStackedLayout(stack);
    layers->setStackingMode(QStackedLayout::StackAll);
    m_view = new QWebEngineView(stack);
    m_view->setObjectName(QStringLiteral("EmbeddedWB1"));
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_page = new TCoBrowsePage(m_view);
    m_view->setPage(m_page);
    m_view->installEventFilter(this);
    m_overlay = new TCoBrowseOverlay(m_strokes, stack);
    m_overlay->ScrollOffset = [this] { return PageOffset(); };
    m_overlay->PenColor = [this] { return m_color->Selected(); };
    m_overlay->OnStroke = [this](TMivoWebDraw stroke) { StrokeDrawn(std::move(stroke)); };
    layers->addWidget(m_view);
    layers->addWidget(m_overlay);
    layers->setCurrentWidget(m_overlay);
    m_vbar = new QScrollBar(Qt::Vertical, this);
    m_vbar->setObjectName(QStringLiteral("ScrollBar2"));
    m_vbar->setRange(0, 0);
    m_vbar->setEnabled(false);
    m_hbar = new QScrollBar(Qt::Horizontal, this);
    m_hbar->setObjectName(QStringLiteral("ScrollBar1"));
    m_hbar->setRange(0, 0);
    m_hbar->hide();
    area->addWidget(stack, 0, 0);
    area->addWidget(m_vbar, 0, 1);
    area->addWidget(m_hbar, 1, 0);
    layout->addLayout(area, 1);

    connect(m_hbar, &QScrollBar::valueChanged, this, [this] { BarsChanged(); });
    connect(m_vbar, &QScrollBar::valueChanged, this, [this] { BarsChanged(); });
    m_page->OnNavigate = [this](const QUrl& url, QWebEnginePage::NavigationType) { return NavigationStarting(url); };
    m_page->OnNewWindow = [this] { return NewWindow(); };
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] { m_loading = true; });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) { LoadFinished(ok); });
    connect(m_page, &QWebEnginePage::contentsSizeChanged, this, [this] { MeasureDocument(); });
    connect(m_page, &QWebEnginePage::scrollPositionChanged, m_overlay, qOverload<>(&QWidget::update));
}

void TCoBrowseFrom::BuildToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_address = new QComboBox(m_toolBar);
    m_address->setObjectName(QStringLiteral("cbURL"));
    m_address->setEditable(true);
    m_address->setInsertPolicy(QComboBox::NoInsert);
    m_address->setMinimumWidth(300);
    m_address->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_address->lineEdit()->installEventFilter(this);
    connect(m_address, &QComboBox::activated, this, [this](int index) { AddressActivated(index); });
    m_toolBar->addWidget(m_address);
    const auto add = [this](const QString& name, const QString& text, auto slot) {
        QAction* action = m_toolBar->addAction(text);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add(QStringLiteral("btnGo"), QStringLiteral("转到"), [this] { GoClick(); });
    add(QStringLiteral("btnBack"), QStringLiteral("后退"), [this] { BackClick(); });
    add(QStringLiteral("btnForward"), QStringLiteral("前进"), [this] { ForwardClick(); });
    add(QStringLiteral("btnStop"), QStringLiteral("停止"), [this] { m_page->triggerAction(QWebEnginePage::Stop); });
    add(QStringLiteral("btnRefresh"), QStringLiteral("刷新"), [this] { m_page->triggerAction(QWebEnginePage::Reload); });
    add(QStringLiteral("btnClear"), QStringLiteral("清除"), [this] { ClearClick(); });
    QAction* draw = add(QStringLiteral("btnDraw"), QStringLiteral("画线"), [this](bool on) { m_overlay->SetDrawing(on); });
    draw->setCheckable(true);
    m_color = new TColorBox(m_toolBar);
    m_toolBar->addWidget(m_color);
}

QAction* TCoBrowseFrom::Command(const QString& name) const
{
    for (QAction* action : m_toolBar->actions())
        if (action->objectName() == name)
            return action;
    return nullptr;
}

// --- The address box ---------------------------------------------------------

void TCoBrowseFrom::LoadTypedUrls()
{
    const registry::Registry hives(TZarnGlobals::Instance().EtcFolder());
    m_address->addItems(TypedUrls::Read(hives.hive(registry::Root::CurrentUser)));
    m_address->setCurrentIndex(-1);
    m_address->setEditText(QString());
}

void TCoBrowseFrom::SaveTypedUrls()
{
    QStringList urls;
    for (int i = 0; i < m_address->count(); ++i)
        urls << m_address->itemText(i);
    try {
        registry::Registry hives(TZarnGlobals::Instance().EtcFolder());
        TypedUrls::Write(hives.hive(registry::Root::CurrentUser), urls);
    } catch (const std::exception&) {
        // The list is a convenience; browsing goes on without it.
    }
}

void TCoBrowseFrom::AddressActivated(int index)
{
    // An entry picked from the dropped-down list goes to the top.
    if (index < 0)
        return;
    const QString text = m_address->itemText(index);
    m_address->removeItem(index);
    m_address->insertItem(0, text);
    m_address->setCurrentIndex(0);
    m_address->lineEdit()->selectAll();
}

void TCoBrowseFrom::GoClick()
{
    const QString text = m_address->currentText().trimmed();
    if (text.isEmpty())
        return;
    const QUrl url = QUrl::fromUserInput(text);
    // Refused before the engine sees it: a load it starts and then cancels
    // leaves the page's address at the refused one for a while.
    if (Refused(url))
        return;
    SetBothFlags();
    m_address->insertItem(0, text);
    while (m_address->count() > CoBrowse::TypedUrlCount)
        m_address->removeItem(m_address->count() - 1);
    m_address->setCurrentIndex(0);
    SaveTypedUrls();
    m_page->load(url);
}

void TCoBrowseFrom::BackClick()
{
    SetBothFlags();
    m_page->triggerAction(QWebEnginePage::Back);
}

void TCoBrowseFrom::ForwardClick()
{
    SetBothFlags();
    m_page->triggerAction(QWebEnginePage::Forward);
}

void TCoBrowseFrom::ClearClick()
{
    RemoveStrokes();
    if (m_initiator)
        SendCommand(CoBrowse::Clear);
}

// --- Shared navigations ------------------------------------------------------

void TCoBrowseFrom::SetBothFlags()
{
    m_armed = true;
    m_pageDone = true;
}

void TCoBrowseFrom::RemoveStrokes()
{
    m_strokes.clear();
    PaintStrokes();
}

void TCoBrowseFrom::PaintStrokes()
{
    m_overlay->update();
}

bool TCoBrowseFrom::NavigateTo(const QString& address)
{
    if (!IsSharedAddress(address))
        return false;
    SetBothFlags();
    m_address->setEditText(address);
    RemoveStrokes();
    m_page->load(QUrl(address.trimmed()));
    return true;
}

bool TCoBrowseFrom::Refused(const QUrl& url)
{
    // The contact's window opens web addresses only: the leader refuses
    // another one (a local file) with its reason, and the session goes on.
    if (!m_initiator || IsSharedUrl(url))
        return false;
    Toast(CoBrowse::ToastNotShared);
    return true;
}

bool TCoBrowseFrom::NavigationStarting(const QUrl& url)
{
    // Frames and redirects while a page loads are not shared.
    if (!m_armed || !m_pageDone)
        return true;
    if (Refused(url))
        return false;
    m_armed = false;
    m_pageDone = false;
    m_wantedScroll.reset();
    RemoveStrokes();
    m_currentUrl = SharedAddressText(url);
    {
        // The new page starts at the top by itself; nothing to send.
        const QSignalBlocker h(m_hbar);
        const QSignalBlocker v(m_vbar);
        m_hbar->setValue(0);
        m_vbar->setValue(0);
    }
    if (m_initiator)
        SendCommand(CoBrowse::Url, m_currentUrl);
    return true;
}

void TCoBrowseFrom::LoadFinished(bool)
{
    m_loading = false;
    SetBothFlags();
    m_address->setEditText(m_page->url().toString());
    MeasureDocument();
}

QWebEnginePage* TCoBrowseFrom::NewWindow()
{
    // Only from a page that has finished loading, as a link the user followed.
    if (!m_armed || m_loading)
        return nullptr;
    if (m_hidden)
        m_hidden->deleteLater();
    m_hidden = new TCoBrowseHiddenPage(this);
    m_hidden->OnAddress = [this](const QUrl& url) { NewWindowAddress(url); };
    return m_hidden;
}

void TCoBrowseFrom::NewWindowAddress(const QUrl& url)
{
    m_newWindowUrl = url;
    if (m_hidden)
        m_hidden->deleteLater();
    SetBothFlags();
    m_page->load(url);
}

// --- Scrolling ---------------------------------------------------------------

void TCoBrowseFrom::MeasureDocument()
{
    QPointer<TCoBrowseFrom> self(this);
    m_page->runJavaScript(QString::fromLatin1(kMeasure), [self](const QVariant& result) {
        const QVariantList size = result.toList();
        if (self && self->m_view && size.size() == 2)
            self->UpdateBars(size[0].toInt(), size[1].toInt());
    });
}

void TCoBrowseFrom::UpdateBars(int docWidth, int docHeight)
{
    const QSize area = m_view->size();
    const bool tall = docHeight > area.height();
    m_vbar->setMaximum(tall ? docHeight - area.height() : 0);
    m_vbar->setPageStep(std::max(1, area.height()));
    m_vbar->setEnabled(tall && m_initiator);
    const bool wide = docWidth > area.width();
    m_hbar->setMaximum(wide ? docWidth - area.width() : 0);
    m_hbar->setPageStep(std::max(1, area.width()));
    m_hbar->setEnabled(wide && m_initiator);
    m_hbar->setVisible(wide);
    if (m_wantedScroll) {
        m_hbar->setValue(m_wantedScroll->X);
        m_vbar->setValue(m_wantedScroll->Y);
    }
}

void TCoBrowseFrom::ScrollTo(const QString& text)
{
    const std::optional<TScrollPos> pos = ScrollFromHex(text);
    if (!pos)
        return;
    // The page may still be loading: the position is taken again when its
    // length is known.
    m_wantedScroll = pos;
    m_hbar->setValue(pos->X);
    m_vbar->setValue(pos->Y);
}

void TCoBrowseFrom::BarsChanged()
{
    // A bar the page does not need counts as 0. The viewer's bars are
    // disabled for its user, yet they carry the received position.
    const auto position = [](const QScrollBar* bar) {
        return bar->isHidden() || bar->maximum() <= 0 || bar->value() < 0 ? 0 : bar->value();
    };
    const int x = position(m_hbar);
    const int y = position(m_vbar);
    m_page->runJavaScript(QStringLiteral("window.scrollTo(%1,%2)").arg(x).arg(y));
    if (m_initiator)
        SendCommand(CoBrowse::Scroll, ScrollToHex(x, y));
}

QPoint TCoBrowseFrom::PageOffset() const
{
    return m_page->scrollPosition().toPoint();
}

// --- Strokes -----------------------------------------------------------------

void TCoBrowseFrom::StrokeDrawn(TMivoWebDraw stroke)
{
    // A stroke of one point has no text form: neither sent nor kept.
    const QString text = WebDrawToHex(stroke);
    if (text.isEmpty() || int(m_strokes.size()) >= TMivoWebDraw::MaxStrokes)
        return;
    m_strokes.push_back(std::move(stroke));
    PaintStrokes();
    SendCommand(CoBrowse::Draw, text);
}

// --- Closing -----------------------------------------------------------------

void TCoBrowseFrom::closeEvent(QCloseEvent* event)
{
    if (!m_closing) {
        m_closing = true;
        SendCommand(CoBrowse::Close);
    }
    TMivoBaseForm::closeEvent(event);
}

bool TCoBrowseFrom::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::Resize)
        MeasureDocument();
    if (watched == m_address->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !m_address->view()->isVisible()) {
            GoClick();
            return true;
        }
    }
    return TMivoBaseForm::eventFilter(watched, event);
}
