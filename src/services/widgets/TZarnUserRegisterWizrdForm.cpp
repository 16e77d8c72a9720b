/*
 * Builds a wizard with an agreement page and an information page and takes its input through
 * validation, online registration and local storage. Each show runs PrepareShow, which loads the
 * regions if needed, clears the inputs and may prefill them from a local user. Finish checks the
 * inputs, has registerOnline send them for a registered company or as a new customer, and writes
 * the local user once the service has returned a user name. The registered-company box steers both
 * which inputs are enabled and which request is sent; failInput is the common exit for rejected
 * input.
 */
#include "TZarnUserRegisterWizrdForm.h"

#include "Customer.h"
#include "FileErrors.h"
#include "TUserDM.h"
#include "TZarnOnlineUserHelper.h"
#include "TZarnSytemConfig.h"
#include "TZarnUserHelper.h"
#include "TZarnUserProfile.h"
#include "ZarnMessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("注册向导");

// The hint is stored as the tool tip, from which eventFilter later copies it into memoHint_, so
// one text serves both places.
QLineEdit* newEdit(QWidget* parent, const char* name, const char* hint)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setToolTip(QString::fromUtf8(hint));
    return edit;
}

QString trimmed(const QLineEdit* edit)
{
    return edit->text().trimmed();
}

} // namespace

// The dashes indent deeper regions: a code of six characters gives "---" before the name, one of
// four gives "-". For three or fewer, qMax keeps the count at 0 instead of letting it go negative.
QString TZarnUserRegisterWizrdForm::RegionEntryText(const QString& code, const QString& name)
{
    return QString(qMax<qsizetype>(code.size() - 3, 0), QLatin1Char('-')) + name;
}

