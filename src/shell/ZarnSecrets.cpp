#include "ZarnSecrets.h"

#include "Registry.h"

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

const ZarnSecrets& ZarnSecrets::Current()
{
    return current();
}

void ZarnSecrets::SetCurrent(const ZarnSecrets& secrets)
{
    current() = secrets;
}
