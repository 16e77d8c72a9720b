/*
 * Edits the global configuration on three tabs: service rows, proxy settings and the autorun
 * switch. Each page keeps a copy of what it last loaded or saved, and comparing with that copy
 * tells whether the user has unsaved edits. Saving writes the page that is showing, reloads the
 * configuration, passes it to the proxy and then refreshes unedited rows on the other pages.
 * Closing asks before edits are dropped. The address test runs on a worker thread with copied
 * data, and its lines travel through a queued signal to a modal console.
 */
#include "TZarnSystemConfigForm.h"

#include "DataFolderActions.h"
#include "SystemRoutines.h"
#include "TOSCUConsoleForm.h"
#include "TZarnCommonThreadExecutor.h"
#include "TZarnGlobals.h"
#include "TZarnProxy.h"
#include "TZarnSytemConfig.h"
#include "UrlProbe.h"
#include "ZarnMessageBox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("系统配置");

TZarnSytemConfig& config()
{
    return *TZarnSytemConfig::Instance();
}

QWidget* makePage(const QString& objectName, const QString& text, QWidget* content)
{
    // Made without a parent: the layout gives the content to the page, and addTab later gives the
    // page to the tab widget, so both are deleted with the form.
    auto* page = new QWidget;
    page->setObjectName(objectName);
    auto* layout = new QVBoxLayout(page);
    if (!text.isEmpty())
        layout->addWidget(new QLabel(text, page));
    layout->addWidget(content, 1);
    return page;
}

QString textOf(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

} // namespace

// Carries the address test's lines from the worker to the console, queued,
// so that they arrive in the order the worker wrote them.
class AddressTestRelay : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void line(const QString& text);
};

TZarnSystemConfigForm::TZarnSystemConfigForm(QWidget* parent)
    : TZarnCustomForm(parent), ProbeTimeoutMs(kUrlProbeTimeoutMs), pages_(new QTabWidget(this)),
      vgPrefs_(new ZarnPropertyGrid), gridProxy_(new ZarnPropertyGrid),
      checkboxAutoRun_(new QCheckBox(QStringLiteral("  开机自动运行程序"))),
      btnTest_(new QPushButton(QStringLiteral("测试"), this)), btnApply_(new QPushButton(QStringLiteral("保存"), this)),
      btnReset_(new QPushButton(QStringLiteral("重置"), this)), btnExit_(new QPushButton(QStringLiteral("退出"), this))
{
    setObjectName(QStringLiteral("TZarnSystemConfigForm"));
    setWindowTitle(kCaption);
    resize(520, 440);
    pages_->setObjectName(QStringLiteral("cxPageControlSysConfig"));
    vgPrefs_->setObjectName(QStringLiteral("vgPrefs"));
    gridProxy_->setObjectName(QStringLiteral("cxVerticalGridProxy"));
    checkboxAutoRun_->setObjectName(QStringLiteral("checkboxAutoRun"));
    btnTest_->setObjectName(QStringLiteral("btnTest"));
    btnApply_->setObjectName(QStringLiteral("btnApply"));
    btnReset_->setObjectName(QStringLiteral("btnReset"));
    btnExit_->setObjectName(QStringLiteral("btnExit"));
    btnApply_->setDefault(true);

    pageService_ = makePage(QStringLiteral("cxTabSheetSysconfig"), QStringLiteral("在下表中编辑各项系统配置。"), vgPrefs_);
    pageProxy_ = makePage(QStringLiteral("cxTabSheetProxy"), QStringLiteral("从下表中选择和编辑各类系统属性。"),
                          gridProxy_);
    auto* general = new QWidget;
    auto* generalLayout = new QVBoxLayout(general);
    generalLayout->addWidget(checkboxAutoRun_);
    generalLayout->addStretch();
    pageGeneral_ = makePage(QStringLiteral("cxTabSheetComConfig"), QString(), general);
    pages_->addTab(pageService_, QStringLiteral("服务配置"));
    pages_->addTab(pageProxy_, QStringLiteral("代理配置"));
    pages_->addTab(pageGeneral_, QStringLiteral("常规设置"));
    AddProxyRows(*gridProxy_, QStringLiteral("vgPrefsNetwork"), QStringLiteral("网络代理设置"), kProxyRows);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnTest_);
    buttons->addStretch();
    buttons->addWidget(btnApply_);
    buttons->addWidget(btnReset_);
    buttons->addWidget(btnExit_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_, 1);
    layout->addLayout(buttons);

    executor_ = new TZarnCommonThreadExecutor(this);
    executor_->ShowProgress = false;
    connect(executor_, &TZarnCommonThreadExecutor::done, this, [this] { addressTestEnded(); });

    connect(pages_, &QTabWidget::currentChanged, this, [this] { pageChanged(); });
    connect(gridProxy_, &ZarnPropertyGrid::valueChanged, this, [this](const QString& name) {
        // Only the connection type and the password switch apply the rule again; edits to the
        // host, port, user name or password rows do not.
        if (name == kProxyRows.type || name == kProxyRows.needPassword)
            ApplyConnectionTypeRule(*gridProxy_, kProxyRows);
    });
    connect(btnApply_, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(btnReset_, &QPushButton::clicked, this, [this] { btnResetClick(); });
    connect(btnTest_, &QPushButton::clicked, this, [this] { TestAddresses(); });
    connect(btnExit_, &QPushButton::clicked, this, [this] { close(); });
}

