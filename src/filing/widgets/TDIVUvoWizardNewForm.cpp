/*
 * Extends the new-form wizard with a period page where the user picks the report type, period
 * kind, filing mode and memo. The report type leads: choosing one copies its data into the
 * wizard's own fields and then settles the period kind, the rows shown, the memo and the default
 * period. InitWizard fills the type list and has to succeed first. CanFinish and Finish take the
 * chosen type again before they hand over to the base. Once the base has made the form, Finish
 * gives it its mode and memo and stores the choices as the account's defaults.
 */
#include "TDIVUvoWizardNewForm.h"

#include "NewFormPeriods.h"
#include "TZarnAccountHelper.h"
#include "TZarnException.h"
#include "TZarnFormHelper.h"
#include "TZarnGlobals.h"
#include "ZarnMessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The only type that has a filing mode: the user is asked for it when the account's QYSDSBS is "3"
// or "4", and otherwise it is "0".
const QString kAnnualResidentA = QStringLiteral("TAX_QYSDSND_JMA");
const QString kRecordFiling = QStringLiteral("TAX_SPBAB");
// Forms that may be made more than once for the same period.
const QStringList kRepeatable = {QStringLiteral("TAX_KJQYSDSBGB"), QStringLiteral("TAX_TZ")};
const QString kNoReportType = QStringLiteral("您没有可申报的报表类型");

// The position is the mode's code, so the order must not change: ModeName("2") gives the third
// text. UpdateMemo also compares the memo with these texts.
const QStringList kModeNames = {QStringLiteral("非汇总申报"), QStringLiteral("本地申报"), QStringLiteral("全辖申报"),
                                QStringLiteral("就地申报")};

QLabel* makeLabel(const QString& text, const char* name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The code becomes the item's data and the text is what the user sees, so callers read
// currentData() and do not depend on the order of the items.
QComboBox* makeChoices(const char* name, QWidget* parent, const std::vector<std::pair<const char*, const char*>>& items)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    for (const auto& [value, text] : items)
        combo->addItem(QString::fromUtf8(text), QString::fromLatin1(value));
    return combo;
}

// The comparison is exact and the endings include the underscore, so "_JMA" does not match a name
// ending in "_FJMA".
bool endsWithAny(const QString& name, std::initializer_list<const char*> endings)
{
    for (const char* ending : endings)
        if (name.endsWith(QLatin1String(ending)))
            return true;
    return false;
}

} // namespace

