/*
 * Shows the current user's profile in a tree whose second column holds live editors, and saves the
 * changes. Rows are tied to profile fields by the editors' object names: the constructor assigns
 * them, and LoadProfile and SaveProfile look them up through RowEditor, so a name must be changed
 * in all these places together. Saving starts from a freshly read profile, validates the edited
 * fields, updates the online service for a registered user and only then stores the profile
 * locally. A failure at any step stops the ones after it.
 */
#include "TSystemUserFrame.h"

#include "AppServices.h"
#include "ModalResult.h"
#include "TChangePasswordDialog.h"
#include "TZarnCommonThreadExecutor.h"
#include "TZarnCommonXmlBean.h"
#include "TZarnGlobals.h"
#include "TZarnOnlineUserHelper.h"
#include "TZarnUserHelper.h"
#include "ZarnMessageBox.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kSaveCaption = QStringLiteral("用户信息保存");

// Returns a borrowed pointer, null while no services exist; callers test it before use.
TZarnUserHelper* users()
{
    AppServices* services = AppServices::Current();
    return services ? services->users.get() : nullptr;
}

// What the worker hands back: it holds no widget, only this.
struct OnlineResult {
    // Null when the call brought no reply, in which case the failure text is used instead.
    std::unique_ptr<TZarnCommonXmlBean> reply;
    QString failure;  // why no reply came
};

} // namespace

// Lets a ZarnUser travel inside a QVariant, as UpdateOnline needs for its parameters. Qt requires
// the macro at global scope, hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(ZarnUser)

TSystemUserFrame::TSystemUserFrame(QWidget* parent)
    : TZarnCustomFrame(parent), grid_(new QTreeWidget(this)), btnApply_(new QPushButton(QStringLiteral("保存"), this)),
      btnReset_(new QPushButton(QStringLiteral("重置"), this)),
      btnChangePassword_(new QPushButton(QStringLiteral("修改密码"), this))
{
    setObjectName(QStringLiteral("TSystemUserFrame"));
    grid_->setObjectName(QStringLiteral("cxvgUserProfile"));
    grid_->setColumnCount(2);
    grid_->header()->hide();
    grid_->setRootIsDecorated(true);
    grid_->setColumnWidth(0, 160);
    btnApply_->setObjectName(QStringLiteral("btnApply"));
    btnReset_->setObjectName(QStringLiteral("btnReset"));
    btnChangePassword_->setObjectName(QStringLiteral("btnChangePassword"));

    auto* company = new QTreeWidgetItem(grid_, {QStringLiteral("企业信息")});
    // The last argument makes the row read-only: company, tax number and login name can be viewed
    // but not edited here.
    addRow(company, "cxvgUserProfileCompany", QStringLiteral("公司名称"), {}, true);
    addRow(company, "cxvgUserProfileTaxNo", QStringLiteral("纳税人识别号"), {}, true);
    auto* person = new QTreeWidgetItem(grid_, {QStringLiteral("个人信息")});
    addRow(person, "cxvgUserProfileName", QStringLiteral("姓名(*)"), QStringLiteral("请输入您的姓名"));
    addRow(person, "cxvgUserProfileEmail", QStringLiteral("电子邮箱(*)"));
    addRow(person, "cxvgUserProfileLoginName", QStringLiteral("服务号码"), {}, true);
    addRow(person, "cxvgUserProfileMobilePhone", QStringLiteral("手机号码"), QStringLiteral("请输入您的手机号码"));
    addRow(person, "cxvgUserProfileWorkPhone", QStringLiteral("固定电话"));
    addRow(person, "cxvgUserProfileAddress", QStringLiteral("联系地址"));
    addRow(person, "cxvgUserProfileFax", QStringLiteral("传真"));
    addRow(person, "cxvgUserProfilePostCode", QStringLiteral("邮编"));
    addList(person, "cxvgUserProfileRegionName", QStringLiteral("区域"));
    // The region's code beside its name; the user picks by name.
    addList(person, "cxvgUserProfileRegion", QStringLiteral("区域"));
    // Hides the list added just before, by taking the last child. Inserting another row between
    // the two statements would hide the wrong one.
    person->child(person->childCount() - 1)->setHidden(true);
    addList(person, "cxvgUserProfileIndustry", QStringLiteral("行业"));
    grid_->expandAll();

    auto* profileGroup = new QGroupBox(QStringLiteral("用户资料"), pnlClient());
    auto* profileLayout = new QVBoxLayout(profileGroup);
    profileLayout->addWidget(new QLabel(QStringLiteral("请在下表中编辑您的用户资料，带“*”号的为必填项。"), profileGroup));
    profileLayout->addWidget(grid_, 1);

    auto* passwordGroup = new QGroupBox(QStringLiteral("修改密码"), pnlClient());
    auto* passwordLayout = new QHBoxLayout(passwordGroup);
    passwordLayout->addWidget(new QLabel(QStringLiteral("点击右边的按钮来修改您的服务号码的登录密码。"), passwordGroup), 1);
    passwordLayout->addWidget(btnChangePassword_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnApply_);
    buttons->addWidget(btnReset_);

    auto* layout = new QVBoxLayout(pnlClient());
    layout->addWidget(profileGroup, 1);
    layout->addWidget(passwordGroup);
    layout->addLayout(buttons);

    connect(btnApply_, &QPushButton::clicked, this, &TSystemUserFrame::btnApplyClick);
    connect(btnReset_, &QPushButton::clicked, this, &TSystemUserFrame::btnResetClick);
    connect(btnChangePassword_, &QPushButton::clicked, this, &TSystemUserFrame::btnChangePasswordClick);
}

