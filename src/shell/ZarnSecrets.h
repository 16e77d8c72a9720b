#pragma once

#include <QByteArray>
#include <QString>

namespace registry {
class Registry;
}

// Keys and passwords the client needs but must not carry as constants: each
// is a value of the machine hive (key "Software\Zarn\Secrets") and falls back
// to the installation's documented default when absent.
struct ZarnSecrets {
    static constexpr const char* kRegistryKey = "Software\\Zarn\\Secrets";

    QByteArray DataFileKey;         // 8-byte DES key of data files
    QByteArray LegacyPasswordKey;   // 8-byte DES key of legacy local passwords
    QByteArray FormFileKey;         // 8-byte DES key of ZFD form files
    QString BeanTransportKey;       // DES pass phrase of security and update beans
    QString WebFilingTokenKey;      // DES pass phrase of the web filing token
    // Password of the main database: the installation's own, made at its
    // first start (CreateInstallationKey); the shared one until then.
    QString TablePassword;
    // The built-in table password every installation knows: databases made
    // before installations had their own, the delivered data and backups
    // that move between installations are encrypted with it.
    QString SharedTablePassword;
    QString ExportTablePassword;    // password of the export database and import packages
    QString PredecessorDbPassword;  // password of the predecessor program's database

    static ZarnSecrets Load(const registry::Registry& registry);

    // Gives the installation a table password of its own when its machine
    // settings hold none: random, kept in the machine hive (a file its owner
    // alone reads), so that a copy of the program does not open another
    // installation's database. False when it could not be stored; the
    // shared password then stays in use, as a key not kept would leave a
    // database that nothing opens again.
    static bool CreateInstallationKey(registry::Registry& registry);

    // The process's secrets as the entry sequence loaded them; the defaults
    // until then.
    static const ZarnSecrets& Current();
    static void SetCurrent(const ZarnSecrets& secrets);
};
