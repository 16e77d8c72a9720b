/*
 * Leads the user through three pages, form type, period and account properties, and then creates
 * the new form as a file plus a database record. InitWizard fills the type list; EnterPage turns
 * the selected type into the period kind, default dates and property groups that the later pages
 * use. CanFinish turns the editors into PeriodBegin and PeriodEnd, which Finish then uses, so it
 * has to run before Finish. Callers give the context first, then the section, then start the
 * wizard: the section creates the property frame from the context's helpers, and without that
 * frame no properties are loaded.
 */
#include "TWizardNewForm.h"

#include "ErrorReasonText.h"
#include "FormFileRoutines.h"
#include "NewFormPeriods.h"
#include "SystemConfigKey.h"
#include "TAccountPropFrame.h"
#include "TZarnAccountHelper.h"
#include "TZarnException.h"
#include "TZarnFormHelper.h"
#include "TZarnFormMD.h"
#include "TZarnGlobals.h"
#include "TZarnMiscHelper.h"
#include "TZarnSytemConfig.h"
#include "ZarnClassRegistry.h"
#include "ZarnMessageBox.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The yearly enterprise-income-tax return: its period is a tax year chosen as a number.
const QString kYearlyIncomeTaxType = QStringLiteral("TAX_WZQYSDSND");
const QString kWizardCaption = QStringLiteral("表单填写向导");

// A year spinner that only steps: the year cannot be typed.
class TYearSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            QSpinBox::keyPressEvent(event);
            break;
        default:
            // Ignoring the event instead of swallowing it lets Qt offer the key to the parent, so
            // Enter and Escape can still reach the dialog.
            event->ignore();
        }
    }
};

// Builds a page with a bold title and a wrapped note, and hands its layout back through layoutOut,
// which must not be null, so that the caller can add the controls below.
QWidget* makeSheet(QWidget* parent, const char* name, const QString& caption, const QString& title,
                   const QString& note, QVBoxLayout** layoutOut)
{
    auto* sheet = new QWidget(parent);
    sheet->setObjectName(QString::fromLatin1(name));
    sheet->setWindowTitle(caption);
    auto* layout = new QVBoxLayout(sheet);
    auto* titleLabel = new QLabel(title, sheet);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    titleLabel->setFont(bold);
    auto* noteLabel = new QLabel(note, sheet);
    noteLabel->setWordWrap(true);
    layout->addWidget(titleLabel);
    layout->addWidget(noteLabel);
    *layoutOut = layout;
    return sheet;
}

QDateEdit* makeDateEdit(QWidget* parent, const char* name)
{
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setCalendarPopup(true);
    return edit;
}

// The result has at least one element, since splitting an empty string gives one empty entry;
// callers rely on this when they take first(). A text such as "a,b" gives two entries, which means
// the user may choose the kind.
QStringList kindEntries(const QString& bizDateType)
{
    return bizDateType.split(QLatin1Char(','));
}

} // namespace

