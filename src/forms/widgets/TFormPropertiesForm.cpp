/*
 * Edits the business properties of one template in a grid and moves their values between the
 * template, the grid and the account. SetSources comes first, as it gives the grid its helpers;
 * PrepareProperties then stores the template and loads the grid, and ShowProperties adds the modal
 * wait. The three data buttons run through guarded, which ends their work quietly on a
 * TSilentAbort. The dialog result carries the outcome: Yes is given only when saving changed a
 * value in the template.
 */
#include "TFormPropertiesForm.h"

#include "ApplicationOwned.h"
#include "TZarnException.h"
#include "TZarnGlobals.h"
#include "TZarnTemplate.h"
#include "Workbook.h"
#include "ZarnClassRegistry.h"
#include "ZarnMessageBox.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QPointer<TFormPropertiesForm> g_form;
const char* const kCaption = "报表属性";

void tell(QWidget* parent, const char* text, ZarnMessageBox::Icon icon)
{
    ZarnMessageBox::Show(parent, QString::fromUtf8(text), QString::fromUtf8(kCaption), icon);
}
} // namespace

TFormPropertiesForm::TFormPropertiesForm(QWidget* parent) : TZarnCustomForm(parent)
{
    setObjectName(QStringLiteral("TFormPropertiesForm"));
    setWindowTitle(QStringLiteral("报表设置"));
    setModal(true);
    resize(620, 520);

    auto* pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto* top = new QHBoxLayout(pnlTop);
    auto* info = new QLabel(QStringLiteral("下列设置仅对当前报表有效。"), pnlTop);
    info->setObjectName(QStringLiteral("lblInfo"));
    top->addWidget(info);

    pnlFormProperties_ = new QWidget(this);
    pnlFormProperties_->setObjectName(QStringLiteral("pnlFormProperties"));
    auto* grid = new QVBoxLayout(pnlFormProperties_);
    grid->setContentsMargins(0, 0, 0, 0);
    // The grid of the class registered under the name, so that a build
    // variant's grid takes its place.
    QWidget* frame = CreateFrameByClassName(QStringLiteral("TAccountPropFrame"), pnlFormProperties_,
                                            QStringLiteral("TAccountPropFrame"));
    // The cast gives null both when no frame was made and when the frame is of another class.
    // Deleting a null pointer does nothing, so both cases end in the plain grid, and propFrame_ is
    // set for the rest of the constructor.
    propFrame_ = qobject_cast<TAccountPropFrame*>(frame);
    if (!propFrame_) {
        delete frame;
        propFrame_ = new TAccountPropFrame(pnlFormProperties_);
    }
    propFrame_->setParent(pnlFormProperties_);
    grid->addWidget(propFrame_);

    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("bvlButtons"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto makeButton = [this](const char* name, const char* caption, const char* hint) {
        auto* button = new QPushButton(QString::fromUtf8(caption), this);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(QString::fromUtf8(hint));
        // Push buttons in a dialog are auto-default, so Enter pressed while editing could trigger
        // one of them without this.
        button->setAutoDefault(false);
        return button;
    };
    btnSave_ = makeButton("btnSave", "保存到报表", "只将列表中修改的报表初始数据保存到当前报表中");
    btnSaveToAccount_ =
        makeButton("btnSaveToAccount", "保存到企业初始数据", "只将列表中修改的报表初始数据保存到当前企业的初始数据中");
    btnGetFromAccount_ = makeButton("btnGetFromAccount", "读取企业初始数据", "将当前企业的初始数据读取到上面的列表中显示");
    btnCancel_ = makeButton("btnCancel", "关闭", "关闭当前窗口");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnGetFromAccount_);
    buttons->addWidget(btnSaveToAccount_);
    buttons->addStretch();
    buttons->addWidget(btnSave_);
    buttons->addWidget(btnCancel_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnlTop);
    layout->addWidget(pnlFormProperties_, 1);
    layout->addWidget(line);
    layout->addLayout(buttons);

    // The three handlers that use the grid go through guarded, since an exception must not travel
    // out of a slot into Qt's event loop.
    connect(btnSave_, &QPushButton::clicked, this, [this] { guarded([this] { btnSaveClick(); }); });
    connect(btnSaveToAccount_, &QPushButton::clicked, this, [this] { guarded([this] { btnSaveToAccountClick(); }); });
    connect(btnGetFromAccount_, &QPushButton::clicked, this,
            [this] { guarded([this] { btnGetFromAccountClick(); }); });
    connect(btnCancel_, &QPushButton::clicked, this, [this] { done(QMessageBox::Cancel); });
}

TFormPropertiesForm* TFormPropertiesForm::Instance()
{
    return ApplicationOwned(g_form);
}

void TFormPropertiesForm::SetSources(TZarnAccountHelper* accounts, TZarnMiscHelper* misc, TZarnGlobals* globals)
{
    accounts_ = accounts;
    misc_ = misc;
    globals_ = globals;
    propFrame_->SetHelpers(accounts, misc);
}

