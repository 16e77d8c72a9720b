/*
 * Keeps the income-tax rows of the property grid consistent, both after loading and while the user
 * edits. A changed row reaches RowChanged, which picks a rule by row name; the rule reads the
 * row's text and opens or closes dependent rows through SetRowEnabled, which also resets what it
 * closes. Values set by a rule go through setQuietly, so one reset does not set off the next rule.
 * InitRow has to see the accounting-system row before the enterprise-type rule runs, because it
 * collects the texts from which that rule refills the list.
 */
#include "TEitAccountPropFrame.h"

#include "TZarnAccountHelper.h"

#include "TZarnException.h"
#include "ZarnMessageBox.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <vector>

namespace {

const char* const kCheckCaption = "数据检查";

struct SystemChoices {
    const char* type;
    int first;
    int last;
};
// Enterprise type -> the accounting systems (codes) it may use; the first
// is the default.
constexpr SystemChoices kSystemsByType[] = {{"0", 1, 3}, {"1", 3, 4}, {"2", 5, 6}};

bool isCurrency(const TPropRow& row)
{
    return row.EditType == 6 || row.EditType == 7;
}

} // namespace

TEitAccountPropFrame::TEitAccountPropFrame(QWidget* parent) : TAccountPropFrame(parent)
{
    setObjectName(QStringLiteral("TEitAccountPropFrame"));
}

QString TEitAccountPropFrame::EitRowName(const QString& name)
{
    return QStringLiteral("TAX_QYSDSND_") + name;
}

QString TEitAccountPropFrame::InfoRowName(const QString& name)
{
    return QStringLiteral("TAX_INFO_") + name;
}

TPropRow* TEitAccountPropFrame::EditorRow(const QString& name) const
{
    for (const auto& row : Rows())
        if (row->RowKind == TPropRow::EditorRow && row->Name == name)
            return row.get();
    return nullptr;
}

QString TEitAccountPropFrame::RowText(const TPropRow* row) const
{
    return row ? ValueText(RowValue(*row)) : QString();
}

bool TEitAccountPropFrame::RowEditable(const TPropRow* row) const
{
    // Tag -1 marks a row its definition made read-only; a row closed by a rule keeps its tag but
    // has a disabled editor. Both count as not editable.
    return row && row->Tag != -1 && row->Editor && row->Editor->isEnabled();
}

void TEitAccountPropFrame::setQuietly(TPropRow& row, const QVariant& value)
{
    {
        // A composite editor, such as a radio group, signals from its child objects, so those are
        // blocked too. The blockers end with this scope, before the row is restyled. The row must
        // have an editor.
        std::vector<QSignalBlocker> blockers;
        blockers.emplace_back(row.Editor);
        for (QObject* child : row.Editor->findChildren<QObject*>())
            blockers.emplace_back(child);
        SetRowValue(row, value);
    }
    vgPropsEditValueChanged(row);
}

void TEitAccountPropFrame::SetRowEnabled(const TPropRow* constRow, bool enabled)
{
    if (!constRow || constRow->Tag == -1 || !constRow->Editor)
        return;
    // The caller's row is const, so the changeable one is looked up by name; it must be an editor
    // row of this grid, since the result is dereferenced.
    TPropRow& row = *EditorRow(constRow->Name);
    applyStyle(row, enabled ? TPropRow::Content : TPropRow::Disabled);
    row.Editor->setEnabled(enabled);
    // Opening a row brings no old value back: it keeps what the last reset left until something
    // sets it.
    if (enabled)
        return;
    if (isCurrency(row)) {
        setQuietly(row, QStringLiteral("0"));
    } else if (auto* combo = qobject_cast<QComboBox*>(row.Editor)) {
        setQuietly(row, combo->count() > 0 ? combo->itemData(0) : QVariant());
    } else if (qobject_cast<QCheckBox*>(row.Editor)) {
        setQuietly(row, false);
    } else {
        setQuietly(row, QVariant());
    }
    // The rule disabled it; the edit handler's red mark does not apply.
    applyStyle(row, TPropRow::Disabled);
}

