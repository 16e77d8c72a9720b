#pragma once

#include <QString>

// The services (gateways, rooms, directories) one server offers.
class TAgents
{
public:
    explicit TAgents(const QString& server) : m_server(server) {}
    const QString& Server() const { return m_server; }

private:
    QString m_server;
};