TZarnSystemConfigForm::~TZarnSystemConfigForm()
{
    // The worker writes to the relay: it ends before anything else goes.
    delete executor_;
}

void TZarnSystemConfigForm::showEvent(QShowEvent* event)
{
    TZarnCustomForm::showEvent(event);
    // A spontaneous event comes from the window system, such as when a minimised window is
    // restored; reloading then would discard unsaved edits.
    if (!event->spontaneous())
        FormShow();
}

void TZarnSystemConfigForm::FormShow()
{
    // An earlier show may have hidden this tab, so it is made visible before the rows decide
    // again.
    pages_->setTabVisible(0, true);
    pages_->setCurrentIndex(0);
    BuildConfigGrid();
    LoadProxyPage();
    LoadGeneralPage();
    if (vgPrefs_->EditorNames().isEmpty()) {
        pages_->setTabVisible(0, false);
        pages_->setCurrentIndex(1);
    }
    // Called directly because currentChanged is not emitted when the index stays the same, and the
    // test button would keep an old state.
    pageChanged();
}

void TZarnSystemConfigForm::pageChanged()
{
    btnTest_->setVisible(pages_->currentWidget() == pageService_);
}

void TZarnSystemConfigForm::BuildConfigGrid()
{
    FillConfigGrid(*vgPrefs_, config(), 0);
    serviceLoaded_ = GridSnapshot(*vgPrefs_);
}

void TZarnSystemConfigForm::LoadProxyPage()
{
    LoadProxyRows(*gridProxy_, kProxyRows, config());
    proxyLoaded_ = GridSnapshot(*gridProxy_);
}

void TZarnSystemConfigForm::LoadGeneralPage()
{
    autoRunLoaded_ = config().Flag(ConfigKey::RunOnOSStartup);
    checkboxAutoRun_->setChecked(autoRunLoaded_);
}

void TZarnSystemConfigForm::SaveConfigGrid()
{
    // The autorun switch is a row of this page too: the desktop's entry
    // follows it whichever page changed it.
    const bool autoRun = config().Flag(ConfigKey::RunOnOSStartup);
    ::SaveConfigGrid(*vgPrefs_, config(), 0);
    config().Load();
    // Read only after Load(), so the comparison sees the reloaded value. If the flag was off and
    // the row was switched on, false differs from true and SetAutoRun(true) runs; an unchanged
    // flag leaves the desktop's entry alone.
    const bool nowAutoRun = config().Flag(ConfigKey::RunOnOSStartup);
    if (nowAutoRun != autoRun)
        SetAutoRun(nowAutoRun, TZarnGlobals::Instance().BinFolder());
}

