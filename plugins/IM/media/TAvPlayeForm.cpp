/*
 * Runs the play window of one recording: buttons become calls on a single TAvFilePlayback, whose
 * Progress signal refreshes the status strip. Its Finished signal leads to StopPlay, so the end of
 * a file and the stop button take the same way back to the idle buttons. The form stands alone as
 * a dialog or, after EmbedIn, sits centred in a panel whose resizes it watches. Closing it ends
 * the play and destroys the form.
 */
#include "TAvPlayeForm.h"

#include "AvPlayerEntry.h"
#include "MediaFileError.h"
#include "TAvFilePlayback.h"
#include "TAvRecStatusBox.h"
#include "TAvVideoView.h"
#include "TMivoSkin.h"
#include "TfrmMivo.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr int DisplayHeight = 120;
constexpr int ButtonTop = 126;
constexpr int ButtonWidth = 50;
constexpr int ButtonHeight = 24;
constexpr int StatusTop = 158;
constexpr int StatusHeight = 22;

// What stands in the display's place while no video plays: a dark field
// with a loudspeaker.
QPixmap PlaceholderPicture()
{
    QPixmap picture(TAvPlayeForm::ClientWidth, DisplayHeight);
    picture.fill(QColor(40, 44, 52));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 160, 175));
    p.drawRect(58, 48, 12, 24);
    p.drawPolygon(QPolygon({QPoint(70, 48), QPoint(86, 36), QPoint(86, 84), QPoint(70, 72)}));
    p.setPen(QPen(QColor(150, 160, 175), 3));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree: each wave starts 50 degrees below the three
    // o'clock direction and sweeps 100 degrees up.
    p.drawArc(QRect(84, 46, 16, 28), -50 * 16, 100 * 16);
    p.drawArc(QRect(86, 38, 26, 44), -50 * 16, 100 * 16);
    return picture;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text, int left)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, ButtonTop, ButtonWidth, ButtonHeight);
    return button;
}

} // namespace

TAvPlayeForm::TAvPlayeForm(const QString& mediaFile, QWidget* parent)
    : QWidget(parent, Qt::Dialog), m_mediaFile(mediaFile)
{
    setObjectName(QStringLiteral("TAvPlayeForm"));
    setWindowTitle(QStringLiteral("音视频播放器"));
    setFixedSize(ClientWidth, ClientHeight);

    m_placeholder = new QLabel(this);
    m_placeholder->setObjectName(QStringLiteral("imgHolder"));
    m_placeholder->setGeometry(0, 0, ClientWidth, DisplayHeight);
    m_placeholder->setPixmap(PlaceholderPicture());
    // Display and placeholder share one rectangle; Play shows one and hides the other.
    m_display = new TAvVideoView(this);
    m_display->setObjectName(QStringLiteral("VideoDisplayer"));
    m_display->setGeometry(0, 0, ClientWidth, DisplayHeight);
    m_display->hide();

    m_btnPlay = Button(this, "btnPlay", QStringLiteral("播放"), 2);
    m_btnStop = Button(this, "btnStop", QStringLiteral("停止"), 55);
    m_btnStop->setEnabled(false);
    m_btnClose = Button(this, "btnClose", QStringLiteral("关闭"), 108);

    m_status = new TAvPlayStatus(this);
    m_status->setObjectName(QStringLiteral("pbStatus"));
    m_status->setGeometry(0, StatusTop, ClientWidth, StatusHeight);

    m_playback = new TAvFilePlayback(this);
    connect(m_playback, &TAvFilePlayback::Progress, this, &TAvPlayeForm::UpdateStatus);
    connect(m_playback, &TAvFilePlayback::Finished, this, &TAvPlayeForm::StopPlay);
    connect(m_btnPlay, &QPushButton::clicked, this, &TAvPlayeForm::PlayClick);
    connect(m_btnStop, &QPushButton::clicked, this, &TAvPlayeForm::StopPlay);
    connect(m_btnClose, &QPushButton::clicked, this, &QWidget::close);
    UpdateStatus();
}

TAvPlayeForm::~TAvPlayeForm()
{
    if (m_panel)
        m_panel->removeEventFilter(this);
}

