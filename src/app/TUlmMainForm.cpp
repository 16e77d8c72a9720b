/*
 * Adds a presence button with its menu, two web panes at the bottom of the left side, and a way to
 * open a chat from an incoming text to the base main window. The presence shown comes from a
 * one-second timer that asks the messaging host through OnGetStatusText, while menu clicks go the
 * other way through OnSetPresence and OnSetInvisible. RefreshAfterLogin with no changed positions
 * marks a login: it restarts the timer that Logout stopped and posts the user's login to both
 * panes. Their load and title signals then set the panes' height and visibility.
 */
#include "TUlmMainForm.h"

#include "AppServices.h"
#include "BusMessage.h"
#include "FormEncoding.h"
#include "MessageBus.h"
#include "SystemConfigKey.h"
#include "TZarnModule.h"
#include "TZarnModuleHelper.h"
#include "TZarnSytemConfig.h"
#include "TZarnUserHelper.h"
#include "UlmWebPane.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace {

// Module codes under which the registry is asked for the two panes' address and title.
const QString kSearchCode = QStringLiteral("COMMON_SEARCH");
const QString kAdcolumnCode = QStringLiteral("COMMON_ADCOLUMN");

// Null while the services or their user helper do not exist, so callers must check before reading
// a field.
const TZarnUserProfile* currentProfile()
{
    AppServices* services = AppServices::Current();
    return services && services->users ? services->users->GetCurrentUserProfile() : nullptr;
}

// A module that is registered but disabled or inactive counts as absent, so callers need only the
// null check.
TZarnModule* liveModule(const QString& code)
{
    TZarnModuleHelper* registry = TZarnModuleHelper::Instance();
    TZarnModule* module = registry ? registry->FindModule(code) : nullptr;
    return module && module->Enabled && module->Active ? module : nullptr;
}

// The first widget of exactly that class below `parent`, depth first.
QObject* findByClassName(QObject* parent, const char* className)
{
    // A child is tested before its own descendants, and the class name must match exactly: an
    // object of a derived class is found only by its object name. `parent` must not be null.
    for (QObject* child : parent->children()) {
        // The contact list also answers by its object name, which stand-ins carry.
        if (qstrcmp(child->metaObject()->className(), className) == 0 ||
            child->objectName() == QLatin1String(className))
            return child;
        if (QObject* found = findByClassName(child, className))
            return found;
    }
    return nullptr;
}

// The box, among those of the widget's parent, that lays the widget out.
QBoxLayout* layoutHolding(QWidget* widget)
{
    if (!widget || !widget->parentWidget() || !widget->parentWidget()->layout())
        return nullptr;
    // Only boxes nested directly in the parent's top layout are looked at. A widget placed in the
    // top layout itself, or nested deeper, gives null, and the constructor then leaves the button
    // out of any layout.
    QLayout* top = widget->parentWidget()->layout();
    for (int i = 0; i < top->count(); ++i)
        if (auto* box = qobject_cast<QBoxLayout*>(top->itemAt(i)->layout()); box && box->indexOf(widget) >= 0)
            return box;
    return nullptr;
}

} // namespace

