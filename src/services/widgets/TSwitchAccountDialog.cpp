/*
 * Settles which taxpayer account the user works under and stores its ID in TZarnGlobals.
 * SelectAccount loads the accounts, fills the list and runs the dialog when there are several;
 * otherwise AutoSelectAccount decides without showing it. When the configuration asks for
 * certificates, a choice counts only if a certificate goes with it. The OK button follows the list
 * through the change and close-up handlers, and btnOKClick checks the choice once more before it
 * is stored.
 */
#include "TSwitchAccountDialog.h"

#include "ErrorReasonText.h"
#include "ModalResult.h"
#include "TAccountManagerForm.h"
#include "SystemConfigKey.h"
#include "TZarnAccountHelper.h"
#include "TZarnGlobals.h"
#include "TZarnPrincipal.h"
#include "TZarnQueryModel.h"
#include "TZarnSytemConfig.h"
#include "ZarnMessageBox.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>
#include <functional>

namespace {

// QPointer turns null by itself when the dialog is deleted, so Instance builds a new one after
// ReleaseInstance instead of returning a dangling reference.
QPointer<TSwitchAccountDialog> g_instance;

// Fixed widths, whatever the names: a long full name is elided, never
// allowed to widen the dialog past the screen.
constexpr int kIdWidth = 30;
constexpr int kLoginNameWidth = 60;
constexpr int kFullNameWidth = 250;
// The three columns take 30 + 60 + 250 = 340 of this width, which leaves 15 to spare.
constexpr int kDropDownWidth = 355;

// A lookup list that reports when its drop-down closes, whether or not the
// choice changed.
class AccountLookup : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    // May stay unset; hidePopup tests it before the call.
    std::function<void()> OnCloseUp;

    void showPopup() override
    {
        QComboBox::showPopup();
        // The combo box widens its drop-down to the longest text, up to the
        // screen's width and then from the screen's left edge: the list keeps
        // its fixed width and opens under its box, inside the screen (above
        // the box when there is no room below).
        QWidget* popup = view()->window();
        // A view that has no window of its own reports the dialog here, and setting the geometry
        // would then move the dialog itself.
        if (popup == window())
            return;
        // QRect's bottom() is the last row inside the box, hence the + 1 to start directly below
        // it.
        const QRect box(mapToGlobal(QPoint(0, 0)), size());
        QRect list(QPoint(box.left(), box.bottom() + 1), QSize(std::max(kDropDownWidth, width()), popup->height()));
        if (const QScreen* shown = screen()) {
            const QRect area = shown->availableGeometry();
            // On a screen spanning 0 to 1919, a list opened at 1700 with width 355 would end at
            // 2054; it is moved to end at 1919 and so starts at 1565. The left edge is corrected
            // second, so it wins when the list is wider than the screen.
            if (list.right() > area.right())
                list.moveRight(area.right());
            if (list.left() < area.left())
                list.moveLeft(area.left());
            // The list flips above the box only when it fits there completely; with too little
            // room on both sides it stays below.
            if (list.bottom() > area.bottom() && box.top() - list.height() >= area.top())
                list.moveBottom(box.top() - 1);
        }
        popup->setGeometry(list);
    }
    void hidePopup() override
    {
        QComboBox::hidePopup();
        if (OnCloseUp)
            OnCloseUp();
    }

protected:
    // Draws the box in the same two steps as a plain combo box, frame first and label second, but
    // shortens the text in between so that a long name ends in an ellipsis instead of being cut
    // off.
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        painter.setPen(palette().color(QPalette::Text));
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect text = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, text.width() - 2);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

// The order must match the header labels in the constructor and the items appended in fillList.
// colCount sizes the model.
enum Column { colId, colLoginName, colFullName, colCount };

} // namespace

TSwitchAccountDialog& TSwitchAccountDialog::Instance()
{
    if (!g_instance)
        g_instance = new TSwitchAccountDialog;
    return *g_instance;
}

// Harmless when no dialog exists, as deleting null does nothing. A widget has to be gone before
// the QApplication is, so call it before the application object ends.
void TSwitchAccountDialog::ReleaseInstance()
{
    delete g_instance.data();
}

