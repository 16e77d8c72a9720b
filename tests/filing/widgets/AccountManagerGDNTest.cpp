// "企业帐号信息" on a root seeded as the income-tax build: saving with its
// checks, the initialisation file out and back in (encrypted, old GBK
// files, bad files), "initData.xml" as openssl reads it, and the import of
// many taxpayers at once.
#include "DesStreamCipher.h"
#include "EitFixture.h"
#include "EitInitDataFile.h"
#include "GbkCodec.h"
#include "ModalDriver.h"
#include "OutsideTool.h"
#include "QtPrinters.h"
#include "SideWindowsShots.h"
#include "TAccountManagerGDNForm.h"
#include "TEitAccountPropFrame.h"
#include "TableQuery.h"
#include "ZarnFileDialog.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <map>
#include <vector>

namespace {

// Rows are found by names that the frame builds for each group, so the tests ask the frame for
// them and do not spell them out. This one serves the basic data, eitRow the income-tax settings.
QString infoRow(const char* name)
{
    return TEitAccountPropFrame::InfoRowName(QString::fromLatin1(name));
}
QString eitRow(const char* name)
{
    return TEitAccountPropFrame::EitRowName(QString::fromLatin1(name));
}

// An initialisation file as the predecessor import or an old export wrote
// it: GBK bytes under the declaration `encoding`.
QByteArray oldFile(const QString& number, const QString& name, const char* encoding = "GBK")
{
    // The rate is written as a fraction, 0.1, which the grid shows as 10. The arguments are filled
    // in by one call, so a percent sign in a name would not be taken for another placeholder.
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?><root><head><service><replyCode>0"
                                        "</replyCode></service></head><body><TAX><WSSW><LOGINNAME>old-login</LOGINNAME>"
                                        "</WSSW><INFO><NSRSBH>%2</NSRSBH><NSRMC>%3</NSRMC><USER_TYPE>1</USER_TYPE>"
                                        "</INFO><QYSDSND><NSRLB>1</NSRLB><ZSFS>2</ZSFS><HDFS>3</HDFS><YSSDL>0.1</YSSDL>"
                                        "<QYLX>1</QYLX><SYKJZD>4</SYKJZD><QYSDSBS>0</QYSDSBS><UNKNOWN>x</UNKNOWN>"
                                        "</QYSDSND><InitData><mbks/></InitData></TAX></body></root>\r\n")
                             .arg(QString::fromLatin1(encoding), number, name);
    // The declaration changes with the parameter, the bytes do not: a file declared as UTF-8 is
    // still GBK, and the import has to cope with that.
    return gbk::Encode(text);
}

