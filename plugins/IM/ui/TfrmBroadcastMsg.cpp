/*
 * Sends one formatted chat message to a list of roster contacts and helps compose it with a
 * subject line, a format bar and an emoticon picker. SendClick builds a single message object,
 * then readdresses it for each recipient, turns it into a tag, lets chat plug-ins add XML, sends
 * it and logs it if the preference is on. Picked emoticons enter the box as text codes, so they
 * travel in the plain body like typed text.
 */
#include "TfrmBroadcastMsg.h"

#include "EAutomationError.h"
#include "IMConstants.h"
#include "JabberUtils.h"
#include "MsgDisplay.h"
#include "TExRichEdit.h"
#include "TFormatBar.h"
#include "TJabberID.h"
#include "TJabberMessage.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TMessageLog.h"
#include "TMivoChat.h"
#include "TPrefController.h"
#include "TXMLTag.h"
#include "TfrmEmoticons.h"

#include <QDateTime>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfrmBroadcastMsg::TfrmBroadcastMsg(TJabberSession& session, QWidget* parent)
    : TBroadcastForm(session, QStringLiteral("frmBroadcastMsg"), QStringLiteral("群发消息"), parent)
{
    auto* form = new QFormLayout;
    m_subject = new QLineEdit(this);
    m_subject->setObjectName(QStringLiteral("txtSendSubject"));
    form->addRow(QStringLiteral("主题:    "), m_subject);
    TopLayout()->addLayout(form);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    // The bar works on the base form's text box, which the base constructor has to have made by
    // now.
    m_format = new TFormatBar(bar, txtMsg());
    m_emoticons = new QToolButton(bar);
    m_emoticons->setObjectName(QStringLiteral("EmoticonsButton"));
    m_emoticons->setText(QStringLiteral("☺"));
    m_emoticons->setToolTip(QStringLiteral("表情图释"));
    bar->addWidget(m_emoticons);
    connect(m_emoticons, &QToolButton::clicked, this, &TfrmBroadcastMsg::EmoticonsButtonClick);
    BoxLayout()->addWidget(bar);
    m_format->FollowSelection();
}

void TfrmBroadcastMsg::SendClick()
{
    QList<TJabberRosterItem*> recipients;
    // This return and the one for a blank body come before close(), so the window stays open with
    // its text.
    if (!CheckInput(recipients))
        return;
    TExRichEdit* box = txtMsg();
    // The box ends lines with CR; the message's body uses line feeds.
    const QString body = PlainBody(box).replace(u'\r', u'\n').trimmed();
    if (body.isEmpty())
        return;
    // The recipient is left empty here because the loop below sets it for each contact; ID, body
    // and formatting are shared by all.
    auto message = TJabberMessage::CreateMsg(QString(), m_subject->text(), body, QStringLiteral("chat"));
    message->ID = m_session.GenerateID();
    message->Broadcast = true;
    message->Mine = true;
    message->Nick = m_session.Username();
    m_subject->setFocus();
    box->setFocus();
    // A new cursor stands at position 0, which becomes the anchor. characterCount() includes the
    // closing paragraph mark: "abc" counts 4, so the selection runs from 0 to 3.
    QTextCursor cursor(box->document());
    // The whole box: the body's codes and marks make it longer than the
    // document, whose every picture is one position.
    cursor.setPosition(box->document()->characterCount() - 1, QTextCursor::KeepAnchor);
    box->setTextCursor(cursor);
    message->SetRTF(box->SelectionRTF());

    const bool log = m_session.Prefs().GetBool(IMConst::PrefLog);
    for (const TJabberRosterItem* item : recipients) {
        message->ToJID = item->JabberID.Full();
        // Only the first recipient's address goes into the hash; later ones find the id set and
        // reuse it.
        if (ThreadId.isEmpty()) {
            const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("MMddyyyyHHmm"));
            ThreadId = Sha1Hash(stamp + message->ToJID + m_session.Username() + m_session.Server());
        }
        message->Thread = ThreadId;
        std::unique_ptr<TXMLTag> tag = message->GetTag();
        TXMLTag* x = tag->AddTag(QStringLiteral("x"));
        x->SetAttribute(QStringLiteral("xmlns"), QStringLiteral("jabber:x:event"));
        x->AddTag(QStringLiteral("composing"));
        // Plug-ins get a fresh copy of the body for each recipient. The tag is already built, so
        // what they contribute is the XML they return; if one throws, the message still goes out
        // without it.
        QString text = body;
        try {
            const QString extra = ChatObject().FireAfterMessage(text);
            if (!extra.isEmpty())
                tag->AddInsertedXML(extra);
        } catch (const EAutomationError& e) {
            qWarning("chat plug-in failed: %s", qUtf8Printable(e.Text()));
        }
        // The tag is given away here, so logging works from the message, and must do so before the
        // next pass changes its ToJID.
        m_session.SendTag(std::move(tag));
        if (log)
            LogMessage(m_session, *message);
    }
    close();
}

void TfrmBroadcastMsg::InsertEmoticon(bool firstSet, int index)
{
    ConfigEmoticons();
    const QString code = FindEmoticonImageCode(firstSet, index);
    if (code.isEmpty())
        return;
    // An empty box gets the blank too; SendClick trims it off the plain body.
    if (!txtMsg()->toPlainText().endsWith(u' '))
        txtMsg()->insertPlainText(QStringLiteral(" "));
    txtMsg()->insertPlainText(code);
}

void TfrmBroadcastMsg::EmoticonsButtonClick()
{
    TfrmEmoticons* picker = TfrmEmoticons::Instance();
    // The larger of hint and current size is used, since the position is worked out before the
    // picker is shown.
    const QSize size = picker->sizeHint().expandedTo(picker->size());
    const QPoint corner = m_emoticons->mapToGlobal(QPoint(m_emoticons->width(), m_emoticons->height()));
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().height() : 768;
    // The picker opens below the button if it fits. With a screen height of 768, a picker 200
    // high, a button 24 high and a corner at 700, 900 exceeds 768, so y becomes 768 - 200 - 24 =
    // 544.
    int y = corner.y();
    if (y + size.height() > screenHeight)
        y = screenHeight - size.height() - m_emoticons->height();
    // The picker's right edge lines up with the button's, unless that would put its left edge
    // below 0.
    picker->move(std::max(0, corner.x() - size.width()), y);
    // The picker comes from Instance() and is not made here, so each click points its callback at
    // this window before showing it.
    picker->SetOnSelect(this, [this](bool first, int picture) { InsertEmoticon(first, picture); });
    picker->show();
    picker->raise();
}

TfrmBroadcastMsg* ShowBroadcastMsg(const QList<TJabberRosterItem*>& checked)
{
    if (!MainSession)
        return nullptr;
    auto* form = new TfrmBroadcastMsg(*MainSession);
    ShowBroadcastForm(form, checked);
    return form;
}
