// The player window in a host's panel: what goes to it, to the desktop or
// nowhere, its buttons and status line, closing, the instant-mail window
// that plays an attached recording, and one play through a real sound
// server.
#include "AvPlayerEntry.h"
#include "AvPlayerTestSupport.h"
#include "InstantMailFile.h"
#include "InstantMailWindowFixture.h"
#include "MediaFileError.h"
#include "PulseAudioServer.h"
#include "RiffChunks.h"
#include "SharedFixture.h"
#include "TAvFilePlayback.h"
#include "TAvPlayeForm.h"
#include "TAvVideoView.h"
#include "TMivoWindows.h"
#include "TZarnGlobals.h"
#include "UiTestSupport.h"
#include "ZarnMessageBox.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

using namespace AvPlayerTest;

namespace {

// Playing runs at real time; a starved machine takes longer, and the
// wait ends with the file.
constexpr int PlayTimeoutMs = 120000;

// A QObject with a slot because QDesktopServices calls its handler by method name through the
// meta-object. That is why Q_OBJECT is here and why the moc output is included at the end of the
// file.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened << url; }
};

// The desktop's "open" caught for one test: nothing is started.
struct DesktopScope
{
    // The handler is registered for the whole process and for the "file" scheme only. The slot is
    // looked up by the text "Open", so renaming it still compiles, but the URL no longer arrives.
    DesktopScope() { QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open"); }
    // The destructor body runs before the catcher member is destroyed, so the handler table does
    // not keep pointing at it.
    ~DesktopScope() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    UrlCatcher catcher;
};

// Builds a whole wave file in memory. The size after "RIFF" counts "WAVE" and both chunks but not
// the eight bytes of "RIFF" and the size itself, hence body.size() taken before the two are
// joined.
QByteArray WaveBytes(const TWaveFormat& format, const QByteArray& data)
{
    QByteArray body("WAVE");
    Riff::AppendChunk(body, "fmt ", format.Bytes());
    Riff::AppendChunk(body, "data", data);
    QByteArray b("RIFF");
    Riff::Put32(b, quint32(body.size()));
    return b + body;
}

// IMA ADPCM: a wave another program wrote.
QByteArray ForeignWave()
{
    TWaveFormat f;
    f.tag = 17;
    f.channels = 1;
    f.samplesPerSec = 8000;
    // A block of 256 bytes holds 505 samples: one in its 4-byte header and two in each of the
    // other 252 bytes. 8000 * 256 / 505 gives 4055 bytes per second.
    f.bytesPerSec = 4055;
    f.blockAlign = 256;
    f.bitsPerSample = 4;
    f.hasExtra = true;
    // The samples per block, 505 = 0x01F9, low byte first. The length is given so that exactly
    // these two bytes are taken.
    f.extra = QByteArray("\xf9\x01", 2);
    // 2048 bytes make eight full blocks, so the data agrees with blockAlign.
    return WaveBytes(f, QByteArray(2048, '\0'));
}

// Our recording under another stream name: another program's file.
QString ForeignVideo(const QDir& dir, const QString& name)
{
    // Written under a prefixed name, so the unchanged recording and the altered copy lie side by
    // side in the folder.
    const QString ours = WriteVideo(dir, QStringLiteral("ours-") + name, TVideoMode::Raw, false);
    QByteArray bytes = ReadAll(ours);
    // If the recording could not be written, ReadAll gives no bytes and the search gives -1. The
    // empty path returned then stops the calling test at its own check.
    const qsizetype at = bytes.indexOf("Mivo XVID ENCODER");
    if (at < 0)
        return {};
    // Offset 16 is the last letter of the 17-character name, so "ENCODER" becomes "ENCODEX".
    // Replacing a byte in place keeps the file's length, and with it the sizes stored in the file.
    bytes[at + 16] = 'X';
    const QString path = dir.filePath(name);
    WriteAll(path, bytes);
    return path;
}

// A host window with a label and a hidden play panel, plus a speaker in memory. The order of the
// members matters: they go in reverse, so the host, with its panel and player, is destroyed first,
// then the device provider is taken back, then the devices and the folder go.
struct PlayerRig
{
    PlayerRig() : scope(&devices)
    {
        // Play() goes through the media hooks of TMivoWindows, so they have to be in place before
        // a test uses it.
        AvPlayerEntry::InstallHooks();
        host.resize(500, 400);
        auto* row = new QHBoxLayout(&host);
        // The stretch of 1 gives the spare width to the label, which leaves the panel at the width
        // it asks for.
        row->addWidget(new QLabel(QStringLiteral("mail"), &host), 1);
        panel = new QWidget(&host);
        panel->setObjectName(QStringLiteral("pnlPlay"));
        row->addWidget(panel);
        // Hidden explicitly, because otherwise showing the host would show the panel with it.
        panel->hide();
        // The last message box is remembered across tests, so one left from an earlier test would
        // count as an error here.
        ZarnMessageBox::ClearLastShown();
    }
    // Handles what the test left posted while the host and the devices still exist.
    ~PlayerRig() { RunPosted(); }
    void Play(const QString& file, bool userAsked)
    {
        TMivoWindows::Install().MediaHooks().PlayMediaFile(file, panel, userAsked);
    }
    // Searches the panel's children at every call, so it gives null once the player is gone. A
    // pointer kept from an earlier call does not tell that.
    TAvPlayeForm* Player() const { return panel->findChild<TAvPlayeForm*>(); }
    QDir Dir() const { return QDir(dir.path()); }

