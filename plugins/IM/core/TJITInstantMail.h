#pragma once

#include "TJabberIBBTask.h"

// Offers an instant mail in-band: the offer names the mail file; the
// peer's "result" under the offer's id is its acceptance.
class TJITSendInstantMail : public TJabberIBBTask
{
public:
    TJITSendInstantMail(TJabberIBBController& controller, const QString& sid, const QString& peer,
                        const QString& fileName);

    const QString& FileName() const { return m_fileName; }
    std::function<void()> OnAccepted;

    // The offer: a "set" under the caller's id with `taskinfo` of task type
    // "sendinstantmail" and the file name.
    void Request(const QString& id);
    void DoAccepted();

private:
    QString m_fileName;
};

// Receives an instant mail in-band.
class TJITRcvInstantMail : public TJabberIBBTask
{
public:
    using TJabberIBBTask::TJabberIBBTask;
    // The acceptance: a "result" under the offer's id.
    void Acknowledge(const QString& id);
};
