#include "TInstantForm.h"

#include "TMessagingWindows.h"
#include "TMivoWindows.h"

#include <QEvent>
#include <QListWidget>
#include <QToolButton>

namespace {

// The recorder sits this far below the panel's top at most: centred in a
// panel as high as the window it was laid out for.
constexpr int RecorderPlaceHeight = 386;

// Runs a function whenever a watched widget changes size.
class TResizeWatch : public QObject
{
    Q_OBJECT
public:
    TResizeWatch(QObject* parent, std::function<void()> changed) : QObject(parent), m_changed(std::move(changed)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            m_changed();
        return false;
    }

private:
    std::function<void()> m_changed;
};

} // namespace

bool TInstantForm::CanRecord()
{
    const TMivoWindows::TMediaHooks* hooks = TMivoWindows::InstalledMediaHooks();
    return hooks && hooks->CreateRecorder;
}

void TInstantForm::AttachAVClick()
{
    if (!CanRecord() || m_recorder)
        return;
    // A copy: the hook table may be replaced while the recorder is made.
    const auto create = TMivoWindows::InstalledMediaHooks()->CreateRecorder;
    m_attachAV->setEnabled(false);
    const QPointer<TInstantForm> self(this);
    auto closed = [self](bool added, const QString& file) {
        if (!self)
            return;
        if (added)
            self->AddAttachment(file, false);
        self->m_recorder = nullptr;
        self->m_pnlPlay->hide();
        self->m_attachAV->setEnabled(true);
    };
    QWidget* recorder = nullptr;
    try {
        recorder = create(m_pnlPlay, m_lvAttach->count() + 1, closed);
    } catch (const std::exception&) {
        recorder = nullptr;
    }
    if (!recorder) {
        m_pnlPlay->hide();
        m_attachAV->setEnabled(true);
        return;
    }
    m_recorder = recorder;
    auto* watch = new TResizeWatch(recorder, [self] {
        if (self)
            self->PlaceRecorder();
    });
    m_pnlPlay->installEventFilter(watch);
    recorder->installEventFilter(watch);
    recorder->setWindowFlags(Qt::Widget);
    recorder->adjustSize();
    recorder->show();
    m_pnlPlay->show();
    PlaceRecorder();
}

void TInstantForm::PlaceRecorder()
{
    if (!m_recorder)
        return;
    m_pnlPlay->setFixedWidth(m_recorder->width() + 8);
    m_recorder->move((m_pnlPlay->width() - m_recorder->width()) / 2,
                     qMax((m_pnlPlay->height() - RecorderPlaceHeight) / 2, 0));
}

#include "TInstantFormRecorder.moc"
