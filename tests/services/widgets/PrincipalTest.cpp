// The principal: account login record, signing of principals and beans, and
// certificate search with its retry question.
#include "ShellFixture.h"
#include "QtPrinters.h"
#include "TAccountDM.h"
#include "TZarnAccountHelper.h"
#include "TZarnCommonXmlBean.h"
#include "TZarnException.h"
#include "TZarnPrincipal.h"
#include "TZarnXMLBeanParser.h"
#include "ZarnMessageBox.h"

#include <QBuffer>
#include <deque>

namespace {

// Signs by naming what it signed; selections and matches are scripted.
class ScriptedPrincipal : public TZarnPrincipal {
public:
    std::deque<QString> Selections;  // "!" raises
    QStringList Accepted;            // DNs that match the login name
    QStringList Matched;             // "dn|strict" of every match asked
    bool Signs = true;

    // Sets the certificate directly, without a selection or a match, for tests that are only about
    // signing.
    void SetCertificate(const QString& dn, const QString& sn)
    {
        certificateDN_ = dn;
        certificateSN_ = sn;
    }
    void SetList(const QStringList& dns) { signerDNs_ = dns; }

    // The result names content and signer, so "S[PW/demo]" shows that the password was signed for
    // demo. The content "boom" raises, and with Signs off the signature is empty.
    QString Sign(const QString& content, const QString& signer) override
    {
        if (content == QLatin1String("boom"))
            throw TZarnException(QStringLiteral("签名设备未插入"));
        return Signs ? QStringLiteral("S[%1/%2]").arg(content, signer) : QString();
    }
    QString SelectCertificate() override
    {
        // A script that has run out answers like a user who selects nothing, which ends a search
        // instead of repeating it.
        if (Selections.empty())
            return {};
        const QString next = Selections.front();
        // Removed before the possible throw, so that a retry after "!" goes on to the next entry.
        Selections.pop_front();
        if (next == QLatin1String("!"))
            throw TZarnException(QStringLiteral("证书库无法打开"));
        return next;
    }
    bool MatchCertificate(const QString& dn, const QString&, bool strict) override
    {
        // Recorded before the answer, so rejected certificates are in the list too and the order
        // of the search can be checked.
        Matched << dn + (strict ? QStringLiteral("|strict") : QStringLiteral("|loose"));
        return Accepted.contains(dn);
    }
};

class PrincipalTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        TZarnSytemConfig::SetInstance(config.get());
        ZarnMessageBox::ClearLastShown();
    }
    void TearDown() override
    {
        TZarnSytemConfig::SetInstance(nullptr);
        // Drops a class registered by a test, so the next test starts from the base principal
        // again.
        TZarnPrincipal::UnregisterClass();
        ShellFixture::TearDown();
    }
    void setCheckCA(bool on)
    {
        setRow(0, QStringLiteral("SYSTEM.CHECKCA"), on ? QStringLiteral("1") : QStringLiteral("0"), QString());
        // The row alone is not enough here: the configuration is loaded again so that the new
        // value takes effect.
        config->Load();
    }
    // Returns what stands between the user tags of the written bean, or an empty string if either
    // tag is absent. The 6 is the length of "<user>".
    static QString userHeader(const TZarnCommonXmlBean& bean)
    {
        const QString text = QString::fromLatin1(TZarnXMLBeanParser::WriteBean(bean));
        const qsizetype begin = text.indexOf(QLatin1String("<user>"));
        const qsizetype end = text.indexOf(QLatin1String("</user>"));
        return begin < 0 || end < 0 ? QString() : text.mid(begin + 6, end - begin - 6);
    }
    static TZarnCommonXmlBean bean()
    {
        TZarnCommonXmlBean b;
        b.Service.Handler = QStringLiteral("test.service");
        b.User.LoginName = QStringLiteral("demo");
        b.User.Password = QStringLiteral("PW");
        return b;
    }
};

TEST_F(PrincipalTest, BeansAreSignedOnlyWhenCertificatesAreChecked)
{
    ScriptedPrincipal principal;
    principal.SetCertificate(QStringLiteral("CN=demo"), QStringLiteral("01F2"));
    TZarnCommonXmlBean off = bean();
    setCheckCA(false);
    principal.SignBean(off);
    // With the check off, SignBean adds nothing to the user values even though a certificate is
    // set.
    EXPECT_TRUE(off.User.Values().empty());

    setCheckCA(true);
    TZarnCommonXmlBean on = bean();
    principal.SignBean(on);
    // Login name and password are signed separately, both with the login name as signer. Only the
    // end of the header is compared, since the bean's own user fields come before the added ones.
    EXPECT_TRUE(userHeader(on).endsWith(QStringLiteral("<signedLoginName>S[demo/demo]</signedLoginName>"
                                                       "<signedPassword>S[PW/demo]</signedPassword>"
                                                       "<cadn>CN=demo</cadn><casn>01F2</casn>")))
        << userHeader(on).toStdString();

    // The base class signs with nothing and has no certificate.
    TZarnPrincipal base;
    TZarnCommonXmlBean plain = bean();
    base.SignBean(plain);
    EXPECT_TRUE(plain.User.Values().empty());
}

