#pragma once

#include <QByteArray>
#include <QString>

// The login token that opens the back end's filing page without a second
// login: a LoginVO text, DES-encrypted with the web filing token key and
// Base64-encoded.
struct TLoginVO {
    // The class under which the filing server reads the token.
    static constexpr const char* kVoClass = "zarn.filing.vo.LoginVO";

    QString Nsbm;      // online filing login name
    QString Password;  // the stored online filing password, as stored
    QString UserType;  // account property TAX/INFO/USER_TYPE
    QString Dn;        // certificate subject when certificates are checked, else empty
    QString UrlId;     // filing code of the submitted form's type

    // "<LoginVO voclass=...><nsbm>..</nsbm>...<urlId>..</urlId></LoginVO>",
    // no declaration, no white space. Values are XML-escaped: a password
    // holding "<" or "&" would otherwise break the token for the server.
    QString ToXml() const;
};

// The token: the GBK bytes of the LoginVO text in the DES stream form under
// the first 8 bytes of `keyText`, as padded standard Base64 on one line.
QByteArray BuildLoginToken(const TLoginVO& login, const QString& keyText);

// The filing page's address. `base` is the tax service address, given a
// "/" when it has none at its end; `pattern` is the module's URL. With an
// editing frame (`formGuid` not null) the pattern's first "%s" takes the
// token and the second the form's GUID; without one the token is appended.
// The token is percent-encoded: its Base64 "+", "/" and "=" would otherwise
// reach the server as a blank, a path step and a field separator.
// An empty base gives an empty address.
QString WebFilingAddress(const QString& base, const QString& pattern, const QByteArray& token,
                         const QString* formGuid);