void TEitAccountPropFrame::FillAccountingSystemChoices(const QString& enterpriseType, const TPropRow* constRow)
{
    TPropRow* row = constRow ? EditorRow(constRow->Name) : EditorRow(EitRowName(QStringLiteral("SYKJZD")));
    if (!row)
        return;
    auto* combo = qobject_cast<QComboBox*>(row->Editor);
    if (!combo)
        return;
    // The present code is read before the list is cleared, because clearing loses it. A text that
    // is no number leaves numeric false, and the type's first system is taken.
    bool numeric = false;
    const int current = RowText(row).toInt(&numeric);
    const SystemChoices* choices = nullptr;
    for (const SystemChoices& c : kSystemsByType)
        if (enterpriseType == QLatin1String(c.type))
            choices = &c;
    {
        const QSignalBlocker blocker(combo);
        combo->clear();
        if (choices) {
            // Codes count from 1 and the texts from 0: type "1" gets codes 3 and 4 with the texts
            // at 2 and 3. A text that was never collected comes out empty.
            for (int code = choices->first; code <= choices->last; ++code)
                combo->addItem(accountingSystemTexts_.value(code - 1), QString::number(code));
        }
        // Adding to an empty combo box selects its first item; that is undone while signals are
        // blocked, so that setQuietly alone decides the value.
        combo->setCurrentIndex(-1);
    }
    if (!choices) {
        // No choice is left; the value the row had is not changed, but an
        // image combo without items cannot show it.
        vgPropsEditValueChanged(*row);
        return;
    }
    // With system 3 held, a change from type "0" to "1" keeps 3, as it lies in 3 to 4; a change to
    // type "2" allows 5 to 6, so the row becomes 5.
    const bool keep = numeric && current >= choices->first && current <= choices->last;
    setQuietly(*row, QString::number(keep ? current : choices->first));
}

bool TEitAccountPropFrame::InitRow(TPropRow& row)
{
    TAccountPropFrame::InitRow(row);
    if (row.Name == EitRowName(QStringLiteral("SYKJZD"))) {
        // Collected before a rule narrows the list; clearing first keeps a second build of the
        // grid from doubling the texts.
        accountingSystemTexts_.clear();
        if (auto* combo = qobject_cast<QComboBox*>(row.Editor))
            for (int i = 0; i < combo->count(); ++i)
                accountingSystemTexts_ << combo->itemText(i);
    }
    // Radio groups change the rules as combos do.
    if (auto* buttons = row.Editor ? row.Editor->findChild<QButtonGroup*>(QStringLiteral("buttons")) : nullptr) {
        QWidget* editor = row.Editor;
        // A new choice toggles two buttons, the one going off and the one going on. Acting on the
        // checked one alone runs the rules once per choice.
        connect(buttons, &QButtonGroup::buttonToggled, this, [this, editor](QAbstractButton*, bool checked) {
            if (checked)
                EditorChange(editor);
        });
    }
    return true;
}

// Text "2" opens HDFS, HDSE and YSSDL and closes YJFS; any other text, empty included, does the
// reverse. HDSE and YSSDL are both opened here, and AssessmentMethodChanged leaves just one of
// them open when it runs.
void TEitAccountPropFrame::CollectionMethodChanged(const TPropRow& row)
{
    const bool assessed = RowText(&row) == QLatin1String("2");
    SetRowEnabled(EditorRow(EitRowName(QStringLiteral("HDFS"))), assessed);
    SetRowEnabled(EditorRow(EitRowName(QStringLiteral("HDSE"))), assessed);
    SetRowEnabled(EditorRow(EitRowName(QStringLiteral("YSSDL"))), assessed);
    SetRowEnabled(EditorRow(EitRowName(QStringLiteral("YJFS"))), !assessed);
}

void TEitAccountPropFrame::AssessmentMethodChanged(const TPropRow& row)
{
    // A method the collection method switched off (and reset) decides nothing:
    // the rules run for every row after loading, in row order.
    if (!RowEditable(&row))
        return;
    const QString value = RowText(&row);
    // Texts "1" and "2" leave HDSE open and reset YSSDL; any other text, empty included, does the
    // opposite.
    const bool amount = value == QLatin1String("1") || value == QLatin1String("2");
    SetRowEnabled(EditorRow(EitRowName(QStringLiteral("HDSE"))), amount);
    SetRowEnabled(EditorRow(EitRowName(QStringLiteral("YSSDL"))), !amount);
}

void TEitAccountPropFrame::EnterpriseTypeChanged(const TPropRow& row)
{
    const QString value = RowText(&row);
    // Type "3" is the one that opens BYKCJSFF. It has no entry in kSystemsByType, so the call
    // below then leaves the accounting systems without choices.
    SetRowEnabled(EditorRow(EitRowName(QStringLiteral("BYKCJSFF"))), value == QLatin1String("3"));
    FillAccountingSystemChoices(value);
}

void TEitAccountPropFrame::QysdsbsChanged(TPropRow& row)
{
    const QString value = RowText(&row);
    // The flag changes its meaning on the way: first "not 0", then, for an editable indicator, "1
    // or 2". With an editable "3", HJBZ and NDJDYJBL open while KDQSSZYQY and SBLB close and are
    // reset.
    bool flag = value != QLatin1String("0");
    const bool editable = RowEditable(&row);
    if (editable) {
        SetRowEnabled(EditorRow(EitRowName(QStringLiteral("HJBZ"))), flag);
        SetRowEnabled(EditorRow(EitRowName(QStringLiteral("NDJDYJBL"))), flag);
        flag = value == QLatin1String("1") || value == QLatin1String("2");
        SetRowEnabled(EditorRow(EitRowName(QStringLiteral("KDQSSZYQY"))), flag);
    }
    TPropRow* sblb = EditorRow(EitRowName(QStringLiteral("SBLB")));
    // A read-only indicator can close SBLB, when it is "0", but does not open it.
    if (editable || !flag)
        SetRowEnabled(sblb, flag);
    auto* combo = sblb ? qobject_cast<QComboBox*>(sblb->Editor) : nullptr;
    // While the flag holds, "0" is not offered as a choice. Removing it leaves nothing selected,
    // so the user has to choose. A second run finds another first choice and removes nothing.
    if (flag && combo && combo->count() > 0 && combo->itemData(0).toString() == QLatin1String("0")) {
        {
            const QSignalBlocker blocker(combo);
            combo->removeItem(0);
            combo->setCurrentIndex(-1);
        }
        vgPropsEditValueChanged(*sblb);
    }
}

