/*
 * Collects a name and a target for a link module and either creates the module or changes an
 * existing one. PrepareAdd or PrepareEdit must run before the dialog is shown: they set module_,
 * and btnOKClick goes to applyAdd when it is null and to applyEdit otherwise. A change of the
 * address runs targetChanged, which ties the embed box to web addresses, and that box decides
 * between mokBrowser and mokShell. ShowAddModuleDialog and ShowEditModuleDialog wrap the
 * preparation and the modal run on the shared instance.
 */
#include "TAddNewModuleDialog.h"

#include "ErrorReasonText.h"
#include "ModalResult.h"
#include "ShellDisplayName.h"
#include "TZarnMainForm.h"
#include "TZarnModule.h"
#include "TZarnModuleHelper.h"
#include "ZarnClassRegistry.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

namespace {

// Becomes null when the dialog is deleted, so the next Instance() call makes a new one.
QPointer<TAddNewModuleDialog> g_instance;

const QString kCaption = QStringLiteral("信息提示");

bool isWebAddress(const QString& target)
{
    return target.startsWith(QLatin1String("http")) || target.startsWith(QLatin1String("www"));
}

} // namespace

TAddNewModuleDialog& TAddNewModuleDialog::Instance()
{
    if (!g_instance)
        g_instance = new TAddNewModuleDialog;
    return *g_instance;
}

void TAddNewModuleDialog::ReleaseInstance()
{
    delete g_instance.data();
}

TAddNewModuleDialog::TAddNewModuleDialog(QWidget* parent)
    : TZarnCustomDialog(parent), edtName_(new QLineEdit(this)), beURL_(new QLineEdit(this)),
      beURLButton_(new QToolButton(this)), cbEmbed_(new QCheckBox(QStringLiteral("内嵌显示"), this))
{
    setObjectName(QStringLiteral("TAddNewModuleDialog"));
    setWindowTitle(QStringLiteral("增加功能链接"));
    resize(460, 150);
    edtName_->setObjectName(QStringLiteral("edtName"));
    beURL_->setObjectName(QStringLiteral("beURL"));
    beURLButton_->setObjectName(QStringLiteral("beURLButton"));
    beURLButton_->setText(QStringLiteral("…"));
    cbEmbed_->setObjectName(QStringLiteral("cbEmbed"));
    // Stays disabled until targetChanged sees a web address.
    cbEmbed_->setEnabled(false);

    auto* target = new QHBoxLayout;
    target->setSpacing(0);
    target->addWidget(beURL_, 1);
    target->addWidget(beURLButton_);
    auto* form = new QFormLayout(ClientArea());
    form->addRow(QStringLiteral("显示名称"), edtName_);
    form->addRow(QStringLiteral("目标地址"), target);
    form->addRow(QString(), cbEmbed_);

    connect(beURLButton_, &QToolButton::clicked, this, &TAddNewModuleDialog::BrowseClick);
    connect(beURL_, &QLineEdit::textChanged, this, &TAddNewModuleDialog::targetChanged);
    connect(beURL_, &QLineEdit::editingFinished, this, &TAddNewModuleDialog::targetChanged);
}

void TAddNewModuleDialog::PrepareAdd(int categoryIndex, TZarnMainForm* mainForm)
{
    categoryIndex_ = categoryIndex;
    mainForm_ = mainForm;
    // Null marks an add for btnOKClick; otherwise the module of an earlier edit would be changed.
    module_ = nullptr;
    edtName_->clear();
    beURL_->clear();
}

void TAddNewModuleDialog::PrepareEdit(TZarnModule* module)
{
    module_ = module;
    edtName_->setText(module->DisplayName);
    beURL_->setText(module->URL);
    // Set after the address, so the box ends with the module's own kind whatever targetChanged did
    // to it.
    cbEmbed_->setChecked(module->ActionType == mokBrowser);
}