void TFormPropertiesForm::guarded(const std::function<void()>& work)
{
    // Only TSilentAbort is swallowed; another exception type passes through. A handler cut short
    // here never reaches its done call, so the window stays open for the user to correct the
    // entry.
    try {
        work();
    } catch (const TSilentAbort&) {
        // The grid has told the user what is missing; nothing was written.
    }
}

QString TFormPropertiesForm::currentAccount() const
{
    return globals_ ? globals_->CurrentAccountId : QString();
}

void TFormPropertiesForm::PrepareProperties(const QString& accountId, TZarnTemplate* engine, bool editable,
                                            const QString& subCategories, const QString& categories)
{
    // Two accounts are in play: accountId is kept for btnSaveToAccountClick, while the grid is
    // loaded for the account that the globals name as current. The template must be stored before
    // GetTemplateValues is called, because that method reads it from the field.
    accountId_ = accountId;
    template_ = engine;
    editable_ = editable;
    subCategories_ = subCategories;
    categories_ = categories;
    const TPropValueList values = GetTemplateValues();
    propFrame_->LoadProperties(currentAccount(), categories_, editable_, true, &values, QString());
}

bool TFormPropertiesForm::ShowProperties(const QString& accountId, TZarnTemplate* engine, bool editable,
                                         const QString& subCategories, const QString& categories)
{
    PrepareProperties(accountId, engine, editable, subCategories, categories);
    // Closing the window by its frame or with btnCancel gives a result other than Yes, and so
    // false.
    return exec() == QMessageBox::Yes;
}

void TFormPropertiesForm::showEvent(QShowEvent* event)
{
    TZarnCustomForm::showEvent(event);
    propFrame_->setFocus();
}

TPropValueList TFormPropertiesForm::GetTemplateValues() const
{
    TPropValueList values;
    // Without a template the list stays empty, and the grid is loaded with no form values.
    if (template_)
        for (const auto& [name, property] : template_->BizProperties())
            values.insert(name, template_->GetBizProperty(name));
    return values;
}

bool TFormPropertiesForm::SaveToTemplate()
{
    TPropValueList rows;
    // This call stands outside the try block, so a TSilentAbort from the grid reaches guarded and
    // no failure message is added here.
    const bool read = propFrame_->SaveProperties(QStringLiteral("-1"), &rows);
    bool changed = false;
    bool failed = !read || !template_;
    if (!failed) {
        try {
            // The update object lives only inside the try block, so it is gone before any of the
            // message boxes below opens, also when a write throws.
            workbook::WorkbookUpdate update(template_->Workbook());
            // Rows whose name the template does not have are skipped. The call stands left of the
            // || on purpose: with changed first, a first row that changed would short-circuit the
            // expression and later rows would never be written.
            for (auto it = rows.cbegin(); it != rows.cend(); ++it)
                if (template_->BizProperties().count(it.key()))
                    changed = template_->SetBizProperty(it.key(), it.value(), false) || changed;
        } catch (const std::exception&) {
            failed = true;
        }
    }
    // A failure outranks a change in the message, but changed keeps its value: if the first row
    // was changed and the second threw, the warning appears and the result is still true.
    if (failed)
        tell(this, "保存报表初始设置失败！", ZarnMessageBox::Icon::Warning);
    else if (changed)
        tell(this, "已成功保存报表初始设置，系统将重新加载报表。", ZarnMessageBox::Icon::Information);
    else
        tell(this, "已成功保存报表初始设置。", ZarnMessageBox::Icon::Information);
    return changed;
}

void TFormPropertiesForm::btnSaveClick()
{
    // The window closes after a failed save as well; only a TSilentAbort, which skips this call,
    // keeps it open.
    done(SaveToTemplate() ? QMessageBox::Yes : QMessageBox::Cancel);
}

void TFormPropertiesForm::btnSaveToAccountClick()
{
    bool saved = false;
    try {
        saved = propFrame_->SaveProperties(accountId_, nullptr);
    } catch (const TSilentAbort&) {
        // Handlers are tried in order, so this one comes first: the silent abort must reach
        // guarded rather than end in the failure message below.
        throw;
    } catch (const std::exception&) {
        // A database error: the account's rows are written as one unit.
    }
    // An exception leaves saved false, so a false result and a database error share one message.
    // The window stays open in both cases.
    if (saved)
        tell(this, "已成功保存到企业初始数据。", ZarnMessageBox::Icon::Information);
    else
        tell(this, "保存到企业初始数据失败！", ZarnMessageBox::Icon::Warning);
}

void TFormPropertiesForm::btnGetFromAccountClick()
{
    // The values are read from the template again, so they reflect what it holds now and not what
    // was typed into the grid. Nothing is written to the template here; that waits for
    // btnSaveClick.
    const TPropValueList values = GetTemplateValues();
    // Unlike the first load, this one passes false and a category list: subcategories "A,B" give
    // "INFO,A,B".
    propFrame_->LoadProperties(currentAccount(), categories_, editable_, false, &values,
                               QStringLiteral("INFO,") + subCategories_);
    tell(this, "已成功读取企业初始数据。", ZarnMessageBox::Icon::Information);
}
