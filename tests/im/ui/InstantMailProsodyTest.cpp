/*
 * Sends instant mails between two clients, alice and bob, logged in over TLS to a real Prosody
 * server, and checks the files, pieces and windows at bob's end. Each session's packets go to its
 * own in-band controller through a route that also records them for the tests. Some tests use the
 * compose window; others send the offer and pieces by hand, to produce names, early closes or
 * broken data. Both ends share one process and its global window, message box and media state, so
 * tests wait on the event loop and loops clean up after each round.
 */
#include "InstantMailPair.h"
#include "InstantMailTestSupport.h"
#include "ProsodyTestSupport.h"
#include "UiTestSupport.h"
#include "WindowShot.h"

#include "InstantFormTexts.h"
#include "InstantMailFile.h"
#include "TExRichEdit.h"
#include "TIBBChunkStream.h"
#include "TJITInstantMail.h"
#include "TJabberPPDB.h"
#include "TMivoMedia.h"
#include "TZarnGlobals.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Filled in whole 32-bit words first, then the remaining bytes one by one: for size 7, one word
// covers bytes 0 to 3 and the loop sets 4 to 6. The same seed gives the same data; different seeds
// keep two attachments distinguishable.
QByteArray RandomBytes(qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    gen.fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    for (qsizetype i = size / 4 * 4; i < size; ++i)
        data[i] = char(gen.generate());
    return data;
}

// Creates missing folders and replaces an existing file. The ASSERT leaves only this function, so
// after a failed open the caller still goes on. The data is flushed when `file` goes out of scope,
// so it can be read back right after the call.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The pieces joined by Python's zlib, one Base64 piece per line: what a peer
// that shares no code with us makes of the stream.
QByteArray InflateWithPython(const std::vector<IBBPiece>& pieces, const QString& folder)
{
    const QString input = folder + QStringLiteral("/pieces.txt");
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // Base64 contains no line breaks, so one line is exactly one piece, in the order of arrival.
    for (const IBBPiece& piece : pieces)
        file.write(piece.data64 + '\n');
    // Closing flushes the buffer; Python would otherwise read a file that may be cut short.
    file.close();
    QProcess python;
    // One decompressor runs over all pieces, since they are parts of a single stream. The assert
    // demands that the stream has ended and that nothing follows it.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys,zlib,base64\n"
                                 "d=zlib.decompressobj()\n"
                                 "out=b''.join(d.decompress(base64.b64decode(l.strip())) for l in open(sys.argv[1]))\n"
                                 "out+=d.flush()\n"
                                 "assert d.eof and not d.unused_data\n"
                                 "sys.stdout.buffer.write(out)\n"),
                  input});
    // Python's error text is returned in place of the data, so the caller's comparison fails and
    // shows the reason.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return QByteArray("python failed: ") + python.readAllStandardError();
    return python.readAllStandardOutput();
}

} // namespace

// Logs both users in anew for each test and joins them with an InstantMailPair. The raw controller
// and route pointers are borrowed from the pair and are valid only until TearDown.
class InstantMailProsodyTest : public ProsodySuite
{
protected:
    void SetUp() override
    {
        AddUsers({"alice", "bob"});
        // Each has the other on the roster, so their presence reaches both sides; StartInstantMail
        // depends on it.
        prosody->SeedRoster(QStringLiteral("alice") + suffix, {{jid("bob"), QStringLiteral("Bob"), {QStringLiteral("G")}}});
        prosody->SeedRoster(QStringLiteral("bob") + suffix, {{jid("alice"), QStringLiteral("Alice"), {QStringLiteral("G")}}});
        a = TlsLogin(*prosody, QStringLiteral("alice") + suffix, QStringLiteral("pw"), QStringLiteral("Zarn"));
        b = TlsLogin(*prosody, QStringLiteral("bob") + suffix, QStringLiteral("pw"), QStringLiteral("Zarn"));
        a->session->SetPresence(QString(), QString(), 0);
        b->session->SetPresence(QString(), QString(), 0);
        pair = std::make_unique<InstantMailPair>(*a->session, *b->session, root.path());
        ctrlA = pair->ctrlA.get();
        ctrlB = pair->ctrlB.get();
        routeA = pair->routeA.get();
        routeB = pair->routeB.get();
        // The last box shown is remembered statically, so one left by an earlier test would be
        // taken for this one's.
        ZarnMessageBox::ClearLastShown();
    }
    void TearDown() override
    {
        // The pair's controllers and routes refer to both sessions, so it has to go before them.
        pair.reset();
        b.reset();
        a.reset();
    }
    QString bobFull() const { return jid("bob") + QStringLiteral("/Zarn"); }
    QString Received(const QString& name) const { return InstantMail::ReceiveFolder() + name; }
    // Lies apart from the receive folder, so a source file is never mistaken for a received one.
    QString Scratch(const QString& name) const { return root.path() + QStringLiteral("/scratch/") + name; }