bool TZarnSystemConfigForm::SaveProxyPage()
{
    // Checked before the first Set, so refused values leave the stored proxy settings untouched.
    if (!CheckProxyRows(this, *gridProxy_, kProxyRows))
        return false;
    TZarnSytemConfig& c = config();
    c.Set(ConfigKey::ProxyType, textOf(gridProxy_->Value(kProxyRows.type)));
    c.Set(ConfigKey::ProxyHost, textOf(gridProxy_->Value(kProxyRows.host)));
    c.Set(ConfigKey::ProxyPort, textOf(gridProxy_->Value(kProxyRows.port)));
    c.Set(ConfigKey::NeedProxyAuthentication, gridProxy_->Value(kProxyRows.needPassword).toBool());
    c.Set(ConfigKey::ProxyUserName, textOf(gridProxy_->Value(kProxyRows.userName)));
    c.Set(ConfigKey::ProxyPassword, textOf(gridProxy_->Value(kProxyRows.password)));
    return true;
}

void TZarnSystemConfigForm::SaveGeneralPage()
{
    const bool autoRun = checkboxAutoRun_->isChecked();
    config().Set(ConfigKey::RunOnOSStartup, autoRun);
    SetAutoRun(autoRun, TZarnGlobals::Instance().BinFolder());
}

void TZarnSystemConfigForm::btnApplyClick()
{
    QWidget* page = pages_->currentWidget();
    try {
        if (page == pageService_) {
            if (!CheckPortRows(this, *vgPrefs_))
                return;
            SaveConfigGrid();
        } else if (page == pageProxy_ && !SaveProxyPage()) {
            // Reached only when the proxy check refused the values. After a successful proxy save
            // the condition is false, the next branch does not match either, and control goes on
            // to the reload below.
            return;
        } else if (page == pageGeneral_) {
            SaveGeneralPage();
        }
        // The order matters: the proxy and pageSaved both read the configuration, so it is
        // reloaded first. An exception before pageSaved leaves the old copies in place, so an
        // edited page still counts as edited.
        config().Load();
        TZarnProxy::Instance().LoadSettings(config());
        pageSaved(page);
    } catch (...) {
        ShowCurrentError(this, kCaption);
        return;
    }
    ZarnMessageBox::Show(this, QStringLiteral("系统配置保存成功。"), kCaption, ZarnMessageBox::Icon::Information);
}

void TZarnSystemConfigForm::pageSaved(QWidget* saved)
{
    // Some keys show on two pages (the service page lists every visible
    // row): the other pages take what was just stored wherever the user has
    // not typed, so that their own save never writes back an old copy.
    if (saved == pageService_) {
        serviceLoaded_ = GridSnapshot(*vgPrefs_);
    } else {
        // Never shown: this grid only yields the stored values to compare with. If autorun was
        // loaded as off here and the general page stored on, an untouched row becomes on, while a
        // row the user typed in keeps its text.
        ZarnPropertyGrid fresh;
        FillConfigGrid(fresh, config(), 0);
        RefreshUneditedRows(*vgPrefs_, serviceLoaded_, GridSnapshot(fresh));
    }
    if (saved == pageProxy_) {
        proxyLoaded_ = GridSnapshot(*gridProxy_);
    } else {
        ZarnPropertyGrid fresh;
        AddProxyRows(fresh, QStringLiteral("vgPrefsNetwork"), QString(), kProxyRows);
        LoadProxyRows(fresh, kProxyRows, config());
        RefreshUneditedRows(*gridProxy_, proxyLoaded_, GridSnapshot(fresh));
        // The refresh may have changed the connection type, so the rule for the dependent rows is
        // applied again.
        ApplyConnectionTypeRule(*gridProxy_, kProxyRows);
    }
    // An edited box is kept: loaded off and ticked by the user, true differs from false, so saving
    // the proxy page does not reload it.
    if (saved == pageGeneral_ || checkboxAutoRun_->isChecked() == autoRunLoaded_)
        LoadGeneralPage();
}

bool TZarnSystemConfigForm::PageChanged(QWidget* page) const
{
    // Values are compared, not edits recorded: typing something and then restoring the old text
    // counts as unchanged.
    if (page == pageService_)
        return GridSnapshot(*vgPrefs_) != serviceLoaded_;
    if (page == pageProxy_)
        return GridSnapshot(*gridProxy_) != proxyLoaded_;
    if (page == pageGeneral_)
        return checkboxAutoRun_->isChecked() != autoRunLoaded_;
    return false;
}