TZarnUserRegisterWizrdForm::TZarnUserRegisterWizrdForm(TZarnUserHelper& users, TZarnSytemConfig& config,
                                                       const QString& agreementFile, QWidget* parent)
    : TZarnWizrdForm(parent), users_(users), config_(config)
{
    setWindowTitle(QStringLiteral("用户注册向导"));
    setObjectName(QStringLiteral("TZarnUserRegisterWizrdForm"));

    auto* agreement = new QWidget(pagesMain());
    agreement->setObjectName(QStringLiteral("sheetAgreement"));
    auto* agreementLayout = new QVBoxLayout(agreement);
    agreementLayout->addWidget(new QLabel(QStringLiteral("请认真阅读以下用户注册协议！"), agreement));
    memoAgreement_ = new QPlainTextEdit(agreement);
    memoAgreement_->setObjectName(QStringLiteral("memoAgreement"));
    memoAgreement_->setReadOnly(true);
    agreementLayout->addWidget(memoAgreement_);
    QFile file(agreementFile);
    // This throws out of the constructor, so no wizard exists without its agreement text; the
    // widgets made so far are children and go with the base object.
    OpenOrThrow(file, QIODevice::ReadOnly | QIODevice::Text);
    memoAgreement_->setPlainText(QString::fromUtf8(file.readAll()));
    AddPage(agreement);

    auto* info = new QWidget(pagesMain());
    info->setObjectName(QStringLiteral("sheetInfo"));
    auto* infoLayout = new QVBoxLayout(info);

    auto* personal = new QGroupBox(QStringLiteral("个人信息"), info);
    auto* personalForm = new QFormLayout(personal);
    edtPassword_ = newEdit(personal, "edtPassword", "登录密码，6到15个字符");
    edtPassword_->setEchoMode(QLineEdit::Password);
    edtPasswordConfirm_ = newEdit(personal, "edtPasswordConfirm", "再次输入登录密码");
    edtPasswordConfirm_->setEchoMode(QLineEdit::Password);
    edtName_ = newEdit(personal, "edtName", "您的真实姓名");
    edtMobile_ = newEdit(personal, "edtMobile", "11位手机号码，可以不填");
    // The pattern admits digits in any number, the empty text included; whether a non-empty number
    // is acceptable is decided by ValidateMobile in Finish.
    edtMobile_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edtMobile_));
    edtEmail_ = newEdit(personal, "edtEmail", "电子邮箱，用于接收服务号码和取回密码");
    edtWorkPhone_ = newEdit(personal, "edtWorkPhone", "固定电话，可以不填");
    personalForm->addRow(QStringLiteral("登录密码"), edtPassword_);
    personalForm->addRow(QStringLiteral("密码确认"), edtPasswordConfirm_);
    personalForm->addRow(QStringLiteral("姓名"), edtName_);
    personalForm->addRow(QStringLiteral("手机号码"), edtMobile_);
    personalForm->addRow(QStringLiteral("电子邮箱"), edtEmail_);
    personalForm->addRow(QStringLiteral("固定电话"), edtWorkPhone_);

    auto* own = new QGroupBox(QStringLiteral("我的企业信息"), info);
    auto* ownForm = new QFormLayout(own);
    chkNewCompany_ = new QCheckBox(QStringLiteral("我的企业未注册，录入企业信息"), own);
    chkNewCompany_->setObjectName(QStringLiteral("chkNewCompany"));
    cbRegion_ = new QComboBox(own);
    cbRegion_->setObjectName(QStringLiteral("cbRegion"));
    cbRegion_->setToolTip(QStringLiteral("企业所在的区域"));
    edtCompany_ = newEdit(own, "edtCompany", "企业的完整名称");
    edtCompanyPhone_ = newEdit(own, "edtCompanyPhone", "公司电话");
    edtTaxNo_ = newEdit(own, "edtTaxNo", "企业的纳税人识别号");
    ownForm->addRow(chkNewCompany_);
    ownForm->addRow(QStringLiteral("区域"), cbRegion_);
    ownForm->addRow(QStringLiteral("企业名称"), edtCompany_);
    ownForm->addRow(QStringLiteral("公司电话"), edtCompanyPhone_);
    ownForm->addRow(QStringLiteral("纳税人识别号"), edtTaxNo_);

    auto* registered = new QGroupBox(QStringLiteral("我的企业已经注册"), info);
    auto* registeredForm = new QFormLayout(registered);
    chkRegisteredCompany_ = new QCheckBox(QStringLiteral("我的企业已经注册，录入管理员信息"), registered);
    chkRegisteredCompany_->setObjectName(QStringLiteral("chkRegisteredCompany"));
    edtAdminNo_ = newEdit(registered, "edtAdminNo", "企业管理员的服务号码");
    edtAdminEmail_ = newEdit(registered, "edtAdminEmail", "企业管理员注册时填写的电子邮箱");
    registeredForm->addRow(chkRegisteredCompany_);
    registeredForm->addRow(QStringLiteral("管理员服务号码"), edtAdminNo_);
    registeredForm->addRow(QStringLiteral("管理员电子邮箱"), edtAdminEmail_);

    memoHint_ = new QPlainTextEdit(info);
    memoHint_->setObjectName(QStringLiteral("memoHint"));
    memoHint_->setReadOnly(true);
    memoHint_->setMaximumHeight(48);

    infoLayout->addWidget(personal);
    infoLayout->addWidget(own);
    infoLayout->addWidget(registered);
    infoLayout->addWidget(memoHint_);
    AddPage(info);
    resize(640, 620);

    // The casts give the list one element type, which the range loop needs to deduce it. An input
    // missing from this list would show its tool tip but not fill memoHint_ when the mouse enters
    // it.
    for (QWidget* input : {static_cast<QWidget*>(edtPassword_), static_cast<QWidget*>(edtPasswordConfirm_),
                           static_cast<QWidget*>(edtName_), static_cast<QWidget*>(edtMobile_),
                           static_cast<QWidget*>(edtEmail_), static_cast<QWidget*>(edtWorkPhone_),
                           static_cast<QWidget*>(cbRegion_), static_cast<QWidget*>(edtCompany_),
                           static_cast<QWidget*>(edtCompanyPhone_), static_cast<QWidget*>(edtTaxNo_),
                           static_cast<QWidget*>(edtAdminNo_), static_cast<QWidget*>(edtAdminEmail_)})
        input->installEventFilter(this);

    // The two boxes exclude each other.
    connect(chkNewCompany_, &QCheckBox::toggled, this, [this](bool on) {
        // Clearing the other box fires its toggled signal with false, which does not touch this
        // box again, so the two handlers cannot loop. It also runs setCompanyInputs(false) and so
        // re-enables the company inputs.
        if (on)
            chkRegisteredCompany_->setChecked(false);
    });
    connect(chkRegisteredCompany_, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            chkNewCompany_->setChecked(false);
        // Runs for both states: ticking the box opens the administrator inputs and locks the
        // company ones, and unticking it reverses that.
        setCompanyInputs(on);
    });
    // The agreement page is passed over by the page flags; should it show,
    // Next accepts the agreement.
    connect(pagesMain(), &QStackedWidget::currentChanged, this, [this](int index) {
        // The connection is queued, so the caption is set from the event loop, after the code that
        // switched the page has finished its own work.
        if (index == 1)
            btnNext()->setText(QStringLiteral("我接受"));
    }, Qt::QueuedConnection);
}