TWizardNewForm::TWizardNewForm(QWidget* parent) : TZarnWizrdForm(parent)
{
    setObjectName(QStringLiteral("TWizardNewForm"));
    resize(640, 460);

    QVBoxLayout* layout = nullptr;
    sheetType_ = makeSheet(pagesMain(), "sheetType", QStringLiteral("选择报表类别"), QStringLiteral("选择报表类别"),
                           QStringLiteral("从下面的列表中选择要创建报表的类别。"), &layout);
    lstType_ = new QTreeWidget(sheetType_);
    lstType_->setObjectName(QStringLiteral("lstType"));
    lstType_->setRootIsDecorated(false);
    lstType_->setHeaderLabels({QStringLiteral("报表代码"), QStringLiteral("报表名称"), QStringLiteral("版本")});
    lstType_->setColumnWidth(0, 140);
    lstType_->setColumnWidth(1, 200);
    lstType_->setColumnWidth(2, 60);
    lblNoneFormTypeNote_ = new QLabel(QStringLiteral("您没有可申报的报表类型，如有疑问请与税务机关联系!"), sheetType_);
    lblNoneFormTypeNote_->setObjectName(QStringLiteral("lblNoneFormTypeNote"));
    lblNoneFormTypeNote_->setStyleSheet(QStringLiteral("color: red;"));
    lblNoneFormTypeNote_->hide();
    layout->addWidget(lstType_, 1);
    layout->addWidget(lblNoneFormTypeNote_);
    // EnterPage tells the pages apart by pgType, pgBizPeriod and pgBizProperties, so the order of
    // the AddPage calls has to agree with those constants.
    AddPage(sheetType_);

    sheetBizPeriod_ = makeSheet(pagesMain(), "sheetBizPeriod", QStringLiteral("业务所属时期"),
                                QStringLiteral("设置业务所属时期"),
                                QStringLiteral("创建新的报表需要指定对应的业务所属时期（起止）。一般来说系统的缺省建议值都是"
                                               "合适的，如果需要可以在下面修改。"),
                                &layout);
    auto* grid = new QGridLayout;
    lblBizDateBegin_ = new QLabel(QStringLiteral("所属时期起"), sheetBizPeriod_);
    lblBizDateEnd_ = new QLabel(QStringLiteral("所属时期止"), sheetBizPeriod_);
    edtBizDateBegin_ = makeDateEdit(sheetBizPeriod_, "edtBizDateBegin");
    edtBizDateEnd_ = makeDateEdit(sheetBizPeriod_, "edtBizDateEnd");
    // The end date cannot be edited; it follows from the begin date and the period kind through
    // setPeriod.
    edtBizDateEnd_->setEnabled(false);
    lblwzsssnd_ = new QLabel(QStringLiteral("税款所属年度"), sheetBizPeriod_);
    lblwzsssnd_->setObjectName(QStringLiteral("lblwzsssnd"));
    cxSpinEditWZSSND_ = new TYearSpinEdit(sheetBizPeriod_);
    cxSpinEditWZSSND_->setObjectName(QStringLiteral("cxSpinEditWZSSND"));
    cxSpinEditWZSSND_->setRange(1970, 2100);
    // The year controls share the page with the date editors; EnterPage shows one set or the
    // other, depending on the form type.
    lblwzsssnd_->hide();
    cxSpinEditWZSSND_->hide();
    grid->addWidget(lblBizDateBegin_, 0, 0);
    grid->addWidget(edtBizDateBegin_, 0, 1);
    grid->addWidget(lblBizDateEnd_, 1, 0);
    grid->addWidget(edtBizDateEnd_, 1, 1);
    grid->addWidget(lblwzsssnd_, 2, 0);
    grid->addWidget(cxSpinEditWZSSND_, 2, 1);
    grid->setColumnStretch(2, 1);
    auto* kinds = new QHBoxLayout;
    rbMonth_ = new QRadioButton(QStringLiteral("月报"), sheetBizPeriod_);
    rbQuarter_ = new QRadioButton(QStringLiteral("季报"), sheetBizPeriod_);
    rbYear_ = new QRadioButton(QStringLiteral("年报"), sheetBizPeriod_);
    rbMonth_->setObjectName(QStringLiteral("rbMonth"));
    rbQuarter_->setObjectName(QStringLiteral("rbQuarter"));
    rbYear_->setObjectName(QStringLiteral("rbYear"));
    // The buttons start hidden, and EnterPage shows only those that the selected type offers. As
    // children of one parent they exclude each other without a button group.
    for (QRadioButton* rb : {rbMonth_, rbQuarter_, rbYear_}) {
        rb->hide();
        kinds->addWidget(rb);
    }
    kinds->addStretch();
    layout->addLayout(kinds);
    layout->addLayout(grid);
    layout->addStretch();
    AddPage(sheetBizPeriod_);

    sheetBizProperties_ =
        makeSheet(pagesMain(), "sheetBizProperties", QStringLiteral("业务属性初始化"),
                  QStringLiteral("设置业务属性初始值"),
                  QStringLiteral("创建新的报表需要为一些业务属性提供一个初始值，下面显示了纳税人的基本信息、当前业务报表"
                                 "相关的一些业务属性初始值。请你确认纳税人的基本信息是否正确，并设置好各项业务属性（有部"
                                 "分业务属性可能是不允许修改的，具体参见操作手册的说明）。"),
                  &layout);
    pnlAccountProp_ = new QWidget(sheetBizProperties_);
    pnlAccountProp_->setObjectName(QStringLiteral("pnlAccountProp"));
    auto* panelLayout = new QVBoxLayout(pnlAccountProp_);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlAccountProp_, 1);
    AddPage(sheetBizProperties_);

    // The clicked signal is not sent by setChecked, so EnterPage can preselect a button without
    // running these handlers.
    connect(rbMonth_, &QRadioButton::clicked, this, &TWizardNewForm::rbMonthClick);
    connect(rbQuarter_, &QRadioButton::clicked, this, &TWizardNewForm::rbQuarterClick);
    connect(rbYear_, &QRadioButton::clicked, this, &TWizardNewForm::rbYearClick);
    // Unlike clicked, dateChanged also fires when code sets the date, which is why the handler
    // tests adjusting_.
    connect(edtBizDateBegin_, &QDateEdit::dateChanged, this, &TWizardNewForm::edtBizDateBeginPropertiesEditValueChanged);

    // SetContext has not run yet, so config() falls back to the shared instance here; it may be
    // null.
    if (TZarnSytemConfig* c = config())
        setWindowTitle(c->Text(ConfigKey::WizardNewFormTitle));
}

