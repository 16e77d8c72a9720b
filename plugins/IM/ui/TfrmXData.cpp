/*
 * Shows a jabber:x:data form in a window of its own and sends the answer back to whoever sent it.
 * Render reads the packet, keeps the addressing data and builds one TframeGeneric per field;
 * BuildReply later turns that data into an envelope, which BuildSubmit and Cancel complete. Render
 * therefore has to run before the others. m_formType and m_answered together decide whether
 * anything is sent: just a form of type "form" is answered, and no more once a send has succeeded.
 * Closing passes through closeEvent, which sends the cancellation if no answer has gone out yet.
 */
#include "TfrmXData.h"

#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"
#include "TXMLTag.h"
#include "TframeGeneric.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
const QString kXData = QStringLiteral("jabber:x:data");
constexpr int kToastImage = 22;
constexpr int kEditorWidth = 220;
} // namespace

TfrmXData::TfrmXData(QWidget* parent) : TMivoBaseForm(parent)
{
    setObjectName(QStringLiteral("frmXData"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(380, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_ins = new QLabel(this);
    m_ins->setObjectName(QStringLiteral("lblIns"));
    m_ins->setWordWrap(true);
    layout->addWidget(m_ins);
    m_insBevel = new QFrame(this);
    m_insBevel->setObjectName(QStringLiteral("insBevel"));
    m_insBevel->setFrameShape(QFrame::HLine);
    m_insBevel->setFrameShadow(QFrame::Sunken);
    layout->addWidget(m_insBevel);
    m_box = new QScrollArea(this);
    m_box->setObjectName(QStringLiteral("box"));
    m_box->setWidgetResizable(true);
    m_box->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    m_fields = new QVBoxLayout(inner);
    m_fields->setContentsMargins(0, 0, 0, 0);
    m_fields->setSpacing(0);
    // The stretch stays the last item and keeps the field frames packed at the top; Render inserts
    // the frames before it.
    m_fields->addStretch(1);
    m_box->setWidget(inner);
    layout->addWidget(m_box, 1);
    m_buttons = new QFrame(this);
    m_buttons->setObjectName(QStringLiteral("frameButtons1"));
    auto* row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 4, 0, 0);
    row->addStretch(1);
    m_ok = new QPushButton(QStringLiteral("确定"), m_buttons);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消"), m_buttons);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    row->addWidget(m_ok);
    row->addWidget(m_cancel);
    layout->addWidget(m_buttons);
    // Submit closes the window itself after a successful send, so an invalid field or a failed
    // send leaves the form open with its input.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (m_formType == QStringLiteral("form"))
            Submit();
        else
            close();
    });
    // close() leads to closeEvent, which would cancel too; the m_answered flag set by a successful
    // Cancel prevents a second packet.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        Cancel();
        close();
    });
}

TfrmXData::~TfrmXData() = default;

QList<TframeGeneric*> TfrmXData::Fields() const
{
    // The frames are direct children of the scroll area's inner widget, so a search without
    // recursion finds them and skips whatever is nested inside a frame.
    return m_box->widget()->findChildren<TframeGeneric*>(QString(), Qt::FindDirectChildrenOnly);
}

void TfrmXData::Render(const TXMLTag& packet)
{
    // Remembered for BuildReply: the answer goes to the sender and carries the query namespace of
    // an iq or the thread of a message.
    m_packetKind = packet.GetName();
    m_sender = packet.GetAttribute(QStringLiteral("from"));
    if (m_packetKind == QStringLiteral("iq"))
        m_queryNamespace = packet.QueryXPData(QStringLiteral("/iq/query@xmlns"));
    else if (m_packetKind == QStringLiteral("message"))
        m_thread = packet.GetBasicText(QStringLiteral("thread"));

    const TXMLTag* form = packet.QueryXPTag(QStringLiteral("//x[@xmlns=\"jabber:x:data\"]"));
    // Without a form element the type stays empty: the window then shows no fields and a single
    // Close button, and Submit and Cancel both return at once.
    m_formType = form ? form->GetAttribute(QStringLiteral("type")) : QString();
    m_answered = false;
    if (m_formType != QStringLiteral("cancel")) {
        m_title = form ? form->GetBasicText(QStringLiteral("title")) : QString();
        setWindowTitle(m_title.isEmpty() ? QStringLiteral("Form from %1").arg(m_sender) : m_title);
        const TXMLTag* instructions = form ? form->GetFirstTag(QStringLiteral("instructions")) : nullptr;
        if (instructions) {
            m_ins->setText(instructions->Data());
        } else {
            m_ins->hide();
            m_insBevel->hide();
        }
    } else {
        setWindowTitle(QStringLiteral("Cancelled"));
        m_ins->setText(QStringLiteral("%1 cancelled your form.").arg(m_sender));
        m_insBevel->hide();
    }

    int total = 0;
    int labelWidth = 0;
    QList<TframeGeneric*> frames;
    const TXMLTagList fields = form ? form->QueryTags(QStringLiteral("field")) : TXMLTagList();
    const int width = m_box->viewport()->width();
    for (int i = 0; i < fields.Count(); ++i) {
        auto* frame = new TframeGeneric(m_box->widget());
        frame->setObjectName(QStringLiteral("xDataFrame%1").arg(i));
        frame->resize(width, frame->height());
        frame->SetFormType(m_formType);
        frame->Render(*fields.Get(i));
        // count() - 1 is the index of the stretch, so each new frame lands above it and below the
        // earlier frames.
        m_fields->insertWidget(m_fields->count() - 1, frame);
        total += frame->height();
        labelWidth = std::max(labelWidth, frame->GetLabelWidth());
        frames << frame;
    }
    // A second pass is needed because the widest label is known only after the last frame is
    // rendered. One common width lines up the editors: labels of 60, 95 and 80 all become 100.
    for (TframeGeneric* frame : frames)
        frame->SetLabelWidth(labelWidth + 5);

    if (m_formType != QStringLiteral("form")) {
        m_ok->hide();
        m_cancel->setText(QStringLiteral("Close"));
    }

    // isHidden() tells whether hide() was called on the label itself. isVisible() would be false
    // here in any case, as the window is not on screen yet.
    const int insHeight = m_ins->isHidden() ? 0 : m_ins->sizeHint().height();
    // The height follows the content but stops at three quarters of the screen, for instance 810
    // on a screen 1080 high; the scroll area takes up what does not fit.
    int height = 1 + total + insHeight + m_buttons->sizeHint().height() + 5 + layout()->contentsMargins().top() * 2;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        height = std::min(height, int(0.75 * screen->geometry().height()));
    if (MainSession)
        MainSession->Prefs().RestorePosition(this);
    // Wide enough that the editors keep a usable width beside the labels.
    const int wanted = labelWidth + 5 + kEditorWidth + 40;
    // This comes after RestorePosition, so the height computed above wins over a restored one,
    // while a width larger than wanted is kept. With labels of 95 the wanted width is 95 + 5 + 220
    // + 40 = 360; labels of 150 ask for 415.
    resize(std::max(this->width(), wanted), height);
    TMessagingWindows::Current().CenterOverMainWindow(this);
}

