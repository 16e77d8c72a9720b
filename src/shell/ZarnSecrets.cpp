#include "ZarnSecrets.h"

#include "Registry.h"

#include <QRandomGenerator>
#include <exception>

namespace {

using Values = QHash<QString, QString>;

// A value of the machine hive's secrets key, or the default.
QString read(const Values& values, const char* name, const char* fallback)
{
    return values.value(QString::fromLatin1(name).toLower(), QLatin1String(fallback));
}

// A DES key is kept as 16 hexadecimal digits; a value that is not one falls
// back to the default rather than giving a short key.
QByteArray readKey(const Values& values, const char* name, const char* fallbackHex)
{
    const QByteArray key = QByteArray::fromHex(read(values, name, fallbackHex).toLatin1());
    return key.size() == 8 ? key : QByteArray::fromHex(fallbackHex);
}

ZarnSecrets load(const registry::Registry* hives)
{
    // One read of the hive for all of them.
    const Values reg = hives ? hives->hive(registry::Root::LocalMachine).values(QLatin1String(ZarnSecrets::kRegistryKey))
                                : Values();
    ZarnSecrets s;
    s.DataFileKey = readKey(reg, "DataFileKey", "5C4B08E745D83A39");
    s.LegacyPasswordKey = readKey(reg, "LegacyPasswordKey", "852A0963CEDA53D1");
    s.FormFileKey = readKey(reg, "FormFileKey", "3F70DE64A1945053");
    s.BeanTransportKey = read(reg, "BeanTransportKey", "37259146");
    s.WebFilingTokenKey = read(reg, "WebFilingTokenKey", "60913570");
    s.SharedTablePassword = QStringLiteral("GreenKiteFliesLow");
    s.TablePassword = read(reg, "TablePassword", "GreenKiteFliesLow");
    s.ExportTablePassword = read(reg, "ExportTablePassword", "SlowBoatCrossesLakesXY");
    s.PredecessorDbPassword = read(reg, "PredecessorDbPassword", "bluestorm");
    return s;
}

ZarnSecrets& current()
{
    static ZarnSecrets secrets = load(nullptr);
    return secrets;
}

} // namespace

ZarnSecrets ZarnSecrets::Load(const registry::Registry& reg)
{
    return load(&reg);
}

bool ZarnSecrets::CreateInstallationKey(registry::Registry& reg)
{
    registry::IniHive& machine = reg.hive(registry::Root::LocalMachine);
    const QString key = QLatin1String(kRegistryKey);
    const QString name = QStringLiteral("TablePassword");
    if (machine.read(key, name))
        return true;
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    const QString password =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
    try {
        machine.write(key, name, password);
    } catch (const std::exception&) {
        return false;
    }
    // Only a key that reads back is one the next start finds.
    return machine.read(key, name) == password;
}

const ZarnSecrets& ZarnSecrets::Current()
{
    return current();
}

void ZarnSecrets::SetCurrent(const ZarnSecrets& secrets)
{
    current() = secrets;
}
