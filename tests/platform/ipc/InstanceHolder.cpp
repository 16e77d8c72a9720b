// A stand-in for a running client: takes the instance lock and, unless told
// "nolisten", listens under the name; prints "ready" and then every message.
#include "InstanceServer.h"
#include "SingleInstanceLock.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString name = QString::fromLocal8Bit(argv[1]);
    const bool listen = !(argc > 2 && qstrcmp(argv[2], "nolisten") == 0);
    ipc::SingleInstanceLock lock(name);
    if (!lock.tryLock())
        return 3;
    ipc::InstanceServer server;
    QObject::connect(&server, &ipc::InstanceServer::messageReceived, [](ipc::InstanceMessage m) {
        std::printf("%u %lld %lld%s%s\n", m.message, static_cast<long long>(m.wParam),
                    static_cast<long long>(m.lParam), m.text.isEmpty() ? "" : " ", m.text.toUtf8().constData());
        std::fflush(stdout);
    });
    if (listen && !server.listen(name))
        return 4;
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