void TEitAccountPropFrame::CrossRegionChanged()
{
    const QString indicator = RowText(EditorRow(EitRowName(QStringLiteral("QYSDSBS"))));
    const QString crossRegion = RowText(EditorRow(EitRowName(QStringLiteral("KDQSSZYQY"))));
    // Indicator "0" closes both rows whatever the region flag says. Otherwise region flag "0"
    // opens them, and any other flag opens them only if the indicator is neither "1" nor "2":
    // indicator "1" with flag "1" closes them, indicator "3" with flag "1" opens them.
    bool flag = false;
    if (indicator == QLatin1String("0"))
        flag = false;
    else if (crossRegion == QLatin1String("0"))
        flag = true;
    else
        flag = !(indicator == QLatin1String("1") || indicator == QLatin1String("2"));
    SetRowEnabled(EditorRow(EitRowName(QStringLiteral("HJBZ"))), flag);
    SetRowEnabled(EditorRow(EitRowName(QStringLiteral("NDJDYJBL"))), flag);
}

void TEitAccountPropFrame::RowChanged(TPropRow& row)
{
    if (row.RowKind != TPropRow::EditorRow)
        return;
    if (row.Name == EitRowName(QStringLiteral("ZSFS")))
        CollectionMethodChanged(row);
    else if (row.Name == EitRowName(QStringLiteral("HDFS")))
        AssessmentMethodChanged(row);
    else if (row.Name == EitRowName(QStringLiteral("QYLX")))
        EnterpriseTypeChanged(row);
    else if (row.Name == EitRowName(QStringLiteral("QYSDSBS")))
        QysdsbsChanged(row);
    else if (row.Name == EitRowName(QStringLiteral("KDQSSZYQY")))
        CrossRegionChanged();
}

bool TEitAccountPropFrame::TaxpayerNumberValid(const QString& number)
{
    // Blanks around the number are not kept, so they do not count.
    const qsizetype length = TZarnAccountHelper::NormalizeTaxpayerId(number).size();
    // Both bounds are exclusive: 15 and 18 characters pass, 14 and 19 fail.
    return length > 14 && length < 19 && TZarnAccountHelper::TaxpayerIdProblem(number).isEmpty();
}

QString TEitAccountPropFrame::TaxpayerNumberMessage(const QString& number)
{
    if (const QString problem = TZarnAccountHelper::TaxpayerIdProblem(number); !problem.isEmpty())
        return problem;
    // This text is also the result when nothing is wrong, so ask for a message only after
    // TaxpayerNumberValid has said no.
    return QStringLiteral("纳税人识别号错误，长度必须大于等于15且小于等于18。");
}

QString TEitAccountPropFrame::FigureProblem(const TPropRow& row) const
{
    QString problem = TAccountPropFrame::FigureProblem(row);
    if (!problem.isEmpty() || row.Name != EitRowName(QStringLiteral("HDSE")))
        return problem;
    // An assessed tax is what the taxpayer owes: never below zero.
    if (RowText(&row).startsWith(u'-')) {
        QString caption = row.Caption;
        // The "(*)" in the row's caption is left out of the message.
        caption.remove(QStringLiteral("(*)"));
        return QStringLiteral("“%1”不能是负数，请重新输入。").arg(caption.trimmed());
    }
    return {};
}

bool TEitAccountPropFrame::ValidateRequired()
{
    // Checked ahead of the base's rules, so a wrong number is reported first. A missing value
    // counts as an empty number and fails on its length.
    if (const TPropRow* number = EditorRow(InfoRowName(QStringLiteral("NSRSBH")))) {
        const QVariant value = RowValue(*number);
        if (value.isNull() || !TaxpayerNumberValid(value.toString())) {
            // The grid moves to the row before the box opens. The box has told the reason, so the
            // exception carries no text and just ends the check.
            vgProps()->setCurrentItem(number->Item);
            ZarnMessageBox::Show(this, TaxpayerNumberMessage(value.toString()), QString::fromUtf8(kCheckCaption),
                                 ZarnMessageBox::Icon::Warning);
            throw TSilentAbort();
        }
    }
    return TAccountPropFrame::ValidateRequired();
}