TEST_F(PrincipalTest, BlankSignaturesAreLeftOutAndErrorsPassToTheCaller)
{
    setCheckCA(true);
    ScriptedPrincipal principal;
    principal.Signs = false;
    principal.SetCertificate(QString(), QStringLiteral("01F2"));
    TZarnCommonXmlBean b = bean();
    principal.SignBean(b);
    // Both signatures and the DN are empty, so of the four possible values only the serial number
    // is written.
    ASSERT_EQ(b.User.Values().size(), 1u);
    EXPECT_EQ(b.User.Values()[0].Name, "casn");

    TZarnCommonXmlBean failing = bean();
    failing.User.Password = QStringLiteral("boom");
    // SignBean lets the signing error through, unlike SignContentEntity, which shows it in a
    // message box.
    EXPECT_THROW(principal.SignBean(failing), TZarnException);
}

TEST_F(PrincipalTest, SigningAPrincipalTwiceKeepsTwoProps)
{
    ScriptedPrincipal principal;
    Principal p;
    p.loginName = QStringLiteral("demo");
    p.password = QStringLiteral("PW");
    p.props = {{QStringLiteral("old"), QStringLiteral("x")}};
    // Signing replaces the props rather than adding to them: "old" is gone, and the second pass
    // leaves two entries, not four.
    principal.SignPrincipal(&p);
    principal.SignPrincipal(&p);
    ASSERT_EQ(p.props.size(), 2u);
    EXPECT_EQ(p.props[0].name, "SignLoginName");
    EXPECT_EQ(p.props[0].value, "S[demo/demo]");
    EXPECT_EQ(p.props[1].name, "SignPwd");
    EXPECT_EQ(p.props[1].value, "S[PW/demo]");
    // A null principal is passed back as null.
    EXPECT_EQ(principal.SignPrincipal(nullptr), nullptr);
}

TEST_F(PrincipalTest, AccountPrincipalComesFromTheCurrentAccount)
{
    TAccountDM accountDM(dm->Database());
    TZarnAccountHelper accounts(accountDM, *config);
    const QString id = accounts.InsertAccount(QStringLiteral("演示企业"), QStringLiteral("110101000000001"),
                                              QStringLiteral("0"), QStringLiteral("demo"), QStringLiteral("PW"));
    TZarnGlobals::Instance().CurrentAccountId = id;
    ScriptedPrincipal principal;
    const std::unique_ptr<Principal> p = principal.GetSignedPrincipal(accounts);
    // Reset before the checks, so a failed ASSERT cannot leave this account current for later
    // tests.
    TZarnGlobals::Instance().CurrentAccountId = QStringLiteral("-1");
    EXPECT_EQ(p->PID, "110101000000001");
    EXPECT_EQ(p->loginName, "demo");
    EXPECT_EQ(p->password, "PW");
    EXPECT_EQ(p->loginParam, accounts.GetUserType(id));
    EXPECT_TRUE(p->email.isEmpty());
    // The two props are the signatures that SignPrincipal adds.
    ASSERT_EQ(p->props.size(), 2u);
}

TEST_F(PrincipalTest, SignContentEntityShowsTheErrorAndReturnsTheEntity)
{
    ScriptedPrincipal principal;
    // No signer is passed on here, so nothing follows the slash.
    EXPECT_EQ(principal.SignContentEntity(QStringLiteral("data")).GetPropValue(QStringLiteral("SignContent")),
              "S[data/]");
    // The answer is set before the call, because the failing signature opens a message box inside
    // it.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    const CustomEntity failed = principal.SignContentEntity(QStringLiteral("boom"));
    EXPECT_TRUE(failed.props.empty());
    ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, "签名设备未插入");
}

TEST_F(PrincipalTest, SignStreamHoldsTheSignatureOfTheWholeContent)
{
    ScriptedPrincipal principal;
    QBuffer in;
    in.setData("abc");
    in.open(QIODevice::ReadOnly);
    // The stream stands at position 2, yet all of "abc" is signed: SignStream starts from the
    // beginning whatever the position.
    in.seek(2);
    EXPECT_EQ(principal.SignStream(in, QStringLiteral("demo"))->data(), "S[abc/demo]");
}