bool TZarnSystemConfigForm::CloseQuery()
{
    // Every show reloads the pages from the table, so whatever was typed and
    // not saved would be gone without a word.
    if (!PageChanged(pageService_) && !PageChanged(pageProxy_) && !PageChanged(pageGeneral_))
        return true;
    if (!askDiscard())
        return false;
    // Reloading makes every page equal its stored copy, so a further CloseQuery finds no edits and
    // does not ask twice.
    BuildConfigGrid();
    LoadProxyPage();
    LoadGeneralPage();
    return true;
}

bool TZarnSystemConfigForm::askDiscard()
{
    return ZarnMessageBox::Show(this, QStringLiteral("放弃所有未保存的修改？"), kCaption, ZarnMessageBox::Icon::Warning,
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TZarnSystemConfigForm::closeEvent(QCloseEvent* event)
{
    // Not the dialog's own close handling: it would reject, which asks again.
    if (CloseQuery())
        event->accept();
    else
        event->ignore();
}

void TZarnSystemConfigForm::reject()
{
    close();
}

void TZarnSystemConfigForm::btnResetClick()
{
    // Asks even when nothing was edited, then reloads only the page that is showing; edits on the
    // other pages stay.
    if (!askDiscard())
        return;
    QWidget* page = pages_->currentWidget();
    if (page == pageService_)
        BuildConfigGrid();
    else if (page == pageProxy_)
        LoadProxyPage();
    else
        LoadGeneralPage();
    ZarnMessageBox::Show(this, QStringLiteral("系统配置已恢复为上次保存的状态。"), kCaption,
                         ZarnMessageBox::Icon::Information);
}

void TZarnSystemConfigForm::TestAddresses()
{
    if (executor_->Running())
        return;
    if (!console_) {
        console_ = new TOSCUConsoleForm(this);
        auto* relay = new AddressTestRelay(console_);
        relay->setObjectName(QStringLiteral("addressTestRelay"));
        connect(relay, &AddressTestRelay::line, console_, &TOSCUConsoleForm::AddLine, Qt::QueuedConnection);
    }
    console_->ClearLines();
    // The worker keeps a plain pointer to the relay, a child of the console, so the console must
    // outlive the run; addressTestEnded releases the hold.
    console_->HoldOpen(true);

    // The worker gets copies: it never reads the grid.
    std::vector<AddressTestRow> rows;
    // The rows are taken as typed, saved or not, whereas the proxy below comes from the
    // configuration, so unsaved edits on the proxy page have no effect on the test.
    for (const QString& name : vgPrefs_->EditorNames())
        rows.push_back({name, vgPrefs_->Caption(name), vgPrefs_->Value(name)});
    const TZarnSytemConfig& c = config();
    const QString type = c.Text(ConfigKey::ProxyType);
    AddressTestProxy proxy;
    // An empty type, 0 and 5 test without a proxy; any other, such as 1, turns it on.
    proxy.on = !type.isEmpty() && type != QLatin1String("0") && type != QLatin1String("5");
    proxy.address = c.Text(ConfigKey::ProxyHost) + QLatin1Char(':') + c.Text(ConfigKey::ProxyPort);
    proxy.userName = c.Text(ConfigKey::ProxyUserName);
    proxy.password = c.Text(ConfigKey::ProxyPassword);

    AddressTestRelay* relay = console_->findChild<AddressTestRelay*>(QStringLiteral("addressTestRelay"));
    const int timeoutMs = ProbeTimeoutMs;
    executor_->WorkerMethod = [rows, proxy, relay, timeoutMs](QObject*) {
        RunAddressTest(rows, proxy, [relay](const QString& line) { emit relay->line(line); }, timeoutMs);
    };
    executor_->Execute();
    console_->setWindowTitle(QStringLiteral("测试系统配置"));
    console_->ShowAnimation();
    // exec() does not return until the console closes, but its event loop goes on delivering the
    // worker's queued lines.
    console_->exec();
}

void TZarnSystemConfigForm::addressTestEnded()
{
    if (!console_)
        return;
    console_->HideAnimation();
    console_->HoldOpen(false);
    // The test stopped early: say why instead of leaving the console silent.
    if (!executor_->WorkerError().isEmpty())
        console_->AddLine(executor_->WorkerError());
}

#include "TZarnSystemConfigForm.moc"
