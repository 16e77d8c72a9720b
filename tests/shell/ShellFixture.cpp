#include "ShellFixture.h"

#include "SystemConfigKey.h"
#include "TableQuery.h"
#include "ZarnSecrets.h"

void ShellFixture::SetUp()
{
    globals = std::make_unique<TZarnGlobals>(root.path());
    registry = std::make_unique<registry::Registry>(globals->EtcFolder());
    dm = std::make_unique<TZarnDM>(globals->DataFolder(), ZarnSecrets::Load(*registry));
    systemDM = std::make_unique<TSystemDM>(dm->Database());
    config = std::make_unique<TZarnSytemConfig>(*systemDM, *globals, *registry);
}

void ShellFixture::setRow(qint32 userId, const QString& key, const QString& value, const QString& defaultValue)
{
    tabledb::Query q(dm->Database(), QStringLiteral("update SystemConfig set Value=:v, DefaultValue=:d "
                                                    "where UserID=:u and Category=:c and Name=:n"));
    q.bind(QStringLiteral("v"), value)
        .bind(QStringLiteral("d"), defaultValue)
        .bind(QStringLiteral("u"), userId)
        .bind(QStringLiteral("c"), KeyCategory(key))
        .bind(QStringLiteral("n"), KeyName(key));
    ASSERT_EQ(q.exec(), 1) << "no row for " << key.toStdString();
}

int ShellFixture::rowCount(qint32 userId)
{
    tabledb::Query q(dm->Database(), QStringLiteral("select count(*) from SystemConfig where UserID=:u"));
    q.bind(QStringLiteral("u"), userId);
    q.next();
    return q.value(0).toInt();
}