TWizardNewForm::~TWizardNewForm() = default;

TZarnSytemConfig* TWizardNewForm::config() const
{
    return context_.Config ? context_.Config : TZarnSytemConfig::Instance();
}

// May be called again once the property frame exists, which then gets the new helpers. The title
// is set only while no category is chosen, otherwise the section's longer title would be lost.
void TWizardNewForm::SetContext(const TWizardNewFormContext& context)
{
    context_ = context;
    if (propFrame_)
        propFrame_->SetHelpers(context_.Accounts, context_.Misc);
    if (TZarnSytemConfig* c = config(); c && Category.isEmpty())
        setWindowTitle(c->Text(ConfigKey::WizardNewFormTitle));
}

void TWizardNewForm::SetSection(const QString& category)
{
    // A repeated category changes nothing, neither the title nor the frame.
    if (category == Category)
        return;
    Category = category;
    const QString description = context_.Misc ? context_.Misc->GetCategoryDescription(category) : QString();
    const QString title = config() ? config()->Text(ConfigKey::WizardNewFormTitle) : QString();
    // A category without a description leaves the bare title, not a dangling dash.
    setWindowTitle(description.trimmed().isEmpty() ? title : title + QStringLiteral(" - ") + description);
    // The frame is created at the first section and reused for later ones; only the category and
    // the title change then.
    if (propFrame_)
        return;
    QWidget* frame = CreateFrameByClassName(QStringLiteral("TAccountPropFrame"), pnlAccountProp_,
                                            QStringLiteral("TAccountPropFrame"));
    propFrame_ = qobject_cast<TAccountPropFrame*>(frame);
    if (!propFrame_) {
        // Nothing (or something else) registered under the name: the frame
        // of this library serves.
        delete frame;
        propFrame_ = new TAccountPropFrame(pnlAccountProp_);
    }
    propFrame_->setParent(pnlAccountProp_);
    pnlAccountProp_->layout()->addWidget(propFrame_);
    propFrame_->SetHelpers(context_.Accounts, context_.Misc);
    // Without an OnRowCheck handler each row change is accepted. The handler is looked up at the
    // time of the change, so it may be assigned after this call.
    propFrame_->OnRowChange = [this](const TPropRow* row) { return OnRowCheck ? OnRowCheck(this, row) : true; };
}

// An empty text can mean an empty value, an unknown property or a frame that does not exist yet.
QString TWizardNewForm::GetPropertyValue(const QString& propName) const
{
    const TPropRow* row = propFrame_ ? propFrame_->FindRow(propName) : nullptr;
    return row ? TAccountPropFrame::ValueText(propFrame_->RowValue(*row)) : QString();
}

bool TWizardNewForm::InitWizard()
{
    // EnterPage overwrites SubCategories with the chosen type's groups, so the value present at
    // the start is kept here.
    SavedSubCategory = SubCategories;
    NewFormID = -1;
    FormTypeID = -1;
    btnNext()->setEnabled(true);
    // The order matters: filling the list can set PeriodKind, from which the default period is
    // then calculated.
    FillFormTypes();
    SetDefaultPeriod();
    LoadAccountProperties();
    return true;
}

std::map<qint32, TZarnFormType> TWizardNewForm::GetFormTypes()
{
    if (!context_.Forms)
        throw TZarnException(QStringLiteral("The new-form wizard has no form helper"));
    return context_.Forms->GetFormTypes(Category, SubCategories);
}

