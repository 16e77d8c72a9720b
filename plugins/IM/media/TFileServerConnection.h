#pragma once

#include "TTicker.h"
#include "TZlibPipe.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <memory>

class QTcpSocket;
class TMivoFileServer;

// One accepted connection of the file server: inflates the request, reads
// one HTTP head, answers 404 or streams the file, deflated, then closes.
class TFileServerConnection : public QObject
{
    Q_OBJECT

public:
    // The request head may not be longer than this.
    static constexpr qsizetype MaxHead = 8 * 1024;
    static constexpr int IdleMs = 30000;

    TFileServerConnection(TMivoFileServer& server, QTcpSocket* socket);
    ~TFileServerConnection() override;

    // The bare file name a GET head asks for; empty for anything else.
    static QString RequestedName(const QByteArray& head);

private:
    void ReadRequest();
    void HandleHead(const QByteArray& head);
    void Reply(const QByteArray& head);
    void Pump();
    void Write(const QByteArray& data, bool finish = false);
    void Close();
    void Touch();

    TMivoFileServer& m_server;
    QTcpSocket* m_socket;
    TZlibPipe m_in{TZlibPipe::Mode::Inflate};
    TZlibPipe m_out{TZlibPipe::Mode::Deflate};
    QByteArray m_head;
    bool m_answered = false;
    bool m_served = false;
    bool m_closing = false;
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<TTicker> m_idle;
};
