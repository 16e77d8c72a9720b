#pragma once

#include "UpdateEntities.h"

#include <QString>
#include <memory>
#include <vector>

namespace tabledb {
class Database;
}

// Applies one kind of change of an announced update. Handlers write through
// the calling thread's connection of `database`, inside the run's transaction.
class TZarnUpdateHandler {
public:
    virtual ~TZarnUpdateHandler() = default;
    virtual QString ClassName() const { return QStringLiteral("TZarnUpdateHandler"); }
    virtual void HandleUpdate(const UpdateEntity& /*entity*/, tabledb::Database& /*database*/) {}
};

// The ordered handlers of the process; passes an entity to each in turn.
class TZarnUpdateHandlerManager : public TZarnUpdateHandler {
public:
    QString ClassName() const override { return QStringLiteral("TZarnUpdateHandlerManager"); }
    void AddHandler(std::unique_ptr<TZarnUpdateHandler> handler);
    void HandleUpdate(const UpdateEntity& entity, tabledb::Database& database) override;
    QStringList HandlerNames() const;

private:
    std::vector<std::pair<QString, std::unique_ptr<TZarnUpdateHandler>>> handlers_;
};

// Module and category changes: deleted rows go, known rows are rewritten,
// new rows are added. Only the tables change; the running navigation keeps
// its entries until the next start.
class TZarnModuleUpdateHandler : public TZarnUpdateHandler {
public:
    QString ClassName() const override { return QStringLiteral("TZarnModuleUpdateHandler"); }
    void HandleUpdate(const UpdateEntity& entity, tabledb::Database& database) override;
};
