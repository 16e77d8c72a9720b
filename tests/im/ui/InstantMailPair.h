#pragma once

// Two logged-in sessions set up for instant mail: the install root in a
// test folder, the first session as the main one, and an in-band controller
// per session that its packets are routed to. Everything goes back as it
// was when the pair goes.
#include "InstantMailTestSupport.h"
#include "UiTestSupport.h"

#include "TMivoMedia.h"
#include "TZarnGlobals.h"

#include <QFile>
#include <memory>

class InstantMailPair
{
public:
    InstantMailPair(TJabberSession& a, TJabberSession& b, const QString& root)
        : savedRoot(TZarnGlobals::Instance().InstallRoot)
    {
        TZarnGlobals::Instance().InstallRoot = root + u'/';
        MainSession = &a;
        TMivoWindows::Install();
        ctrlA = std::make_unique<TJabberIBBController>(a);
        ctrlB = std::make_unique<TJabberIBBController>(b);
        TMivoMedia::InstallOfferHandlers(*ctrlA);
        TMivoMedia::InstallOfferHandlers(*ctrlB);
        routeA = std::make_unique<IBBRoute>(a, *ctrlA);
        routeB = std::make_unique<IBBRoute>(b, *ctrlB);
    }
    ~InstantMailPair()
    {
        CloseMailWindows();
        delete TfrmRiser::Current();
        RunPosted();
        TMessagingMedia::Install(nullptr);
        routeA.reset();
        routeB.reset();
        ctrlA.reset();
        ctrlB.reset();
        MainSession = nullptr;
        TZarnGlobals::Instance().InstallRoot = savedRoot;
    }
    InstantMailPair(const InstantMailPair&) = delete;
    InstantMailPair& operator=(const InstantMailPair&) = delete;

    std::unique_ptr<TJabberIBBController> ctrlA;
    std::unique_ptr<TJabberIBBController> ctrlB;
    std::unique_ptr<IBBRoute> routeA;
    std::unique_ptr<IBBRoute> routeB;

private:
    QString savedRoot;
};

// Waits for `count` read windows, one of them shown (the mail arrived).
inline TInstantForm* WaitForReadWindow(int count = 1, int ms = 20000)
{
    TInstantForm* found = nullptr;
    WaitUntil([&] {
        const auto forms = ReadWindows();
        for (TInstantForm* form : forms)
            if (form->isVisible())
                found = form;
        return forms.size() >= count && found;
    }, ms);
    return found;
}

inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