// Takes over the type's identity. When the type offers several kinds and keepKindOfMany is true,
// PeriodKind keeps its present value; otherwise the first entry decides.
void TWizardNewForm::takeType(const TZarnFormType& type, bool keepKindOfMany)
{
    FormTypeID = type.ID;
    FormTypeName = type.Name;
    PzzlDm = type.PzzlDm;
    const QStringList entries = kindEntries(type.BizDateType);
    if (entries.size() == 1 || !keepKindOfMany)
        PeriodKind = PeriodKindOf(entries.first());
}

void TWizardNewForm::FillFormTypes()
{
    lstType_->clear();
    types_ = GetFormTypes();
    lblNoneFormTypeNote_->setVisible(types_.empty());
    // The map runs in ascending ID order and the tree is not sorted, so the top item is the same
    // type as types_.begin() used below.
    for (const auto& [id, type] : types_) {
        auto* item = new QTreeWidgetItem(
            lstType_, {type.Name, type.Description, type.Version + QLatin1Char('.') + type.Build});
        // The ID stored in the item is how selectedType() finds the full record again.
        item->setData(0, Qt::UserRole, id);
    }
    // With no types, FormTypeID stays at the -1 set by InitWizard, and EnterPage disables the Next
    // button.
    if (types_.empty())
        return;
    lstType_->setCurrentItem(lstType_->topLevelItem(0));
    takeType(types_.begin()->second, true);
}

// The pointer refers into types_ and becomes invalid when FillFormTypes or FormClose clears that
// map. It is null when no item is selected.
const TZarnFormType* TWizardNewForm::selectedType() const
{
    const QTreeWidgetItem* item = lstType_->currentItem();
    if (!item)
        return nullptr;
    const auto it = types_.find(item->data(0, Qt::UserRole).toInt());
    return it == types_.end() ? nullptr : &it->second;
}

void TWizardNewForm::setPeriod(const QDate& begin, const QDate& end)
{
    // The begin editor's change handler adjusts the period: it must not run
    // while the period is being set.
    const bool wasAdjusting = std::exchange(adjusting_, true);
    edtBizDateBegin_->setDate(begin);
    edtBizDateEnd_->setDate(end);
    // The former value is restored instead of false, so a call made while an adjustment is already
    // running does not lift the outer guard.
    adjusting_ = wasAdjusting;
}

// A Clock, when set, fixes the time used for default periods, adjustments and period checks. The
// creation date of the form record is taken from the system clock instead.
QDateTime TWizardNewForm::Now() const
{
    return Clock ? Clock() : QDateTime::currentDateTime();
}

void TWizardNewForm::SetDefaultPeriod()
{
    const TBizPeriod period = DefaultPeriod(PeriodKind, Now().date());
    // An invalid begin date means there is nothing to propose, and the editors keep their dates.
    if (period.Begin.isValid())
        setPeriod(period.Begin, period.End);
}

void TWizardNewForm::AdjustPeriod()
{
    // Starts from the begin date in the editor, not from today's default. Both dates are written
    // back, so the begin date itself may also move.
    const TBizPeriod period = AdjustedPeriod(PeriodKind, edtBizDateBegin_->date(), Now().date());
    if (period.Begin.isValid())
        setPeriod(period.Begin, period.End);
}

void TWizardNewForm::edtBizDateBeginPropertiesEditValueChanged()
{
    if (!adjusting_)
        AdjustPeriod();
}

// The kind has to be set first because SetDefaultPeriod reads it. Dates the user had picked are
// replaced by the default of the new kind; the quarter and year handlers work the same way.
void TWizardNewForm::rbMonthClick()
{
    PeriodKind = pkMonth;
    SetDefaultPeriod();
}

void TWizardNewForm::rbQuarterClick()
{
    PeriodKind = pkQuarter;
    SetDefaultPeriod();
}

void TWizardNewForm::rbYearClick()
{
    PeriodKind = pkYear;
    SetDefaultPeriod();
}

