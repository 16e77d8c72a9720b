#pragma once

// Instant-mail windows on Alice's session as the program's main one, with
// the program folder in a temporary folder. After each test the mail
// windows and the toast go, then what the test set up (Release), then the
// session, and the program folder is put back.
#include "InstantMailTestSupport.h"
#include "UiTestSupport.h"

#include "TZarnGlobals.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class InstantMailWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig = std::make_unique<SessionRig>(QStringLiteral("alice"), QStringLiteral("pw"), 1);
        savedRoot = TZarnGlobals::Instance().InstallRoot;
        TZarnGlobals::Instance().InstallRoot = root.path() + u'/';
        MainSession = rig->session.get();
        TMivoWindows::Install();
    }
    void TearDown() override
    {
        CloseMailWindows();
        delete TfrmRiser::Current();
        RunPosted();
        Release();
        MainSession = nullptr;
        TZarnGlobals::Instance().InstallRoot = savedRoot;
        rig.reset();
    }
    // What the test's own set-up made, freed while the session still lives.
    virtual void Release() {}

    QTemporaryDir root;
    QString savedRoot;
    std::unique_ptr<SessionRig> rig;
};
