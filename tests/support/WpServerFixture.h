#pragma once

#include "ServerProcess.h"

#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

// The working-paper server of tests/fixtures/wpserver on 127.0.0.1, with its
// state folder: scripted faults for the next connection, files to serve,
// rights rows, the uploads it received and the log of every line.
// The server knows the users "op1" (张三) and "op2" (李四): a login line
// must carry the name registered for its login name.
class WpServerFixture {
public:
    explicit WpServerFixture(const QString& password = QStringLiteral("wp-secret"));
    quint16 Port() const { return port_; }
    const QString& Password() const { return password_; }
    // Faults of the next connection (see wp_server.py).
    void Script(const QJsonObject& script) const;
    // A file the server hands out by name.
    void PutFile(const QString& name, const QByteArray& content) const;
    void RemoveFile(const QString& name) const;
    // The rows "RightList.zip" is built from: {"rights": [...], "sheets": [...]}.
    void SetRights(const QJsonObject& rights) const;
    // The last upload of that name as the server kept it.
    QByteArray Uploaded(const QString& name) const;
    // Every line received since the last ClearLog.
    QStringList Log() const;
    void ClearLog() const;
    // Waits (at most 20 s) until `count` connections have ended since the
    // last ClearLog; false on time-out.
    bool WaitClosed(int count = 1) const;

private:
    QString password_;
    QTemporaryDir state_;
    ServerProcess process_;
    quint16 port_ = 0;
};