void TWizardNewForm::LoadAccountProperties()
{
    // Without a category, a subcategory or the frame this does nothing, and OnPeriodChosen is not
    // called either.
    if (Category.trimmed().isEmpty() || SubCategories.trimmed().isEmpty() || !propFrame_)
        return;
    const QString accountId = context_.Globals ? context_.Globals->CurrentAccountId : QStringLiteral("-1");
    propFrame_->LoadProperties(accountId, Category, true, false, nullptr, SubCategories);
    ExpandPropertyGroup();
    // Called after the rows are loaded, so the handler can work on them. This happens from
    // InitWizard as well as on entering the properties page.
    if (OnPeriodChosen)
        OnPeriodChosen(this);
}

void TWizardNewForm::ExpandPropertyGroup()
{
    if (!propFrame_)
        return;
    const QStringList parts = SubCategories.split(QLatin1Char(','));
    // The second part is the form type's own group, as EnterPage puts the default one first. For
    // category "X" and subcategories "A,B" the row "X_B" is expanded and the other group rows get
    // false; with just "A" it is "X_A".
    const QString group = parts.size() < 2 ? SubCategories : parts.at(1);
    for (const auto& row : propFrame_->Rows()) {
        // Editor rows have no group to open, and the category's own row is left as it is.
        if (row->RowKind == TPropRow::EditorRow || row->Name == Category)
            continue;
        propFrame_->ExpandRow(*row, row->Name == Category + QLatin1Char('_') + group);
    }
}

bool TWizardNewForm::LeavePage(int index)
{
    return TZarnWizrdForm::LeavePage(index);
}

bool TWizardNewForm::EnterPage(int index)
{
    // The hook runs before the page is prepared, so it still sees the values of the previous page.
    if (OnPageEntering)
        OnPageEntering(index);
    if (index == pgType) {
        if (lstType_->topLevelItemCount() == 0)
            btnNext()->setEnabled(false);
    } else if (index == pgBizPeriod) {
        // All of this is worked out again each time the page is entered, so going back and
        // returning puts the default dates in place of any changed ones.
        if (const TZarnFormType* type = selectedType()) {
            if (type->ID != FormTypeID) {
                FormTypeID = type->ID;
                FormTypeName = type->Name;
                PzzlDm = type->PzzlDm;
            }
            Version = type->Version;
            Build = type->Build;
            const bool yearly = FormTypeName == kYearlyIncomeTaxType;
            for (QWidget* w : std::initializer_list<QWidget*>{lblBizDateBegin_, edtBizDateBegin_, lblBizDateEnd_,
                                                              edtBizDateEnd_})
                w->setVisible(!yearly);
            lblwzsssnd_->setVisible(yearly);
            cxSpinEditWZSSND_->setVisible(yearly);
            // Proposes the previous year: during 2024 the spinner starts at 2023.
            if (yearly)
                cxSpinEditWZSSND_->setValue(Now().date().year() - 1);
            // Built afresh from the default group and the type's group, not appended to the old
            // value, so choosing another type leaves nothing behind. ExpandPropertyGroup depends
            // on this order.
            SubCategories = TZarnAccountHelper::GetDefaultSubCategory(Category) + QLatin1Char(',') + type->SubCategory;

            // Buttons shown for a type chosen earlier must go before those of the present type
            // appear.
            for (QRadioButton* rb : {rbMonth_, rbQuarter_, rbYear_})
                rb->hide();
            const QStringList entries = kindEntries(type->BizDateType);
            // A single kind leaves nothing to choose, so the buttons stay hidden.
            if (entries.size() == 1) {
                PeriodKind = PeriodKindOf(entries.first());
            } else {
                // Each month, quarter or year entry shows its button and checks it, which unchecks
                // the one before. The last entry therefore wins: for month followed by year both
                // buttons show, year is checked and PeriodKind is pkYear.
                for (const QString& entry : entries) {
                    QRadioButton* rb = nullptr;
                    switch (PeriodKindOf(entry)) {
                    case pkMonth:
                        rb = rbMonth_;
                        break;
                    case pkQuarter:
                        rb = rbQuarter_;
                        break;
                    case pkYear:
                        rb = rbYear_;
                        break;
                    default:
                        break;
                    }
                    if (rb) {
                        rb->show();
                        rb->setChecked(true);
                        PeriodKind = PeriodKindOf(entry);
                    } else {
                        for (QRadioButton* r : {rbMonth_, rbQuarter_, rbYear_})
                            r->hide();
                        PeriodKind = pkNone;
                    }
                }
            }
            // Has to come after the kind is settled, because the dates depend on it.
            SetDefaultPeriod();
            if (OnFormTypeChosen)
                OnFormTypeChosen(this);
        }
    } else if (index == pgBizProperties) {
        // A hidden button may still be checked from an earlier type, so visibility is tested too.
        // It is tested relative to the period page, since isVisible() would be false once that
        // page is no longer the one on screen.
        if (rbMonth_->isVisibleTo(sheetBizPeriod_) && rbMonth_->isChecked())
            PeriodKind = pkMonth;
        else if (rbQuarter_->isVisibleTo(sheetBizPeriod_) && rbQuarter_->isChecked())
            PeriodKind = pkQuarter;
        else if (rbYear_->isVisibleTo(sheetBizPeriod_) && rbYear_->isChecked())
            PeriodKind = pkYear;
        // Loaded again here because SubCategories may have changed with the type chosen since
        // InitWizard.
        LoadAccountProperties();
    }
    return TZarnWizrdForm::EnterPage(index);
}

