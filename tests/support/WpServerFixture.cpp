/*
 * Starts the working-paper server and talks to it through a shared state folder. Script, PutFile
 * and SetRights write files there for the server to read, while Uploaded and Log read back what it
 * left. WaitClosed polls that log, so a test can wait for a connection to end before it looks at
 * the results.
 */
#include "WpServerFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QFile>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Writes to a ".part" file beside the target and then renames it, making missing folders such as
// "files" on the way.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path + QStringLiteral(".part"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing flushes the buffered content, so the file is whole before it gets its final name.
    file.close();
    // QFile::rename does not overwrite, so an older file must go first.
    QFile::remove(path);
    // Renamed into place: the server never reads half a script.
    ASSERT_TRUE(QFile::rename(path + QStringLiteral(".part"), path));
}

} // namespace

// state_ is declared before process_, so the server is stopped before its folder is removed. A
// failed start leaves the port at 0 and marks the test as failed without ending it.
WpServerFixture::WpServerFixture(const QString& password) : password_(password)
{
    const QString script = QStringLiteral(ZARN_SOURCE_DIR "/tests/fixtures/wpserver/wp_server.py");
    const QString ready = process_.Start(QStringLiteral("/usr/bin/python3"),
                                         {script, QStringLiteral("--state"), state_.path(),
                                          QStringLiteral("--password"), password, QStringLiteral("--user"),
                                          QStringLiteral("op1=张三"), QStringLiteral("--user"),
                                          QStringLiteral("op2=李四")},
                                         QStringLiteral("PORT "), 60000);
    port_ = quint16(ready.mid(5).toUInt());
    EXPECT_NE(port_, 0) << "the working-paper server did not start: " << process_.Output().toStdString();
}

void WpServerFixture::Script(const QJsonObject& script) const
{
    writeFile(state_.filePath(QStringLiteral("script.json")), QJsonDocument(script).toJson());
}

void WpServerFixture::PutFile(const QString& name, const QByteArray& content) const
{
    writeFile(state_.filePath(QStringLiteral("files/") + name), content);
}

void WpServerFixture::RemoveFile(const QString& name) const
{
    QFile::remove(state_.filePath(QStringLiteral("files/") + name));
}

void WpServerFixture::SetRights(const QJsonObject& rights) const
{
    writeFile(state_.filePath(QStringLiteral("rights.json")), QJsonDocument(rights).toJson());
}

QByteArray WpServerFixture::Uploaded(const QString& name) const
{
    QFile file(state_.filePath(QStringLiteral("uploads/") + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList WpServerFixture::Log() const
{
    QFile file(state_.filePath(QStringLiteral("log.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Counts the log lines equal to "<closed>" since the log was last cleared. Call ClearLog before
// the connection under test, or earlier closings count too; a count of 0 returns at once.
bool WpServerFixture::WaitClosed(int count) const
{
    QDeadlineTimer deadline(20000);
    while (Log().count(QStringLiteral("<closed>")) < count) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

void WpServerFixture::ClearLog() const
{
    QFile::remove(state_.filePath(QStringLiteral("log.txt")));
}
