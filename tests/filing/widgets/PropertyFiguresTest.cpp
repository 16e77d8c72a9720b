// 核定税额 and 应税所得率 in every window that edits them, on a root seeded as
// the income-tax build: 纳税人账户管理, 企业帐号信息 (an account changed and
// a new one) and the new-form wizard's property page refuse what they cannot
// keep with the same reasons, keep every digit of what they take, and show
// a stored figure again with every digit, so that saving it unchanged keeps
// it.
#include "EitAccountWindowsFixture.h"
#include "ModalDriver.h"
#include "QtPrinters.h"
#include "TAccountManagerForm.h"
#include "TAccountManagerGDNForm.h"
#include "TEitAccountPropFrame.h"
#include "TWizardNewForm.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

enum class Window { AccountManager, AccountInfo, NewAccountInfo, Wizard };

const char* WindowName(Window window)
{
    switch (window) {
    case Window::AccountManager: return "纳税人账户管理";
    case Window::AccountInfo: return "企业帐号信息·修改企业";
    case Window::NewAccountInfo: return "企业帐号信息·新建企业";
    case Window::Wizard: return "新建报表向导";
    }
    return "";
}

const Window kWindows[] = {Window::AccountManager, Window::AccountInfo, Window::NewAccountInfo, Window::Wizard};
const QString kNewNumber = QStringLiteral("91110108MA01NEW01X");

class PropertyFiguresTest : public EitAccountWindowsFixture {
protected:
    void SetUp() override
    {
        EitAccountWindowsFixture::SetUp();
        // Assessed collection: 核定税额 by amount, 应税所得率 by rate; each row
        // is open to typing only under its assessment method.
        setProp(QStringLiteral("ZSFS"), QStringLiteral("2"));
    }
    // 核定方式 that opens the row of `name`.
    void openRow(const QString& name)
    {
        setProp(QStringLiteral("HDFS"), name == QLatin1String("HDSE") ? QStringLiteral("1") : QStringLiteral("3"));
    }

    // Opens `window` on the demo account (or a new one), lets `work` type
    // into its grid and saves; gives the text the save showed. For the
    // wizard, saving is going on past the property page.
    QString saveIn(Window window, const std::function<void(TAccountPropFrame&)>& work);
    // What the row shows in `window`, saved unchanged: the text shown and
    // what the save showed.
    std::pair<QString, QString> showAndSave(Window window, const QString& name)
    {
        QString shown;
        const QString said = saveIn(window, [&](TAccountPropFrame& frame) {
            const TPropRow* row = frame.RowByName(TEitAccountPropFrame::EitRowName(name));
            ASSERT_TRUE(row);
            shown = qobject_cast<QLineEdit*>(row->Editor)->text();
        });
        return {shown, said};
    }
    static void type(TAccountPropFrame& frame, const QString& name, const QString& text)
    {
        const TPropRow* row = frame.RowByName(TEitAccountPropFrame::EitRowName(name));
        ASSERT_TRUE(row) << name.toStdString();
        auto* edit = qobject_cast<QLineEdit*>(row->Editor);
        ASSERT_TRUE(edit);
        ASSERT_TRUE(edit->isEnabled()) << name.toStdString();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        EXPECT_EQ(edit->text(), text) << "what is typed stays as typed";
    }
    // Where a save of `window` keeps the account's properties.
    QString savedAccount(Window window) const
    {
        return window == Window::NewAccountInfo ? accounts->GetAccountIDByTaxPayerID(kNewNumber) : kDemo;
    }
    static QString successText(Window window)
    {
        switch (window) {
        case Window::AccountManager: return QStringLiteral("帐号信息保存成功。");
        case Window::AccountInfo:
        case Window::NewAccountInfo: return QStringLiteral("保存企业信息成功，企业信息设置将作为下次创建报表的默认值。");
        case Window::Wizard: return {};
        }
        return {};
    }

};

