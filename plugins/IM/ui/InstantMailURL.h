#pragma once

#include "TInstantMailFetch.h"

#include <QString>

// Fetches the mail an "instantmailto:" request of `senderJid` names (the
// request's iq id `iqId`) from the sender's one-shot file server into the
// received-mail folder, answers the request with a result as soon as the
// connection is up, and opens the mail (TInstantForm::OpenInstantMail) when
// it is stored. A refused or
// failed fetch answers an error 404 "无法连接" and shows nothing. Mail from a
// blocked sender and names unsafe as file names are refused. Returns at
// once; the fetch runs on a worker.
void ReceiveInstantMailURL(const QString& senderJid, const QString& url, const QString& iqId,
                           const TInstantMailFetch::Limits& limits = {});