TSystemUserFrame::~TSystemUserFrame() = default;

// Adds a caption with a line edit beside it. The name becomes the editor's object name, which is
// the only handle by which the row is found later.
QLineEdit* TSystemUserFrame::addRow(QTreeWidgetItem* category, const char* name, const QString& caption,
                                    const QString& hint, bool readOnly)
{
    auto* item = new QTreeWidgetItem(category, {caption});
    auto* editor = new QLineEdit(grid_);
    editor->setObjectName(QLatin1String(name));
    editor->setFrame(false);
    editor->setReadOnly(readOnly);
    // The hint is set on both the caption and the editor, so it appears over either half of the
    // row.
    if (!hint.isEmpty()) {
        item->setToolTip(0, hint);
        editor->setToolTip(hint);
    }
    // The item must already belong to the tree for this to work. From here on the grid owns the
    // editor and places it in column 1.
    grid_->setItemWidget(item, 1, editor);
    return editor;
}

// The counterpart of addRow with a combo box. RowEditor does not find these rows, as it searches
// for line edits.
QComboBox* TSystemUserFrame::addList(QTreeWidgetItem* category, const char* name, const QString& caption)
{
    auto* item = new QTreeWidgetItem(category, {caption});
    auto* list = new QComboBox(grid_);
    list->setObjectName(QLatin1String(name));
    list->setFrame(false);
    grid_->setItemWidget(item, 1, list);
    return list;
}

QLineEdit* TSystemUserFrame::RowEditor(const QString& name) const
{
    // The search is recursive by default, which is needed because item widgets live in the grid's
    // viewport and not directly under the grid. An unknown name gives null.
    return grid_->findChild<QLineEdit*>(name);
}

// Reads the profile on deactivation as well, so edits that were not saved are replaced by the
// stored values.
void TSystemUserFrame::SetActive(bool active)
{
    TZarnCustomFrame::SetActive(active);
    try {
        LoadProfile();
    } catch (const std::exception& e) {
        // The host switches pages from its own handlers: nothing may leave here.
        qWarning("zarn: the user profile could not be read: %s", e.what());
    }
}

// Without a helper or a stored profile the editors keep their present contents.
void TSystemUserFrame::LoadProfile()
{
    TZarnUserHelper* helper = users();
    const auto profile = helper ? helper->GetUserProfile(TZarnGlobals::Instance().CurrentUserId) : nullptr;
    if (!profile)
        return;
    // The pointers refer to fields of the profile held above, which outlives the loop. Each name
    // must belong to a row made by addRow, since the editor is used without a null test.
    const std::pair<const char*, const QString*> rows[] = {
        {"cxvgUserProfileCompany", &profile->company},     {"cxvgUserProfileTaxNo", &profile->taxNO},
        {"cxvgUserProfileLoginName", &profile->userName},  {"cxvgUserProfileName", &profile->name},
        {"cxvgUserProfileEmail", &profile->email},         {"cxvgUserProfileWorkPhone", &profile->workPhone},
        {"cxvgUserProfileMobilePhone", &profile->mobile},  {"cxvgUserProfileAddress", &profile->address},
    };
    for (const auto& [row, value] : rows)
        RowEditor(QLatin1String(row))->setText(*value);
}