bool TWizardNewForm::CanFinish(int index)
{
    if (!TZarnWizrdForm::CanFinish(index))
        return false;
    // The yearly type covers the whole tax year to its last millisecond: 2023 gives 2023-01-01
    // 00:00 to 2023-12-31 23:59:59.999. Other types end at midnight at the start of the last day.
    if (FormTypeName == kYearlyIncomeTaxType) {
        const int year = cxSpinEditWZSSND_->value();
        PeriodBegin = QDateTime(QDate(year, 1, 1), QTime(0, 0));
        PeriodEnd = QDateTime(QDate(year, 12, 31), QTime(23, 59, 59, 999));
    } else {
        PeriodBegin = QDateTime(edtBizDateBegin_->date(), QTime(0, 0));
        PeriodEnd = QDateTime(edtBizDateEnd_->date(), QTime(0, 0));
    }
    // The rules are checked only when the flag of the period page is 1; the size test comes first
    // so that a short PageFlags is not read past its end.
    if (PageFlags.size() >= 3 && PageFlags[pgBizPeriod] == 1)
        return CheckPeriod(PeriodKind, PeriodBegin, PeriodEnd) >= 0;
    return true;
}

// Gives 1 for a valid period and -1 for a refused one. A refusal without a message text shows no
// warning.
int TWizardNewForm::CheckPeriod(quint8 kind, const QDateTime& begin, const QDateTime& end)
{
    const TPeriodCheck check = CheckPeriodRules(kind, begin, end, Now());
    if (check.Valid)
        return 1;
    if (!check.Message.isEmpty())
        warn(check.Message);
    return -1;
}

void TWizardNewForm::warn(const QString& text)
{
    ZarnMessageBox::Show(this, text, kWizardCaption, ZarnMessageBox::Icon::Warning);
}

// Gives false without saving when the frame or the globals are missing; errors while saving arrive
// as exceptions, which Finish handles.
bool TWizardNewForm::SaveAccountProperties()
{
    if (!propFrame_ || !context_.Globals)
        return false;
    return propFrame_->SaveProperties(context_.Globals->CurrentAccountId, nullptr);
}

// An empty result means the user has already seen a warning, so Finish just stops. A missing
// context is a programming error and throws instead.
QString TWizardNewForm::TemplateFileOrComplain()
{
    if (!context_.Globals || !context_.Forms)
        throw TZarnException(QStringLiteral("The new-form wizard has no context"));
    const QString folder = GetTemplatePath(*context_.Globals);
    const QString url = context_.Forms->GetTemplateURL(FormTypeName).trimmed();
    if (url.isEmpty()) {
        warn(QStringLiteral("报表类型“%1”没有登记模板文件，无法创建报表。").arg(FormTypeName));
        return {};
    }
    // The template name comes from the form-type table: it must stay inside
    // the template folder.
    const QString file = QDir::cleanPath(folder + url);
    // cleanPath has resolved any ".." by now: with folder "/t/" the name "../x" becomes "/x" and
    // fails the prefix test. The added slash keeps a neighbouring folder such as "/t2" from
    // matching "/t". Absolute names are refused separately, because joining them to the folder
    // would hide that they were absolute.
    if (QDir::isAbsolutePath(url) || !file.startsWith(QDir::cleanPath(folder) + QLatin1Char('/'))) {
        warn(QStringLiteral("报表模板文件名“%1”无效，无法创建报表。").arg(url));
        return {};
    }
    // Refuses a folder of that name as well as a missing file.
    if (!QFileInfo(file).isFile()) {
        warn(QStringLiteral("找不到报表模板文件“%1”，无法创建报表。请先安装该报表的模板。").arg(QDir::toNativeSeparators(file)));
        return {};
    }
    return file;
}

