#pragma once

#include "TBroadcastForm.h"

// "群发短信": the text as an SMS to every checked contact through the main
// window's gateway call.
class TfrmBroadcastSMS : public TBroadcastForm
{
    Q_OBJECT
public:
    explicit TfrmBroadcastSMS(TJabberSession& session, QWidget* parent = nullptr);

    void SendClick() override;
};

TfrmBroadcastSMS* ShowBroadcastSMS(const QList<TJabberRosterItem*>& checked);