// Returns true only once the profile has been stored. Since the edits go onto a newly read copy,
// fields this page does not edit keep their stored values.
bool TSystemUserFrame::SaveProfile()
{
    TZarnUserHelper* helper = users();
    const qint32 userId = TZarnGlobals::Instance().CurrentUserId;
    auto profile = helper ? helper->GetUserProfile(userId) : nullptr;
    if (!profile)
        return false;
    // Shows the helper's last error and yields false. It has to be called straight after the
    // failed validation, before another helper call can replace that text.
    const auto refuse = [&] {
        ZarnMessageBox::Show(this, helper->LastError(), kSaveCaption, ZarnMessageBox::Icon::Warning);
        return false;
    };
    const auto text = [this](const char* row) { return RowEditor(QLatin1String(row))->text(); };

    profile->name = text("cxvgUserProfileName");
    if (!helper->ValidateName(profile->name))
        return refuse();
    profile->email = text("cxvgUserProfileEmail");
    if (!helper->ValidateEmail(profile->email))
        return refuse();
    const QString mobile = text("cxvgUserProfileMobilePhone");
    // The mobile number is optional: an entry of blanks only is stored as empty and skips
    // validation. Any other entry is kept as typed, blanks included, and must pass.
    if (mobile.trimmed().isEmpty()) {
        profile->mobile.clear();
    } else {
        profile->mobile = mobile;
        if (!helper->ValidateMobile(mobile))
            return refuse();
    }
    // Work phone and address are taken over without a check here.
    profile->workPhone = text("cxvgUserProfileWorkPhone");
    profile->address = text("cxvgUserProfileAddress");

    // A user the service does not know keeps the profile here only.
    if (profile->RegInServ && !UpdateOnline(*profile))
        return false;
    helper->UpdateUser(userId, *profile);
    return true;
}

// Sends the profile through a worker and returns true only for reply code "0". Any other outcome
// is reported here, so the caller need not show a message of its own.
bool TSystemUserFrame::UpdateOnline(const TZarnUserProfile& profile)
{
    if (!profile.RegInServ)
        return false;
    // Shared between this method and the worker's lambda, so the result stays alive as long as
    // either holds it.
    auto result = std::make_shared<OnlineResult>();
    TZarnCommonThreadExecutor executor;
    executor.ShowProgress = true;
    // The cast limits the QVariant to the ZarnUser part, the type the worker asks for when it
    // unpacks the parameter.
    executor.Params = {{QStringLiteral("user"), QVariant::fromValue(static_cast<const ZarnUser&>(profile))}};
    // The executor is captured by reference and is a local, so the worker method must not run
    // after this function has returned.
    executor.WorkerMethod = [result, &executor](QObject*) {
        result->reply = TZarnOnlineUserHelper().ModifyUser(executor.Param(QStringLiteral("user")).value<ZarnUser>(),
                                                           &result->failure);
    };
    executor.Execute();
    // Execute must have finished the work by now, since the result is read without further
    // waiting. The reply moves into a member and replaces the one from an earlier save.
    reply_ = std::move(result->reply);
    if (reply_ && reply_->Service.ReplyCode == QLatin1String("0"))
        return true;
    // A reply with another code brings its own message; without a reply the text is built from the
    // failure reason.
    ZarnMessageBox::Show(this, reply_ ? reply_->Service.ReplyMessage : ModifyFailedText(result->failure),
                         QStringLiteral("修改用户信息出错"), ZarnMessageBox::Icon::Error);
    grid_->setFocus();
    return false;
}

// A blank reason is replaced by a text saying that the service did not answer, so the message has
// no gap. A reason of "timeout" is inserted as it is.
QString TSystemUserFrame::ModifyFailedText(const QString& failure)
{
    const QString reason = failure.trimmed().isEmpty() ? QStringLiteral("服务没有应答") : failure;
    return QStringLiteral("修改用户信息错误：%1。用户信息未保存。").arg(reason);
}

void TSystemUserFrame::btnApplyClick()
{
    try {
        // False adds no message, as validation and service refusals have already shown theirs.
        if (SaveProfile())
            ZarnMessageBox::Show(this, QStringLiteral("用户信息保存成功。"), kSaveCaption,
                                 ZarnMessageBox::Icon::Information);
    } catch (const std::exception& e) {
        // Stops exceptions from leaving the slot and shows their text, read as UTF-8.
        ZarnMessageBox::Show(this, QString::fromUtf8(e.what()), kSaveCaption, ZarnMessageBox::Icon::Error);
    }
}

void TSystemUserFrame::btnResetClick()
{
    if (ZarnMessageBox::Show(this, QStringLiteral("放弃所有未保存的修改？"), kSaveCaption,
                             ZarnMessageBox::Icon::Warning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // Reads the stored profile again; only the rows LoadProfile fills are put back.
    LoadProfile();
    ZarnMessageBox::Show(this, QStringLiteral("用户信息已恢复为上次保存的状态。"), kSaveCaption,
                         ZarnMessageBox::Icon::None);
}

void TSystemUserFrame::btnChangePasswordClick()
{
    // exec() blocks until the dialog closes. Its result is not needed, as this page displays
    // nothing that depends on the password.
    TChangePasswordDialog::Instance().exec();
}
