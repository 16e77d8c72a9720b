/*
 * Builds the call panel's widgets and places them by hand, without a Qt layout. Two picture
 * panels, the camera's and the contact's, hold their own widgets, and Parts keeps both along with
 * the sizes of the last layout. A size button, or a new frame size under "自动", leads to LayOut,
 * which places everything from the current choices and emits LayoutChanged when the total width or
 * height differs. Peaks, byte counts and the shown state go straight to the widgets and leave the
 * layout as it is.
 */
#include "TCallPanel.h"

#include "CallPanelLayout.h"
#include "TAvVideoView.h"
#include "TCallTrackBar.h"
#include "TCallVolumes.h"

#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

using namespace CallPanelLayout;

namespace {

// The largest picture the contact's frames may ask for under "自动"; the frame size comes from the
// wire, and a window sized by it alone could be made too large to draw.
constexpr QSize LargestShownPicture{720, 576};

constexpr int QuantiserBase = 13;

// One of the two picture panels: the picture (or its placeholder while hidden), the volume slider
// with its level meter, the size buttons and the byte count.
struct PicturePanel
{
    // Qt's parent chain owns these: they are children of Panel, itself a child of the call panel,
    // so the struct needs no destructor.
    QWidget* Panel = nullptr;
    TAvVideoView* Picture = nullptr;
    QFrame* Placeholder = nullptr;
    TCallTrackBar* TrackBar = nullptr;
    QButtonGroup* Sizes = nullptr;
    QLabel* Bytes = nullptr;

    PicturePanel(QWidget* parent, const char* panelName, const char* pictureName, const char* trackBarName,
                 const char* labelName, TAvLevelMeter::Kind kind)
    {
        Panel = new QWidget(parent);
        Panel->setObjectName(QLatin1String(panelName));
        Placeholder = new QFrame(Panel);
        Placeholder->setObjectName(QLatin1String(pictureName) + QLatin1String("Holder"));
        Placeholder->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        Picture = new TAvVideoView(Panel);
        Picture->setObjectName(QLatin1String(pictureName));
        Picture->hide();
        TrackBar = new TCallTrackBar(kind, Panel);
        TrackBar->setObjectName(QLatin1String(trackBarName));
        Sizes = new QButtonGroup(Panel);
        Sizes->setExclusive(true);
        Bytes = new QLabel(Panel);
        Bytes->setObjectName(QLatin1String(labelName));
    }

    QToolButton* AddSize(const QString& caption, const char* name, int id)
    {
        auto* button = new QToolButton(Panel);
        button->setObjectName(QLatin1String(name));
        button->setText(caption);
        button->setCheckable(true);
        button->setAutoRaise(false);
        Sizes->addButton(button, id);
        return button;
    }

    void SetShown(bool shown)
    {
        Picture->setVisible(shown);
        Placeholder->setVisible(!shown);
    }

