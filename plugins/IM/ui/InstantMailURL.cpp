#include "InstantMailURL.h"

#include "InstantMailFile.h"
#include "PeerFileName.h"
#include "TInstantForm.h"
#include "TJabberSession.h"
#include "TXMLTag.h"
#include "TfrmMivo.h"

#include <QCoreApplication>

namespace {

const QString kScheme = QStringLiteral("instantmailto:");

void Answer(const QString& to, const QString& id, bool ok)
{
    if (!MainSession)
        return;
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    iq->SetAttribute(QStringLiteral("type"), ok ? QStringLiteral("result") : QStringLiteral("error"));
    iq->SetAttribute(QStringLiteral("id"), id);
    iq->SetAttribute(QStringLiteral("to"), to);
    if (!ok)
        iq->AddBasicTag(QStringLiteral("error"), QStringLiteral("无法连接"))->SetAttribute(QStringLiteral("code"), QStringLiteral("404"));
    MainSession->SendTag(std::move(iq));
}

} // namespace

void ReceiveInstantMailURL(const QString& senderJid, const QString& url, const QString& iqId,
                           const TInstantMailFetch::Limits& limits)
{
    const QString rest = url.startsWith(kScheme) ? url.mid(kScheme.size()) : QString();
    const QString name = PeerBaseName(rest);
    const QUrl address(QStringLiteral("http://") + rest);
    // A blocked sender gets the same answer as an unreachable one: nothing
    // is fetched and nothing tells it why.
    if (name.isEmpty() || !address.isValid() || address.host().isEmpty()
        || (MainSession && MainSession->IsBlocked(senderJid))) {
        Answer(senderJid, iqId, false);
        return;
    }
    // Owned by the main window (or the application) so that leaving the
    // program stops and waits for a fetch still running.
    QObject* owner = TfrmMivo::Instance() ? static_cast<QObject*>(TfrmMivo::Instance()) : QCoreApplication::instance();
    auto* fetch = new TInstantMailFetch(address, InstantMail::ReceiveFolder() + name, limits, owner);
    QObject::connect(fetch, &TInstantMailFetch::connected, fetch, [senderJid, iqId] { Answer(senderJid, iqId, true); });
    QObject::connect(fetch, &TInstantMailFetch::finished, fetch, [fetch, senderJid, iqId, name](bool ok, const QString&) {
        if (!ok)
            Answer(senderJid, iqId, false);
        else
            TInstantForm::OpenInstantMail(name);
        fetch->deleteLater();
    });
    fetch->Start();
}