TUlmMainForm::TUlmMainForm(QWidget* parent)
    : TZarnMainForm(parent), btnNickName_(new QToolButton(this)), popState_(new QMenu(this)),
      stsTimer_(new QTimer(this)), pnlSearch_(new UlmWebPane("pnlSearch", "wbSearch", pnlLeft())),
      pnlAdcolumn_(new UlmWebPane("pnlAdcolumn", "wbAdcolumn", pnlLeft())), statusPanel0_(new QLabel(this))
{
    setObjectName(QStringLiteral("TUlmMainForm"));
    btnNickName_->setObjectName(QStringLiteral("btnNickName"));
    btnNickName_->setAutoRaise(true);
    // The starting width; setNickCaption widens the button from here.
    btnNickName_->setFixedWidth(60);
    // Under the user's name, not beside the names: a row beside them left the
    // title and the user line cut off.
    if (QBoxLayout* names = layoutHolding(findChild<QLabel*>(QStringLiteral("lbUserName")))) {
        names->insertWidget(names->indexOf(findChild<QLabel*>(QStringLiteral("lbUserName"))) + 1, btnNickName_, 0,
                            Qt::AlignLeft);
        // The inserted button adds a row to the names, so the logo panel is fitted again.
        FitLogoPanel();
    }

    popState_->setObjectName(QStringLiteral("popState"));
    // The tags are the cases of PresenceItemClick, not menu positions: N2 carries 4 and so sends
    // "dnd", N3 carries 2 and sends "away".
    const struct {
        const char* name;
        const char* caption;
        int tag;
    } items[] = {{"N1", "联机", 0}, {"N2", "忙碌", 4}, {"N3", "离开", 2}};
    for (const auto& item : items) {
        QAction* action = popState_->addAction(QString::fromUtf8(item.caption));
        action->setObjectName(QLatin1String(item.name));
        // Copied because `item` refers to an array that is gone when the constructor ends, while
        // the lambda runs at a later click.
        const int tag = item.tag;
        connect(action, &QAction::triggered, this, [this, tag] { PresenceItemClick(tag); });
    }
    QAction* invisible = popState_->addAction(QStringLiteral("隐身"));
    invisible->setObjectName(QStringLiteral("N4"));
    connect(invisible, &QAction::triggered, this, &TUlmMainForm::InvisibleItemClick);
    // Visibility is decided at each opening from the last status the timer read, so while offline
    // none of the four items is offered.
    connect(popState_, &QMenu::aboutToShow, this, [this] {
        for (QAction* action : popState_->actions())
            action->setVisible(Online);
    });
    connect(btnNickName_, &QToolButton::clicked, this, &TUlmMainForm::btnNickNameClick);

    // Both panes sit at the bottom of the left side, the search pane lowest.
    pnlSearch_->setFixedHeight(25);
    pnlAdcolumn_->setFixedHeight(54);
    pnlSearch_->hide();
    pnlAdcolumn_->hide();
    if (auto* left = qobject_cast<QBoxLayout*>(pnlLeft()->layout())) {
        left->addWidget(pnlAdcolumn_);
        left->addWidget(pnlSearch_);
    }
    for (const auto& entry : {std::pair{pnlSearch_, kSearchCode}, std::pair{pnlAdcolumn_, kAdcolumnCode}}) {
        // Plain copies: not every compiler we build with captures structured bindings.
        UlmWebPane* pane = entry.first;
        const auto code = entry.second;
        connect(pane, &UlmWebPane::documentLoaded, this, [this, pane](int height) { paneLoaded(pane, height); });
        connect(pane, &UlmWebPane::titleChanged, this,
                [this, pane, code](const QString& title) { paneTitleChanged(pane, code, title); });
    }

    statusPanel0_->setObjectName(QStringLiteral("statusPanel0"));
    statusBar()->insertWidget(0, statusPanel0_);

    stsTimer_->setObjectName(QStringLiteral("StsTimer"));
    stsTimer_->setInterval(1000);
    connect(stsTimer_, &QTimer::timeout, this, &TUlmMainForm::StsTimerTimer);
    Online = false;
    if (!btnNickName_->isHidden())
        stsTimer_->start();
}

TUlmMainForm::~TUlmMainForm()
{
    stsTimer_->stop();
    // The panes outlive this part of the window while the base destroys them.
    pnlSearch_->disconnect(this);
    pnlAdcolumn_->disconnect(this);
}

QString TUlmMainForm::userName() const
{
    const TZarnUserProfile* profile = currentProfile();
    return profile ? profile->userName : QString();
}

QString TUlmMainForm::userDisplayName() const
{
    const TZarnUserProfile* profile = currentProfile();
    return profile ? profile->name : QString();
}

