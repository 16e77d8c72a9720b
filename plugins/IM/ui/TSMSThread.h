#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>
#include <QUrl>

// One GET of the SMS gateway's URL on a thread of its own; the answer is not
// read beyond its status. The request ends at the time-out when the gateway
// does not connect or answer. Holds no window.
class TSMSThread : public QThread
{
    Q_OBJECT
public:
    explicit TSMSThread(const QUrl& url, int timeoutMs = 15000, QObject* parent = nullptr);

    // Letters and digits stay, a blank becomes "%20", every other byte
    // "%" and two upper-case hexadecimal digits.
    static QByteArray EncodeMessage(const QByteArray& bytes);
    // The template with its "%s" filled by the texts in order ("%%" is a
    // percent sign); false for any other "%" form or more "%s" than texts.
    static bool FillTemplate(const QString& pattern, const QStringList& texts, QString& url);

    // The HTTP status of the answer, 0 when none came.
    int Status() const { return m_status; }

signals:
    void done(int status);

protected:
    void run() override;

private:
    QUrl m_url;
    int m_timeoutMs;
    int m_status = 0;
};
