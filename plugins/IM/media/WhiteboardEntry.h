#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class TfrmMivoWB;
class TJabberIBBController;
class TMediaContext;
class TMivoBaseUDPTask;
class TXMLTag;

// Where the shared whiteboard enters: the one board of a media context (of
// the process, for the main session), opened by the user, by an accepted
// invitation or offer, and fed by in-band pieces.
namespace WhiteboardEntry {

// "whiteboard" offers of the context open the invited board.
void TakeWhiteboardOffers(TMediaContext& context);
// In-band pieces of task type "whiteboard" on the controller reach the
// context's board.
void TakeWhiteboardPieces(TJabberIBBController& controller, TMediaContext& context);

// The open board of the context, nullptr when none.
TfrmMivoWB* Current(const TMediaContext& context);

// The user opens a board with the JID (a bare JID is completed from its
// presences); nullptr when the board did not come about.
TfrmMivoWB* OpenWhiteboard(TMediaContext& context, const QString& jid);
// The user accepted an invitation over "Mivo:iq:udp"; the board takes the task.
TfrmMivoWB* AcceptWhiteboardUDP(TMediaContext& context, TMivoBaseUDPTask* task, const QString& from, const QString& id,
                                const QStringList& hosts);
// The user accepted a "whiteboard:" offer: a board that sends and receives nothing.
TfrmMivoWB* AcceptWhiteboardOOB(TMediaContext& context, const QString& from, const QString& url, const QString& id);
void HandleWhiteboardIBBPacket(TMediaContext& context, TXMLTag& packet);

} // namespace WhiteboardEntry