// Each value is form-encoded on its own, so an "&" or "=" inside a password cannot split the body
// into other fields.
QByteArray TUlmMainForm::LoginPostBody(const QString& userName, const QString& password, const QString& regionId)
{
    return QByteArrayLiteral("loginName=") + EncodeFormValue(userName) + QByteArrayLiteral("&loginPassword=") +
           EncodeFormValue(password) + QByteArrayLiteral("&regionId=") + EncodeFormValue(regionId);
}

void TUlmMainForm::RefreshAfterLogin(const std::vector<int>& changedPositions)
{
    TZarnMainForm::RefreshAfterLogin(changedPositions);
    const TZarnUserProfile* profile = currentProfile();
    // Condition 13 holds for everyone but users of type "4", and also when there is no current
    // user. It is set before the early return, so partial refreshes keep it up to date too.
    SetConditionBit(13, !profile || profile->userType != QLatin1String("4"));
    // Changed positions mean a partial refresh within a running session; reloading the panes and
    // posting the login again is left to a real login.
    if (!changedPositions.empty())
        return;
    // A login: the presence display runs again (it stopped at the logout).
    if (!btnNickName_->isHidden() && !stsTimer_->isActive())
        stsTimer_->start();
    const TZarnSytemConfig* config = TZarnSytemConfig::Instance();
    const QByteArray body = LoginPostBody(profile ? profile->userName : QString(),
                                          profile ? profile->password : QString(),
                                          config ? config->Text(ConfigKey::RegionId) : QString());
    navigatePane(pnlSearch_, kSearchCode, body, false);
    navigatePane(pnlAdcolumn_, kAdcolumnCode, body, true);
    keepSearchLowest();
}

void TUlmMainForm::navigatePane(UlmWebPane* pane, const QString& moduleCode, const QByteArray& body, bool show)
{
    TZarnModule* module = liveModule(moduleCode);
    if (!module) {
        pane->hide();
        return;
    }
    // The pane takes no room until its page has loaded and paneLoaded gives it the page's height.
    // With `show` false it also stays as hidden or visible as it was until a title arrives.
    pane->setFixedHeight(0);
    if (show)
        pane->show();
    const QString address = module->CurrentURL();
    pane->PostLogin(QUrl(address), body, address);
}

void TUlmMainForm::paneLoaded(UlmWebPane* pane, int scrollHeight)
{
    // A negative height leaves the pane as it is. Otherwise two pixels are added: a page 52 high
    // gives a pane of 54.
    if (scrollHeight >= 0)
        pane->setFixedHeight(scrollHeight + 2);
    keepSearchLowest();
}

void TUlmMainForm::paneTitleChanged(UlmWebPane* pane, const QString& moduleCode, const QString& title)
{
    // An error page has another title than the module's: the pane hides.
    if (TZarnModule* module = liveModule(moduleCode))
        pane->setVisible(title == module->DisplayName);
    keepSearchLowest();
}

void TUlmMainForm::keepSearchLowest()
{
    // Taking the pane out and adding it again moves it behind whatever else the layout has gained.
    // Removing it from the layout neither hides nor deletes it.
    if (auto* left = qobject_cast<QBoxLayout*>(pnlLeft()->layout())) {
        left->removeWidget(pnlSearch_);
        left->addWidget(pnlSearch_);
    }
}

void TUlmMainForm::ShowMainWindow()
{
    TZarnMainForm::ShowMainWindow();
    // Shown as offline until the next timer tick brings the host's real status.
    setNickCaption(userDisplayName() + QStringLiteral(" [脱机]"));
    statusPanel0_->setText(QStringLiteral("登录用户:  ") + userName() + QStringLiteral(" - ") + userDisplayName());
}

void TUlmMainForm::SetCompactLayout(bool compact)
{
    TZarnMainForm::SetCompactLayout(compact);
    if (compact) {
        // isHidden tells whether the pane itself was hidden; isVisible would also be false when
        // just the window around it is not showing.
        searchRemembered_ = pnlSearch_->isHidden() ? 0 : 1;
        adcolumnRemembered_ = pnlAdcolumn_->isHidden() ? 0 : 1;
        pnlSearch_->hide();
        pnlAdcolumn_->hide();
    } else {
        // Only panes noted as showing come back, so one hidden for a missing module or an error
        // title is not brought up by leaving the compact layout.
        if (searchRemembered_ == 1)
            pnlSearch_->show();
        if (adcolumnRemembered_ == 1)
            pnlAdcolumn_->show();
    }
}