    QTemporaryDir dir;
    MemoryDevices devices;
    DevicesScope scope;
    QWidget host;
    QWidget* panel = nullptr;
};

// Nowhere means that the file is dropped silently, while Error means a message box and a hidden
// panel.
enum class Goes { Player, Desktop, Nowhere, Error };

struct DispatchCase
{
    const char* name;
    const char* file;
    std::function<QString(const QDir&, const QString&)> make; // empty: missing file
    bool userAsked;
    Goes goes;
    // Null where no text is to be compared.
    const QString* error = nullptr;
};

// googletest finds this by argument-dependent lookup. Without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const DispatchCase& c, std::ostream* os)
{
    *os << c.name;
}

QString Voice(const QDir& dir, const QString& name, TVoiceMode mode)
{
    return WriteVoice(dir, name, mode);
}

QString Bytes(const QDir& dir, const QString& name, const QByteArray& bytes)
{
    WriteAll(dir.filePath(name), bytes);
    return dir.filePath(name);
}

// Folder and name stay open as placeholders, so each file is written only when its case runs, into
// the folder of that case's own rig. The foreign bytes are made once, when the table is first
// asked for.
const std::vector<DispatchCase>& DispatchCases()
{
    using namespace std::placeholders;
    // The rows pair one content with several names and askers. The same foreign wave goes to the
    // desktop as an asked .wav, nowhere as a .wav on arrival, nowhere as a .sqa even when asked,
    // and is an error as an .avi. The .mp3 row holds one of our own voice files, so there the
    // extension alone decides. "NoFmtChunk" renames the chunk to "junk", which has the same four
    // letters' length, so the sizes in the file still hold and only the format is missing.
    static const std::vector<DispatchCase> cases = {
        {"OwnPcmWav", "a.wav", std::bind(Voice, _1, _2, TVoiceMode::NoCompress), false, Goes::Player},
        {"OwnGsmWavUpperCase", "B.WAV", std::bind(Voice, _1, _2, TVoiceMode::Normal), true, Goes::Player},
        {"OwnSqa", "c.sqa", std::bind(Voice, _1, _2, TVoiceMode::Mivo), false, Goes::Player},
        {"OwnAvi", "d.avi", [](const QDir& d, const QString& n) { return WriteVideo(d, n, TVideoMode::Xvid, true); }, false,
         Goes::Player},
        {"ForeignWavAsked", "e.wav", std::bind(Bytes, _1, _2, ForeignWave()), true, Goes::Desktop},
        {"ForeignWavOnArrival", "f.wav", std::bind(Bytes, _1, _2, ForeignWave()), false, Goes::Nowhere},
        {"ForeignTagInSqa", "g.sqa", std::bind(Bytes, _1, _2, ForeignWave()), true, Goes::Nowhere},
        {"ForeignAviAsked", "h.avi", ForeignVideo, true, Goes::Desktop},
        {"ForeignAviOnArrival", "i.avi", ForeignVideo, false, Goes::Nowhere},
        {"OtherExtension", "j.mp3", std::bind(Voice, _1, _2, TVoiceMode::Normal), true, Goes::Nowhere},
        {"MissingWav", "k.wav", {}, true, Goes::Error, &MediaFileText::CannotPlay},
        {"MissingSqaOnArrival", "l.sqa", {}, false, Goes::Error, &MediaFileText::CannotPlay},
        {"MissingAvi", "m.avi", {}, true, Goes::Error, &MediaFileText::CannotPlay},
        {"NotRiffWave", "n.wav", std::bind(Bytes, _1, _2, QByteArray("ID3 this is an mp3 really")), true, Goes::Error,
         &MediaFileText::Unrecognised},
        {"NoFmtChunk", "o.wav", std::bind(Bytes, _1, _2, WaveBytes({}, {}).replace("fmt ", "junk")), true, Goes::Error,
         &MediaFileText::Unrecognised},
        {"NotRiffAvi", "p.avi", std::bind(Bytes, _1, _2, ForeignWave()), true, Goes::Error, &MediaFileText::Unrecognised},
    };
    return cases;
}

class Dispatch : public testing::TestWithParam<DispatchCase> {};

TEST_P(Dispatch, OwnRecordingsPlayOthersGoOutOnlyWhenAsked)
{
    const DispatchCase& c = GetParam();
    PlayerRig rig;
    DesktopScope desktop;
    // The QPointer turns null when the label is deleted, which is how the test sees that the panel
    // was emptied.
    QPointer<QWidget> previous = new QLabel(QStringLiteral("previous"), rig.panel);
    // Shown beforehand, so a hidden panel in the error cases proves that it was hidden by the call
    // and not merely left as it was.
    rig.panel->show();
    const QString name = QString::fromLatin1(c.file);
    // A case without a maker gives the path of a file that is not there.
    const QString file = c.make ? c.make(rig.Dir(), name) : rig.dir.filePath(name);
    ASSERT_FALSE(file.isEmpty());
    // Answers in advance the message box of an error case, as nobody is there to click it.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    rig.Play(file, c.userAsked);
    const auto shown = ZarnMessageBox::LastShown();
    const bool error = shown.has_value();
    // Only the text is compared here. A box that is missing or unexpected is caught by the checks
    // on `error` in the switch.
    if (error && c.error) {
        EXPECT_EQ(shown->text, *c.error);
    }
    TAvPlayeForm* player = rig.Player();
    // Whatever the panel held before is freed first; files of other kinds
    // leave the panel alone.
    EXPECT_EQ(previous.isNull(), !name.endsWith(QLatin1String(".mp3")));
    // Each branch also checks that the other ways out were not taken, so a file that both plays
    // and goes to the desktop fails.
    switch (c.goes) {
    case Goes::Player:
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->MediaFile(), file);
        EXPECT_TRUE(player->Playing());
        // The host is never shown in this test, so isVisible() would be false in any case.
        // isHidden() tells the panel's own state.
        EXPECT_FALSE(rig.panel->isHidden());
        EXPECT_TRUE(desktop.catcher.opened.isEmpty());
        EXPECT_FALSE(error);
        break;
    case Goes::Desktop:
        EXPECT_EQ(player, nullptr);
        // Comparing the whole list also fails when the file is handed out twice.
        EXPECT_EQ(desktop.catcher.opened, QList<QUrl>{QUrl::fromLocalFile(file)});
        EXPECT_FALSE(error);
        break;
    case Goes::Nowhere:
        EXPECT_EQ(player, nullptr);
        EXPECT_TRUE(desktop.catcher.opened.isEmpty());
        EXPECT_FALSE(error);
        break;
    case Goes::Error:
        EXPECT_EQ(player, nullptr);
        EXPECT_TRUE(desktop.catcher.opened.isEmpty());
        EXPECT_TRUE(error);
        EXPECT_TRUE(rig.panel->isHidden());
        break;
    }
}