    // The form goes away by itself once its window closes or its send ends. Tests that look at it
    // after that hold a QPointer.
    TInstantForm* Compose()
    {
        auto* form = new TInstantForm(*a->session, *ctrlA);
        form->SetPeerJid(bobFull());
        return form;
    }
    // A mail file of exactly that many bytes, named as given.
    QString MailOfSize(const QString& name, qsizetype size)
    {
        InstantMailFile mail;
        mail.From = jid("alice");
        mail.To = bobFull();
        mail.SetNote(QStringLiteral("x"), QString());
        // Measured with an empty subject to learn what the rest takes up. If that were 300 bytes,
        // a size of 4096 would need a subject of 3796 letters.
        QByteArray xml = mail.ToXML();
        // "s" is one byte in UTF-8 and needs no XML escape, so each letter adds exactly one byte.
        // The size asked for must be at least that of the mail with an empty subject.
        mail.Subject = QString(size - xml.size(), u's');
        const QString path = Scratch(name);
        WriteAll(path, mail.ToXML());
        EXPECT_EQ(QFileInfo(path).size(), size);
        return path;
    }
    QTemporaryDir root;
    std::unique_ptr<SessionRig> a;
    std::unique_ptr<SessionRig> b;
    std::unique_ptr<InstantMailPair> pair;
    TJabberIBBController* ctrlA = nullptr;
    TJabberIBBController* ctrlB = nullptr;
    IBBRoute* routeA = nullptr;
    IBBRoute* routeB = nullptr;
};