// One search: what the principal lists, what the user selects, which DNs match, and the expected
// result and match calls. The name becomes part of the test's name, so it may hold only letters,
// digits and underscores.
struct FindCase {
    const char* name;
    const char* loginName;
    QStringList listed;
    std::vector<QString> selections;
    QStringList accepted;
    std::vector<QMessageBox::StandardButton> answers;  // to the retry question, in turn
    const char* result;
    QStringList matched;
};

class FindCertificateTest : public PrincipalTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindCertificateTest, Searches)
{
    const FindCase& c = GetParam();
    ScriptedPrincipal principal;
    principal.SetList(c.listed);
    // Copied into the principal, because a search uses up its selections and the case itself is
    // const.
    principal.Selections.assign(c.selections.begin(), c.selections.end());
    principal.Accepted = c.accepted;
    // At most one retry question per case, answered ahead.
    ASSERT_LE(c.answers.size(), 1u);
    if (!c.answers.empty())
        ZarnMessageBox::SetNextAnswer(c.answers[0]);
    const QString result = principal.FindCertificate(QString::fromLatin1(c.loginName));
    EXPECT_EQ(result, QString::fromUtf8(c.result));
    EXPECT_EQ(principal.Matched, c.matched);
    if (!c.answers.empty()) {
        ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
        // The question starts with the text of the error that SelectCertificate raised, followed
        // by the request to retry or cancel.
        EXPECT_EQ(ZarnMessageBox::LastShown()->text, "证书库无法打开，请点击＂重试＂重新选择或取消");
        EXPECT_EQ(ZarnMessageBox::LastShown()->caption, "选择证书");
    }
}

// With an empty login name the first selection is returned without any match, and the list is not
// used. Otherwise the listed DNs are matched loosely, then each selection strictly. In
// SelectionAskedAgainUntilItMatches CN=a and CN=x fail and CN=y ends the search. An empty
// selection gives an empty result, but cancelling after an error returns the last selection:
// ErrorCancelled gives CN=x although it did not match.
const FindCase kFinds[] = {
    {"EmptyLoginTakesTheFirstSelectionEvenEmpty", "", {"CN=a"}, {""}, {}, {}, "", {}},
    {"EmptyLoginTakesTheFirstSelectionUnmatched", "", {"CN=a"}, {"CN=b"}, {}, {}, "CN=b", {}},
    {"ListedCertificateMatchesLoosely", "demo", {"CN=a", "CN=b"}, {}, {"CN=b"}, {}, "CN=b",
     {"CN=a|loose", "CN=b|loose"}},
    {"SelectionAskedAgainUntilItMatches", "demo", {"CN=a"}, {"CN=x", "CN=y"}, {"CN=y"}, {}, "CN=y",
     {"CN=a|loose", "CN=x|strict", "CN=y|strict"}},
    {"NoSelectionEndsTheSearch", "demo", {}, {"CN=x", ""}, {}, {}, "", {"CN=x|strict"}},
    {"ErrorCancelled", "demo", {}, {"CN=x", "!"}, {}, {QMessageBox::Cancel}, "CN=x", {"CN=x|strict"}},
    {"ErrorRetried", "demo", {}, {"!", "CN=y"}, {"CN=y"}, {QMessageBox::Retry}, "CN=y", {"CN=y|strict"}},
};

// Names each test after its case, so a failure shows the case instead of a number.
INSTANTIATE_TEST_SUITE_P(Certificates, FindCertificateTest, ::testing::ValuesIn(kFinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrincipalTest, ResetForgetsTheCertificates)
{
    ScriptedPrincipal principal;
    principal.SetList({QStringLiteral("CN=a")});
    principal.SetCertificate(QStringLiteral("CN=a"), QStringLiteral("01"));
    principal.Reset();
    EXPECT_TRUE(principal.SignerDNs().isEmpty());
    EXPECT_TRUE(principal.CertificateDN().isEmpty());
    EXPECT_TRUE(principal.CertificateSN().isEmpty());
    // With no certificates held there is nothing to remove, and the call returns false.
    EXPECT_FALSE(principal.RemoveCertificates());
}

TEST_F(PrincipalTest, ARegisteredClassReplacesTheBase)
{
    // This call already creates a base instance, so registering a class has to replace an existing
    // object and not just affect the first use.
    EXPECT_EQ(dynamic_cast<ScriptedPrincipal*>(&TZarnPrincipal::Instance()), nullptr);
    TZarnPrincipal::RegisterClass([] { return std::make_unique<ScriptedPrincipal>(); });
    EXPECT_NE(dynamic_cast<ScriptedPrincipal*>(&TZarnPrincipal::Instance()), nullptr);
    // Repeated calls return the same object; the factory is not run for each one.
    EXPECT_EQ(&TZarnPrincipal::Instance(), &TZarnPrincipal::Instance());
}

} // namespace