TDIVUvoWizardNewForm::TDIVUvoWizardNewForm(QWidget* parent) : TWizardNewForm(parent)
{
    setObjectName(QStringLiteral("TDIVUvoWizardNewForm"));
    setWindowTitle(QStringLiteral("新建报表向导"));
    QWidget* sheet = sheetBizPeriod();
    // The title label is looked up without a name: the first label directly on the page is taken.
    if (auto* title = sheet->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        title->setText(QStringLiteral("创建新报表"));

    CheckboxIsNewQuarterForm_ = new QCheckBox(QStringLiteral("新建月(季)度报表"), sheet);
    CheckboxIsNewQuarterForm_->setObjectName(QStringLiteral("CheckboxIsNewQuarterForm"));
    CheckboxIsNewQuarterForm_->hide();
    lblRepprtType_ = makeLabel(QStringLiteral("报表类型"), "lblRepprtType", sheet);
    ComboBoxType_ = new QComboBox(sheet);
    ComboBoxType_->setObjectName(QStringLiteral("ComboBoxType"));
    lblHzsbms_ = makeLabel(QStringLiteral("汇总申报模式"), "lblHzsbms", sheet);
    cbbHzsbms_ = makeChoices("cbbHzsbms", sheet, {{"1", "本级申报"}, {"2", "全辖申报"}, {"3", "就地申报"}});
    lblZsq_ = makeLabel(QStringLiteral("征收期"), "lblZsq", sheet);
    rbZsqYd_ = new QRadioButton(QStringLiteral("按月申报"), sheet);
    rbZsqJd_ = new QRadioButton(QStringLiteral("按季申报"), sheet);
    rbZsqNd_ = new QRadioButton(QStringLiteral("按年申报"), sheet);
    rbZsqYd_->setObjectName(QStringLiteral("rbZsqYd"));
    rbZsqJd_->setObjectName(QStringLiteral("rbZsqJd"));
    rbZsqNd_->setObjectName(QStringLiteral("rbZsqNd"));
    rbZsqNd_->setChecked(true);
    cxLabel2_ = makeLabel(QStringLiteral("至"), "cxLabel2", sheet);
    lblMemo_ = makeLabel(QStringLiteral("备注"), "lblMemo", sheet);
    mmMemo_ = new QPlainTextEdit(sheet);
    mmMemo_->setObjectName(QStringLiteral("mmMemo"));
    mmMemo_->setMaximumHeight(64);
    lblBbbLx_ = makeLabel(QStringLiteral("报备表类型"), "lblBbbLx", sheet);
    cbbBbbLx_ = makeChoices("cbbBbbLx", sheet,
                            {{"1", "国债利息收入"},
                             {"2", "符合条件的居民企业之间的股息、红利等权益性投资收益"},
                             {"3", "符合条件的非营利公益组织的收入"},
                             {"4", "投资者从证券投资基金分配中取得的收入"},
                             {"5", "软件生产企业和集成电路设计企业实行增值税即征即退政策所退还的税款"},
                             {"6", "国家需要重点扶持的高新技术企业"},
                             {"7", "规划布局内的重点软件生产企业或集成电路设计企业"}});
    lblNoReportType_ = makeLabel(kNoReportType, "lblNoReportType", sheet);
    lblNoReportType_->setStyleSheet(QStringLiteral("color: red;"));
    // Hidden explicitly because UpdateMemo, currentMode and Finish ask isHidden(). That tells
    // whether the control itself was hidden, and unlike isVisible() it does not change when the
    // wizard shows another page.
    for (QWidget* w : std::initializer_list<QWidget*>{lblHzsbms_, cbbHzsbms_, lblBbbLx_, cbbBbbLx_, lblNoReportType_})
        w->hide();

    // The period editors move into this page's own grid: begin "至" end.
    for (QGridLayout* grid : sheet->findChildren<QGridLayout*>()) {
        // There is no need to know which grid holds the editors, since removeWidget does nothing
        // for a widget that its layout does not contain. The editors stay children of their parent
        // and are placed again below.
        grid->removeWidget(lblBizDateBegin());
        grid->removeWidget(edtBizDateBegin());
        grid->removeWidget(edtBizDateEnd());
    }
    lblBizDateBegin()->setText(QStringLiteral("所属时期起止"));
    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("pnlEitPeriod"));
    grid->addWidget(lblRepprtType_, 0, 0);
    grid->addWidget(ComboBoxType_, 0, 1, 1, 3);
    auto* zsq = new QHBoxLayout;
    zsq->addWidget(rbZsqYd_);
    zsq->addWidget(rbZsqJd_);
    zsq->addWidget(rbZsqNd_);
    zsq->addStretch();
    grid->addWidget(lblZsq_, 1, 0);
    grid->addLayout(zsq, 1, 1, 1, 3);
    grid->addWidget(lblBizDateBegin(), 2, 0);
    grid->addWidget(edtBizDateBegin(), 2, 1);
    grid->addWidget(cxLabel2_, 2, 2);
    grid->addWidget(edtBizDateEnd(), 2, 3);
    // The record-filing kind stands in the place of the mode.
    grid->addWidget(lblHzsbms_, 3, 0);
    grid->addWidget(cbbHzsbms_, 3, 1, 1, 3);
    grid->addWidget(lblBbbLx_, 4, 0);
    grid->addWidget(cbbBbbLx_, 4, 1, 1, 3);
    grid->addWidget(lblMemo_, 5, 0, Qt::AlignTop);
    grid->addWidget(mmMemo_, 5, 1, 1, 3);
    grid->addWidget(lblNoReportType_, 6, 0, 1, 4);
    grid->addWidget(CheckboxIsNewQuarterForm_, 7, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    if (auto* page = qobject_cast<QVBoxLayout*>(sheet->layout()))
        page->insertLayout(2, grid);

    // Connected last, so that filling the lists above runs no handler. The radio buttons use
    // clicked, which setChecked does not emit, so the code can set them without starting the
    // base's handlers.
    connect(rbZsqYd_, &QRadioButton::clicked, this, &TWizardNewForm::rbMonthClick);
    connect(rbZsqJd_, &QRadioButton::clicked, this, &TWizardNewForm::rbQuarterClick);
    connect(rbZsqNd_, &QRadioButton::clicked, this, &TWizardNewForm::rbYearClick);
    connect(ComboBoxType_, &QComboBox::currentIndexChanged, this, &TDIVUvoWizardNewForm::ComboBoxTypePropertiesChange);
    connect(cbbHzsbms_, &QComboBox::currentIndexChanged, this, &TDIVUvoWizardNewForm::cbbHzsbmsPropertiesChange);
    // Shares the mode's handler, which only brings the memo up to date.
    connect(cbbBbbLx_, &QComboBox::currentIndexChanged, this, &TDIVUvoWizardNewForm::cbbHzsbmsPropertiesChange);
}

// Text that is not a number or lies outside 0..3 gives an empty name: "3" gives the last entry,
// "4" and "" give nothing.
QString TDIVUvoWizardNewForm::ModeName(const QString& mode)
{
    bool ok = false;
    const int index = mode.toInt(&ok);
    return ok && index >= 0 && index < kModeNames.size() ? kModeNames.at(index) : QString();
}

// Without helpers the answer is empty, the same as for a property without a value, so the callers'
// comparisons simply do not match.
QString TDIVUvoWizardNewForm::accountProp(const QString& name) const
{
    const TWizardNewFormContext& context = Context();
    if (!context.Accounts || !context.Globals)
        return {};
    return context.Accounts->GetAccountProp(context.Globals->CurrentAccountId, QStringLiteral("TAX"),
                                           QStringLiteral("QYSDSND"), name);
}

// Throws without a form helper, because an answer of 0 would tell CheckPeriod that the period is
// free.
int TDIVUvoWizardNewForm::CountFormsInPeriod(const QString& accountId, qint32 formTypeId, const QDateTime& date,
                                             const QString& mode)
{
    if (!Context().Forms)
        throw TZarnException(QStringLiteral("The new-form wizard has no form helper"));
    return Context().Forms->CountFormsInPeriod(accountId, formTypeId, date, mode);
}

bool TDIVUvoWizardNewForm::InitWizard()
{
    if (!TWizardNewForm::InitWizard())
        return false;
    FormShow();
    return true;
}

// Filling the list sends no change signal, so the handler is called once by hand to apply the
// first type.
void TDIVUvoWizardNewForm::FormShow()
{
    lblBizDateEnd()->hide();
    FillReportTypes();
    ComboBoxTypePropertiesChange();
}

// Narrows the types by the ending of their names. With NSRLB "1" and ZSFS "1", the endings _FJMA,
// _FJMB and _JMB drop out, which leaves _JMA and the types with none of these endings. Other
// property values filter nothing.
void TDIVUvoWizardNewForm::FillReportTypes()
{
    const QString nsrlb = accountProp(QStringLiteral("NSRLB"));
    const QString zsfs = accountProp(QStringLiteral("ZSFS"));
    // Emptied so that the property page is not loaded again: the property
    // frame keeps what the wizard loaded at its start.
    SubCategories.clear();
    const std::map<qint32, TZarnFormType> types = GetFormTypes();
    // Without the blocker the handler would run on a half-filled list.
    const QSignalBlocker blocker(ComboBoxType_);
    ComboBoxType_->clear();
    for (const auto& [id, type] : types) {
        const QString& name = type.Name;
        if (nsrlb == QLatin1String("1") && endsWithAny(name, {"_FJMA", "_FJMB"}))
            continue;
        if (nsrlb == QLatin1String("2") && endsWithAny(name, {"_JMA", "_JMB"}) && !endsWithAny(name, {"_FJMA", "_FJMB"}))
            continue;
        if (zsfs == QLatin1String("1") && endsWithAny(name, {"_JMB", "_FJMB"}))
            continue;
        if (zsfs == QLatin1String("2") && endsWithAny(name, {"_JMA", "_FJMA"}))
            continue;
        ComboBoxType_->addItem(type.Description, id);
    }
    if (ComboBoxType_->count() > 0)
        ComboBoxType_->setCurrentIndex(0);
    // Set even when no type was left; from now on EnterPage may apply the current choice.
    typesFilled_ = true;
    lblNoReportType_->setVisible(ComboBoxType_->count() == 0);
}

// Copies the chosen type into the fields that the wizard works with. They are assigned together
// after the checks, so on false they keep their former values.
bool TDIVUvoWizardNewForm::takeReportType()
{
    if (ComboBoxType_->currentIndex() < 0 || !Context().Forms)
        return false;
    const TZarnFormType type = Context().Forms->GetFormType(ComboBoxType_->currentData().toInt());
    if (type.ID <= 0)
        return false;
    FormTypeID = type.ID;
    FormTypeName = type.Name;
    PzzlDm = type.PzzlDm;
    Version = type.Version;
    Build = type.Build;
    return true;
}

// Applies the chosen type to the whole page. FormShow and EnterPage call it too, so it works from
// the current state and must bear being repeated.
void TDIVUvoWizardNewForm::ComboBoxTypePropertiesChange()
{
    if (!takeReportType())
        return;
    const TZarnFormType type = Context().Forms->GetFormType(FormTypeID);
    // "1", "2" and "3" fix the kind, and "0" leaves it to the radio buttons. Any other value keeps
    // the PeriodKind there was, with the buttons disabled as for a fixed kind.
    const QString kinds = type.BizDateType.trimmed();
    if (kinds == QLatin1String("1") || kinds == QLatin1String("2") || kinds == QLatin1String("3"))
        PeriodKind = PeriodKindOf(kinds);
    const bool choose = kinds == QLatin1String("0");
    for (QRadioButton* rb : {rbZsqYd_, rbZsqJd_, rbZsqNd_})
        rb->setEnabled(choose);
    if (!choose) {
        QRadioButton* checked = PeriodKind == pkMonth ? rbZsqYd_ : PeriodKind == pkQuarter ? rbZsqJd_ : rbZsqNd_;
        checked->setChecked(true);
    } else if (rbZsqYd_->isChecked()) {
        PeriodKind = pkMonth;
    } else if (rbZsqJd_->isChecked()) {
        PeriodKind = pkQuarter;
    } else {
        rbZsqNd_->setChecked(true);
        PeriodKind = pkYear;
    }

    const QString indicator = accountProp(QStringLiteral("QYSDSBS"));
    const bool askMode = FormTypeName == kAnnualResidentA &&
                         (indicator == QLatin1String("3") || indicator == QLatin1String("4"));
    lblHzsbms_->setVisible(askMode);
    cbbHzsbms_->setVisible(askMode);
    if (askMode) {
        // The reset sends no signal, as UpdateMemo follows below anyway.
        const QSignalBlocker blocker(cbbHzsbms_);
        cbbHzsbms_->setCurrentIndex(0);
    }
    // Has to follow the lines that show or hide the mode list, because it decides by that.
    UpdateMemo();
    const bool recordFiling = FormTypeName == kRecordFiling;
    lblBbbLx_->setVisible(recordFiling);
    cbbBbbLx_->setVisible(recordFiling);
    if (recordFiling) {
        lblHzsbms_->hide();
        cbbHzsbms_->hide();
    }
    // Last, because the default depends on the PeriodKind settled above.
    SetDefaultPeriod();
}

void TDIVUvoWizardNewForm::cbbHzsbmsPropertiesChange()
{
    UpdateMemo();
}

// Keeps the memo in step with the mode without touching what the user typed. With the mode list
// offered, a blank memo or one that is just a mode name is replaced: 全辖申报 becomes 就地申报 when "3" is
// picked, but a longer text stays. With the list hidden, a memo that is exactly a mode name is
// cleared.
void TDIVUvoWizardNewForm::UpdateMemo()
{
    const QString memo = mmMemo_->toPlainText();
    const bool isModeName = kModeNames.contains(memo);
    if (!cbbHzsbms_->isHidden()) {
        if (memo.trimmed().isEmpty() || kModeNames.contains(memo.trimmed()))
            mmMemo_->setPlainText(ModeName(cbbHzsbms_->currentData().toString()));
    } else if (isModeName) {
        mmMemo_->clear();
    }
}

bool TDIVUvoWizardNewForm::EnterPage(int index)
{
    // The base goes first, so that what it shows or sets on the page can be corrected below.
    const bool entered = TWizardNewForm::EnterPage(index);
    if (index == pgBizPeriod) {
        // The period page of this wizard has its own kind choice; the base
        // took the type of its own list, this one the chosen report type.
        for (QRadioButton* rb : {rbMonth(), rbQuarter(), rbYear()})
            rb->hide();
        lblBizDateBegin()->show();
        edtBizDateBegin()->show();
        edtBizDateEnd()->show();
        lblBizDateEnd()->hide();
        // Entering the page again also sets an offered mode list back to its first entry and asks
        // for the default period anew.
        if (typesFilled_)
            ComboBoxTypePropertiesChange();
    }
    return entered;
}

// Widens the begin date to the whole period around it. For a quarter, 17 May 2024 gives (5 - 1) /
// 3 * 3 + 1 = 4, so 1 April to 30 June. Month and quarter ends are found by stepping back one day
// from the next period, which gets leap years right. A given date is not compared with today,
// unlike in AdjustedPeriod.
void TDIVUvoWizardNewForm::AdjustPeriod()
{
    const QDate today = Now().date();
    const QDate begin = edtBizDateBegin()->date();
    // 1 January 1900 and earlier dates count as no date, and the default period is used.
    const bool set = begin.isValid() && begin > QDate(1900, 1, 1);
    TBizPeriod period;
    switch (PeriodKind) {
    case pkMonth:
        period = set ? TBizPeriod{QDate(begin.year(), begin.month(), 1),
                                  QDate(begin.year(), begin.month(), 1).addMonths(1).addDays(-1)}
                     : DefaultPeriod(pkMonth, today);
        break;
    case pkQuarter:
        if (set) {
            const QDate first(begin.year(), (begin.month() - 1) / 3 * 3 + 1, 1);
            period = {first, first.addMonths(3).addDays(-1)};
        } else {
            period = DefaultPeriod(pkQuarter, today);
        }
        break;
    case pkYear:
        period = set ? TBizPeriod{QDate(begin.year(), 1, 1), QDate(begin.year(), 12, 31)} : DefaultPeriod(pkYear, today);
        break;
    case pkNone:
        period = {today, today};
        break;
    default:
        // For an unknown kind the editors are left as they are.
        return;
    }
    setPeriod(period.Begin, period.End);
}

// An empty mode means that the type has none, which is different from "0": Finish assigns "0" to
// the form but skips an empty mode.
QString TDIVUvoWizardNewForm::currentMode() const
{
    if (!cbbHzsbms_->isHidden())
        return cbbHzsbms_->currentData().toString();
    return FormTypeName == kAnnualResidentA ? QStringLiteral("0") : QString();
}

// A negative answer refuses the period. The base's rules come first, so forms are counted only for
// a period that it accepts. Repeatable types skip the count and keep the base's answer. The mode
// is part of the count, along with account, type and begin date.
int TDIVUvoWizardNewForm::CheckPeriod(quint8 kind, const QDateTime& begin, const QDateTime& end)
{
    const int answer = TWizardNewForm::CheckPeriod(kind, begin, end);
    if (answer < 0)
        return -1;
    if (kRepeatable.contains(FormTypeName))
        return answer;
    const QString mode = currentMode();
    const QString account = Context().Globals ? Context().Globals->CurrentAccountId : QString();
    if (CountFormsInPeriod(account, FormTypeID, begin, mode) == 0)
        return 1;
    QString text = ComboBoxType_->currentText();
    if (!mode.isEmpty())
        text += QLatin1Char('(') + ModeName(mode) + QLatin1Char(')');
    ZarnMessageBox::Show(this, QStringLiteral("对于“") + text + QStringLiteral("”，已经存在同一所属时期的报表，不能重复创建。"),
                         QStringLiteral("报表向导"), ZarnMessageBox::Icon::Warning);
    return -1;
}

void TDIVUvoWizardNewForm::refuseWithoutTypes()
{
    ZarnMessageBox::Show(this, kNoReportType, QStringLiteral("报表向导"), ZarnMessageBox::Icon::Warning);
}

bool TDIVUvoWizardNewForm::CanFinish(int index)
{
    // Without a report type the base's first form type would be made.
    if (ComboBoxType_->currentIndex() < 0) {
        refuseWithoutTypes();
        return false;
    }
    // Takes the type again, so that the base judges the one now chosen in the list.
    if (!takeReportType())
        return false;
    return TWizardNewForm::CanFinish(index);
}

// Returns the base's answer; the steps after it only add to a form already made.
bool TDIVUvoWizardNewForm::Finish()
{
    if (!takeReportType()) {
        refuseWithoutTypes();
        return false;
    }
    const bool created = TWizardNewForm::Finish();
    // Only a form that exists gets its mode and memo, and only then do the
    // account's defaults follow it.
    if (!created || NewFormID < 1)
        return created;
    const TWizardNewFormContext& context = Context();
    QString mode = currentMode();
    if (!mode.isEmpty())
        context.Forms->AssignFormSBBH(NewFormID, mode);
    context.Forms->SetFormMemo(NewFormID, mmMemo_->toPlainText().trimmed());
    // The form itself gets no mode in this case, but the account's default SBLB is still written,
    // as "0".
    if (mode.isEmpty())
        mode = QStringLiteral("0");
    const QString account = context.Globals->CurrentAccountId;
    const QString tax = QStringLiteral("TAX");
    const QString group = QStringLiteral("QYSDSND");
    context.Accounts->UpdateAccountProp(account, tax, group, QStringLiteral("SBLB"), mode);
    // The kind is saved only for the record-filing type, the one for which this list is shown. An
    // empty stored value is taken as not yet there and is set; an existing one is updated.
    if (!cbbBbbLx_->isHidden()) {
        const QString kind = cbbBbbLx_->currentData().toString();
        if (!context.Accounts->GetAccountProp(account, tax, group, QStringLiteral("BBBLX")).isEmpty())
            context.Accounts->UpdateAccountProp(account, tax, group, QStringLiteral("BBBLX"), kind);
        else
            context.Accounts->SetAccountProp(account, tax, group, QStringLiteral("BBBLX"), kind);
    }
    return created;
}
