/*
 * Builds encrypted login tokens with the client's own cipher and has programs outside the client
 * confirm them: a Python script decrypts each token back to the login text, and openssl must
 * produce the same bytes for one fixed text. The outside check matters because a cipher tested
 * only against itself could be wrong in both directions. The remaining cases need no cipher; they
 * join a base, a pattern and a token into the filing page address.
 */
#include "DesStreamCipher.h"
#include "GbkCodec.h"
#include "LoginToken.h"
#include "OutsideTool.h"
#include "ZarnSecrets.h"

#include <gtest/gtest.h>

namespace {

// Decrypts tokens with pycryptodome, apart from the client's cipher: one
// token a line in, the plain text's hex a line out.
const char* kDecrypt = R"(
import base64, sys
from Cryptodome.Cipher import DES
key = (sys.argv[1].encode('latin-1')[:8] + b'\0' * 8)[:8]
for line in sys.stdin.read().split():
    data = DES.new(key, DES.MODE_ECB).decrypt(base64.b64decode(line, validate=True))
    count = data[-1]
    assert count < 8 and len(data) % 8 == 0
    print((data[:-8] + data[-8:-8 + count] if count else data[:-8]).hex())
)";

// The script cuts or zero-fills the key to eight bytes, as DES needs. The last byte of the final
// block tells how many text bytes that block holds, 0 to 7, so 17 text bytes end in a block whose
// count is 1. The result travels as hex because the text is GBK, which a text pipe could alter.
QByteArray decryptOutside(const QByteArray& token, const QString& key)
{
    return QByteArray::fromHex(
        RunOutsideTool(SystemPython(), {QStringLiteral("-c"), QString::fromLatin1(kDecrypt), key}, token + "\n")
            .trimmed());
}

QString tokenKey()
{
    return ZarnSecrets::Current().WebFilingTokenKey;
}

} // namespace

// The other token tests take the key from tokenKey() and would pass with a different one, so only
// this test notices a changed default.
TEST(LoginTokenTest, TheKeyDefaultsToTheInstallationsTokenKey)
{
    EXPECT_EQ(tokenKey(), QStringLiteral("60913570"));
}

// Sixteen bytes fill two blocks, so the final block is all padding.
TEST(LoginTokenTest, SixteenBytesGiveTwentyFourBytesAndThirtyTwoCharacters)
{
    const QByteArray token = EncryptStringDES(tokenKey().toLatin1(), "0123456789ABCDEF");
    EXPECT_EQ(token.size(), 32);
    // The size without line breaks is exact: 24 bytes are eight groups of three, each four
    // characters, hence 32 with no "=" at the end.
    EXPECT_EQ(QByteArray::fromBase64(token).size(), 24);
    EXPECT_EQ(decryptOutside(token, tokenKey()), QByteArray("0123456789ABCDEF"));
    // The same bytes from openssl: its zero IV-less ECB with no padding over
    // the text and the final block of the stream form.
    const QByteArray plain = QByteArray("0123456789ABCDEF") + QByteArray(8, '\0');
    // OpenSSL 3 keeps single DES in its legacy provider, and naming one provider stops the default
    // from loading by itself, so both are named. With -nopad the input must be whole blocks, here
    // 16 + 8 = 24 bytes; -K wants the key in hex.
    const QByteArray openssl = RunOutsideTool(
        QStringLiteral("openssl"),
        {QStringLiteral("enc"), QStringLiteral("-des-ecb"), QStringLiteral("-nopad"), QStringLiteral("-provider"),
         QStringLiteral("legacy"), QStringLiteral("-provider"), QStringLiteral("default"), QStringLiteral("-K"),
         QString::fromLatin1(tokenKey().toLatin1().toHex())},
        plain);
    EXPECT_EQ(QByteArray::fromBase64(token), openssl);
}

struct TokenCase {
    const char* name;
    TLoginVO login;
    const char* xml;
};