bool TZarnUserRegisterWizrdForm::InitWizard()
{
    btnNext()->setEnabled(true);
    // The zero at index 1 stands for the agreement page, the same index that the currentChanged
    // handler tests.
    PageFlags = {1, 0, 1};
    return true;
}

// The hint is a side effect: the event is passed on to the base class, whose result decides
// whether it goes further. Leaving an input does not clear the hint.
bool TZarnUserRegisterWizrdForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter)
        if (auto* input = qobject_cast<QWidget*>(watched))
            memoHint_->setPlainText(input->toolTip());
    return TZarnWizrdForm::eventFilter(watched, event);
}

// The two groups are always set to opposite states. With neither box ticked the argument is false,
// so the company inputs are open. The check boxes themselves stay enabled, so the choice can be
// changed.
void TZarnUserRegisterWizrdForm::setCompanyInputs(bool registered)
{
    for (QWidget* w : {static_cast<QWidget*>(edtAdminNo_), static_cast<QWidget*>(edtAdminEmail_)})
        w->setEnabled(registered);
    for (QWidget* w : {static_cast<QWidget*>(edtCompany_), static_cast<QWidget*>(cbRegion_),
                       static_cast<QWidget*>(edtCompanyPhone_), static_cast<QWidget*>(edtTaxNo_)})
        w->setEnabled(!registered);
}

void TZarnUserRegisterWizrdForm::showEvent(QShowEvent* event)
{
    TZarnWizrdForm::showEvent(event);
    // A zero timer puts the cancel off until the show event has been handled, since closing from
    // within it would interfere with a show still in progress. With this as context, the call is
    // dropped if the wizard is destroyed first.
    if (!PrepareShow())
        QTimer::singleShot(0, this, [this] { btnCancelClick(); });
}

// Fills the region list once per wizard. An exception and an empty answer both give false and
// leave RegionsLoaded unset, so the next show asks the server again.
bool TZarnUserRegisterWizrdForm::loadRegions()
{
    if (RegionsLoaded)
        return true;
    // The answer is collected in a local vector first, so a failed request leaves the combo box as
    // it was.
    std::vector<RegionEntity> regions;
    try {
        regions = TZarnOnlineUserHelper().GetRegion(config_.ReadAnyUserValue(QStringLiteral("SYSTEM"),
                                                                             QStringLiteral("REGIONID")));
    } catch (...) {
        return false;
    }
    if (regions.empty())
        return false;
    cbRegion_->clear();
    for (const RegionEntity& region : regions)
        cbRegion_->addItem(RegionEntryText(region.CODE, region.NAME), region.ID);
    // Adding the first item to an empty combo box selects it. Index -1 undoes that, so the user
    // has to choose a region and Finish can detect that none was chosen.
    cbRegion_->setCurrentIndex(-1);
    RegionsLoaded = true;
    return true;
}