void TUlmMainForm::Logout()
{
    // Stopped before the base logs out, so no tick refreshes the presence of a user who is
    // leaving. RefreshAfterLogin starts it again.
    stsTimer_->stop();
    TZarnMainForm::Logout();
}

// The texts compared are the messaging protocol's show values plus "offline"; an unknown one reads
// as online, in line with StsTimerTimer, which takes just "offline" as not online.
QString TUlmMainForm::StatusSuffix(const QString& statusText)
{
    if (statusText == QLatin1String("away"))
        return QStringLiteral(" [离开]");
    if (statusText == QLatin1String("xa"))
        return QStringLiteral(" [隐身]");
    if (statusText == QLatin1String("dnd"))
        return QStringLiteral(" [忙碌]");
    if (statusText == QLatin1String("offline"))
        return QStringLiteral(" [脱机]");
    return QStringLiteral(" [联机]");  // "chat" and anything else
}

void TUlmMainForm::setNickCaption(const QString& caption)
{
    if (btnNickName_->text() != caption)
        btnNickName_->setText(caption);
    // The button grows to fit its caption and never shrinks.
    const int width = btnNickName_->fontMetrics().horizontalAdvance(caption) + 25;
    if (width > btnNickName_->width())
        btnNickName_->setFixedWidth(width);
    FitLogoPanel();
}

void TUlmMainForm::StsTimerTimer()
{
    // Without a messaging host, Online and the caption keep their last values.
    if (!OnGetStatusText)
        return;
    QString status;
    OnGetStatusText(status);
    // This flag decides whether the presence menu shows its items.
    Online = status != QLatin1String("offline");
    setNickCaption(userDisplayName() + StatusSuffix(status));
}

void TUlmMainForm::PresenceItemClick(int tag)
{
    if (!OnSetPresence)
        return;
    // The menu uses tags 0, 2 and 4. An empty first argument stands for plain availability, which
    // has no show value of its own; unknown tags send nothing.
    switch (tag) {
    case 0: OnSetPresence(QString(), QStringLiteral("联机"), 1); break;
    case 1: OnSetPresence(QStringLiteral("chat"), QString(), 1); break;
    case 2: OnSetPresence(QStringLiteral("away"), QStringLiteral("离开"), 1); break;
    case 3: OnSetPresence(QStringLiteral("xa"), QStringLiteral("离开"), 1); break;
    case 4: OnSetPresence(QStringLiteral("dnd"), QStringLiteral("忙碌"), 1); break;
    default: break;
    }
}

void TUlmMainForm::InvisibleItemClick()
{
    // Set at once for immediate feedback; the next tick replaces it with the status the host
    // reports.
    setNickCaption(userDisplayName() + QStringLiteral(" [隐身]"));
    // The menu item means it: the session goes invisible too.
    if (OnSetInvisible)
        OnSetInvisible();
}

void TUlmMainForm::btnNickNameClick()
{
    // Opens at the button's lower left corner, in the screen coordinates popup expects.
    popState_->popup(btnNickName_->mapToGlobal(QPoint(0, btnNickName_->height())));
}

void TUlmMainForm::WMCOPYDATA(const QString& text)
{
    if (text.isEmpty())
        return;
    // The contact list is looked up anew for each text, since its page may not exist; the text is
    // then dropped. It is addressed by its bus id, with the text as the message's only string.
    if (QObject* roster = findByClassName(pageCategory(), "TfrmRosterWindow"))
        ipc::MessageBus::Instance().Post(ipc::MessageBus::IdOf(roster), ipc::kRosterStartChatMessage, 0,
                                         QStringList{text});
}
