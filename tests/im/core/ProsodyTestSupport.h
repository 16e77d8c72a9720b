#pragma once

// Sessions on the Prosody fixture over direct TLS, trusting its test CA.
#include "ProsodyServer.h"
#include "SessionTestSupport.h"

#include <QSslCertificate>
#include <initializer_list>
#include <gtest/gtest.h>

inline std::unique_ptr<SessionRig> TlsRig(const ProsodyServer& prosody, const QString& user, const QString& password,
                                          const QString& resource = QStringLiteral("Zarn"))
{
    auto rig = std::make_unique<SessionRig>(user, password, prosody.TlsPort(), prosody.Domain());
    rig->Profile().ssl = true;
    rig->Profile().Resource = resource;
    rig->session->SetCaCertificates(QSslCertificate::fromPath(prosody.CaFile()));
    return rig;
}

// Connected and logged in (a failure is reported to the test).
inline std::unique_ptr<SessionRig> TlsLogin(const ProsodyServer& prosody, const QString& user, const QString& password,
                                            const QString& resource)
{
    auto rig = TlsRig(prosody, user, password, resource);
    EXPECT_TRUE(rig->session->Connect());
    EXPECT_TRUE(rig->events->Wait(IMConst::EvAuthenticated, 15000)) << rig->events->names.join(u' ').toStdString();
    return rig;
}

// Saves a profile of the user on the plain client port in the preferences
// file, unless the file has one of that name; the client's command line
// then picks it with "-f".
inline void SavePlainProfile(const QString& prefsFile, const QString& profileName, const QString& user, const ProsodyServer& prosody)
{
    TPrefController prefs(prefsFile);
    prefs.LoadProfiles();
    if (prefs.IndexOfProfile(profileName) >= 0)
        return;
    TJabberProfile* profile = prefs.CreateProfile(profileName);
    profile->Username = user;
    profile->Server = prosody.Domain();
    profile->Host = QStringLiteral("127.0.0.1");
    profile->Port = prosody.C2SPort();
    profile->Resource = QStringLiteral("Zarn");
    profile->SocksType = TJabberProfile::ProxyNone;
    prefs.SaveProfiles();
}

// A test suite on a Prosody server of its own. Each test gets a fresh
// suffix for its user names, so the tests of a suite never meet.
class ProsodySuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { prosody = new ProsodyServer(); }
    static void TearDownTestSuite()
    {
        delete prosody;
        prosody = nullptr;
    }
    // Takes the next suffix and makes the users, each with password "pw".
    void AddUsers(std::initializer_list<const char*> names)
    {
        static int round = 0;
        suffix = QString::number(++round);
        for (const char* name : names)
            prosody->AddUser({QString::fromLatin1(name) + suffix, QStringLiteral("pw")});
    }
    QString jid(const char* name) const { return QString::fromLatin1(name) + suffix + u'@' + prosody->Domain(); }

    static inline ProsodyServer* prosody = nullptr;
    QString suffix;
};