TSwitchAccountDialog::TSwitchAccountDialog(QWidget* parent)
    : TZarnCustomDialog(parent), lstAccount_(new AccountLookup(this)),
      btnAccountManager_(new QPushButton(QStringLiteral("帐号管理"), this))
{
    setObjectName(QStringLiteral("TSwitchAccountDialog"));
    setWindowTitle(QStringLiteral("选择企业帐号"));
    resize(460, 140);

    auto* model = new QStandardItemModel(0, colCount, lstAccount_);
    model->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("纳税编码"), QStringLiteral("全称")});
    auto* view = new QTableView(lstAccount_);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->setTextElideMode(Qt::ElideRight);
    view->setWordWrap(false);
    view->setMinimumWidth(kDropDownWidth);
    // The model and view must be joined before the column widths are set: until then the table has
    // no columns to take them.
    lstAccount_->setModel(model);
    lstAccount_->setView(view);
    // The closed box shows the full name, while ListValue reads the ID column of the same row.
    lstAccount_->setModelColumn(colFullName);
    view->setColumnWidth(colId, kIdWidth);
    view->setColumnWidth(colLoginName, kLoginNameWidth);
    view->setColumnWidth(colFullName, kFullNameWidth);
    lstAccount_->setObjectName(QStringLiteral("lstAccount"));
    lstAccount_->setEditable(false);
    lstAccount_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lstAccount_->setMinimumContentsLength(1);
    lstAccount_->setFixedWidth(kFullNameWidth);

    auto* label = new QLabel(QStringLiteral("企业帐号"), ClientArea());
    auto* row = new QHBoxLayout(ClientArea());
    row->addWidget(label);
    row->addWidget(lstAccount_, 1);

    btnAccountManager_->setObjectName(QStringLiteral("btnAccountManager"));
    if (auto* strip = qobject_cast<QVBoxLayout*>(btnOK()->parentWidget()->layout()))
        strip->addWidget(btnAccountManager_);
    // The filter lets eventFilter see the arrow keys before the buttons do.
    for (QWidget* button : {static_cast<QWidget*>(btnOK()), static_cast<QWidget*>(btnCancel()),
                            static_cast<QWidget*>(btnAccountManager_)})
        button->installEventFilter(this);

    connect(lstAccount_, &QComboBox::currentIndexChanged, this, [this] { lstAccountPropertiesChange(); });
    // The cast holds because the initializer list creates lstAccount_ as an AccountLookup.
    static_cast<AccountLookup*>(lstAccount_)->OnCloseUp = [this] { lstAccountPropertiesCloseUp(); };
    connect(btnAccountManager_, &QPushButton::clicked, this, [this] { btnAccountManagerClick(); });
}

// Without a configuration object no certificate is asked for.
bool TSwitchAccountDialog::checkCertificateOnLogin() const
{
    const TZarnSytemConfig* config = TZarnSytemConfig::Instance();
    return config && config->Flag(ConfigKey::CheckCAOnLogin);
}

// Rebuilds the rows from the accounts the helper holds now and selects the first, or none when
// there are no rows. Callers make sure that accounts_ is set.
void TSwitchAccountDialog::fillList()
{
    // Clearing and refilling would otherwise fire currentIndexChanged for passing states, each
    // with a certificate check. Callers that need the OK button updated call
    // lstAccountPropertiesChange themselves.
    const QSignalBlocker blocker(lstAccount_);
    auto* model = static_cast<QStandardItemModel*>(lstAccount_->model());
    model->removeRows(0, model->rowCount());
    const TZarnQueryModel& list = accounts_->UserAccounts();
    for (int i = 0; i < list.rowCount(); ++i) {
        const QVariantMap account = list.Row(i);
        model->appendRow({new QStandardItem(account.value(QStringLiteral("ID")).toString()),
                          new QStandardItem(account.value(QStringLiteral("TaxpayerLoginName")).toString()),
                          new QStandardItem(account.value(QStringLiteral("FullName")).toString())});
    }
    lstAccount_->setCurrentIndex(model->rowCount() > 0 ? 0 : -1);
}

