// 纳税人账户管理 and the new-form wizard on a root seeded as the income-tax
// build, whose property page lets the taxpayer number be typed: a number
// another account holds is refused wherever it is typed, the number typed
// and the account's number stay one value, and the window shows what the
// wizard saved when it is opened again.
#include "EitAccountWindowsFixture.h"
#include "ModalDriver.h"
#include "QtPrinters.h"
#include "TEitAccountPropFrame.h"
#include "TWizardNewForm.h"
#include "TableQuery.h"
#include "TZarnException.h"

#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <memory>

namespace {

const QString kHeld = QStringLiteral("91440300MA5HELD01X");
const QString kNumberRow = TEitAccountPropFrame::InfoRowName(QStringLiteral("NSRSBH"));

// The number as a Chinese input method types it: full-width digits and letters.
QString fullWidth(const QString& ascii)
{
    QString wide = ascii;
    for (QChar& c : wide)
        if (c.unicode() > 0x20 && c.unicode() < 0x7F)
            c = QChar(char16_t(c.unicode() + 0xFEE0));
    return wide;
}

class EitAccountManagerTest : public EitAccountWindowsFixture {
protected:
    void SetUp() override
    {
        EitAccountWindowsFixture::SetUp();
        // Another user's taxpayer holds kHeld.
        other = accounts->InsertAccount(QStringLiteral("另一企业"), kHeld, QStringLiteral("0"), QStringLiteral("other"),
                                        QStringLiteral("x"));
        accounts->LinkUserAccount(2, other);
        accounts->SetAccountProp(other, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("NSRSBH"), kHeld);
        demoNumber = accounts->GetTaxPayerID(kDemo);
    }
    static TAccountManagerForm& manager() { return TAccountManagerForm::Instance(); }
    // Types `number` into the taxpayer-number row the way a user does.
    static void typeNumber(TAccountPropFrame& frame, const QString& number)
    {
        const TPropRow* row = frame.RowByName(kNumberRow);
        ASSERT_TRUE(row);
        auto* edit = qobject_cast<QLineEdit*>(row->Editor);
        ASSERT_TRUE(edit);
        ASSERT_TRUE(edit->isEnabled());
        edit->selectAll();
        // What a Chinese input method types (full-width forms, the
        // ideographic space) reaches the editor as its committed text.
        const bool ascii = std::all_of(number.begin(), number.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (ascii) {
            QTest::keyClicks(edit, number);
        } else {
            QInputMethodEvent committed;
            committed.setCommitString(number);
            QCoreApplication::sendEvent(edit, &committed);
        }
        QTest::keyClick(edit, Qt::Key_Return);
    }
    QString numberProp(const QString& account)
    {
        return prop(account, QStringLiteral("INFO"), QStringLiteral("NSRSBH"));
    }
    void expectDemoNumber(const QString& number)
    {
        EXPECT_EQ(accounts->GetTaxPayerID(kDemo), number);
        EXPECT_EQ(numberProp(kDemo), number);
        EXPECT_EQ(accounts->GetTaxPayerID(other), kHeld);
        EXPECT_EQ(numberProp(other), kHeld);
    }

    // Types `taken` as the number in the new-form wizard and expects it
    // refused with `text`.
    void refusedInWizard(const QString& taken, const QString& text = TZarnAccountHelper::DuplicateTaxpayerIdText());

    QString other;
    QString demoNumber;
};

// A number typed by hand into the account card is refused when another
// account holds it, in either of the places that hold a number; a new one
// becomes the account's number in both.
TEST_F(EitAccountManagerTest, AHandTypedNumberOfAnotherAccountIsRefused)
{
    // A third account whose property alone still holds a number.
    const QString stale = QStringLiteral("91440300MA5STALE1Y");
    const QString third = accounts->InsertAccount(QStringLiteral("第三企业"), QStringLiteral("91440300MA5THIRD1Z"),
                                                  QStringLiteral("0"), QStringLiteral("third"), QStringLiteral("x"));
    accounts->SetAccountProp(third, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("NSRSBH"), stale);

    // A fourth account stored its number in lower case before numbers were
    // normalised on their way in.
    const QString fourth = accounts->InsertAccount(QStringLiteral("第四企业"), QStringLiteral("91440300MA5LOWER1W"),
                                                   QStringLiteral("0"), QStringLiteral("fourth"), QStringLiteral("x"));
    tabledb::Query(accounts->Database(), QStringLiteral("update Account set TaxpayerID='91440300ma5lower1w' where ID=:id"))
        .bind(QStringLiteral("id"), fourth)
        .exec();

    manager().show();
    ASSERT_EQ(manager().CurrentAccountId(), kDemo);
    ASSERT_EQ(manager().edtTPID()->text(), demoNumber);
    // The same numbers in other spellings are the same numbers.
    for (const QString& taken : {kHeld, stale, kHeld.toLower(), kHeld + QLatin1Char(' '),
                                 QStringLiteral(" ") + stale.toLower() + QStringLiteral(" "),
                                 QStringLiteral("91440300MA5LOWER1W"), fullWidth(kHeld),
                                 QChar(0x3000) + fullWidth(stale.toLower())}) {
        SCOPED_TRACE(taken.toStdString());
        typeNumber(*manager().PropFrame(), taken);
        ZarnMessageBox::ClearLastShown();
        manager().btnSave()->click();
        EXPECT_EQ(lastText(), TZarnAccountHelper::DuplicateTaxpayerIdText());
        EXPECT_EQ(manager().PropFrame()->vgProps()->currentItem(), manager().PropFrame()->RowByName(kNumberRow)->Item);
        expectDemoNumber(demoNumber);
        EXPECT_EQ(manager().edtTPID()->text(), demoNumber);
    }

    // A new number is kept as numbers are compared: trimmed, in upper case.
    const QString fresh = QStringLiteral("91440300MA5FRESH1A");
    typeNumber(*manager().PropFrame(), QStringLiteral(" ") + fresh.toLower());
    ZarnMessageBox::ClearLastShown();
    manager().btnSave()->click();
    EXPECT_EQ(lastText(), QStringLiteral("帐号信息保存成功。"));
    expectDemoNumber(fresh);
    EXPECT_EQ(manager().edtTPID()->text(), fresh);
    EXPECT_EQ(manager().gridAccountDBCardView()->item(0, 1)->text(), fresh);
}

// Return outside a cell editor presses no button: not 在线查询, which would
// download the account again over edits not yet saved, nor any other. In a
// cell editor it moves on to the next cell.
TEST_F(EitAccountManagerTest, ReturnOutsideACellEditorPressesNoButton)
{
    manager().show();
    ASSERT_EQ(manager().CurrentAccountId(), kDemo);
    QList<std::shared_ptr<QSignalSpy>> presses;
    for (QPushButton* button : manager().findChildren<QPushButton*>())
        presses << std::make_shared<QSignalSpy>(button, &QPushButton::clicked);
    const auto pressed = [&] {
        int count = 0;
        for (const auto& spy : presses)
            count += int(spy->count());
        return count;
    };
    // An edit not yet saved.
    manager().edtTPLN()->setText(QStringLiteral("unsaved-login"));
    const struct {
        const char* name;
        QWidget* widget;
    } places[] = {
        {"the account list", manager().gridAccountDBCardView()},
        {"the login name", manager().edtTPLN()},
        {"the password", manager().edtTPPWD()},
        {"the property grid", manager().PropFrame()->vgProps()},
        {"the window", &manager()},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        ZarnMessageBox::ClearLastShown();
        place.widget->setFocus();
        QTest::keyClick(place.widget, Qt::Key_Return);
        QTest::keyClick(place.widget, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(pressed(), 0);
        EXPECT_FALSE(ZarnMessageBox::LastShown());
        EXPECT_TRUE(manager().isVisible());
    }
    EXPECT_EQ(manager().edtTPLN()->text(), QStringLiteral("unsaved-login"));

    const TPropRow* number = manager().PropFrame()->RowByName(kNumberRow);
    ASSERT_TRUE(number && number->Editor);
    number->Editor->setFocus();
    QTest::keyClick(number->Editor, Qt::Key_Return);
    EXPECT_NE(manager().PropFrame()->vgProps()->currentItem(), number->Item);
    EXPECT_EQ(pressed(), 0);
    manager().hide();
}

// The new-form wizard's property page saves through the same frame: a held
// number typed there is refused before any form is made or any number sent.
TEST_F(EitAccountManagerTest, TheWizardRefusesAHeldNumberBeforeMakingTheForm)
{
    for (const QString& taken : {kHeld, kHeld.toLower(), kHeld + QLatin1Char(' '), fullWidth(kHeld)}) {
        SCOPED_TRACE(taken.toStdString());
        ZarnMessageBox::ClearLastShown();
        refusedInWizard(taken);
    }
}

// A number with anything but digits and letters inside is no taxpayer
// number: refused with its reason in the account window and in the wizard
// (before the initial-data call could send it), and nothing is written.
TEST_F(EitAccountManagerTest, ANumberWithABlankOrSignInsideIsRefusedWithItsReason)
{
    struct Case {
        const char* name;
        QString typed;
    } cases[] = {
        {"a blank inside", QStringLiteral("440300000000 888")},
        {"an ideographic blank inside", QStringLiteral("440300000000\u3000888")},
        {"a hyphen", QStringLiteral("440300-000000888")},
    };
    manager().show();
    ASSERT_EQ(manager().CurrentAccountId(), kDemo);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString reason = TZarnAccountHelper::TaxpayerIdProblem(c.typed);
        ASSERT_FALSE(reason.isEmpty());
        typeNumber(*manager().PropFrame(), c.typed);
        ZarnMessageBox::ClearLastShown();
        manager().btnSave()->click();
        EXPECT_EQ(lastText(), reason);
        expectDemoNumber(demoNumber);
        EXPECT_EQ(manager().edtTPID()->text(), demoNumber);
    }
    manager().hide();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZarnMessageBox::ClearLastShown();
        refusedInWizard(c.typed, TZarnAccountHelper::TaxpayerIdProblem(c.typed));
    }
}

void EitAccountManagerTest::refusedInWizard(const QString& taken, const QString& text)
{
    TWizardNewForm wizard;
    wizard.SetContext({globals.get(), config.get(), accounts.get(), misc.get(), forms.get()});
    wizard.SetSection(QStringLiteral("TAX"));
    wizard.SubCategories = QStringLiteral("QYSDSND");
    wizard.PageFlags = {0, 1, 1, 1};
    bool asked = false;
    wizard.OnBeforeCreate = [&asked](QObject*) {
        asked = true;
        return true;
    };
    bool stillOpen = false;
    WhenModal([&](QWidget*) {
        QTest::mouseClick(wizard.btnNext(), Qt::LeftButton);
        QTest::mouseClick(wizard.btnNext(), Qt::LeftButton);
        ASSERT_EQ(wizard.pagesMain()->currentIndex(), TWizardNewForm::pgBizProperties);
        typeNumber(*wizard.PropFrame(), taken);
        QTest::mouseClick(wizard.btnNext(), Qt::LeftButton);
        stillOpen = wizard.isVisible();
        if (wizard.isVisible())
            QTest::mouseClick(wizard.btnCancel(), Qt::LeftButton);
    });
    EXPECT_NE(wizard.Execute(), 1);
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(asked);
    EXPECT_EQ(lastText(), text);
    expectDemoNumber(demoNumber);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Form")), 0);
}

// 预缴方式 changed in the wizard is what the account window shows when it is
// opened again, and what its 保存 keeps.
TEST_F(EitAccountManagerTest, TheReopenedWindowShowsWhatTheWizardSaved)
{
    const QString yjfs = TEitAccountPropFrame::EitRowName(QStringLiteral("YJFS"));
    const auto shownYjfs = [&] {
        const TPropRow* row = manager().PropFrame()->RowByName(yjfs);
        return row ? TAccountPropFrame::ValueText(manager().PropFrame()->RowValue(*row)) : QString();
    };
    manager().show();
    ASSERT_EQ(shownYjfs(), QStringLiteral("1"));
    manager().btnClose()->click();

    TWizardNewForm wizard;
    wizard.SetContext({globals.get(), config.get(), accounts.get(), misc.get(), forms.get()});
    wizard.SetSection(QStringLiteral("TAX"));
    wizard.SubCategories = QStringLiteral("QYSDSND");
    wizard.PageFlags = {0, 1, 1, 1};
    QString chosen;
    WhenModal([&](QWidget*) {
        QTest::mouseClick(wizard.btnNext(), Qt::LeftButton);
        QTest::mouseClick(wizard.btnNext(), Qt::LeftButton);
        ASSERT_EQ(wizard.pagesMain()->currentIndex(), TWizardNewForm::pgBizProperties);
        const TPropRow* row = wizard.PropFrame()->RowByName(yjfs);
        ASSERT_TRUE(row);
        auto* box = qobject_cast<QComboBox*>(row->Editor);
        ASSERT_TRUE(box);
        ASSERT_GT(box->count(), 1);
        wizard.PropFrame()->vgProps()->setCurrentItem(row->Item);
        box->setCurrentIndex(box->findData(QStringLiteral("1")) == 0 ? 1 : 0);
        chosen = box->currentData().toString();
        QTest::mouseClick(wizard.btnNext(), Qt::LeftButton);
        if (wizard.isVisible())
            QTest::mouseClick(wizard.btnCancel(), Qt::LeftButton);
    });
    ASSERT_EQ(wizard.Execute(), 1) << lastText().toStdString();
    ASSERT_NE(chosen, QStringLiteral("1"));
    ASSERT_EQ(prop(kDemo, QStringLiteral("QYSDSND"), QStringLiteral("YJFS")), chosen);

    manager().show();
    EXPECT_EQ(shownYjfs(), chosen);
    ZarnMessageBox::ClearLastShown();
    manager().btnSave()->click();
    EXPECT_EQ(lastText(), QStringLiteral("帐号信息保存成功。"));
    EXPECT_EQ(prop(kDemo, QStringLiteral("QYSDSND"), QStringLiteral("YJFS")), chosen);
}

} // namespace