    // Lays the panel out for a picture of this size at (0, top) of the call panel; extra is a
    // control that sits between the buttons and the byte count (or null).
    void Layout(QSize picture, int top, int width, QWidget* extra)
    {
        Panel->setGeometry(0, top, width, PicturePanelHeight(picture));
        Picture->setGeometry(PictureRect(picture));
        Placeholder->setGeometry(PictureRect(picture));
        TrackBar->setGeometry(SliderRect(picture));
        int x = PictureLeft;
        for (QAbstractButton* button : Sizes->buttons()) {
            const int buttonWidth = button->text().size() > 1 ? 36 : 24;
            button->setGeometry(x, ButtonTop(picture), buttonWidth, ButtonHeight);
            x += buttonWidth;
        }
        if (extra) {
            extra->setGeometry(x + 4, ButtonTop(picture), 64, ButtonHeight);
            x += 68;
        }
        x += 4;
        // The byte count gets what is left up to the picture's right edge. For the camera at 160
        // wide, x is 2 + 24 + 24 + 68 + 4 = 122 and the label is 162 - 122 = 40 wide. A picture
        // narrower than its buttons would give a negative width, hence the qMax.
        Bytes->setGeometry(x, LabelTop(picture), qMax(0, PictureLeft + picture.width() - x), LabelHeight);
    }
};

// Ids of the size buttons in their group. checkedId gives -1 when none is checked, which Chosen
// treats as it does Automatic.
enum SizeChoice { Big = 0, Small = 1, Automatic = 2 };

// A peak of 16-bit sound shown on a track bar: the selection starts |peak| above silence.
int SelStartOf(int peak)
{
    // Widened to 64 bits so that the absolute value of the lowest int cannot overflow. The clip
    // makes -32768, whose magnitude is one above Silence, give 0 rather than -1; a peak of 1000
    // gives 31767.
    return TCallTrackBar::Silence - int(qMin<qint64>(qAbs(qint64(peak)), TCallTrackBar::Silence));
}

// Shrinks to fit and does not enlarge: 1440×576 becomes 720×288. A very flat frame such as 10000×1
// would scale to a height of 0, so each side is kept at 1 or more.
QSize Bounded(QSize size)
{
    if (size.width() > LargestShownPicture.width() || size.height() > LargestShownPicture.height())
        return size.scaled(LargestShownPicture, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return size;
}

} // namespace

struct TCallPanel::Parts
{
    PicturePanel Capture;
    PicturePanel Display;
    QSlider* TrackBarquant = nullptr;
    TCallVolumes* Volumes = nullptr;
    QTimer* Timer1 = nullptr;
    QSize ReceivedSize = BigPicture;
    // The sizes used by the last LayOut. They start out empty, by which LayOut knows its first
    // run.
    QSize LaidCapture;
    QSize LaidDisplay;

    explicit Parts(TCallPanel* panel)
        : Capture(panel, "pnlCap", "VideoCap", "TrackBarMic", "lbSend", TAvLevelMeter::Kind::Microphone),
          Display(panel, "pnlDisp", "VideoDisp", "TrackBarSpk", "lbRcv", TAvLevelMeter::Kind::Speaker)
    {
    }

    static QSize Chosen(const QButtonGroup* group, QSize automatic)
    {
        switch (group->checkedId()) {
        case Big:
            return BigPicture;
        case Small:
            return SmallPicture;
        default:
            return automatic;
        }
    }
};

TCallPanel::TCallPanel(QWidget* parent) : QWidget(parent), d(std::make_unique<Parts>(this))
{
    setObjectName(QStringLiteral("pnlRight"));

    // The start sizes are checked before the toggles are connected, so they cause no layout; the
    // constructor lays out once at its end.
    d->Capture.AddSize(QStringLiteral("大"), "btnCapBig", Big);
    d->Capture.AddSize(QStringLiteral("小"), "btnCapSmall", Small)->setChecked(true);
    d->Display.AddSize(QStringLiteral("大"), "btnDispBig", Big);
    d->Display.AddSize(QStringLiteral("小"), "btnDispSmall", Small);
    d->Display.AddSize(QStringLiteral("自动"), "btnDispAuto", Automatic)->setChecked(true);

    d->TrackBarquant = new QSlider(Qt::Horizontal, d->Capture.Panel);
    d->TrackBarquant->setObjectName(QStringLiteral("TrackBarquant"));
    d->TrackBarquant->setRange(0, 10);
    d->TrackBarquant->setValue(7);
    d->TrackBarquant->setPageStep(1);

    d->Volumes = new TCallVolumes(d->Capture.TrackBar, d->Display.TrackBar, this);

    // changeCapture / changeDisplay
    connect(d->Capture.Sizes, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (!checked)
            return;
        // Read before LayOut overwrites it. The toggle of the button being released has returned
        // above, so a change of size is handled once.
        const QSize before = d->LaidCapture;
        LayOut();
        if (CaptureSize() != before)
            emit CaptureSizeChanged(CaptureSize());
    });
    connect(d->Display.Sizes, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            LayOut();
    });

    // Keeps the contact's picture fresh even when no frame arrives for a while.
    d->Timer1 = new QTimer(this);
    d->Timer1->setObjectName(QStringLiteral("Timer1"));
    d->Timer1->setInterval(3000);
    connect(d->Timer1, &QTimer::timeout, this, [this] { d->Display.Picture->update(0, 0, 1, 1); });
    d->Timer1->start();

    ResetMeters();
    LayOut();
}

