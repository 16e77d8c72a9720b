// Hostile "jabber:iq:oob" requests into a media context whose session is not
// connected: the input is parsed as stanzas and each is handed to the
// out-of-band handler. Nothing may crash; no file may be published for a
// request outside the (empty) shared folders.
#include "OOBRequests.h"
#include "TJabberIBBController.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMivoFileServer.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"
#include "TfrmMivoWB.h"
#include "TfrmTransfer.h"
#include "ZarnMessageBox.h"

#include "FuzzApp.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 64 * 1024)
        return 0;
    FuzzApp<QApplication>();
    static QTemporaryDir dir;
    static TJabberSession session(dir.filePath(QStringLiteral("ZarnIM.xml")));
    static TMediaContext context(session, TMediaContext::Options{0, {}, {}, 9, dir.path() + u'/'});
    static TJabberIBBController ibb(session);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // A mail URL starts a fetch from whatever host it names: not here.
    if (text.contains(QStringLiteral("instantmailto"), Qt::CaseInsensitive))
        return 0;
    TXMLTagParser parser;
    parser.ParseString(text, QString());
    while (auto tag = parser.PopTag()) {
        // A whiteboard offer asks its question: the user says yes.
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        OOBRequestCallback(context, ibb, *tag);
    }
    if (context.FileServer().Published() != 0)
        __builtin_trap();
    // HTTP and whiteboard offers open windows; they go with the input.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<TfrmTransfer*>(top) || qobject_cast<TfrmMivoWB*>(top))
            delete top;
    return 0;
}
