/*
 * Sends one HTTP GET from a worker thread and passes the numeric status on through the done
 * signal. EncodeMessage and FillTemplate are static helpers that need no thread: they let a caller
 * make texts fit for a URL and put them into a pattern. run() creates the manager, reply and timer
 * itself, so they belong to the worker thread, and it stores the status before emitting done.
 */
#include "TSMSThread.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

TSMSThread::TSMSThread(const QUrl& url, int timeoutMs, QObject* parent) : QThread(parent), m_url(url), m_timeoutMs(timeoutMs) {}

QByteArray TSMSThread::EncodeMessage(const QByteArray& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        // A plain char may be signed; 0xE4 would then be negative and index outside hex. Unsigned,
        // it gives "%E4".
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += char(c);
        } else if (c == ' ') {
            out += "%20";
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool TSMSThread::FillTemplate(const QString& pattern, const QStringList& texts, QString& url)
{
    QString out;
    int next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != u'%') {
            out += c;
            continue;
        }
        if (i + 1 >= pattern.size())
            return false;
        const QChar kind = pattern.at(++i);
        if (kind == u'%') {
            out += u'%';
        } else if (kind == u's' && next < texts.size()) {
            out += texts.at(next++);
        } else {
            return false;
        }
    }
    // Written only on success, so a rejected pattern leaves the caller's string alone.
    url = out;
    return true;
}

void TSMSThread::run()
{
    QNetworkAccessManager manager;
    QNetworkRequest request(m_url);
    // Covers a gateway that does not connect as well as one that does not answer.
    request.setTransferTimeout(m_timeoutMs);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, reply, &QNetworkReply::abort);
    // Twice the transfer time-out, 30 s by default; abort() finishes the reply, which ends the
    // loop.
    guard.start(m_timeoutMs * 2);
    if (!reply->isFinished())
        loop.exec();
    m_status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    delete reply;
    emit done(m_status);
}