// The expected XML is held as UTF-8, while the token carries GBK. The five Chinese characters of
// the last case take 15 bytes here but 10 in the token, so sizes must be worked out from the
// encoded text.
const TokenCase kTokenCases[] = {
    {"Plain", {"9144030012345678", "5F4DCC3B5AA765D6", "1", "", "zzsybnsr"},
     "<LoginVO voclass=\"zarn.filing.vo.LoginVO\"><nsbm>9144030012345678</nsbm><password>5F4DCC3B5AA765D6"
     "</password><userType>1</userType><dn></dn><urlId>zzsybnsr</urlId></LoginVO>"},
    {"EscapedValues", {"a<b", "p&w\"d", "", "CN=x>y", "id"},
     "<LoginVO voclass=\"zarn.filing.vo.LoginVO\"><nsbm>a&lt;b</nsbm><password>p&amp;w&quot;d</password>"
     "<userType></userType><dn>CN=x&gt;y</dn><urlId>id</urlId></LoginVO>"},
    {"ChineseUserType", {"login", "pw", QStringLiteral("一般纳税人"), "", "u"},
     "<LoginVO voclass=\"zarn.filing.vo.LoginVO\"><nsbm>login</nsbm><password>pw</password>"
     "<userType>\xe4\xb8\x80\xe8\x88\xac\xe7\xba\xb3\xe7\xa8\x8e\xe4\xba\xba</userType><dn></dn><urlId>u</urlId>"
     "</LoginVO>"},
};

class LoginTokenCases : public ::testing::TestWithParam<TokenCase> {};

TEST_P(LoginTokenCases, DecryptsOutsideToTheLoginTextInGbk)
{
    const TokenCase& c = GetParam();
    const QString xml = QString::fromUtf8(c.xml);
    EXPECT_EQ(c.login.ToXml(), xml);
    const QByteArray token = BuildLoginToken(c.login, tokenKey());
    const QByteArray gbkText = gbk::Encode(xml);
    // 8 * (length div 8 + 1) cipher bytes, padded Base64 on one line.
    EXPECT_EQ(QByteArray::fromBase64(token).size(), 8 * (gbkText.size() / 8 + 1));
    EXPECT_EQ(token.size() % 4, 0);
    // The script splits its input at white space, so a wrapped token would reach it as several.
    EXPECT_FALSE(token.contains('\n'));
    EXPECT_EQ(decryptOutside(token, tokenKey()), gbkText);
}

INSTANTIATE_TEST_SUITE_P(Tokens, LoginTokenCases, ::testing::ValuesIn(kTokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct AddressCase {
    const char* name;
    const char* base;
    const char* pattern;
    bool withEditFrame;
    const char* address;
};

// The first %s takes the token, percent-encoded, and the second the GUID as it stands; "%%"
// becomes one "%", and a further %s becomes empty.
const AddressCase kAddressCases[] = {
    {"BaseGetsASlash", "http://h/zarn", "f?t=%s&g=%s", true, "http://h/zarn/f?t=ab%2B%2F%3D&g={G}"},
    {"BaseKeepsItsSlash", "http://h/zarn/", "f?t=%s&g=%s", true, "http://h/zarn/f?t=ab%2B%2F%3D&g={G}"},
    {"NoEditFrameAppendsTheToken", "http://h/zarn", "f?t=", false, "http://h/zarn/f?t=ab%2B%2F%3D"},
    {"PercentSignsOfThePatternStay", "http://h", "a%20b%%?t=%s", true, "http://h/a%20b%?t=ab%2B%2F%3D"},
    {"MarkerWithoutValueGivesNothing", "http://h", "t=%s&g=%s&x=%s", true, "http://h/t=ab%2B%2F%3D&g={G}&x="},
    {"NoBaseNoAddress", "", "f?t=%s", true, ""},
};

class WebFilingAddressCases : public ::testing::TestWithParam<AddressCase> {};

TEST_P(WebFilingAddressCases, BuildsTheFilingPageAddress)
{
    const AddressCase& c = GetParam();
    const QString guid = QStringLiteral("{G}");
    // A null GUID selects the other form of address, where the token is appended to the pattern
    // instead of filling a marker.
    EXPECT_EQ(WebFilingAddress(QString::fromLatin1(c.base), QString::fromLatin1(c.pattern), "ab+/=",
                               c.withEditFrame ? &guid : nullptr),
              QString::fromLatin1(c.address));
}

INSTANTIATE_TEST_SUITE_P(Addresses, WebFilingAddressCases, ::testing::ValuesIn(kAddressCases),
                         [](const auto& info) { return std::string(info.param.name); });