// The case names become the last part of the test names, as in Files/Dispatch.<test>/OwnPcmWav.
// googletest wants them unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Files, Dispatch, testing::ValuesIn(DispatchCases()),
                         [](const testing::TestParamInfo<DispatchCase>& info) { return std::string(info.param.name); });

// The error texts and caption that reach the user.
TEST(AvPlayerErrors, ReachTheErrorDisplay)
{
    PlayerRig rig;
    const struct
    {
        QString file;
        QByteArray bytes;
        const QString& text;
    } cases[] = {
        {QStringLiteral("missing.wav"), QByteArray(), MediaFileText::CannotPlay},
        {QStringLiteral("bad.wav"), QByteArray("RIFF\x04\0\0\0WAVX", 12), MediaFileText::Unrecognised},
    };
    for (const auto& c : cases) {
        const QString path = rig.dir.filePath(c.file);
        // A null array stands for a file that is not written at all. The second case is a
        // well-formed 12-byte header, size 4 for the form type alone, whose type reads "WAVX".
        if (!c.bytes.isNull())
            WriteAll(path, c.bytes);
        // Cleared in each pass, so the second case cannot pass on the box of the first.
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        rig.Play(path, true);
        const auto shown = ZarnMessageBox::LastShown();
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->text, c.text);
        EXPECT_EQ(shown->caption, QStringLiteral("错误"));
        EXPECT_EQ(shown->icon, ZarnMessageBox::Icon::Error);
    }
}

