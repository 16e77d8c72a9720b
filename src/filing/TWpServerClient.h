#pragma once

#include "TWpServerProtocol.h"

#include <QString>
#include <chrono>
#include <functional>

// Where the working-paper server is and who logs in, read from the
// configuration at each connection.
struct TWpServerSettings {
    QString Host;
    QString Port;  // decimal text; empty or not a number gives 9925
    QString Password;
    QString LoginName;  // LOGIN.LOGINNAME, first field of every line
    QString UserName;   // the current platform user's name
};

// The limits of one window's exchanges. Tests and benchmarks shorten them.
struct TWpServerLimits {
    int BusyResends = 3601;
    std::chrono::milliseconds ReplyTimeout{60000};
    // The connection attempt is bounded too: a host that swallows the
    // handshake must not hold the window.
    std::chrono::milliseconds ConnectTimeout{15000};
    // After each busy reply and after each uploaded chunk.
    std::chrono::milliseconds Pause{100};
};

// The login's answer.
enum class TWpLogin {
    Accepted,
    NotConfigured,  // "-111"
    BadPassword,    // "-222"
    Refused,        // "-333"
    Other,          // any other text
    NoConnection,   // the connection or the login line failed
};

// How one upload or download ended.
struct TWpOutcome {
    enum Status {
        Ok,           // upload: result "OK"; download: the file is in place
        NotOk,        // upload: another result (in Text)
        Nothing,      // download: "0"
        Missing,      // download: "-111"
        NoLogin,      // connect or login failed (see Login)
        Busy,         // every resend was answered "-1"
        Failed,       // the exchange broke after the connection was made
    };
    Status Result = Failed;
    TWpLogin Login = TWpLogin::Accepted;
    QString Text;  // the upload's result line; the downloaded file's path
};

// A blocking client of the working-paper server. One exchange per
// connection: connect, log in, move one file, "END", disconnect. Meant for a
// worker thread; it touches no widget. The pause is injected so that tests
// and benchmarks run without the protocol's 100 ms waits.
class TWpServerClient {
public:
    using Pause = std::function<void(std::chrono::milliseconds)>;

    explicit TWpServerClient(TWpServerSettings settings, TWpServerLimits limits = {}, Pause pause = {});
    ~TWpServerClient();
    TWpServerClient(const TWpServerClient&) = delete;
    TWpServerClient& operator=(const TWpServerClient&) = delete;

    // Connects (an open connection is kept) and logs in. A refused login
    // closes the connection.
    TWpLogin Connect();
    bool Connected() const { return fd_ >= 0; }
    void Disconnect();

    // Uploads the file under its base name with the command.
    TWpOutcome SendFile(const QString& file, const QString& command);
    // Downloads a server file into `folder` (created when missing, its files
    // deleted first); Text is the local path once the whole file arrived.
    TWpOutcome GetFile(const QString& serverName, const QString& folder);

private:
    void open();
    void sendLine(const QStringList& fields);
    void sendRaw(const char* data, qint64 size);
    QString readLine();
    qint64 readNumber();
    QByteArray readRaw(qint64 size);
    void fill();
    void pause();
    void endExchange(const QString& direction);
    // Connects, runs the body, ends the exchange whatever happened.
    TWpOutcome exchange(const QString& direction, const std::function<void(TWpOutcome&)>& body);
    QString announce(const QStringList& fields, bool& busy);

    TWpServerSettings settings_;
    TWpServerLimits limits_;
    Pause pause_;
    int fd_ = -1;
    wpserver::TWpReplyReader reader_;
};

class TZarnSytemConfig;
// The stored server settings (SERVER.REMOTEIP, SERVER.REMOTEPORT,
// SERVER.REMOTEPSW, LOGIN.LOGINNAME) with the user's name.
TWpServerSettings StoredWpServerSettings(const TZarnSytemConfig& config, const QString& userName);