class AccountManagerGDNTest : public EitFixture {
protected:
    void SetUp() override
    {
        EitFixture::SetUp();
        manager = std::make_unique<TAccountManagerGDNForm>();
        // The form is handed plain pointers to objects of the base fixture, so the base SetUp has
        // to run first.
        manager->SetContext({globals.get(), accounts.get(), misc.get()});
    }
    void open(const QString& accountId)
    {
        // The ID "-1" stands for an account that does not exist yet. Both members must be set
        // before FormShow, which is called directly because the window itself is not shown.
        manager->IsNew = accountId == QLatin1String("-1");
        manager->AccountID = accountId;
        manager->FormShow();
    }
    QString text(const QString& name) { return manager->vgProps()->RowText(manager->Row(name)); }
    void setText(const QString& name, const QString& value)
    {
        TPropRow* row = manager->Row(name);
        // A failed ASSERT leaves this helper but not the calling test, which would go on with the
        // old value.
        ASSERT_TRUE(row) << name.toStdString();
        manager->vgProps()->SetRowValue(*row, value);
    }
    QString write(const QString& name, const QByteArray& bytes)
    {
        // A name used before is overwritten, so a test can write its file again on each pass of a
        // loop.
        const QString path = files.path() + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QByteArray key() const { return ZarnSecrets::Current().DataFileKey; }

    QTemporaryDir files;
    std::unique_ptr<TAccountManagerGDNForm> manager;
};

TEST_F(AccountManagerGDNTest, TheGridShowsBothGroupsOfTheAccount)
{
    open(kDemo);
    EXPECT_EQ(manager->windowTitle(), QStringLiteral("企业帐号信息"));
    EXPECT_EQ(manager->vgProps()->vgProps()->topLevelItem(0)->text(0), QStringLiteral("企业基本信息"));
    EXPECT_EQ(manager->vgProps()->vgProps()->topLevelItem(1)->text(0), QStringLiteral("征收管理信息"));
    EXPECT_EQ(text(infoRow("NSRMC")), QStringLiteral("演示企业有限公司"));
    EXPECT_EQ(text(infoRow("NSRSBH")), QStringLiteral("91110108MA01K7XG3T"));
    EXPECT_EQ(manager->edtPsw()->text(), QStringLiteral("PLACEHOLDERXY"));
    EXPECT_EQ(text(eitRow("SYKJZD")), QStringLiteral("2"));
    // This window's indicator rule leaves the filing category alone.
    manager->vgProps()->vgProps()->setCurrentItem(manager->Row(eitRow("QYSDSBS"))->Item);
    auto* indicator = qobject_cast<QComboBox*>(manager->Row(eitRow("QYSDSBS"))->Editor);
    // The entry is chosen by its stored value, so the test does not depend on the order of the
    // list. The change runs the form's rule, whose effect on other rows is checked next.
    indicator->setCurrentIndex(indicator->findData(QStringLiteral("3")));
    EXPECT_TRUE(manager->Row(eitRow("HJBZ"))->Editor->isEnabled());
    EXPECT_FALSE(manager->Row(eitRow("KDQSSZYQY"))->Editor->isEnabled());
    EXPECT_EQ(qobject_cast<QComboBox*>(manager->Row(eitRow("SBLB"))->Editor)->itemData(0).toString(), QStringLiteral("0"));
}

TEST_F(AccountManagerGDNTest, AnEncryptedExportImportsBack)
{
    setProp(QStringLiteral("ZSFS"), QStringLiteral("2"));
    setProp(QStringLiteral("HDFS"), QStringLiteral("3"));
    // The same rate passes through three forms in this test: stored as 0.25, shown as 25 and
    // exported as 0.25 again.
    setProp(QStringLiteral("YSSDL"), QStringLiteral("0.25"));
    open(kDemo);
    // These characters have a meaning in XML, so they show whether the export escapes the login
    // name and the import turns it back.
    manager->edtLgName()->setText(QStringLiteral("tp<&>"));
    ASSERT_EQ(text(eitRow("YSSDL")), QStringLiteral("25"));
    const QString path = files.path() + QStringLiteral("/out.xml");
    // The file name and the answer to the message box must be in place before the click, because
    // both dialogs open inside it.
    ZarnFileDialog::SetNextName(path);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    manager->cxButton1Click();
    ASSERT_TRUE(ZarnFileDialog::LastShown());
    EXPECT_EQ(ZarnFileDialog::LastShown()->folder, QStringLiteral("演示企业有限公司(91110108MA01K7XG3T).xml"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("导出数据成功"));

    const QByteArray cipher = read(path);
    ASSERT_FALSE(cipher.startsWith("<?xml"));
    // The last argument chooses the direction: false decrypts, true encrypts. The text must then
    // end exactly at the closing tag and its line break, with no padding left over.
    const QByteArray plain = DesStreamForm(cipher, key(), false);
    EXPECT_TRUE(plain.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" ?><root>"));
    EXPECT_TRUE(plain.endsWith("</root>\r\n"));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString xml = utf8.decode(plain);
    EXPECT_FALSE(utf8.hasError());
    EXPECT_TRUE(xml.contains(QStringLiteral("<LOGINNAME>tp&lt;&amp;&gt;</LOGINNAME>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<NSRMC>演示企业有限公司</NSRMC>\r\n")));
    // The groups are told apart by position: the taxpayer's number has to stand before the start
    // of the income-tax group, and the rate after it.
    const qsizetype qysdsnd = xml.indexOf(QStringLiteral("<QYSDSND>"));
    EXPECT_GT(xml.indexOf(QStringLiteral("<YSSDL>0.25</YSSDL>")), qysdsnd);
    EXPECT_LT(xml.indexOf(QStringLiteral("<NSRSBH>91110108MA01K7XG3T</NSRSBH>")), qysdsnd);

    // A second form for a new account is used, so the values checked below can have come from
    // nowhere but the file.
    auto other = std::make_unique<TAccountManagerGDNForm>();
    other->SetContext({globals.get(), accounts.get(), misc.get()});
    other->IsNew = true;
    other->FormShow();
    ASSERT_TRUE(other->ImportInitData(path));
    EXPECT_TRUE(other->HasImportedDocument());
    EXPECT_EQ(other->vgProps()->RowText(other->Row(eitRow("YSSDL"))), QStringLiteral("25"));
    EXPECT_EQ(other->vgProps()->RowText(other->Row(infoRow("NSRMC"))), QStringLiteral("演示企业有限公司"));
    EXPECT_EQ(other->edtLgName()->text(), QStringLiteral("tp<&>"));
}

TEST_F(AccountManagerGDNTest, AnOldGbkFileImportsAndOpensslReadsTheKeptFile)
{
    for (const char* encoding : {"GBK", "UTF-8"}) {
        SCOPED_TRACE(encoding);
        open(QStringLiteral("-1"));
        // The second pass needs a number of its own, because the first pass saves its account and
        // a number may be held just once. Both have 15 digits, the shortest length that is
        // accepted.
        const QString number = encoding[0] == 'G' ? QStringLiteral("110101000000123") : QStringLiteral("110101000000124");
        ASSERT_TRUE(manager->ImportInitData(write(QStringLiteral("old.xml"), oldFile(number, QStringLiteral("旧版企业"), encoding))));
        EXPECT_EQ(text(infoRow("NSRMC")), QStringLiteral("旧版企业"));
        EXPECT_EQ(text(eitRow("YSSDL")), QStringLiteral("10"));
        EXPECT_EQ(text(eitRow("SYKJZD")), QStringLiteral("4"));
        EXPECT_EQ(manager->edtLgName()->text(), QStringLiteral("old-login"));
        ASSERT_TRUE(manager->SaveAccount());
        const QString id = accounts->GetAccountIDByTaxPayerID(number);
        ASSERT_NE(id, QStringLiteral("-1"));
        // Saving a new account replaces the "-1" in the form with the ID of the account it made.
        EXPECT_EQ(manager->AccountID, id);
        EXPECT_EQ(accounts->GetUserIDByAccountID(id), 1);
        // The grid showed 10, but the stored value is the fraction again.
        EXPECT_EQ(prop(id, QStringLiteral("QYSDSND"), QStringLiteral("YSSDL")), QStringLiteral("0.1"));
        EXPECT_EQ(accounts->GetTaxPayerLoginName(id), QStringLiteral("old-login"));

        const QString kept = globals->DataFolder() + id + QStringLiteral("/initData.xml");
        // An independent tool decrypts the kept file, so an error shared by the form's own
        // encryption and decryption cannot hide. Single DES sits in the legacy provider of OpenSSL
        // 3, and naming one provider stops the default one from loading by itself, so both are
        // named. Without padding checks the output may carry extra bytes at its end, so the text
        // is searched and not compared whole.
        const QByteArray blocks = RunOutsideTool(
            QStringLiteral("openssl"),
            {QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-des-ecb"), QStringLiteral("-nopad"),
             QStringLiteral("-provider"), QStringLiteral("legacy"), QStringLiteral("-provider"),
             QStringLiteral("default"), QStringLiteral("-K"), QString::fromLatin1(key().toHex())},
            read(kept));
        // The kept copy is read as GBK in both passes, also when the imported file declared UTF-8.
        const QString xml = gbk::Decode(blocks);
        EXPECT_TRUE(xml.contains(QStringLiteral("<NSRMC>旧版企业</NSRMC>")));
        EXPECT_TRUE(xml.contains(QStringLiteral("<InitData>")));
        // The imported document is held until the account is saved and must be gone afterwards, or
        // a later save could attach it to another account.
        EXPECT_FALSE(manager->HasImportedDocument());
    }
}

struct BadFileCase {
    const char* name;
    // Either the file's bytes as they are or a marker starting with "encrypted-". The test body
    // replaces a marker with cipher text, because the key comes from a fixture member and the
    // parameters are built without a fixture.
    QByteArray bytes;
    // What the box says after "导入企业初始化数据失败"; empty: the file is no
    // initialisation file at all.
    QString reason;
};

// A whole file cut inside its data: the taxpayer's name and number are
// there, most of the income-tax settings are not.
QByteArray cutShort()
{
    const QByteArray whole = oldFile(QStringLiteral("110101000000777"), QStringLiteral("半截企业"), "UTF-8");
    // The cut falls before HDFS, so NSRLB and ZSFS are still there while HDFS and all that follows
    // it are missing, the closing tags included.
    return whole.left(whole.indexOf("<HDFS>"));
}

class BadInitFileTest : public AccountManagerGDNTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadInitFileTest, IsRefusedAndNothingIsKept)
{
    // An account is open before the import, so the last check can show that a refused file changed
    // nothing in the grid.
    open(kDemo);
    QByteArray bytes = GetParam().bytes;
    if (bytes == "encrypted-without-groups")
        bytes = DesStreamForm("<root><body><TAX><INFO/></TAX></body></root>", key(), true);
    else if (bytes == "encrypted-cut-short")
        bytes = DesStreamForm(cutShort(), key(), true);
    else if (bytes.startsWith("encrypted-file-cut-")) {
        // A whole encrypted file that lost its end: its final block, part
        // of a block, or half of it.
        const QByteArray whole =
            DesStreamForm(oldFile(QStringLiteral("110101000000778"), QStringLiteral("截断企业"), "UTF-8"), key(), true);
        // Keeps what follows the prefix; the 1 taken off is the terminating zero that sizeof
        // counts. "encrypted-file-cut-8" leaves "8".
        const QByteArray cut = bytes.mid(qsizetype(sizeof("encrypted-file-cut-") - 1));
        // DES works in blocks of 8 bytes. Cutting 8 removes one whole block and leaves a length
        // that still looks valid, so the loss can be seen just in the contents. Cutting 11 removes
        // a block and 3 bytes of the next, which leaves 5 bytes of a broken block.
        bytes = whole.left(cut == "half" ? whole.size() / 2 : whole.size() - cut.toInt());
    }
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    EXPECT_FALSE(manager->ImportInitData(write(QStringLiteral("bad.xml"), bytes)));
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    // A case without a reason expects the general message about an invalid format; otherwise the
    // reason follows the common opening words.
    EXPECT_EQ(ZarnMessageBox::LastShown()->text,
              GetParam().reason.isEmpty() ? QStringLiteral("导入企业初始化数据失败，文件格式无效！")
                                          : QStringLiteral("导入企业初始化数据失败，") + GetParam().reason);
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("导入数据"));
    EXPECT_FALSE(manager->HasImportedDocument());
    EXPECT_EQ(text(infoRow("NSRMC")), QStringLiteral("演示企业有限公司"));
}