TEST(TAvPlayeForm, StartsStoppedWithItsControls)
{
    // The path does not exist, so this also holds the form to being built without its file. It has
    // no parent, which makes it a window of its own, and its length reads 0.00.
    TAvPlayeForm player(QStringLiteral("/nowhere/voice.wav"));
    EXPECT_EQ(player.windowTitle(), QStringLiteral("音视频播放器"));
    EXPECT_EQ(player.size(), QSize(160, 182));
    EXPECT_TRUE(player.isWindow());
    auto* play = player.findChild<QPushButton*>(QStringLiteral("btnPlay"));
    auto* stop = player.findChild<QPushButton*>(QStringLiteral("btnStop"));
    auto* close = player.findChild<QPushButton*>(QStringLiteral("btnClose"));
    ASSERT_TRUE(play && stop && close);
    EXPECT_EQ(play->text(), QStringLiteral("播放"));
    EXPECT_EQ(stop->text(), QStringLiteral("停止"));
    EXPECT_EQ(close->text(), QStringLiteral("关闭"));
    EXPECT_TRUE(play->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_EQ(player.VideoDisplayer()->size(), QSize(160, 120));
    EXPECT_EQ(player.Status()->StateText(), QStringLiteral("停止"));
    EXPECT_EQ(player.Status()->TimeText(), QStringLiteral("长度:0.00秒"));
}

TEST(TAvPlayeForm, StatusFollowsThePlayToTheEnd)
{
    PlayerRig rig;
    const QString file = WriteVoice(rig.Dir(), QStringLiteral("voice.wav"), TVoiceMode::Normal);
    // Declared after the rig and so destroyed before it, while the speaker and its provider still
    // stand.
    TAvPlayeForm player(file);
    auto* play = player.findChild<QPushButton*>(QStringLiteral("btnPlay"));
    auto* stop = player.findChild<QPushButton*>(QStringLiteral("btnStop"));
    // The spies are attached before the click, so no signal from the very start of the play is
    // lost.
    QSignalSpy finished(&player.Playback(), &TAvFilePlayback::Finished);
    QSignalSpy progress(&player.Playback(), &TAvFilePlayback::Progress);
    play->click();
    EXPECT_TRUE(player.Playing());
    EXPECT_FALSE(play->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_EQ(player.Status()->StateText(), QStringLiteral("播放中"));
    ASSERT_TRUE(progress.wait(5000));
    // The position can be anything, but the length is fixed: Speech() is 32000 bytes, that is
    // 16000 samples of 16 bits, or 2.00 seconds at 8000 per second.
    const QRegularExpression times(QStringLiteral("^\\d+\\.\\d\\d/2\\.00秒$"));
    EXPECT_TRUE(times.match(player.Status()->TimeText()).hasMatch()) << player.Status()->TimeText().toStdString();
    ASSERT_TRUE(finished.wait(PlayTimeoutMs));
    EXPECT_FALSE(player.Playing());
    EXPECT_TRUE(play->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_EQ(player.Status()->StateText(), QStringLiteral("停止"));
    EXPECT_EQ(player.Status()->TimeText(), QStringLiteral("长度:2.00秒"));

    // Again, stopped half-way by "停止".
    play->click();
    // Waits for a new Progress, so the second play is under way when it is stopped.
    ASSERT_TRUE(progress.wait(5000));
    stop->click();
    EXPECT_FALSE(player.Playing());
    EXPECT_TRUE(play->isEnabled());
    EXPECT_EQ(player.Status()->StateText(), QStringLiteral("停止"));
    // Still the one signal from the first play: stopping by the button does not count as
    // finishing.
    EXPECT_EQ(finished.size(), 1);
}

TEST(TAvPlayeForm, SoundWithoutSpeakerStaysStopped)
{
    PlayerRig rig;
    // Has to be set before the click. The memory devices then list no outputs and open no sink.
    rig.devices.speaker = false;
    const QString file = WriteVoice(rig.Dir(), QStringLiteral("voice.sqa"), TVoiceMode::Mivo);
    TAvPlayeForm player(file);
    player.findChild<QPushButton*>(QStringLiteral("btnPlay"))->click();
    EXPECT_FALSE(player.Playing());
    EXPECT_TRUE(player.findChild<QPushButton*>(QStringLiteral("btnPlay"))->isEnabled());
    EXPECT_EQ(player.Status()->StateText(), QStringLiteral("停止"));
}

TEST(TAvPlayeForm, EmbedsCentredAndClosingHidesThePanel)
{
    PlayerRig rig;
    // Shown for real here, because isVisible() below is true only when the parents are visible
    // too.
    rig.host.show();
    const QString file = WriteVoice(rig.Dir(), QStringLiteral("voice.wav"), TVoiceMode::NoCompress);
    // Calls the embedding function directly, without the dispatch by file kind. The QPointer lets
    // the end of the test see the player being deleted.
    QPointer<TAvPlayeForm> player = ShowAvPlayer(file, rig.panel);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->parentWidget(), rig.panel);
    EXPECT_FALSE(player->isWindow());
    EXPECT_TRUE(rig.panel->isVisible());
    EXPECT_TRUE(player->isVisible());
    EXPECT_TRUE(player->Playing());
    // The player's 160 plus 4 pixels on either side; the x of 4 below is the left one.
    EXPECT_EQ(rig.panel->width(), 160 + 8);
    EXPECT_EQ(player->size(), QSize(160, 182));
    // The layout settles only as events are handled, so the position is polled instead of read
    // once.
    QTRY_COMPARE_WITH_TIMEOUT(player->geometry().center().y(), rig.panel->rect().center().y(), 60000);
    EXPECT_EQ(player->x(), 4);
    RunPosted();
    EXPECT_TRUE(rig.host.rect().contains(rig.panel->geometry()));
    if (const QString dir = qEnvironmentVariable("ZARN_SHOT_DIR"); !dir.isEmpty())
        rig.host.grab().save(dir + QStringLiteral("/av-player-sound.png"));
    rig.host.resize(500, 700);
    // Half of the height left over goes above the player: in a panel 682 high it sits at (682 -
    // 182) / 2 = 250.
    QTRY_COMPARE_WITH_TIMEOUT(player->y(), (rig.panel->height() - 182) / 2, 60000);
    // A panel lower than the player keeps it at the top.
    rig.panel->setFixedHeight(100);
    // The centring formula would give (100 - 182) / 2 = -41 and cut off the player's top, so 0 is
    // the lower limit.
    QTRY_COMPARE_WITH_TIMEOUT(player->y(), 0, 60000);

    player->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
    // The panel is hidden within the click itself, while the player may be deleted later, from the
    // event loop, hence the polling after it.
    EXPECT_TRUE(rig.panel->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(player.isNull(), 60000);
    // The devices make a new log for each sink they open and share it with the sink, so the count
    // can still be read after the player has gone. It covers the sink opened last.
    EXPECT_EQ(rig.devices.log->starts, 1);
}

// The player in its panel during a video, grabbed into a picture (saved
// under ZARN_SHOT_DIR when set).
TEST(TAvPlayeForm, PictureWhilePlayingAVideo)
{
    PlayerRig rig;
    const QString file = WriteVideo(rig.Dir(), QStringLiteral("video.avi"), TVideoMode::Xvid, true);
    rig.host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.host, 5000));
    rig.Play(file, false);
    TAvPlayeForm* player = rig.Player();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->VideoDisplayer()->isVisible());
    // Eight frames at 15 per second are about half a second into the 30 frames of the recording,
    // so the play is still going on while the picture is grabbed and the state checked.
    QTRY_VERIFY_WITH_TIMEOUT(player->VideoDisplayer()->FramesShown() >= 8, PlayTimeoutMs);
    const QImage shot = rig.host.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The display shows the moving box of the test pattern, not the placeholder.
    const QImage picture = player->VideoDisplayer()->Picture();
    EXPECT_EQ(picture.size(), QSize(160, 120));
    EXPECT_NE(picture.pixelColor(80, 10), QColor(40, 44, 52));
    const QString dir = qEnvironmentVariable("ZARN_SHOT_DIR");
    if (!dir.isEmpty())
        shot.save(dir + QStringLiteral("/av-player-video.png"));
    EXPECT_EQ(player->Status()->StateText(), QStringLiteral("播放中"));
}