bool TZarnUserRegisterWizrdForm::PrepareShow()
{
    // The toggled signal fires on changes only, so the enabled states have to be set explicitly
    // before the first show. The boxes keep their ticks between shows, and this follows them.
    setCompanyInputs(chkRegisteredCompany_->isChecked());
    if (!loadRegions()) {
        ZarnMessageBox::Show(this, QStringLiteral("连接服务器失败，暂时不能注册新用户，请稍候再试"), windowTitle(),
                             ZarnMessageBox::Icon::Warning);
        return false;
    }
    // Clears what an earlier run typed, passwords included. This happens after the region check,
    // so a failed load leaves the inputs alone.
    for (QLineEdit* edit : {edtPassword_, edtPasswordConfirm_, edtName_, edtMobile_, edtEmail_, edtWorkPhone_,
                            edtCompany_, edtCompanyPhone_, edtTaxNo_, edtAdminNo_, edtAdminEmail_})
        edit->clear();
    cbRegion_->setCurrentIndex(-1);
    if (Mode == QLatin1String("ExistsUserReg")) {
        // A null profile leaves the inputs empty and the wizard usable. The passwords are not
        // prefilled in either mode.
        if (const std::unique_ptr<TZarnUserProfile> profile = users_.GetUserProfile(LocalUserId)) {
            edtName_->setText(profile->name);
            edtMobile_->setText(profile->mobile);
            edtEmail_->setText(profile->email);
            edtCompany_->setText(profile->company);
            edtCompanyPhone_->setText(profile->workPhone);
            cbRegion_->setCurrentIndex(cbRegion_->findText(profile->region.trimmed()));
        }
    }
    return true;
}

// Shows the message, puts the focus on the input at fault and enables Next again, which Finish
// disabled. It returns false in every case so that callers can report and leave in one statement;
// a null input means that no single field is to blame.
bool TZarnUserRegisterWizrdForm::failInput(const QString& text, QWidget* input)
{
    ZarnMessageBox::Show(this, text, kCaption, ZarnMessageBox::Icon::Error);
    if (input)
        input->setFocus();
    btnNext()->setEnabled(true);
    return false;
}

bool TZarnUserRegisterWizrdForm::registerOnline(TZarnUserProfile& profile, bool registeredCompany,
                                                const QString& adminEmail)
{
    // Emptied so that the name can come from the service's reply alone.
    profile.userName.clear();
    std::unique_ptr<TZarnCommonXmlBean> reply;
    try {
        if (registeredCompany) {
            reply = TZarnOnlineUserHelper().RegisterUser(profile, adminEmail);
        } else {
            Customer customer;
            // The cast copies just the ZarnUser part of the profile into the customer; the region
            // is set separately on the customer below.
            customer.adminUser = static_cast<const ZarnUser&>(profile);
            customer.regionId = profile.region;
            customer.customerTel = trimmed(edtCompanyPhone_);
            customer.customerName = trimmed(edtCompany_);
            customer.taxNO = trimmed(edtTaxNo_);
            reply = TZarnOnlineUserHelper().RegisterCustomer(customer);
        }
    } catch (...) {
        reply.reset();  // an error while sending counts as no reply
    }
    // Success takes two things: reply code "0" and a non-blank userName item. A reply with code
    // "0" but no name gives a null pointer or blank text here and ends as a failure.
    const TItemProperty* userName =
        reply && reply->Service.ReplyCode == QLatin1String("0")
            ? reply->GetResponseItem(QStringLiteral("ZarnUser"), QStringLiteral("userName"))
            : nullptr;
    if (userName && !userName->Text.trimmed().isEmpty()) {
        profile.userName = userName->Text.trimmed();
        return true;
    }
    // There are three possible texts: this one when no reply arrived, a general one when the
    // reply's message is blank, and otherwise the service's own message.
    QString text = QStringLiteral("注册失败，连接服务器失败，请稍后再试");
    if (reply)
        text = reply->Service.ReplyMessage.trimmed().isEmpty() ? QStringLiteral("注册失败，请稍后再试")
                                                                : reply->Service.ReplyMessage;
    return failInput(text, nullptr);
}