// The oversized case is one byte above the limit, and its message is built from that same size.
// The case names become part of the test names, so they have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Files, BadInitFileTest,
    ::testing::Values(BadFileCase{"NotXml", QByteArray("this is no XML at all, nor cipher text")},
                      BadFileCase{"Empty", QByteArray()},
                      BadFileCase{"NoQysdsnd", QByteArray("<root><body><TAX><INFO><NSRMC>x</NSRMC></INFO></TAX></body></root>")},
                      BadFileCase{"EncryptedWithoutGroups", QByteArray("encrypted-without-groups")},
                      BadFileCase{"Oversized", QByteArray(eitinit::kMaxFileBytes + 1, '<'),
                                  eitinit::TooLargeText(eitinit::kMaxFileBytes + 1)},
                      BadFileCase{"CutShort", cutShort(), eitinit::CutShortText()},
                      BadFileCase{"EncryptedCutShort", QByteArray("encrypted-cut-short"), eitinit::CutShortText()},
                      BadFileCase{"EncryptedFileWithoutItsLastBlock", QByteArray("encrypted-file-cut-8"),
                                  eitinit::CutShortText()},
                      BadFileCase{"EncryptedFileCutInsideABlock", QByteArray("encrypted-file-cut-11"),
                                  eitinit::CutShortText()},
                      BadFileCase{"EncryptedFileCutInHalf", QByteArray("encrypted-file-cut-half"),
                                  eitinit::CutShortText()}),
    [](const ::testing::TestParamInfo<BadFileCase>& info) { return std::string(info.param.name); });