// The instant-mail read window plays the first recording by itself, in
// its own panel; "打开附件" plays recordings there and hands other files
// to the desktop.
class MailPlayerTest : public InstantMailWindowFixture
{
protected:
    void SetUp() override
    {
        InstantMailWindowFixture::SetUp();
        // Installed before a mail is opened, because the read window starts playing as part of
        // opening.
        AvPlayerEntry::InstallHooks();
    }
    // Writes a received mail with the attachments in the order given and opens it by name. That
    // order gives the indices passed to OpenAttachment. Null comes back when the mail could not be
    // written.
    TInstantForm* OpenMail(const QString& name, const QList<QPair<QString, QString>>& attachments)
    {
        InstantMailFile mail;
        mail.From = QStringLiteral("bob@x");
        mail.SetNote(QStringLiteral("a voice message"), QString());
        for (const auto& [fileName, path] : attachments)
            mail.Attachments.push_back(InstantMailAttachment::FromBytes(fileName, ReadAll(path)));
        QDir().mkpath(InstantMail::ReceiveFolder());
        if (!mail.Write(InstantMail::ReceiveFolder() + name))
            return nullptr;
        return TInstantForm::OpenInstantMail(name);
    }
    // Null both when there is no panel and when the panel holds no player, so a test that must
    // tell these apart looks up the panel itself.
    static TAvPlayeForm* PlayerIn(TInstantForm* form)
    {
        QWidget* panel = form->findChild<QWidget*>(QStringLiteral("pnlPlay"));
        return panel ? panel->findChild<TAvPlayeForm*>() : nullptr;
    }