TEST_F(InstantMailProsodyTest, MailWithNoteAndAttachmentsArrivesByteIdentical)
{
    const QByteArray first = RandomBytes(1000000, 1);
    // 2,097,152 − 1,000,000 = 1,097,152 bytes, so the two attachments together reach the limit
    // exactly.
    const QByteArray second = RandomBytes(InstantMail::MaxAttachBytes - first.size(), 2);
    WriteAll(Scratch(QStringLiteral("report.bin")), first);
    WriteAll(Scratch(QStringLiteral("年报.xls")), second);
    WriteAll(Scratch(QStringLiteral("one.txt")), "1");

    TInstantForm* form = Compose();
    form->Subject()->setText(QStringLiteral("季度报表"));
    form->Note()->setPlainText(QStringLiteral("请查收附件。\nSecond line"));
    ASSERT_TRUE(form->AddAttachment(Scratch(QStringLiteral("report.bin"))));
    ASSERT_TRUE(form->AddAttachment(Scratch(QStringLiteral("年报.xls"))));
    // 2,097,152 bytes are taken; one more byte is refused.
    EXPECT_FALSE(form->AddAttachment(Scratch(QStringLiteral("one.txt"))));
    EXPECT_EQ(ToastText(), InstantText::TooLarge);
    // The refused file must leave no entry behind.
    ASSERT_EQ(form->Attachments()->count(), 2);
    // Sizes are rounded up to whole KB: 1,000,000 / 1024 = 976.6 gives 977.
    EXPECT_EQ(form->Attachments()->item(0)->text(), QStringLiteral("report.bin (977 KB)"));
    form->show();
    ShootWindow(*form, QStringLiteral("instant-compose.png"));
    form->show();

    QPointer<TInstantForm> sender(form);
    form->ActionButton()->click();
    // Taken before the event loop runs again, because the form may be gone as soon as the send is
    // over. `form` must not be used after the wait below.
    const QString mailFile = form->MailFile();
    ASSERT_TRUE(mailFile.startsWith(InstantMail::SendFolder()));
    const QByteArray sent = ReadAll(mailFile);
    ASSERT_GT(sent.size(), InstantMail::MaxAttachBytes);

    TInstantForm* shown = WaitForReadWindow();
    ASSERT_NE(shown, nullptr);
    // The sending window closes by itself once everything is sent.
    EXPECT_TRUE(WaitUntil([&] { return sender.isNull(); }));
    const QString name = QFileInfo(mailFile).fileName();
    EXPECT_EQ(ReadAll(Received(name)), sent);

    // The pieces: ⌈size / 3072⌉ of them, in order, `close` on the last only,
    // and one zlib stream to Python too.
    const auto& pieces = routeB->pieces;
    const int total = int((sent.size() + 3071) / 3072);
    ASSERT_EQ(int(pieces.size()), total);
    for (int i = 0; i < total; ++i) {
        EXPECT_EQ(pieces[i].seq, i);
        EXPECT_EQ(pieces[i].total, total);
        EXPECT_EQ(pieces[i].close, i == total - 1);
    }
    EXPECT_EQ(InflateWithPython(pieces, root.path()), sent);

    // What B's window shows.
    EXPECT_EQ(shown->Subject()->text(), QStringLiteral("季度报表"));
    EXPECT_TRUE(shown->Note()->toPlainText().contains(QStringLiteral("请查收附件。")));
    ASSERT_EQ(shown->Attachments()->count(), 2);
    // 1,097,152 / 1024 = 1071.4, again rounded up, and shown with a thousands separator. The
    // position also shows that the order of the attachments is kept.
    EXPECT_EQ(shown->Attachments()->item(1)->text(), QStringLiteral("年报.xls (1,072 KB)"));
    ASSERT_TRUE(shown->SaveAttachment(1, Scratch(QStringLiteral("saved.xls"))));
    EXPECT_EQ(ReadAll(Scratch(QStringLiteral("saved.xls"))), second);
    EXPECT_TRUE(shown->Subject()->isReadOnly());
    ShootWindow(*shown, QStringLiteral("instant-read.png"));
}

TEST_F(InstantMailProsodyTest, FourKilobytesGiveTwoPiecesWithCloseInTheSecond)
{
    // 4096 = 3072 + 1024, so the second piece is a short one and the total is (4096 + 3071) / 3072
    // = 2.
    const QString path = MailOfSize(QStringLiteral("four.inm"), 4096);
    TInstantForm* form = Compose();
    form->SendFile(path);
    ASSERT_NE(WaitForReadWindow(), nullptr);
    const auto& pieces = routeB->pieces;
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].total, 2);
    EXPECT_FALSE(pieces[0].close);
    EXPECT_EQ(pieces[1].seq, 1);
    EXPECT_TRUE(pieces[1].close);
    EXPECT_EQ(ReadAll(Received(QStringLiteral("four.inm"))), ReadAll(path));
    EXPECT_EQ(InflateWithPython(pieces, root.path()), ReadAll(path));
}