QString PropertyFiguresTest::saveIn(Window window, const std::function<void(TAccountPropFrame&)>& work)
{
    ZarnMessageBox::ClearLastShown();
    switch (window) {
    case Window::AccountManager: {
        TAccountManagerForm& manager = TAccountManagerForm::Instance();
        manager.show();
        work(*manager.PropFrame());
        ZarnMessageBox::ClearLastShown();
        manager.btnSave()->click();
        const QString said = lastText();
        manager.btnClose()->click();
        return said;
    }
    case Window::AccountInfo:
    case Window::NewAccountInfo: {
        TAccountManagerGDNForm manager;
        manager.SetContext({globals.get(), accounts.get(), misc.get()});
        manager.IsNew = window == Window::NewAccountInfo;
        manager.AccountID = manager.IsNew ? QStringLiteral("-1") : kDemo;
        manager.FormShow();
        if (manager.IsNew) {
            manager.vgProps()->SetRowValue(*manager.Row(TEitAccountPropFrame::InfoRowName(QStringLiteral("NSRSBH"))),
                                           kNewNumber);
            manager.vgProps()->SetRowValue(*manager.Row(TEitAccountPropFrame::InfoRowName(QStringLiteral("NSRMC"))),
                                           QStringLiteral("新建企业"));
            for (const char* name : {"ZSFS", "HDFS"})
                manager.vgProps()->SetStoredValue(
                    *manager.Row(TEitAccountPropFrame::EitRowName(QString::fromLatin1(name))),
                    prop(kDemo, QStringLiteral("QYSDSND"), QString::fromLatin1(name)));
            manager.vgProps()->ApplyRowRules();
        }
        work(*manager.vgProps());
        ZarnMessageBox::ClearLastShown();
        manager.btnOK()->click();
        return lastText();
    }
    case Window::Wizard: {
        TWizardNewForm wizard;
        wizard.SetContext({globals.get(), config.get(), accounts.get(), misc.get(), forms.get()});
        wizard.SetSection(QStringLiteral("TAX"));
        wizard.SubCategories = QStringLiteral("QYSDSND");
        wizard.PageFlags = {0, 1, 1, 1};
        QString said;
        WhenModal([&](QWidget*) {
            QTest::mouseClick(wizard.btnNext(), Qt::LeftButton);
            QTest::mouseClick(wizard.btnNext(), Qt::LeftButton);
            ASSERT_EQ(wizard.pagesMain()->currentIndex(), TWizardNewForm::pgBizProperties);
            work(*wizard.PropFrame());
            ZarnMessageBox::ClearLastShown();
            QTest::mouseClick(wizard.btnNext(), Qt::LeftButton);
            said = lastText();
            if (wizard.isVisible())
                QTest::mouseClick(wizard.btnCancel(), Qt::LeftButton);
        });
        wizard.Execute();
        return said;
    }
    }
    return {};
}

// Typed figures: refused with their reason wherever they are typed, and
// nothing of the save written; taken ones are kept with every digit.
TEST_F(PropertyFiguresTest, TypedFiguresAreRefusedOrKeptWholeInEveryWindow)
{
    struct Case {
        const char* prop;
        const char* typed;
        const char* refusal;  // a part of it; nullptr: taken
        const char* stored;   // as taken
    } const cases[] = {
        {"HDSE", "1e+20", "不是有效的数值", nullptr},
        {"HDSE", "1E16", "不是有效的数值", nullptr},
        {"HDSE", "1234567890123456", "最多可以输入15位数字", nullptr},
        {"HDSE", "12345678901234567", "最多可以输入15位数字", nullptr},
        {"HDSE", "123456789012345678", "最多可以输入15位数字", nullptr},
        {"HDSE", "1234567890123456789", "最多可以输入15位数字", nullptr},
        {"HDSE", "12345678901234567890", "最多可以输入15位数字", nullptr},
        {"HDSE", "1234567890123.456", "最多可以输入15位数字", nullptr},
        // "," only between groups of three digits, as every form cell
        // takes it.
        {"HDSE", "1,000", nullptr, "1000"},
        {"HDSE", "1,234.50", nullptr, "1234.5"},
        {"HDSE", "1,2,3", "不是有效的数值", nullptr},
        {"HDSE", "12,34.5", "不是有效的数值", nullptr},
        {"HDSE", ",123", "不是有效的数值", nullptr},
        {"HDSE", "123,", "不是有效的数值", nullptr},
        // An amount is no debt and is kept to the cent.
        {"HDSE", "-5", "不能是负数", nullptr},
        {"HDSE", "0.005", "最多可以输入2位小数", nullptr},
        {"YSSDL", "-5", "必须在0%与100%之间", nullptr},
        {"YSSDL", "1,2", "不是有效的数值", nullptr},
        {"YSSDL", "12.5", nullptr, "0.125"},
        {"HDSE", "1234567890123.45", nullptr, "1234567890123.45"},
        {"HDSE", "123456789012.34", nullptr, "123456789012.34"},
        {"HDSE", "999999999999999", nullptr, "999999999999999"},
        {"YSSDL", "150", "必须在0%与100%之间", nullptr},
        {"YSSDL", "100.01", "必须在0%与100%之间", nullptr},
        {"YSSDL", "-0.5", "必须在0%与100%之间", nullptr},
        {"YSSDL", "99999999999999999999", "最多可以输入15位数字", nullptr},
        {"YSSDL", "1e+20", "不是有效的数值", nullptr},
        {"YSSDL", "100", nullptr, "1"},
        {"YSSDL", "12.345678901234", nullptr, "0.12345678901234"},
        {"YSSDL", "15", nullptr, "0.15"},
    };
    for (const Window window : kWindows) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(WindowName(window)) + " " + c.prop + " " + c.typed);
            const QString name = QString::fromLatin1(c.prop);
            openRow(name);
            setProp(name, QStringLiteral("7"));
            const QString said = saveIn(window, [&](TAccountPropFrame& frame) {
                type(frame, name, QString::fromLatin1(c.typed));
            });
            const QString account = savedAccount(window);
            if (c.refusal) {
                EXPECT_TRUE(said.contains(QString::fromUtf8(c.refusal))) << said.toStdString();
                EXPECT_EQ(prop(kDemo, QStringLiteral("QYSDSND"), name), QStringLiteral("7"));
                EXPECT_EQ(account, window == Window::NewAccountInfo ? QStringLiteral("-1") : kDemo);
                continue;
            }
            EXPECT_EQ(said, successText(window));
            ASSERT_NE(account, QStringLiteral("-1"));
            EXPECT_EQ(prop(account, QStringLiteral("QYSDSND"), name), QString::fromLatin1(c.stored));
            if (window == Window::NewAccountInfo)
                accounts->DeleteAccount(account, false);
        }
    }
}