// The ID of the selected row, or an empty text when nothing is selected; the other methods use
// that as the sign for no choice.
QString TSwitchAccountDialog::ListValue() const
{
    const int row = lstAccount_->currentIndex();
    if (row < 0)
        return {};
    return lstAccount_->model()->index(row, colId).data().toString();
}

QString TSwitchAccountDialog::chosenLoginName()
{
    const QString id = ListValue();
    return id.isEmpty() || !accounts_ ? QString() : accounts_->GetTaxPayerLoginName(id);
}

// Returns true when an account has been settled. With no accounts it offers to add one: answering
// Yes and adding one account leads straight to AutoSelectAccount, adding two opens the dialog, and
// answering No ends in false because the list is still empty.
bool TSwitchAccountDialog::SelectAccount()
{
    if (!accounts_)
        return false;
    const TZarnGlobals& globals = TZarnGlobals::Instance();
    const int count = accounts_->OpenUserAccounts(globals.CurrentUserId);
    fillList();
    if (count == 0) {
        const auto answer = ZarnMessageBox::Show(this, QStringLiteral("您还没有任何企业帐号信息，现在需要新增一个吗？"),
                                                 QStringLiteral("用户登录"), ZarnMessageBox::Icon::Question,
                                                 QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes) {
            if (!showAccountManager())
                return false;
            // The count taken above is out of date once the account window has closed, so the
            // accounts are read again and the test below uses the fresh rows.
            accounts_->RefreshUserAccounts();
            fillList();
        }
    }
    if (accounts_->UserAccounts().rowCount() > 1) {
        // fillList blocks the change signal, so the OK button is brought in line with the first
        // row here, before the dialog appears.
        lstAccountPropertiesChange();
        // The keys start on the list: Down picks the next account and Return
        // confirms it, where a start on the buttons would walk to 取消.
        lstAccount_->setFocus();
        // globals is a reference, so this reads the ID that btnOKClick stored while exec() was
        // running. "-1" counts as no account even after OK.
        return exec() == mrOk && globals.CurrentAccountId != QLatin1String("-1");
    }
    return AutoSelectAccount();
}

// Takes the selected account without showing the dialog. Where certificates are required, the user
// picks one, and the loop repeats until it matches an account, the picking yields none, or the
// retry is declined. Each of the failing exits leaves the current account unchanged.
bool TSwitchAccountDialog::AutoSelectAccount()
{
    // A list without accounts has nothing to choose: the current account
    // stays as it is.
    if (ListValue().isEmpty())
        return false;
    if (!checkCertificateOnLogin()) {
        SetCurrentAccount(ListValue());
        return true;
    }
    for (;;) {
        const QString dn = TZarnPrincipal::Instance().FindCertificate(QString());
        if (dn.isEmpty())
            return false;
        // The account of the certificate chosen, not merely the first one
        // for which some certificate exists.
        if (MatchCertificateAccount(dn)) {
            // MatchCertificateAccount has moved the selection to the matching row, so ListValue
            // must be read after it.
            SetCurrentAccount(ListValue());
            return true;
        }
        const auto answer = ZarnMessageBox::Show(
            this, QStringLiteral("您选择的证书与您的企业帐号不符，点击＂重试＂重新选择证书或取消"),
            QStringLiteral("选择证书"), ZarnMessageBox::Icon::Error, QMessageBox::Retry | QMessageBox::Cancel);
        if (answer != QMessageBox::Retry)
            return false;
    }
}

// Selects the first row whose login name the certificate matches. Without a match the selection
// stays where it was.
bool TSwitchAccountDialog::MatchCertificateAccount(const QString& dn)
{
    if (!accounts_)
        return false;
    TZarnPrincipal& principal = TZarnPrincipal::Instance();
    const QAbstractItemModel* model = lstAccount_->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString id = model->index(row, colId).data().toString();
        if (principal.MatchCertificate(dn, accounts_->GetTaxPayerLoginName(id), true)) {
            lstAccount_->setCurrentIndex(row);
            return true;
        }
    }
    return false;
}