TEST_F(InstantMailProsodyTest, AnExistingNameAsksFirst)
{
    struct Case
    {
        const char* name;
        QMessageBox::StandardButton answer;
        bool overwritten;
    } const cases[] = {{"yes overwrites", QMessageBox::Yes, true}, {"no picks another target", QMessageBox::No, false}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new name per round, so the file left by the first round cannot affect the second.
        const QString name = QStringLiteral("exists%1.inm").arg(++round);
        WriteAll(Received(name), "old");
        const QString path = MailOfSize(name, 5000);
        const QString other = Scratch(QStringLiteral("other%1.inm").arg(round));
        ZarnMessageBox::ClearLastShown();
        ZarnFileDialog::ClearLastShown();
        // Both answers are set before the send, because the box and the dialog open inside the
        // event loop of the wait below, where the test cannot reply.
        ZarnMessageBox::SetNextAnswer(c.answer);
        ZarnFileDialog::SetNextName(other);
        Compose()->SendFile(path);
        TInstantForm* shown = WaitForReadWindow();
        ASSERT_NE(shown, nullptr);
        const auto box = ZarnMessageBox::LastShown();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text, InstantText::Overwrite);
        EXPECT_EQ(box->caption, InstantText::ExistsCaption);
        if (!c.overwritten) {
            // The dialog saves the whole mail, and a title has no menu marker.
            ASSERT_TRUE(ZarnFileDialog::LastShown());
            EXPECT_EQ(ZarnFileDialog::LastShown()->caption, QStringLiteral("保存即时邮件"));
        }
        // After "no" the old file must be untouched and the mail must be at the other path, which
        // the window then names as its file.
        EXPECT_EQ(ReadAll(Received(name)), c.overwritten ? ReadAll(path) : QByteArray("old"));
        EXPECT_EQ(shown->MailFile(), c.overwritten ? Received(name) : other);
        // ReadAll gives an empty array for a file that does not exist, so after "yes" this means
        // the other path was never written.
        EXPECT_EQ(ReadAll(other), c.overwritten ? QByteArray() : ReadAll(path));
        // After "yes" the dialog never opened and its prepared name is still waiting; cleared, it
        // cannot answer a later dialog.
        ZarnFileDialog::SetNextNames({});
        // A window left open would satisfy the next round's wait before its mail has come.
        CloseMailWindows();
        RunPosted();
    }
}