// Relies on TemplateFileOrComplain having run first, which makes sure that Globals is there. The
// result is the file's name within the account folder, without the folder itself.
QString TWizardNewForm::CreateFormFile(const QString& templateFile, const QDateTime& begin, const QDateTime& end)
{
    const QString folder = GetCurrentAccountDataPath(*context_.Globals);
    if (folder.isEmpty())
        throw TZarnException(QStringLiteral("没有当前纳税人账户。"));
    return CopyTemplateToNewForm(templateFile, folder, FormTypeName, begin, end, QTime::currentTime());
}

bool TWizardNewForm::Finish()
{
    btnNext()->setEnabled(false);
    // The guard enables the button again on each way out, including the early returns and
    // exceptions, while it stays disabled during the work so that a second click cannot start
    // another form.
    const auto enableNext = qScopeGuard([this] { btnNext()->setEnabled(true); });

    // Checked before anything is written, so that a missing template leaves
    // the account as it was.
    const QString templateFile = TemplateFileOrComplain();
    if (templateFile.isEmpty())
        return false;
    try {
        // A TSilentAbort is caught ahead of the general handler so that the wizard stays open
        // without a further message.
        SaveAccountProperties();
    } catch (const TSilentAbort&) {
        return false;
    } catch (const std::exception& e) {
        // A full disk or a refused number: the wizard stays open with what
        // the user typed, and says why.
        warn(QStringLiteral("企业信息保存失败，报表未创建：%1").arg(ErrorReasonText(e)));
        return false;
    }
    // The handler can still refuse at this point. The properties are then already saved, but
    // neither a file nor a record exists.
    if (OnBeforeCreate && !OnBeforeCreate(this))
        return false;

    QString fileName;
    try {
        // The file comes before the record because the record stores its name.
        fileName = CreateFormFile(templateFile, PeriodBegin, PeriodEnd);
    } catch (const std::exception& e) {
        warn(QStringLiteral("创建报表文件失败：%1").arg(ErrorReasonText(e)));
        return false;
    }
    const QDateTime now = QDateTime::currentDateTime();
    TZarnFormMD form;
    form.AccountID = context_.Globals->CurrentAccountId;
    form.FormType = FormTypeID;
    form.Version = Version;
    form.Build = Build;
    form.CreateUser = context_.Globals->CurrentUserId;
    form.CreateDate = now;
    form.ModifiedDate = now;
    form.URL = fileName;
    form.BizDateBegin = PeriodBegin;
    form.BizDateEnd = PeriodEnd;
    // Stores the one kind that was chosen, as a number, not the type's list of possible kinds.
    form.BizDateType = QString::number(PeriodKind);

    // The start value counts as a failure, so an exception and an ID below 1 lead to the same
    // clean-up; only the exception adds a reason to the warning.
    qint32 id = -1;
    QString error;
    try {
        id = context_.Forms->InsertForm(form, QString());
    } catch (const std::exception& e) {
        error = ErrorReasonText(e);
    }
    if (id < 1) {
        // The form was not recorded: its file goes too, so no orphan stays.
        QFile::remove(GetCurrentAccountDataPath(*context_.Globals) + fileName);
        warn(QStringLiteral("登记新报表失败，报表未创建。%1").arg(error));
        return false;
    }
    // Set only on success; until then it keeps the -1 from InitWizard, by which a caller can tell
    // that no form was created.
    NewFormID = id;
    return true;
}

// Clears list and map together, since the items refer to the map by ID. InitWizard fills both
// again.
void TWizardNewForm::FormClose()
{
    lstType_->clear();
    types_.clear();
}

// Accepting and rejecting both pass through done(), so the list is released however the dialog
// ends.
void TWizardNewForm::done(int result)
{
    TZarnWizrdForm::done(result);
    FormClose();
}

#include "TWizardNewForm.moc"
