// One instant mail of 2 MiB in attachments, built by the compose window,
// sent in-band through a loopback Prosody and written by the receiving
// window of a second session (TInstantForm, TJabberIBBController,
// TIBBChunkEncoder/Decoder), against a Python pair of raw sockets passing
// the same pieces (zlib and Base64) through the same Prosody. The ratio is
// printed at the end.
#include "BenchSession.h"
#include "IMConstants.h"
#include "InstantMailFile.h"
#include "ProsodyServer.h"
#include "TInstantForm.h"
#include "TJabberIBBController.h"
#include "TJabberSession.h"
#include "TMivoMedia.h"
#include "TXMLTag.h"
#include "TZarnGlobals.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// Times a mail from the click on the compose window's button until a visible reading window
// exists, with both sessions living in this process. main() writes two attachments under g_root
// and starts Prosody first. The session benchmark builds the mail and leaves its path in
// g_lastMail, and the raw benchmark hands that same file to the Python script. The session
// benchmark therefore has to run before the raw one.
const QString kPassword = QStringLiteral("b3nch");
const QString kScript = QStringLiteral(ZARN_SOURCE_DIR "/bench/immail/raw_immail.py");

ProsodyServer* g_prosody = nullptr;
QTemporaryDir* g_root = nullptr;
double g_session = 0;
double g_anchor = 0;
QString g_lastMail;

// Fills a file under g_root and returns its path. A fixed seed gives the same bytes on each run,
// which keeps runs comparable. Values span 32 to 95, that is 64 of 256 possible, or 6 bits of
// information per byte, so zlib can bring the data down to roughly three quarters.
QString WriteAttachment(const QString& name, qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char(gen.generate() % 64 + 32);  // text-like: compresses as real documents do
    const QString path = g_root->filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(data);
    return path;
}

void BM_SessionInBandMail(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dirA, dirB;
        TJabberSession a(dirA.filePath(QStringLiteral("ZarnIM.xml")));
        TJabberSession b(dirB.filePath(QStringLiteral("ZarnIM.xml")));
        PrepareBenchSession(a, QStringLiteral("sender"), kPassword, g_prosody->C2SPort(), g_prosody->Domain());
        PrepareBenchSession(b, QStringLiteral("receiver"), kPassword, g_prosody->C2SPort(), g_prosody->Domain());
        if (!LogIn(a) || !LogIn(b)) {
            state.SkipWithError("login failed");
            return;
        }
        a.SetPresence(QString(), QString(), 0);
        b.SetPresence(QString(), QString(), 0);
        // Points at a local of this iteration, so it is set back to null below before the session
        // is destroyed.
        MainSession = &a;
        TJabberIBBController ctrlA(a), ctrlB(b);
        // Installed on the receiving controller only, and before anything is sent, so that the
        // offer finds its handler.
        TMivoMedia::InstallOfferHandlers(ctrlB);
        // Matches iq stanzas whose query child carries the in-band namespace. Each session passes
        // them to its own controller, which keeps the two ends apart although they share a
        // process.
        const QString path = QStringLiteral("/packet/iq/query[@xmlns=\"%1\"]").arg(IMConst::IbbNS);
        a.RegisterCallback(path, [&](const QString&, TXMLTag* tag) { if (tag) ctrlA.Dispatch(*tag); });
        b.RegisterCallback(path, [&](const QString&, TXMLTag* tag) { if (tag) ctrlB.Dispatch(*tag); });
        bool done = false;
        // Nothing here owns the window; the loop over top-level widgets at the end of the
        // iteration finds and deletes it.
        auto* form = new TInstantForm(a, ctrlA);
        // A full address with its resource, because a server delivers an iq to one particular
        // connection.
        form->SetPeerJid(QStringLiteral("receiver@%1/Zarn").arg(g_prosody->Domain()));
        form->AddAttachment(g_root->filePath(QStringLiteral("one.dat")));
        form->AddAttachment(g_root->filePath(QStringLiteral("two.dat")));
        // Started after the attachments are added, so the time covers the click, the transfer and
        // the opening of the received mail.
        QElapsedTimer timer;
        timer.start();
        form->ActionButton()->click();
        // click() runs its slots before it returns, so the mail's file name is expected to be set
        // by now.
        g_lastMail = form->MailFile();
        // The receiving window is not created here, so it is looked for among all top-level
        // widgets. The sender's own form is a TInstantForm too; the test for ModeRead tells them
        // apart.
        const bool ok = WaitFor([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* f = qobject_cast<TInstantForm*>(top); f && f->Mode() == TInstantForm::ModeRead && f->isVisible())
                    done = true;
            return done;
        }, 120000);
        g_session = timer.nsecsElapsed() / 1e9;
        const QString received = InstantMail::ReceiveFolder() + QFileInfo(g_lastMail).fileName();
        // The arrived file is checked by its size, not by its content.
        if (!ok || QFileInfo(received).size() != QFileInfo(g_lastMail).size()) {
            state.SkipWithError("the mail did not arrive");
            return;
        }
        state.SetIterationTime(g_session);
        // Deleting a window deletes its menus, which are top-level widgets too.
        QList<QPointer<QWidget>> forms;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<TInstantForm*>(top))
                forms << top;
        // The forms are collected first because deleting one changes the list of top-level
        // widgets. A QPointer turns null if its form went with another, and deleting null does
        // nothing. This comes before the sessions and controllers go out of scope, since the
        // compose form was built on them.
        for (const QPointer<QWidget>& f : forms)
            delete f.data();
        MainSession = nullptr;
        a.Disconnect();
        b.Disconnect();
        WaitFor([&] { return !a.Active() && !b.Active(); }, 10000);
    }
    state.counters["mail_bytes"] = double(QFileInfo(g_lastMail).size());
}

void BM_RawInBandMail(benchmark::State& state)
{
    for (auto _ : state) {
        if (!RunAnchorIteration(state, kScript,
                                {QStringLiteral("127.0.0.1"), QString::number(g_prosody->C2SPort()), g_prosody->Domain(),
                                 QStringLiteral("sender"), QStringLiteral("receiver"), kPassword, g_lastMail,
                                 g_root->filePath(QStringLiteral("raw-out.inm"))},
                                g_anchor))
            return;
    }
}

// Benchmarks run in registration order by default, and the raw one needs the mail file that this
// one leaves behind.
BENCHMARK(BM_SessionInBandMail)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawInBandMail)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Has to precede QApplication, which picks its platform plugin when constructed; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ProsodyServer prosody({{QStringLiteral("sender"), kPassword}, {QStringLiteral("receiver"), kPassword}});
    if (!prosody.Started()) {
        std::fprintf(stderr, "Prosody did not start\n");
        return 1;
    }
    QTemporaryDir root;
    g_root = &root;
    // QTemporaryDir::path() has no trailing slash, so one is added.
    TZarnGlobals::Instance().InstallRoot = root.path() + u'/';
    WriteAttachment(QStringLiteral("one.dat"), 1024 * 1024, 1);
    // The two sizes add up to exactly MaxAttachBytes: with a limit of 2 MiB, the second file is 1
    // MiB like the first.
    WriteAttachment(QStringLiteral("two.dat"), InstantMail::MaxAttachBytes - 1024 * 1024, 2);
    g_prosody = &prosody;
    benchmark::RunSpecifiedBenchmarks();
    if (g_session > 0 && g_anchor > 0)
        std::printf("\n2 MiB mail in-band through Prosody: session %.3f s, raw-socket pair %.3f s, ratio %.2f (goal below 3)\n",
                    g_session, g_anchor, g_session / g_anchor);
    benchmark::Shutdown();
    return 0;
}