// Validation stops at the first bad input, so the user sees one message at a time. The order
// matters after that: the password is validated in plain form before it is encrypted, and the
// service is asked before the local user is written. A false result means nothing was stored
// locally.
bool TZarnUserRegisterWizrdForm::Finish()
{
    // Keeps a second click from sending the registration again; the rejections below go through
    // failInput, which enables the button again.
    btnNext()->setEnabled(false);
    TZarnUserProfile profile;
    const QString password = trimmed(edtPassword_);
    profile.password = password;
    profile.name = trimmed(edtName_);
    profile.email = trimmed(edtEmail_);
    profile.mobile = trimmed(edtMobile_);
    profile.workPhone = trimmed(edtWorkPhone_);
    // Each entry carries its region ID as item data, so the ID is sent and not the indented text.
    // Index -1 gives an empty string, which the region check below rejects.
    profile.region = cbRegion_->currentIndex() >= 0 ? cbRegion_->currentData().toString() : QString();
    profile.enabled = true;

    // LastError belongs to the validation just made, so it is read before another validator runs.
    if (!users_.ValidatePassword(password, trimmed(edtPasswordConfirm_)))
        return failInput(users_.LastError(), edtPassword_);
    if (!users_.ValidateName(profile.name))
        return failInput(users_.LastError(), edtName_);
    // The mobile number is optional: an empty one skips validation, a filled one must pass it.
    if (!profile.mobile.isEmpty() && !users_.ValidateMobile(profile.mobile))
        return failInput(users_.LastError(), edtMobile_);
    if (!users_.ValidateEmail(profile.email))
        return failInput(users_.LastError(), edtEmail_);
    if (profile.region.trimmed().isEmpty())
        return failInput(QStringLiteral("区域不能为空"), cbRegion_);
    // The service receives the stored form, never the password as typed.
    profile.password = TUserDM::EncryptPassword(password);

    // For a registered company, the administrator's service number becomes the customer code and
    // the e-mail address goes along as a separate argument. The new-company box adds a check that
    // a company name was entered.
    const bool registeredCompany = chkRegisteredCompany_->isChecked();
    QString adminEmail;
    if (registeredCompany) {
        profile.customerCode = trimmed(edtAdminNo_);
        if (profile.customerCode.isEmpty())
            return failInput(QStringLiteral("企业服务号码不能为空"), edtAdminNo_);
        adminEmail = trimmed(edtAdminEmail_);
        if (!users_.ValidateEmail(adminEmail))
            return failInput(users_.LastError(), edtAdminEmail_);
    } else if (chkNewCompany_->isChecked()) {
        if (trimmed(edtCompany_).isEmpty())
            return failInput(QStringLiteral("企业名称不能为空"), edtCompany_);
        if (profile.region.trimmed().isEmpty())
            return failInput(QStringLiteral("区域不能为空"), cbRegion_);
    }
    if (!registerOnline(profile, registeredCompany, adminEmail))
        return false;

    // Set only once the service has accepted, so the flag is part of the record stored next.
    profile.RegInServ = true;
    // In "ExistsUserReg" mode the local record LocalUserId is updated with the registered data;
    // otherwise a new one is added. Both store the service number that registerOnline put into
    // userName.
    if (Mode == QLatin1String("ExistsUserReg"))
        users_.UpdateUser(LocalUserId, profile);
    else
        users_.InsertUser(profile);
    btnNext()->setEnabled(true);
    ZarnMessageBox::Show(this,
                         QStringLiteral("您已经成功注册服务号码：%1，\r\n请使用该号码与您刚才输入的密码重新登录系统。")
                             .arg(profile.userName),
                         QStringLiteral("注册用户"), ZarnMessageBox::Icon::Information);
    // The local copy is passed because profile.password holds the encrypted form by now.
    emit registered(profile.userName, password);
    return true;
}