// A stored figure is shown again with every digit, an exponent of stored
// data written out, and saving it unchanged keeps it.
TEST_F(PropertyFiguresTest, StoredFiguresReadBackWithEveryDigit)
{
    struct Case {
        const char* prop;
        const char* stored;
        const char* shown;
        const char* kept;
    } const cases[] = {
        {"HDSE", "1234567890123.45", "1234567890123.45", "1234567890123.45"},
        {"HDSE", "123456789012.34", "123456789012.34", "123456789012.34"},
        {"HDSE", "999999999999999", "999999999999999", "999999999999999"},
        {"HDSE", "0.01", "0.01", "0.01"},
        {"HDSE", "1.23456789012e+12", "1234567890120", "1234567890120"},
        {"YSSDL", "0.15", "15", "0.15"},
        {"YSSDL", "0.12345678901234", "12.345678901234", "0.12345678901234"},
        {"YSSDL", "1", "100", "1"},
    };
    for (const Window window : {Window::AccountManager, Window::AccountInfo, Window::Wizard}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(WindowName(window)) + " " + c.prop + " " + c.stored);
            const QString name = QString::fromLatin1(c.prop);
            openRow(name);
            setProp(name, QString::fromLatin1(c.stored));
            const auto [shown, said] = showAndSave(window, name);
            EXPECT_EQ(shown, QString::fromLatin1(c.shown));
            EXPECT_EQ(said, successText(window));
            EXPECT_EQ(prop(kDemo, QStringLiteral("QYSDSND"), name), QString::fromLatin1(c.kept));
        }
    }
}

// A stored figure the account cannot keep is shown as it is and named when
// the account is saved, not changed into another figure.
TEST_F(PropertyFiguresTest, AStoredFigureThatCannotBeKeptIsNamedNotChanged)
{
    for (const Window window : {Window::AccountManager, Window::AccountInfo}) {
        SCOPED_TRACE(WindowName(window));
        openRow(QStringLiteral("HDSE"));
        setProp(QStringLiteral("HDSE"), QStringLiteral("1e+20"));
        const auto [shown, said] = showAndSave(window, QStringLiteral("HDSE"));
        EXPECT_EQ(shown, QStringLiteral("100000000000000000000"));
        EXPECT_TRUE(said.contains(QStringLiteral("最多可以输入15位数字"))) << said.toStdString();
        EXPECT_EQ(prop(kDemo, QStringLiteral("QYSDSND"), QStringLiteral("HDSE")), QStringLiteral("1e+20"));
    }
}

} // namespace