void TAvPlayeForm::EmbedIn(QWidget* panel)
{
    m_panel = panel;
    // Qt::Widget drops the dialog flag, making the form a plain child of the panel. Changing the
    // parent also hides a widget, so the form has to be shown again afterwards.
    setParent(panel, Qt::Widget);
    panel->show();
    panel->setFixedWidth(width() + 8);
    panel->installEventFilter(this);
    CentreInPanel();
}

void TAvPlayeForm::CentreInPanel()
{
    // The panel is 8 pixels wider than the form, which leaves 4 on each side; a panel lower than
    // the form gets 0, keeping the top edge visible.
    if (m_panel)
        move(qMax((m_panel->width() - width()) / 2, 0), qMax((m_panel->height() - height()) / 2, 0));
}

bool TAvPlayeForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panel && event->type() == QEvent::Resize)
        CentreInPanel();
    return QWidget::eventFilter(watched, event);
}

bool TAvPlayeForm::Playing() const
{
    return m_playback->Playing();
}

qint64 TAvPlayeForm::PlayedMs() const
{
    return m_playback->PlayedMs();
}

qint64 TAvPlayeForm::TotalMs() const
{
    return m_playback->TotalMs();
}

void TAvPlayeForm::Play()
{
    // The buttons must change before Start: a video with neither frames nor sound finishes inside
    // that call, and the StopPlay it triggers would otherwise be overwritten here.
    m_btnPlay->setEnabled(false);
    m_btnStop->setEnabled(true);
    // This has to stay the same test as in TAvFilePlayback::Start, or frames would go to a hidden
    // display.
    const bool video = QFileInfo(m_mediaFile).suffix().compare(QLatin1String("avi"), Qt::CaseInsensitive) == 0;
    m_placeholder->setVisible(!video);
    m_display->setVisible(video);
    bool started = false;
    try {
        started = m_playback->Start(m_mediaFile, m_display);
    } catch (const EMediaFileError&) {
        // The buttons go back to idle before the error travels on, so a direct caller of Play gets
        // both the exception and a usable form.
        StopPlay();
        throw;
    }
    // Start returns false for a sound file without a speaker; that ends quietly, with no message.
    if (!started)
        StopPlay();
    UpdateStatus();
}

void TAvPlayeForm::PlayClick()
{
    // Qt does not support exceptions leaving a slot, so the file error ends here as a message.
    try {
        Play();
    } catch (const EMediaFileError& error) {
        ShowMediaFileError(this, error);
    }
}

void TAvPlayeForm::StopPlay()
{
    // Stop emits no Finished, so this cannot call itself again, and a second Stop after a natural
    // end does no harm. The total length survives it, which lets the status strip still show it.
    m_playback->Stop();
    m_btnPlay->setEnabled(true);
    m_btnStop->setEnabled(false);
    UpdateStatus();
}

void TAvPlayeForm::UpdateStatus()
{
    m_status->SetState(m_playback->Playing(), m_playback->PlayedMs(), m_playback->TotalMs());
}

void TAvPlayeForm::showEvent(QShowEvent* event)
{
    if (TfrmMivo* main = TfrmMivo::Instance(); main && main->Skin().Active())
        main->Skin().Apply(this);
    QWidget::showEvent(event);
}

void TAvPlayeForm::closeEvent(QCloseEvent* event)
{
    m_playback->Stop();
    if (m_panel)
        m_panel->hide();
    event->accept();
    // The close button's click may still be running on this object, so deletion waits for the
    // event loop.
    deleteLater();
}

void TAvPlayStatus::SetState(bool playing, qint64 playedMs, qint64 totalMs)
{
    if (playing) {
        m_state = QStringLiteral("播放中");
        m_time = TAvRecStatusBox::Seconds(playedMs) + u'/' + TAvRecStatusBox::Seconds(totalMs) + QStringLiteral("秒");
    } else {
        m_state = QStringLiteral("停止");
        m_time = QStringLiteral("长度:") + TAvRecStatusBox::Seconds(totalMs) + QStringLiteral("秒");
    }
    update();
}

void TAvPlayStatus::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(Qt::gray);
    p.drawLine(0, 0, width(), 0);
    p.setPen(palette().color(QPalette::WindowText));
    const int h = height() - 2;
    p.drawText(QRect(2, 2, 56, h), Qt::AlignLeft | Qt::AlignVCenter, m_state);
    p.drawText(QRect(60, 2, 98, h), Qt::AlignLeft | Qt::AlignVCenter, m_time);
}