void TAddNewModuleDialog::targetChanged()
{
    const bool web = isWebAddress(beURL_->text().trimmed());
    cbEmbed_->setEnabled(web);
    // A disabled box must not stay ticked, or a program would be saved as mokBrowser.
    if (!web)
        cbEmbed_->setChecked(false);
}

void TAddNewModuleDialog::BrowseClick()
{
    const QString file = ZarnFileDialog::OpenProgramName(this, QStringLiteral("选择目标程序"), QString(),
                                                         QStringLiteral("应用程序可执行文件"));
    if (file.isEmpty())
        return;
    // A new text emits textChanged, so the embed box follows the picked path.
    beURL_->setText(file);
    if (QFileInfo::exists(file))
        edtName_->setText(ShellDisplayName(file));
}

bool TAddNewModuleDialog::applyEdit(TZarnModule& module, const QString& name, const QString& target)
{
    const int kind = cbEmbed_->isChecked() ? mokBrowser : mokShell;
    // The kind counts too: ticking the box alone is a change. With nothing changed, the registry
    // is not touched and the result is success.
    const bool changed = target != module.URL || name != module.DisplayName || kind != module.ActionType;
    if (!changed)
        return true;
    module.URL = target;
    module.SetDisplayName(name);
    module.ActionType = kind;
    TZarnModuleHelper* registry = TZarnModuleHelper::Instance();
    if (!registry)
        return false;
    registry->UpdateModule(module);
    return true;
}

bool TAddNewModuleDialog::applyAdd(const QString& name, const QString& target)
{
    // Null here means that no form was given and the application's main window is not a
    // TZarnMainForm.
    auto* main = mainForm_ ? mainForm_ : qobject_cast<TZarnMainForm*>(ApplicationMainWindow());
    if (!main)
        return false;
    TZarnModule templateModule;
    templateModule.URL = target;
    templateModule.DisplayName = name;
    templateModule.ImageIndex = -1;
    templateModule.ActionType = cbEmbed_->isChecked() ? mokBrowser : mokShell;
    return main->AddUserModule(&templateModule, categoryIndex_) != nullptr;
}

void TAddNewModuleDialog::btnOKClick()
{
    const QString name = edtName_->text().trimmed();
    const QString target = beURL_->text().trimmed();
    if (name.isEmpty()) {
        ZarnMessageBox::Show(this, QStringLiteral("请输入显示名称"), kCaption, ZarnMessageBox::Icon::Warning);
        edtName_->setFocus();
        return;
    }
    if (target.isEmpty()) {
        ZarnMessageBox::Show(this, QStringLiteral("请输入或选择目标地址"), kCaption, ZarnMessageBox::Icon::Warning);
        beURL_->setFocus();
        return;
    }
    // A registry error is told here: nothing may leave the button's slot.
    try {
        // A false result and a standard exception both end in a message to the user.
        if (!(module_ ? applyEdit(*module_, name, target) : applyAdd(name, target)))
            ZarnMessageBox::Show(this, QStringLiteral("功能链接未能保存。"), kCaption, ZarnMessageBox::Icon::Error);
    } catch (const std::exception& e) {
        ZarnMessageBox::Show(this, QStringLiteral("功能链接未能保存：%1").arg(ErrorReasonText(e)), kCaption,
                             ZarnMessageBox::Icon::Error);
    }
    // Also reached after a failed save; only the empty-field checks above keep the dialog open.
    done(mrOk);
}

int ShowAddModuleDialog(int categoryIndex, TZarnMainForm* mainForm)
{
    TAddNewModuleDialog& dialog = TAddNewModuleDialog::Instance();
    dialog.PrepareAdd(categoryIndex, mainForm);
    return dialog.exec();
}

int ShowEditModuleDialog(TZarnModule* module)
{
    if (!module)
        return mrCancel;
    TAddNewModuleDialog& dialog = TAddNewModuleDialog::Instance();
    dialog.PrepareEdit(module);
    const int result = dialog.exec();
    // Drops the pointer to the module, which the shared dialog would otherwise still hold after
    // the caller may have freed it.
    dialog.PrepareAdd(-1);
    return result;
}
