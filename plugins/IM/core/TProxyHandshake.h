#pragma once

#include <QByteArray>
#include <QString>

// The exchange that opens a tunnel through a proxy on a connected socket,
// before any XMPP byte: the client sends Request(), then feeds what the
// proxy answers until Feed() says Done or Failed.
class TProxyHandshake
{
public:
    enum class Result { NeedMore, Done, Failed };

    virtual ~TProxyHandshake() = default;

    virtual QByteArray Request() const = 0;
    // Consumes the proxy's reply from the front of `buffer`; whatever follows
    // the reply stays in it.
    virtual Result Feed(QByteArray& buffer) = 0;
    // What the proxy did not answer as it should, or said when it refused.
    const QString& Error() const { return m_error; }
    // The text of a connection the proxy closed before its reply was complete.
    virtual QString ClosedError() const = 0;

protected:
    Result Fail(const QString& error)
    {
        m_error = error;
        return Result::Failed;
    }

    QString m_error;
};
