#pragma once

#include "RemotableTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QIODevice;
class QBuffer;
class TZarnAccountHelper;
class TZarnCommonXmlBean;

using TSingerDNs = QStringList;

// The current taxpayer account towards the back end: its login record and
// the signing of what is sent in its name. The certificate operations are
// neutral here (empty signatures, no certificate, every certificate
// accepted); a build variant registers a subclass with real certificates.
// GUI thread only.
class TZarnPrincipal {
public:
    using Factory = std::function<std::unique_ptr<TZarnPrincipal>()>;

    TZarnPrincipal() = default;
    virtual ~TZarnPrincipal() = default;
    TZarnPrincipal(const TZarnPrincipal&) = delete;
    TZarnPrincipal& operator=(const TZarnPrincipal&) = delete;

    // The one principal of the process, made on first use from the class
    // registered last, else the base class.
    static TZarnPrincipal& Instance();
    // Called from registerClasses(); replaces an instance made earlier.
    static void RegisterClass(Factory factory);
    // Back to the base class (tests).
    static void UnregisterClass();

    virtual QString SelectCertificate();
    virtual bool IsReady();
    // The login record of the current account of TZarnGlobals.
    virtual std::unique_ptr<Principal> GetAccountPrincipal(TZarnAccountHelper& accounts);
    virtual std::unique_ptr<Principal> GetSignedPrincipal(TZarnAccountHelper& accounts);
    // Replaces the props by "SignLoginName" and "SignPwd"; null stays null.
    virtual Principal* SignPrincipal(Principal* principal);
    virtual QString Sign(const QString& content, const QString& signer);
    virtual std::unique_ptr<QBuffer> SignStream(QIODevice& stream, const QString& signer);
    virtual CustomEntity SignContentEntity(const QString& content);
    virtual QString FindCertificate(const QString& loginName);
    virtual bool MatchCertificate(const QString& dn, const QString& loginName, bool strict);
    virtual bool HasCertificate(const QString& loginName, bool flag);
    virtual void Reset();
    virtual bool RemoveCertificates();
    virtual QString GetText();
    virtual QString GetTextAt(int index);

    // Adds the signature values to the bean's user header when SYSTEM.CHECKCA
    // is on. A signing error passes to the caller, so nothing unsigned is sent.
    TZarnCommonXmlBean& SignBean(TZarnCommonXmlBean& bean);

    const TSingerDNs& SignerDNs() const { return signerDNs_; }
    const QString& CertificateDN() const { return certificateDN_; }
    const QString& CertificateSN() const { return certificateSN_; }

protected:
    // Shown when selecting or matching a certificate fails; true: try again.
    virtual bool AskRetrySelection(const QString& error);
    virtual void ShowSignError(const QString& error);

    TSingerDNs signerDNs_;
    QString certificateDN_;
    QString certificateSN_;
};