TEST_F(InstantMailProsodyTest, TraversalNamesStayInTheirFolder)
{
    struct Case
    {
        const char* offered;
        const char* stored; // empty: a new GUID name
    } const cases[] = {{"../../escape.inm", "escape.inm"},
                       {"..\\..\\back.inm", "back.inm"},
                       {"/etc/abs.inm", "abs.inm"},
                       {"..", ""},
                       {"bad\nname.inm", ""}};
    const QByteArray mail = "<message from=\"x@y\"><body>hi</body><subject/></message>";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        // A raw offer from A's session, as a peer of another make would send it.
        const QString sid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        TJITSendInstantMail offer(*ctrlA, sid, bobFull(), QString::fromUtf8(c.offered));
        bool accepted = false;
        // Registered before the request goes out, so the answer cannot be missed. Comparing the
        // sid skips results that belong to other requests.
        const int id = a->session->RegisterCallback(IbbPath(), [&](const QString&, TXMLTag* tag) {
            if (tag && tag->GetAttribute(QStringLiteral("type")) == u"result" &&
                tag->QueryXPData(QStringLiteral("/iq/query@sid")) == sid)
                accepted = true;
        });
        offer.Request(a->session->GenerateID());
        ASSERT_TRUE(WaitUntil([&] { return accepted; }));
        // The lambda holds references to `accepted` and `sid`, which end with this round.
        a->session->UnRegisterCallback(id);
        QBuffer source;
        source.setData(mail);
        source.open(QIODevice::ReadOnly);
        TIBBChunkEncoder encoder(source, mail.size());
        while (!encoder.AtEnd()) {
            // The number is read before NextPiece() moves on, and AtEnd() after it, so `close` is
            // true exactly with the last piece.
            const int seq = encoder.NextSeq();
            const QByteArray piece = encoder.NextPiece();
            offer.SendPiece(seq, encoder.TotalSeq(), piece, encoder.AtEnd());
        }
        TInstantForm* shown = WaitForReadWindow();
        ASSERT_NE(shown, nullptr);
        // absolutePath() has no trailing slash, while ReceiveFolder() ends with one.
        EXPECT_EQ(QFileInfo(shown->MailFile()).absolutePath() + u'/', InstantMail::ReceiveFolder());
        if (*c.stored) {
            EXPECT_EQ(QFileInfo(shown->MailFile()).fileName(), QString::fromUtf8(c.stored));
        } else {
            // A name that cannot be used is replaced, not refused: the mail still arrives, under a
            // GUID in braces.
            EXPECT_TRUE(QFileInfo(shown->MailFile()).fileName().endsWith(QStringLiteral("}.inm")));
        }
        EXPECT_EQ(ReadAll(shown->MailFile()), mail);
        CloseMailWindows();
        RunPosted();
    }
    EXPECT_FALSE(QFileInfo::exists(root.path() + QStringLiteral("/escape.inm")));
    EXPECT_FALSE(QFileInfo::exists(root.path() + QStringLiteral("/Brelt/escape.inm")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/etc/abs.inm")));
}

TEST_F(InstantMailProsodyTest, ABlockedSenderIsRefused)
{
    // Blocked by the bare address, while the offer comes from alice's full JID, so the block has
    // to cover her resources.
    b->session->Block(TJabberID(jid("alice")));
    const QString path = MailOfSize(QStringLiteral("blocked.inm"), 3000);
    QPointer<TInstantForm> form = Compose();
    form->SendFile(path);
    // The refusal closes the sending window; nothing is written.
    EXPECT_TRUE(WaitUntil([&] { return form.isNull(); }));
    EXPECT_FALSE(QFileInfo::exists(Received(QStringLiteral("blocked.inm"))));
    EXPECT_TRUE(ReadWindows().isEmpty());
}

TEST_F(InstantMailProsodyTest, AnEarlyCloseIsACancellationAndShowsWhatCame)
{
    const QByteArray mail = "<message from=\"x@y\"><body>part</body><subject>cut</subject></message>";
    const QString sid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    TJITSendInstantMail offer(*ctrlA, sid, bobFull(), QStringLiteral("cut.inm"));
    offer.Request(a->session->GenerateID());
    ASSERT_TRUE(WaitUntil([&] { return ctrlB->FindTask(sid) != nullptr; }));
    QBuffer source;
    // The XML has 69 bytes; with 10,000 spaces the source needs four pieces of 3072. The first
    // piece already holds the whole message, so there is something to show after the early close.
    source.setData(mail + QByteArray(10000, ' '));
    source.open(QIODevice::ReadOnly);
    TIBBChunkEncoder encoder(source, source.size());
    // Announced as piece 0 of four, yet with `close` set: that mismatch is what marks a
    // cancellation.
    offer.SendPiece(0, encoder.TotalSeq(), encoder.NextPiece(), true);
    TInstantForm* shown = WaitForReadWindow();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(ToastText(), InstantText::PeerCancelledSend);
    // The cancelled transfer must not stay registered with the receiver.
    EXPECT_EQ(ctrlB->FindTask(sid), nullptr);
}

TEST_F(InstantMailProsodyTest, ABrokenStreamKeepsWhatWasThere)
{
    WriteAll(Received(QStringLiteral("kept.inm")), "old");
    // Overwriting is agreed to in advance, so if "old" survives, it is not because the user
    // declined.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    const QString sid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    TJITSendInstantMail offer(*ctrlA, sid, bobFull(), QStringLiteral("kept.inm"));
    offer.Request(a->session->GenerateID());
    ASSERT_TRUE(WaitUntil([&] { return ctrlB->FindTask(sid) != nullptr; }));
    // Not a zlib stream, and sent without `close`, so B has to end the task because of the bad
    // data alone.
    offer.SendPiece(0, 2, QByteArray("this is not deflate"), false);
    EXPECT_TRUE(WaitUntil([&] { return ctrlB->FindTask(sid) == nullptr; }));
    // Lets posted work, such as the removal of windows, finish before the checks.
    RunPosted();
    EXPECT_EQ(ReadAll(Received(QStringLiteral("kept.inm"))), QByteArray("old"));
    EXPECT_TRUE(ReadWindows().isEmpty());
}

TEST_F(InstantMailProsodyTest, OverALoopbackUDPPair)
{
    struct Case
    {
        const char* name;
        bool unreachable; // no candidate answers: the mail goes in-band instead
    } const cases[] = {{"connected", false}, {"falls back in-band", true}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one round while the global hook points at it, so it is uninstalled at the end
        // of the round.
        LoopbackMedia media;
        TMessagingMedia::Install(&media);
        // B's side of the negotiation: a receiving task for every UDP offer.
        const int id = b->session->RegisterCallback(
            QStringLiteral("/packet/iq[@type=\"set\"]/query[@xmlns=\"%1\"]").arg(IMConst::IqUdpNS),
            [&](const QString&, TXMLTag* tag) {
                if (!tag || !media.sender)
                    return;
                TXMLTag* query = tag->GetFirstTag(QStringLiteral("query"));
                TXMLTag* desc = query->GetFirstTag(QStringLiteral("desc"));
                if (!desc)
                    return;
                auto receiver = std::make_unique<LoopbackUDPTask>(query->GetBasicText(QStringLiteral("taskid")));
                receiver->unreachable = c.unreachable;
                receiver->peer = media.sender;
                // The two tasks are linked both ways as raw pointers. This has to happen before
                // the receiver is moved into ReceiveInstantMailUDP below, after which the local
                // pointer is null.
                media.sender->peer = receiver.get();
                QStringList hosts;
                for (TXMLTag* host : query->QueryTags(QStringLiteral("host")))
                    hosts << host->Data();
                TInstantForm::ReceiveInstantMailUDP(*b->session, *ctrlB, std::move(receiver),
                                                    tag->GetAttribute(QStringLiteral("from")), hosts,
                                                    desc->GetAttribute(QStringLiteral("filesize")).toLongLong(),
                                                    desc->GetAttribute(QStringLiteral("filename")));
            });
        const QString name = QStringLiteral("udp%1.inm").arg(++round);
        // 4,096 × 3 bytes: the third message finishes the stream.
        const QString path = MailOfSize(name, 4096 * 3);
        // Only this round's pieces may count: none when the UDP pair connects, some when the mail
        // falls back in-band.
        routeB->pieces.clear();
        Compose()->SendFile(path);
        TInstantForm* shown = WaitForReadWindow();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(ReadAll(Received(name)), ReadAll(path));
        EXPECT_EQ(routeB->pieces.empty(), !c.unreachable);
        // In the fallback the same mail is tried twice, over UDP and in-band, but it must end up
        // in a single window.
        EXPECT_EQ(ReadWindows().size(), 1);
        // The callback refers to `media` and `c`, so it must not outlive the round.
        b->session->UnRegisterCallback(id);
        CloseMailWindows();
        RunPosted();
        TMessagingMedia::Install(nullptr);
    }
}

TEST_F(InstantMailProsodyTest, StartInstantMailNeedsAnOnlineContact)
{
    // The bare address is turned into bob's full JID from his presence, so that has to have
    // reached alice first.
    ASSERT_TRUE(WaitUntil([&] { return a->session->PPDB().FindPres(jid("bob"), QString()) != nullptr; }));
    TInstantForm* form = TInstantForm::StartInstantMail(jid("bob"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->PeerJid(), bobFull());
    EXPECT_EQ(form->Mode(), TInstantForm::ModeSend);
    // The box opens within the call below, so its answer must be ready beforehand.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    EXPECT_EQ(TInstantForm::StartInstantMail(QStringLiteral("nobody@") + prosody->Domain()), nullptr);
    const auto box = ZarnMessageBox::LastShown();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, InstantText::OfflineBox);
    EXPECT_EQ(box->caption, InstantText::ErrorCaption);
}

TEST_F(InstantMailProsodyTest, ClosingTheSenderEndsTheSendFirst)
{
    // 3 MiB / 3072 = 1024 pieces, enough for the close to catch the send while most are still
    // queued.
    const QString path = MailOfSize(QStringLiteral("closed.inm"), 3 * 1024 * 1024);
    QPointer<TInstantForm> form = Compose();
    form->SendFile(path);
    // Closed as soon as the receiver accepted: the queued send stops and the
    // receiver hears of it.
    ASSERT_TRUE(WaitUntil([&] { return routeA->packets.contains(QStringLiteral("result")); }));
    form->close();
    // Runs the posted deletion of the form, so the QPointer is null in the next check.
    RunPosted();
    EXPECT_TRUE(form.isNull());
    TInstantForm* shown = WaitForReadWindow();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(ToastText(), InstantText::PeerCancelledSend) << routeB->pieces.size() << " " << routeB->packets.join(u' ').toStdString();
    // Fewer than 1024 pieces prove that the send was cut short and not just completed before the
    // window went.
    EXPECT_LT(int(routeB->pieces.size()), TIBBChunkEncoder::PieceCount(3 * 1024 * 1024));
    // Neither controller may keep a task once the send was cancelled.
    EXPECT_EQ(ctrlA->Count(), 0);
    EXPECT_EQ(ctrlB->Count(), 0);
}