TEST_F(AccountManagerGDNTest, SavingChecksTheNumberAndKeepsAChangedOne)
{
    open(kDemo);
    // Fourteen digits, one fewer than the shortest number allowed.
    setText(infoRow("NSRSBH"), QStringLiteral("11010100000001"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    manager->btnOKClick();
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("纳税人识别号错误，长度必须大于等于15且小于等于18。"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("数据检查"));

    const QString other = accounts->InsertAccount(QStringLiteral("另一企业"), QStringLiteral("110101000000999"),
                                                  QStringLiteral("0"), QString(), QString());
    // Valid in form but held by the account inserted above, so this reaches the uniqueness check,
    // which has its own caption.
    setText(infoRow("NSRSBH"), QStringLiteral("110101000000999"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    manager->btnOKClick();
    EXPECT_EQ(ZarnMessageBox::LastShown()->text,
              QStringLiteral("本系统已存在纳税人识别号为【110101000000999】的企业，纳税人识别号必须唯一，请修改后再保存。"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("帐号管理"));

    setText(infoRow("NSRSBH"), QStringLiteral("110101000000555"));
    setText(infoRow("NSRMC"), QStringLiteral("改名企业"));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    manager->btnOKClick();
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("保存企业信息成功，企业信息设置将作为下次创建报表的默认值。"));
    EXPECT_EQ(accounts->GetTaxPayerID(kDemo), QStringLiteral("110101000000555"));
    EXPECT_EQ(accounts->GetFullName(kDemo), QStringLiteral("改名企业"));
    // The number is kept twice, in the account's row and among its INFO properties, and a save has
    // to change both.
    EXPECT_EQ(prop(kDemo, QStringLiteral("INFO"), QStringLiteral("NSRSBH")), QStringLiteral("110101000000555"));
    // The refused attempt must not have touched the account that holds the number.
    EXPECT_EQ(accounts->GetTaxPayerID(other), QStringLiteral("110101000000999"));
}

// A number is the same number in any case and with blanks around it, also
// one an account stored in another spelling before: each such spelling is
// refused, and a new number is kept trimmed and in upper case.
TEST_F(AccountManagerGDNTest, AnotherSpellingOfAHeldNumberIsRefused)
{
    accounts->InsertAccount(QStringLiteral("另一企业"), QStringLiteral("91110108MA01HELD9X"), QStringLiteral("0"),
                            QString(), QString());
    const QString older = accounts->InsertAccount(QStringLiteral("旧企业"), QStringLiteral("91110108MA01OLD99Y"),
                                                  QStringLiteral("0"), QString(), QString());
    // Written by a direct update so that the leading blank and the lower case really reach the
    // table, whatever InsertAccount does with a number.
    tabledb::Query(accounts->Database(), QStringLiteral("update Account set TaxpayerID=' 91110108ma01old99y' where ID=:id"))
        .bind(QStringLiteral("id"), older)
        .exec();
    open(kDemo);
    const QString before = accounts->GetTaxPayerID(kDemo);
    // Full-width digits and letters (as an input method types them) too.
    for (const QString& typed : {QStringLiteral("91110108ma01held9x"), QStringLiteral("91110108MA01HELD9X "),
                                 QStringLiteral(" 91110108Ma01Held9x"), QStringLiteral("91110108MA01OLD99Y"),
                                 QStringLiteral("91110108ma01old99y"), QStringLiteral("９１１１０１０８ＭＡ０１ＨＥＬＤ９Ｘ"),
                                 QStringLiteral("\u3000９１１１０１０８ｍａ０１ｏｌｄ９９ｙ")}) {
        SCOPED_TRACE(typed.toStdString());
        setText(infoRow("NSRSBH"), typed);
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        manager->btnOKClick();
        // The message repeats the number as it was typed, without the blanks around it but not in
        // upper case: " 91110108Ma01Held9x" is shown as 91110108Ma01Held9x.
        EXPECT_EQ(ZarnMessageBox::LastShown()->text,
                  QStringLiteral("本系统已存在纳税人识别号为【%1】的企业，纳税人识别号必须唯一，请修改后再保存。")
                      .arg(typed.trimmed()));
        EXPECT_EQ(accounts->GetTaxPayerID(kDemo), before);
    }

    // A blank or a sign inside is no number: refused with its reason.
    for (const QString& typed : {QStringLiteral("110101000000 888"), QStringLiteral("110101000000\u3000888"),
                                 QStringLiteral("110101-000000888")}) {
        SCOPED_TRACE(typed.toStdString());
        setText(infoRow("NSRSBH"), typed);
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        manager->btnOKClick();
        EXPECT_EQ(ZarnMessageBox::LastShown()->text, TZarnAccountHelper::TaxpayerIdProblem(typed));
        EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("数据检查"));
        EXPECT_EQ(accounts->GetTaxPayerID(kDemo), before);
    }

    // Lower case with blanks at both ends, and free: the form it is stored in must be trimmed and
    // in upper case in both places.
    setText(infoRow("NSRSBH"), QStringLiteral(" 91110108ma01fresh1 "));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    manager->btnOKClick();
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("保存企业信息成功，企业信息设置将作为下次创建报表的默认值。"));
    EXPECT_EQ(accounts->GetTaxPayerID(kDemo), QStringLiteral("91110108MA01FRESH1"));
    EXPECT_EQ(prop(kDemo, QStringLiteral("INFO"), QStringLiteral("NSRSBH")), QStringLiteral("91110108MA01FRESH1"));
}

TEST_F(AccountManagerGDNTest, ManyTaxpayersAtOnceCountEachFile)
{
    QTemporaryDir folder;
    auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile f(folder.path() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // One file is encrypted and one is plain GBK, and a single batch has to take both.
    put(QStringLiteral("a.xml"), DesStreamForm(oldFile(QStringLiteral("440301000000001"), QStringLiteral("甲公司")), key(), true));
    put(QStringLiteral("b.xml"), QByteArray("garbage, not a taxpayer"));
    put(QStringLiteral("c.xml"), oldFile(QStringLiteral("440301000000002"), QStringLiteral("乙公司")));
    // Without this, a box left from earlier could satisfy the check that a message was shown.
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);  // the bad file's own message
    // Set up before the import, because a modal window blocks the call until something closes it.
    WhenModal([](QWidget* box) { box->close(); });
    manager->ImportTaxpayerFolder(folder.path());
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    // Three files make two successes and one failure, so a bad file in the middle does not stop
    // the ones after it.
    EXPECT_EQ(ZarnMessageBox::LastShown()->text,
              QStringLiteral("已成功导入2个纳税人的初始化数据！\n导入1个纳税人的初始化数据失败！"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("导入数据"));
    EXPECT_NE(accounts->GetAccountIDByTaxPayerID(QStringLiteral("440301000000001")), QStringLiteral("-1"));
    EXPECT_EQ(accounts->GetFullName(accounts->GetAccountIDByTaxPayerID(QStringLiteral("440301000000002"))),
              QStringLiteral("乙公司"));

    // Files naming a bad or a known taxpayer count as failures.
    QTemporaryDir again;
    // The first number has 13 digits and is too short; the second was taken by a.xml in the batch
    // above.
    for (const auto& [name, number] : {std::pair{"d.xml", "4403010000000"}, std::pair{"e.xml", "440301000000001"}}) {
        QFile f(again.path() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(oldFile(QString::fromLatin1(number), QStringLiteral("丙公司")));
    }
    // The result is the number of files imported and the number that failed.
    EXPECT_EQ(manager->ImportFolder(again.path()), std::make_pair(0, 2));
    // No account may carry the new name: the bad number creates none, and the known taxpayer is
    // not renamed.
    EXPECT_EQ(count(QStringLiteral("select count(*) from Account where FullName='丙公司'")), 0);
}

// A batch builds its grid while no event loop runs: the editors of the grid
// before must be gone, not left under it, however many files follow.
TEST_F(AccountManagerGDNTest, ManyTaxpayersLeaveOneGridOfEditors)
{
    const auto importFiles = [&](int first, int files) {
        QTemporaryDir folder;
        for (int i = first; i < first + files; ++i) {
            QFile f(folder.path() + QStringLiteral("/%1.xml").arg(i));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            // The index is padded to two digits so that the number reaches 15: index 1 gives
            // 440301000000101.
            f.write(oldFile(QStringLiteral("4403010000001%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("批量%1").arg(i)));
        }
        EXPECT_EQ(manager->ImportFolder(folder.path()), std::make_pair(files, 0));
        // The tree places its item editors directly in the viewport. Deeper widgets, such as the
        // parts inside a combo box, are left out of the count.
        return manager->vgProps()->vgProps()->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size();
    };
    const qsizetype oneFile = importFiles(1, 1);
    // Guards the comparison below, which would also hold if there were no editors at all.
    EXPECT_GT(oneFile, 0);
    // Files 2 to 6 go through the same form, so editors left behind for each file would raise this
    // count.
    EXPECT_EQ(importFiles(2, 5), oneFile);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Account where FullName like '批量%'")), 6);
}

// A batch builds the grid once and puts it back for every later file: each
// account must get what a freshly built grid gives it, whatever the rules did
// to the grid for the file before (rows switched off, other accounting
// systems offered, values reset).
TEST_F(AccountManagerGDNTest, ABatchStoresWhatFreshGridsStore)
{
    using Elements = std::vector<std::pair<const char*, const char*>>;
    // The order matters: each set follows one that drives the rules differently, and the empty one
    // comes last, so anything left in the grid from earlier files would be stored for it.
    const std::vector<Elements> settings{
        {{"ZSFS", "2"}, {"HDFS", "1"}, {"HDSE", "1200.5"}, {"QYLX", "1"}, {"SYKJZD", "4"}, {"QYSDSBS", "1"},
         {"KDQSSZYQY", "1"}, {"NDJDYJBL", "0.25"}},
        {{"ZSFS", "1"}, {"YJFS", "2"}, {"QYLX", "2"}, {"SYKJZD", "6"}, {"QYSDSBS", "0"}},
        {{"ZSFS", "2"}, {"HDFS", "3"}, {"YSSDL", "0.1"}, {"QYLX", "3"}, {"BYKCJSFF", "1"}, {"QYSDSBS", "2"}},
        {},
    };
    const auto fileText = [&](const QString& number, const Elements& elements) {
        QStringList qysdsnd;
        for (const auto& [name, value] : elements)
            qysdsnd << eitinit::Element(QString::fromLatin1(name), QString::fromLatin1(value));
        return eitinit::BuildText(QStringLiteral("login"),
                                  {eitinit::Element(QStringLiteral("NSRSBH"), number),
                                   eitinit::Element(QStringLiteral("NSRMC"), QStringLiteral("规则公司"))},
                                  qysdsnd);
    };
    // Eleven fixed digits, one for the set and three for the file make 15. Set 1 is the batch and
    // set 2 the single imports, so number(1, 2) is 440301000001002.
    const auto number = [](int set, size_t file) { return QStringLiteral("44030100000%1%2").arg(set).arg(file, 3, 10, QLatin1Char('0')); };
    const auto stored = [&](const QString& taxpayer) {
        std::map<QString, QString> values;
        // The taxpayer's number is left out because it differs between the two accounts by design;
        // all their other properties must agree.
        tabledb::Query q(dm->Database(), QStringLiteral("select SubCategory || '.' || Name, Value from AccountProp "
                                                        "where AccountID=:id and Name<>'NSRSBH'"));
        q.bind(QStringLiteral("id"), accounts->GetAccountIDByTaxPayerID(taxpayer));
        while (q.next())
            values[q.value(0).toString()] = q.value(1).toString();
        return values;
    };

    QTemporaryDir batch;
    for (size_t i = 0; i < settings.size(); ++i) {
        QFile f(batch.path() + QStringLiteral("/%1.xml").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(fileText(number(1, i), settings[i]));
    }
    // If one file failed, its account would be missing and the comparisons below would mean
    // nothing, so the test stops here.
    ASSERT_EQ(manager->ImportFolder(batch.path()), std::make_pair(int(settings.size()), 0));

    for (size_t i = 0; i < settings.size(); ++i) {
        const QString path = write(QStringLiteral("single%1.xml").arg(i), fileText(number(2, i), settings[i]));
        // A new form for each file gives the reference: its grid has seen no other file.
        TAccountManagerGDNForm fresh;
        fresh.SetContext({globals.get(), accounts.get(), misc.get()});
        fresh.IsNew = true;
        fresh.LoadAccount();
        ASSERT_TRUE(fresh.ImportInitData(path));
        ASSERT_TRUE(fresh.SaveAccount());
        const auto expected = stored(number(2, i));
        // Two empty maps would compare equal, so a fair number of stored properties is required
        // first.
        EXPECT_GT(expected.size(), 10u);
        EXPECT_EQ(stored(number(1, i)), expected) << "file " << i;
    }
}

// With ZARN_SIDE_SHOTS set, the window on the demo account.
TEST_F(AccountManagerGDNTest, PictureOfTheWindow)
{
    open(kDemo);
    manager->show();
    EXPECT_TRUE(manager->isVisible());
    SaveShot(manager.get(), "eit-account-manager");
    manager->close();
}

} // namespace
