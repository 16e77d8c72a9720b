#pragma once

// Sessions on the Prosody fixture over direct TLS, trusting its test CA.
#include "ProsodyServer.h"
#include "SessionTestSupport.h"

#include <QSslCertificate>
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