bool TSwitchAccountDialog::IsSelectionValid()
{
    if (ListValue().isEmpty())
        return false;
    if (checkCertificateOnLogin())
        return TZarnPrincipal::Instance().HasCertificate(chosenLoginName(), false);
    return true;
}

// Keeps the dialog's own copy and the global one equal; set the account through here, not in one
// place alone.
void TSwitchAccountDialog::SetCurrentAccount(const QString& accountId)
{
    accountId_ = accountId;
    TZarnGlobals::Instance().CurrentAccountId = accountId;
}

void TSwitchAccountDialog::btnOKClick()
{
    // Only a valid choice closes the dialog with OK.
    if (!IsSelectionValid())
        return;
    TZarnCustomDialog::btnOKClick();
    // Closing only ends the exec() loop, which returns after this handler does, so SelectAccount
    // already finds the new ID.
    SetCurrentAccount(ListValue());
}

void TSwitchAccountDialog::btnAccountManagerClick()
{
    showAccountManager();
    if (!accounts_)
        return;
    // The account window may have added, renamed or deleted accounts: the
    // list offers only what is there now, on the same account when it stayed.
    const QString chosen = ListValue();
    try {
        accounts_->RefreshUserAccounts();
    } catch (const std::exception& error) {
        // A failed refresh is reported but does not stop the handler: the list is refilled from
        // what the helper holds.
        ZarnMessageBox::Show(this, ErrorReasonText(error), windowTitle(), ZarnMessageBox::Icon::Error);
    }
    fillList();
    const QAbstractItemModel* model = lstAccount_->model();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, colId).data().toString() == chosen)
            lstAccount_->setCurrentIndex(row);
    // Called directly because no signal comes when the account was already in the first row,
    // although its certificate state may have changed.
    lstAccountPropertiesChange();
}

void TSwitchAccountDialog::lstAccountPropertiesChange()
{
    btnOK()->setEnabled(IsSelectionValid());
}

// Runs at each closing of the drop-down, even with the same row chosen. It only ever enables OK
// and never disables it; btnOKClick still has the last word.
void TSwitchAccountDialog::lstAccountPropertiesCloseUp()
{
    if (!checkCertificateOnLogin()) {
        btnOK()->setEnabled(true);
        return;
    }
    // Unlike the change handler, which asks HasCertificate, this goes through FindCertificate, so
    // reopening and closing the list gives an account another chance to enable OK.
    if (!TZarnPrincipal::Instance().FindCertificate(chosenLoginName()).isEmpty())
        btnOK()->setEnabled(true);
}

bool TSwitchAccountDialog::showAccountManager()
{
    return TAccountManagerForm::Instance(this).exec() == mrOk;
}

bool TSwitchAccountDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The buttons would pass Up and Down on as a move of the focus (from 确认
    // to 取消, where Return then cancels): they move through the accounts.
    if (event->type() == QEvent::KeyPress && watched != lstAccount_) {
        auto* key = static_cast<QKeyEvent*>(event);
        // With Shift, Ctrl or another modifier held, the key goes on to the base class untouched.
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && key->modifiers() == Qt::NoModifier) {
            lstAccount_->setFocus();
            QKeyEvent forwarded(key->type(), key->key(), key->modifiers(), key->text());
            // sendEvent delivers at once, so the event can live on the stack. Returning true
            // afterwards keeps the button from handling the same key as well.
            QCoreApplication::sendEvent(lstAccount_, &forwarded);
            return true;
        }
    }
    return TZarnCustomDialog::eventFilter(watched, event);
}

void TSwitchAccountDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape belongs to the account manager button, not to Cancel.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        btnAccountManager_->click();
        event->accept();
        return;
    }
    // Return confirms the account chosen in the list, as 确认 does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        if (btnOK()->isEnabled())
            btnOK()->click();
        // Accepted even while OK is disabled, so Return then does nothing instead of reaching the
        // base class.
        event->accept();
        return;
    }
    TZarnCustomDialog::keyPressEvent(event);
}

#include "TSwitchAccountDialog.moc"