// Defined here because unique_ptr needs the complete Parts to delete it.
TCallPanel::~TCallPanel() = default;

void TCallPanel::LayOut()
{
    const QSize capture = CaptureSize();
    const QSize display = DisplaySize();
    // Compared before the laid sizes are replaced. The namespace has to be spelled out, since the
    // members PanelWidth and RequiredHeight hide the free functions.
    const bool changed = PanelWidth() != CallPanelLayout::PanelWidth(d->LaidCapture, d->LaidDisplay) ||
                         RequiredHeight() != CallPanelLayout::RequiredHeight(d->LaidCapture, d->LaidDisplay);
    const bool first = d->LaidCapture.isEmpty();
    d->LaidCapture = capture;
    d->LaidDisplay = display;
    const int width = PanelWidth();
    // At the start a 160×120 camera over a 320×240 contact gives a width of 320 + 25 = 345, the
    // contact's panel at 2 + 141 + 4 = 147 and a height of 141 + 261 + 8 = 410.
    d->Capture.Layout(capture, PanelTop, width, d->TrackBarquant);
    d->Display.Layout(display, DisplayPanelTop(capture), width, nullptr);
    setFixedWidth(width);
    setMinimumHeight(RequiredHeight());
    updateGeometry();
    // Comes last, so that a listener reads the new sizes; the first layout, made in the
    // constructor, stays silent.
    if (changed && !first)
        emit LayoutChanged();
}

QSize TCallPanel::sizeHint() const
{
    return {PanelWidth(), RequiredHeight()};
}

TAvVideoView* TCallPanel::VideoCap() const
{
    return d->Capture.Picture;
}

TAvVideoView* TCallPanel::VideoDisp() const
{
    return d->Display.Picture;
}

QSize TCallPanel::CaptureSize() const
{
    return Parts::Chosen(d->Capture.Sizes, SmallPicture);
}

QSize TCallPanel::DisplaySize() const
{
    return Parts::Chosen(d->Display.Sizes, d->ReceivedSize);
}

void TCallPanel::SetReceivedFrameSize(QSize size)
{
    if (size.isEmpty())
        return;
    // Bounded before the comparison, so that a run of oversized frames of one size lays out once.
    size = Bounded(size);
    if (size == d->ReceivedSize)
        return;
    // Kept under "大" and "小" too, so that a later change to "自动" has the current size.
    d->ReceivedSize = size;
    if (d->Display.Sizes->checkedId() == Automatic)
        LayOut();
}

// Runs against the slider: positions 0 to 10 give 13 down to 3, and the start position 7 gives 6.
int TCallPanel::Quantiser() const
{
    return QuantiserBase - d->TrackBarquant->value();
}

void TCallPanel::ShowMicPeak(int peak)
{
    d->Capture.TrackBar->SetSelStart(SelStartOf(peak));
}

void TCallPanel::ShowSpeakerPeak(int peak)
{
    d->Display.TrackBar->SetSelStart(SelStartOf(peak));
}

void TCallPanel::ResetMeters()
{
    d->Capture.TrackBar->SetSelStart(TCallTrackBar::Silence);
    d->Display.TrackBar->SetSelStart(TCallTrackBar::Silence);
}

void TCallPanel::SetSentBytes(int bytes)
{
    d->Capture.Bytes->setNum(bytes);
}

void TCallPanel::SetReceivedBytes(int bytes)
{
    d->Display.Bytes->setNum(bytes);
}

void TCallPanel::SetCameraShown(bool shown)
{
    d->Capture.SetShown(shown);
}

void TCallPanel::SetDisplayShown(bool shown)
{
    d->Display.SetShown(shown);
}

void TCallPanel::BindVolumes(const QByteArray& microphoneId, const QByteArray& speakerId)
{
    d->Volumes->Bind(microphoneId, speakerId);
}

int TCallPanel::PanelWidth() const
{
    return CallPanelLayout::PanelWidth(CaptureSize(), DisplaySize());
}

int TCallPanel::RequiredHeight() const
{
    return CallPanelLayout::RequiredHeight(CaptureSize(), DisplaySize());
}
