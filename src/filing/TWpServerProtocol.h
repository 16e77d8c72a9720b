#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

// The working-paper server's line protocol: GBK lines ending in CR LF, fields
// joined by ",", the login name first; replies read up to LF.
namespace wpserver {

inline constexpr quint16 kDefaultPort = 9925;
inline constexpr qint64 kChunkSize = 32768;
inline constexpr qint64 kMaxLineBytes = 16384;
inline constexpr qint64 kMaxFileSize = 0x7fffffff;
// Upload rounds in a row whose count does not pass the highest count before
// them; that many end the upload as failed.
inline constexpr int kStalledRounds = 3;

inline const QString kLogin = QStringLiteral("<Login>");
inline const QString kSendFileToSvr = QStringLiteral("<SendFileToSvr>");
inline const QString kSendFileToClient = QStringLiteral("<SendFileToClient>");
inline const QString kBegin = QStringLiteral("<Begin>");
inline const QString kEnd = QStringLiteral("END");
inline const QString kBusy = QStringLiteral("-1");
inline const QString kResultOk = QStringLiteral("OK");

// Upload commands and the server's files.
inline const QString kSendList = QStringLiteral("<SendList>");
inline const QString kSendListCheck = QStringLiteral("<SendList>0");
inline const QString kGetFiles = QStringLiteral("<GetFiles>");
inline const QString kDataFile = QStringLiteral("<DataFile>");
inline const QString kListFile = QStringLiteral("root.zip");
inline const QString kDataPackFile = QStringLiteral("DataFile.zip");
inline const QString kRightsFile = QStringLiteral("RightList.zip");

// Any broken rule of the exchange: a bad reply, a time-out, a dropped
// connection, a field that cannot be sent.
class TWpProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The port setting as a number: empty or not a decimal port gives 9925.
quint16 PortOf(const QString& text);

// A decimal reply ("-1", "0", "32768"); nothing for any other text.
std::optional<qint64> ParseNumber(const QString& reply);

// A download reply "size|name": the size within 0..2^31-1 and the name
// reduced to its base name (a server names no folders of ours). Nothing when
// the reply is not of that form.
struct FileReply {
    qint64 Size = 0;
    QString Name;
};
std::optional<FileReply> ParseFileReply(const QString& reply);

// One client line, GBK with CR LF. A field holding ",", CR, LF or a character
// GBK lacks would change the line's meaning: TWpProtocolError.
QByteArray Line(const QStringList& fields);

// The reply side of a connection: bytes go in as they arrive, lines and raw
// pieces come out. A line longer than kMaxLineBytes throws TWpProtocolError.
class TWpReplyReader {
public:
    void Feed(const char* data, qsizetype size);
    // The next whole line without its LF and a CR before it, decoded from GBK;
    // nothing while its end has not arrived.
    std::optional<QString> TakeLine();
    // Up to `max` buffered raw bytes.
    QByteArray TakeRaw(qint64 max);
    qint64 Buffered() const { return buffer_.size() - start_; }

private:
    void compact();

    QByteArray buffer_;
    qsizetype start_ = 0;
};

} // namespace wpserver