// The x element has no type yet; the caller sets "submit" or "cancel". The raw pointer refers into
// the tree that the returned packet owns, so it must not be used after the packet is gone.
std::pair<std::unique_ptr<TXMLTag>, TXMLTag*> TfrmXData::BuildReply() const
{
    auto packet = std::make_unique<TXMLTag>(m_packetKind);
    packet->SetAttribute(QStringLiteral("to"), m_sender);
    TXMLTag* x = nullptr;
    if (m_packetKind == QStringLiteral("message")) {
        if (!m_thread.isEmpty())
            packet->AddBasicTag(QStringLiteral("thread"), m_thread);
        packet->AddTag(QStringLiteral("body"));
        x = packet->AddTag(QStringLiteral("x"));
    } else {
        // Whatever is not a message is answered as an iq of type "set". Its id is a newly
        // generated one, as the id of the received packet is not kept.
        packet->SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
        if (MainSession)
            packet->SetAttribute(QStringLiteral("id"), MainSession->GenerateID());
        TXMLTag* query = packet->AddTag(QStringLiteral("query"));
        query->SetAttribute(QStringLiteral("xmlns"), m_queryNamespace);
        x = query->AddTag(QStringLiteral("x"));
    }
    x->SetAttribute(QStringLiteral("xmlns"), kXData);
    return {std::move(packet), x};
}

std::unique_ptr<TXMLTag> TfrmXData::BuildSubmit()
{
    auto [packet, x] = BuildReply();
    x->SetAttribute(QStringLiteral("type"), QStringLiteral("submit"));
    if (!m_title.isEmpty())
        x->AddBasicTag(QStringLiteral("title"), m_title);
    bool valid = true;
    // Every field is checked, so that every invalid label turns red.
    for (TframeGeneric* frame : Fields()) {
        // IsValid() stands on the left so that && cannot skip the call once an earlier field has
        // failed.
        valid = frame->IsValid() && valid;
        // A frame that returns no XML is left out of the submission.
        if (auto field = frame->GetXML())
            x->AppendTag(std::move(field));
    }
    if (!valid) {
        TMessagingWindows::Current().ShowToast(QStringLiteral("All required fields must be filled out"), kToastImage);
        return nullptr;
    }
    // packet is a structured binding, which a plain return would not move, and a unique_ptr cannot
    // be copied.
    return std::move(packet);
}

void TfrmXData::Submit()
{
    if (m_formType != QStringLiteral("form") || m_answered)
        return;
    auto packet = BuildSubmit();
    if (!packet || !MainSession || !MainSession->SendTag(std::move(packet)))
        return;
    // Set before close(), because closeEvent would otherwise send a cancellation for the form just
    // submitted.
    m_answered = true;
    close();
}

void TfrmXData::Cancel()
{
    if (m_formType != QStringLiteral("form") || m_answered)
        return;
    auto [packet, x] = BuildReply();
    x->SetAttribute(QStringLiteral("type"), QStringLiteral("cancel"));
    // The flag stays false without a session or when the send fails, so closeEvent makes another
    // attempt after the Cancel button.
    if (MainSession && MainSession->SendTag(std::move(packet)))
        m_answered = true;
}

void TfrmXData::closeEvent(QCloseEvent* event)
{
    if (!m_answered)
        Cancel();
    if (MainSession)
        MainSession->Prefs().SavePosition(this);
    TMivoBaseForm::closeEvent(event);
}

TfrmXData* ShowXDataForm(const TXMLTag& packet)
{
    auto* form = new TfrmXData;
    // Rendered before it is shown, so that size and position are settled when the window appears.
    form->Render(packet);
    form->show();
    TMessagingWindows::Current().ForceForegroundWindow(form);
    return form;
}
