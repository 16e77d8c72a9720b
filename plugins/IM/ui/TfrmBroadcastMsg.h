#pragma once

#include "TBroadcastForm.h"

class QLineEdit;
class QToolBar;
class QToolButton;
class TFormatBar;

// "群发消息": one formatted chat message, marked as a broadcast, to every
// checked contact: one id for the whole send and one thread id for the
// window's life. Emoticons go into the text as their codes.
class TfrmBroadcastMsg : public TBroadcastForm
{
    Q_OBJECT
public:
    explicit TfrmBroadcastMsg(TJabberSession& session, QWidget* parent = nullptr);

    void SendClick() override;
    // The picker's callback: the code of the first table entry showing that
    // picture, after a blank unless the text ends in one.
    void InsertEmoticon(bool firstSet, int index);
    void EmoticonsButtonClick();

    QLineEdit* txtSendSubject() const { return m_subject; }
    TFormatBar& FormatBar() const { return *m_format; }
    QToolButton* EmoticonsButton() const { return m_emoticons; }

    // Made from the first recipient of the first send, then kept.
    QString ThreadId;

private:
    QLineEdit* m_subject = nullptr;
    TFormatBar* m_format = nullptr;
    QToolButton* m_emoticons = nullptr;
};

TfrmBroadcastMsg* ShowBroadcastMsg(const QList<TJabberRosterItem*>& checked);