    QTemporaryDir files;
    MemoryDevices devices;
    // Declared after the devices, so the provider is taken back before they are destroyed.
    DevicesScope scope{&devices};
};

TEST_F(MailPlayerTest, FirstRecordingPlaysInThePanel)
{
    const QDir dir(files.path());
    const QString voice = WriteVoice(dir, QStringLiteral("voice.wav"), TVoiceMode::Normal);
    const QString video = WriteVideo(dir, QStringLiteral("clip.avi"), TVideoMode::Raw, false);
    const QString foreign = dir.filePath(QStringLiteral("other.wav"));
    WriteAll(foreign, ForeignWave());
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    WriteAll(notes, "notes");
    DesktopScope desktop;
    // The text file comes first on purpose: the recording that plays by itself is at index 1, the
    // video at 2, the foreign wave at 3.
    TInstantForm* form = OpenMail(QStringLiteral("voice.inm"), {{QStringLiteral("notes.txt"), notes},
                                                                {QStringLiteral("VOICEMSG1.wav"), voice},
                                                                {QStringLiteral("VIDEOEMSG2.avi"), video},
                                                                {QStringLiteral("other.wav"), foreign}});
    ASSERT_NE(form, nullptr);
    QWidget* panel = form->findChild<QWidget*>(QStringLiteral("pnlPlay"));
    ASSERT_NE(panel, nullptr);
    TAvPlayeForm* player = PlayerIn(form);
    ASSERT_NE(player, nullptr);
    // Only the name is compared, because the mail carries the bytes and what plays is a copy of
    // the attachment, not the file made above.
    EXPECT_EQ(QFileInfo(player->MediaFile()).fileName(), QStringLiteral("VOICEMSG1.wav"));
    EXPECT_TRUE(player->Playing());
    EXPECT_TRUE(panel->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(panel->width(), 168, 60000);
    EXPECT_TRUE(desktop.catcher.opened.isEmpty());
    EXPECT_EQ(devices.log->starts, 1);
    // Makes sure the voice is really being played when the video takes its place.
    QTRY_VERIFY_WITH_TIMEOUT(player->PlayedMs() > 0, 60000);

    // "打开附件" on the video: it replaces the voice in the panel.
    QPointer<TAvPlayeForm> first = player;
    form->OpenAttachment(2);
    // Checked without running the event loop, so the old player has to be deleted within
    // OpenAttachment and not merely scheduled for it.
    EXPECT_TRUE(first.isNull());
    player = PlayerIn(form);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(QFileInfo(player->MediaFile()).fileName(), QStringLiteral("VIDEOEMSG2.avi"));
    EXPECT_TRUE(player->VideoDisplayer()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(player->VideoDisplayer()->FramesShown() > 0, 60000);
    EXPECT_TRUE(desktop.catcher.opened.isEmpty());

    // Another program's wave goes to the desktop when the user opens it.
    const QString opened = form->OpenAttachment(3);
    EXPECT_EQ(desktop.catcher.opened, QList<QUrl>{QUrl::fromLocalFile(opened)});
    // The panel is emptied even though the file goes elsewhere, as in the dispatch cases: the
    // video must not go on beside the other program.
    EXPECT_EQ(PlayerIn(form), nullptr);
    EXPECT_TRUE(panel->isHidden());
    // Other files too.
    const QString text = form->OpenAttachment(0);
    EXPECT_EQ(desktop.catcher.opened.size(), 2);
    EXPECT_EQ(desktop.catcher.opened.last(), QUrl::fromLocalFile(text));
}

TEST_F(MailPlayerTest, AForeignRecordingIsNotHandedOutOnArrival)
{
    const QDir dir(files.path());
    const QString foreign = dir.filePath(QStringLiteral("song.wav"));
    WriteAll(foreign, ForeignWave());
    DesktopScope desktop;
    // The same bytes that go to the desktop when the user opens them in the test above. Here
    // nobody has asked, and the mail merely opens.
    TInstantForm* form = OpenMail(QStringLiteral("foreign.inm"), {{QStringLiteral("song.wav"), foreign}});
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(PlayerIn(form), nullptr);
    EXPECT_TRUE(form->findChild<QWidget*>(QStringLiteral("pnlPlay"))->isHidden());
    EXPECT_TRUE(desktop.catcher.opened.isEmpty());
}

// Through the sound server: a GSM voice message played into a null sink
// whose monitor is recorded comes back as the speech.
struct Pulse
{
    // The sink's name has to match the monitor that is recorded and the speaker chosen for the
    // playback in the test below.
    PulseAudioServer server{{QStringLiteral("zarn_player")}};
    Pulse() { server.Export(); }
};

// Cuts both signals at the same event, the first sample of 1000 or louder, so that their starts
// roughly agree before they are matched.
std::vector<double> FromFirstSound(const std::vector<double>& samples, size_t count)
{
    size_t at = 0;
    while (at < samples.size() && std::abs(samples[at]) < 1000)
        ++at;
    // Steps back 200 samples, 25 ms at 8000 per second, to keep the soft onset: a first loud
    // sample at 1500 gives a start of 1300, one at 150 gives 0.
    at = at > 200 ? at - 200 : 0;
    // Both ends are limited to the data, so a count larger than what is left simply takes the
    // rest.
    return std::vector<double>(samples.begin() + qint64(std::min(at, samples.size())),
                               samples.begin() + qint64(std::min(at + count, samples.size())));
}

// The normalised correlation of what the sound server played with the
// source, without the silence it put in while a player held off the
// processor fell behind. Both that and a pause of the speech itself come
// as runs of exact zeros: the stretches between runs of 10 ms and longer
// are matched in order, each within ±maxLag samples of where the one
// before ended, with the run left out (put in by the server) or counted (a
// pause of the speech), until the source is used up. `heard` counts the
// samples matched.
double CorrelationAcrossGaps(const std::vector<double>& source, const std::vector<double>& played, int maxLag, size_t& heard)
{
    // 10 ms at 8000 samples per second.
    constexpr size_t MinGap = 80;
    struct Stretch
    {
        size_t from, to, gapBefore;
    };
    std::vector<Stretch> stretches;
    size_t begin = 0, gap = 0;
    for (size_t i = 0; i <= played.size();) {
        size_t zeros = 0;
        while (i + zeros < played.size() && played[i + zeros] == 0.0)
            ++zeros;
        // Shorter runs of zeros stay part of their stretch. With sound in samples 0 to 99, zeros
        // in 100 to 199 and sound again from 200, the first stretch is {0, 100, 0} and the next
        // one begins at 200 with a gap of 100.
        if (i == played.size() || zeros >= MinGap) {
            if (i > begin)
                stretches.push_back({begin, i, gap});
            // Silence at the very start closes no stretch, as begin equals i, and its length is
            // kept as the gap before the first one.
            gap = begin < i ? zeros : gap + zeros;
            i += std::max<size_t>(zeros, 1);
            begin = i;
        } else {
            i += zeros + 1;
        }
    }
    double ab = 0, aa = 0, bb = 0;
    qint64 at = 0;
    heard = 0;
    for (const Stretch& stretch : stretches) {
        if (at >= qint64(source.size()))
            break;
        // The break above guarantees that some of the source is left, so the subtraction stays
        // positive. Sound beyond the end of the source is not matched.
        const size_t length = std::min(stretch.to - stretch.from, size_t(qint64(source.size()) - at));
        // Lower than the -1 given to a place with nothing to compare, so the first place tried is
        // always taken and bestAt is one that was really tried.
        double best = -2, bestAb = 0, bestAa = 0, bestBb = 0;
        qint64 bestAt = at;
        // The two readings of the silence: put in by the server, so the source goes on at `at`, or
        // part of the speech, so it goes on after the gap. With at = 4000, a gap of 160 and a
        // maxLag of 400, starts from 3600 to 4400 and from 3760 to 4560 are tried.
        for (const qint64 base : {at, at + qint64(stretch.gapBefore)}) {
            for (qint64 start = base - maxLag; start <= base + maxLag; ++start) {
                double sab = 0, saa = 0, sbb = 0;
                for (size_t i = 0; i < length; ++i) {
                    const qint64 j = start + qint64(i);
                    // Samples that fall outside the source are left out of all three sums, so such
                    // a place is judged on the overlap alone.
                    if (j < 0 || j >= qint64(source.size()))
                        continue;
                    sab += source[size_t(j)] * played[stretch.from + i];
                    saa += source[size_t(j)] * source[size_t(j)];
                    sbb += played[stretch.from + i] * played[stretch.from + i];
                }
                const double c = saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : -1;
                if (c > best) {
                    best = c;
                    bestAt = start;
                    bestAb = sab;
                    bestAa = saa;
                    bestBb = sbb;
                }
            }
        }
        // The sums are added up instead of averaging the correlations, so each stretch weighs by
        // its energy and a short, quiet one cannot spoil the result.
        ab += bestAb;
        aa += bestAa;
        bb += bestBb;
        // Goes on from the place that matched best, so a small shift is taken up at each stretch
        // and does not grow beyond maxLag over the whole play.
        at = bestAt + qint64(length);
        heard += length;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : -1;
}

TEST(TAvFilePlaybackPulse, PlaysThroughTheSoundServer)
{
    PulseAudioServer& pulse = SharedFixture<Pulse>::Get().server;
    ASSERT_TRUE(pulse.Started());
    QTemporaryDir dir;
    const QString voice = WriteVoice(QDir(dir.path()), QStringLiteral("voice.wav"), TVoiceMode::Normal);

    QProcess recorder;
    QByteArray recorded;
    // The output is collected only while the event loop runs, which the polling and the signal
    // waits below provide.
    QObject::connect(&recorder, &QProcess::readyReadStandardOutput, [&] { recorded += recorder.readAllStandardOutput(); });
    recorder.start(QStringLiteral("pacat"),
                   {QStringLiteral("--record"), QStringLiteral("--raw"), QStringLiteral("--device=") + PulseAudioServer::Monitor(QStringLiteral("zarn_player")),
                    QStringLiteral("--format=s16le"), QStringLiteral("--rate=8000"), QStringLiteral("--channels=1"),
                    QStringLiteral("--latency-msec=20")});
    ASSERT_TRUE(recorder.waitForStarted(10000));
    // 1600 bytes are 100 ms of sound. Having them shows that the recorder is capturing before the
    // play begins, so its start is not missed.
    QTRY_VERIFY_WITH_TIMEOUT(recorded.size() > 1600, 60000);

    TAvFilePlayback playback;
    // Chosen by name, so the sound goes to the sink whose monitor is recorded and not to the
    // server's default.
    playback.SetSpeaker(TAvDeviceChoice{0, "zarn_player"});
    QSignalSpy finished(&playback, &TAvFilePlayback::Finished);
    ASSERT_TRUE(playback.Start(voice, nullptr));
    // The wait further down asks for 32000 bytes more than this for the two seconds of speech, and
    // 8000 more for half a second of drain.
    const qsizetype startedAt = recorded.size();
    ASSERT_TRUE(finished.wait(PlayTimeoutMs));
    // The sound server's buffers drain after the position reached the end.
    QTRY_VERIFY_WITH_TIMEOUT(recorded.size() > startedAt + 2 * 16000 + 8000, 60000);
    recorder.kill();
    recorder.waitForFinished(5000);

    // 12000 samples are a second and a half of the two-second speech. The recording is taken
    // whole: its size in bytes is twice its number of samples, so it never limits the cut.
    const std::vector<double> source = FromFirstSound(AvTest::Samples16(Speech()), 12000);
    const std::vector<double> played = FromFirstSound(AvTest::Samples16(recorded), recorded.size());
    size_t heard = 0;
    const double correlation = CorrelationAcrossGaps(source, played, 400, heard);
    // Two thirds of the source must have been matched, since a few short stretches could correlate
    // well by chance. The limit of 0.7 leaves room for the loss in the GSM coding.
    ASSERT_GT(heard, 8000u);
    EXPECT_GT(correlation, 0.7);
}

} // namespace

#include "AvPlayerTest.moc"
