/*
 * Moves configuration values between the stored rows and a property grid, and checks what was
 * typed before it is saved. A row's name is its category, an underscore and its key; saving and
 * the checks split it at the first underscore, so that name links grid, declared keys and table.
 * The checks return a message, empty when the save may go on. SaveConfigGrid runs none of them
 * itself, so its caller checks first. The address test works on plain copies of rows and reports
 * through a callback, touching neither grid nor window.
 */
#include "ConfigGridRows.h"

#include "SystemConfigKey.h"
#include "TZarnSytemConfig.h"
#include "TableQuery.h"
#include "UrlProbe.h"
#include "ZarnMessageBox.h"

namespace {

// The stored rows mark "no value" with an empty text as well as with null.
QVariant storedValue(const QVariant& value)
{
    // The trim serves the test only: a value with content comes back with its surrounding blanks.
    return value.isNull() || value.toString().trimmed().isEmpty() ? QVariant() : value;
}

// Rows that hold a secret are typed into a masked editor.
bool isSecretName(const QString& name)
{
    // Matches the end of the key, case-sensitively: "PASSWORD" is masked, "PASSWORDHINT" would not
    // be.
    return name.endsWith(QLatin1String("PASSWORD")) || name.endsWith(QLatin1String("PSW"));
}

// The declared key of a grid row ("CATEGORY_NAME"), if the cache knows it.
const ConfigKeyInfo* keyInfoOfRow(const QString& rowName)
{
    // Only the first underscore turns into the dot of a declared name: "PROXY_PORT" is looked up
    // as "PROXY.PORT", and "A_B_C" would be "A.B_C".
    const qsizetype split = rowName.indexOf(QLatin1Char('_'));
    if (split < 0)
        return nullptr;
    const QString dotted = rowName.left(split) + QLatin1Char('.') + rowName.mid(split + 1);
    for (const ConfigKeyInfo& info : AllConfigKeys())
        if (dotted.compare(QLatin1String(info.name), Qt::CaseInsensitive) == 0)
            return &info;
    // Null is an ordinary answer, since a stored row need not have a declared key; callers must
    // test for it.
    return nullptr;
}

// Keys that store an emptied text as "nil" show it empty, as the
// configuration cache reads it.
QVariant shownValue(const QString& rowName, const QVariant& value)
{
    // Undeclared rows and keys of other types show their stored text unchanged, even if it reads
    // "nil".
    const ConfigKeyInfo* info = keyInfoOfRow(rowName);
    if (value.isNull() || !info || info->type != ConfigType::NilText)
        return value;
    const QString text = NilEncode(value.toString(), NilDirection::Read);
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Typed values can be empty strings or spaces as well as null, so the checks test through this
// rather than isNull alone.
bool blank(const QVariant& value)
{
    return value.isNull() || value.toString().trimmed().isEmpty();
}

// The keys that hold a port (PROXY.PORT, SYSTEM.IMSERVERPORT,
// SERVER.REMOTEPORT), by their name after the category.
const QStringList kPortKeyNames = {
    QStringLiteral("PORT"),
    QStringLiteral("IMSERVERPORT"),
    QStringLiteral("REMOTEPORT"),
};

// Both ends are allowed. The check and its message use the same two constants, so they cannot
// drift apart.
constexpr int kLowestPort = 1;
constexpr int kHighestPort = 65535;

// Blank and "nil" (how the table stores an emptied text) hold no port.
bool holdsNoPort(const QVariant& value)
{
    // ProxyCheckMessage also uses this test for address, user name and password, so a change here
    // reaches more than ports. "nil" is matched in lower case only.
    return blank(value) || value.toString().trimmed() == QLatin1String("nil");
}

bool validPort(const QVariant& value)
{
    // toInt accepts a leading sign, so "+80" would pass as 80 if the text were not tested as well.
    // "80" and " 80 " pass; "0", "65536" and "80a" do not. Blank fails too, which is why callers
    // ask holdsNoPort first.
    const QString text = value.toString().trimmed();
    bool number = false;
    const int port = text.toInt(&number);
    return number && !text.startsWith(QLatin1Char('+')) && !text.startsWith(QLatin1Char('-')) &&
           port >= kLowestPort && port <= kHighestPort;
}

QString portRangeMessage(const QString& caption)
{
    return QStringLiteral("%1必须是%2到%3之间的整数").arg(caption).arg(kLowestPort).arg(kHighestPort);
}

bool showWarning(QWidget* parent, const QString& message)
{
    // The result means "may go on": true without a box for an empty message, false once the
    // warning was shown.
    if (message.isEmpty())
        return true;
    ZarnMessageBox::Show(parent, message, QStringLiteral("系统提示"), ZarnMessageBox::Icon::Warning);
    return false;
}

const QStringList kServiceRowNames = {
    QStringLiteral("SYSTEM_ZARNSERVICEURLTAX"),
    QStringLiteral("SYSTEM_ZARNSERVICEURLDATA"),
    QStringLiteral("SYSTEM_ZARNSERVICEURLSUPPORT"),
    QStringLiteral("SYSTEM_ZARNSERVICEURLSECURITY"),
};

} // namespace

void FillConfigGrid(ZarnPropertyGrid& grid, TZarnSytemConfig& config, qint32 userId)
{
    // Clearing by tag lets the grid be filled again without duplicates and leaves rows that carry
    // another tag in place.
    grid.RemoveRowsWithTag(kConfigRowTag);
    const QMap<QString, QString> categories = config.GetCategories(QString());
    for (auto it = categories.cbegin(); it != categories.cend(); ++it) {
        const QString& category = it.key();
        std::unique_ptr<tabledb::Query> rows = config.OpenCategory(userId, category);
        bool added = false;
        while (rows->next()) {
            // The heading waits for the first stored row, so a category without rows never
            // appears. It is added before the Internal test, so a category of internal rows only
            // does get one, which is taken out again after the loop.
            if (!added) {
                grid.AddCategory(category, it.value(), kConfigRowTag);
                added = true;
            }
            if (rows->value(QStringLiteral("Internal")).toInt() != 0)
                continue;
            const QString key = rows->value(QStringLiteral("Name")).toString();
            const QString name = category + QLatin1Char('_') + key;
            const QVariant description = rows->value(QStringLiteral("Description"));
            grid.AddEditor(category, name, rows->value(QStringLiteral("Label")).toString(),
                           isSecretName(key) ? ZarnPropertyGrid::Editor::Password : ZarnPropertyGrid::Editor::Text,
                           kConfigRowTag, description.isNull() ? QString() : description.toString());
            // The stored value wins over the default, and a blank one gives way to it. "nil" is
            // not blank, so a text the user emptied does not fall back to its default; shownValue
            // then turns it into an empty row.
            QVariant value = storedValue(rows->value(QStringLiteral("Value")));
            if (value.isNull())
                value = storedValue(rows->value(QStringLiteral("DefaultValue")));
            grid.SetValue(name, shownValue(name, value));
        }
        if (added && grid.EditorCountIn(category) == 0)
            grid.RemoveCategory(category);
    }
}

// Call it after FillConfigGrid, because it only touches rows that already exist. The lock also
// matters later: SaveConfigGrid and the checks pass over read-only rows, so the global values
// shown here are not copied into the user's rows.
bool LockGloballyReadRows(ZarnPropertyGrid& grid, TZarnSytemConfig& config)
{
    bool locked = false;
    for (const ConfigKeyInfo& info : AllConfigKeys()) {
        if (info.scope != ConfigScope::Global)
            continue;
        const QString key = QLatin1String(info.name);
        // Rebuilds the name FillConfigGrid gave the row: "PROXY.PORT" becomes "PROXY_PORT".
        const QString name = KeyCategory(key) + QLatin1Char('_') + KeyName(key);
        if (!grid.HasRow(name))
            continue;
        grid.SetValue(name, storedValue(config.GetGlobalValue(key)));
        grid.SetReadOnly(name, true);
        locked = true;
    }
    return locked;
}

void SaveConfigGrid(const ZarnPropertyGrid& grid, TZarnSytemConfig& config, qint32 userId)
{
    for (const QString& name : grid.EditorNames()) {
        const QVariant value = grid.Value(name);
        const qsizetype split = name.indexOf(QLatin1Char('_'));
        // A null value writes nothing, so the stored row stays as it was; an empty text that is
        // not null is written. For example, "PROXY_PORT" holding 8080 is written as category
        // "PROXY", key "PORT", text "8080".
        if (value.isNull() || split < 0 || grid.IsReadOnly(name))
            continue;
        config.WriteValue(userId, name.left(split), name.mid(split + 1), value.toString());
    }
}

// Null values are recorded too, so an empty row has an entry and RefreshUneditedRows can tell it
// from a row that is absent.
GridValues GridSnapshot(const ZarnPropertyGrid& grid)
{
    GridValues values;
    for (const QString& name : grid.EditorNames())
        values.insert(name, grid.Value(name));
    return values;
}

void RefreshUneditedRows(ZarnPropertyGrid& grid, GridValues& loaded, const GridValues& fresh)
{
    for (const QString& name : grid.EditorNames()) {
        const auto was = loaded.constFind(name);
        const auto now = fresh.constFind(name);
        // With "80" loaded and "8080" fresh, a row still showing "80" takes "8080". A row the user
        // changed to "81" stays, and its loaded value stays "80", so it still counts as edited
        // next time. Rows that either map lacks are left alone.
        if (was == loaded.cend() || now == fresh.cend() || grid.Value(name) != *was)
            continue;
        grid.SetValue(name, *now);
        // Reads the value back from the grid instead of storing the fresh one, because the next
        // comparison is made against what the grid returns.
        loaded.insert(name, grid.Value(name));
    }
}

QString PortCheckMessage(const ZarnPropertyGrid& grid)
{
    for (const QString& name : grid.EditorNames()) {
        const QVariant value = grid.Value(name);
        // The section after the first underscore is the key, so "SYSTEM_IMSERVERPORT" is found as
        // "IMSERVERPORT". Read-only rows pass, as they are not saved.
        if (kPortKeyNames.contains(name.section(QLatin1Char('_'), 1)) && !grid.IsReadOnly(name) &&
            !holdsNoPort(value) && !validPort(value))
            return portRangeMessage(grid.Caption(name));
    }
    return {};
}

QString StoredProxyCheckMessage(const ZarnPropertyGrid& grid)
{
    const ProxyRowNames names{QStringLiteral("PROXY_PROXYTYPE"), QStringLiteral("PROXY_HOST"),
                              QStringLiteral("PROXY_PORT"),      QStringLiteral("PROXY_NEEDPROXYAUTHENTICATION"),
                              QStringLiteral("PROXY_USERNAME"),  QStringLiteral("PROXY_PASSWORD")};
    if (!grid.HasRow(names.type) || grid.IsReadOnly(names.type))
        return {};
    // As the proxy page's list offers them: a connection type 0 to 5, and the
    // password switch on or off; blank is the stored default.
    const QVariant type = grid.Value(names.type);
    // The type is judged as text because toInt would turn "abc" into 0, a direct connection.
    // Exactly one digit passes, so "05" and "6" are refused.
    const QString typeText = blank(type) ? QString() : type.toString().trimmed();
    const bool typeDigit = typeText.size() == 1 && typeText.at(0) >= QLatin1Char('0') && typeText.at(0) <= QLatin1Char('5');
    if (!typeText.isEmpty() && !typeDigit)
        return QStringLiteral("%1必须是0到5之间的整数（0 直接连接，1 Socks4，2 Socks4a，3 Socks5，4 HTTP，5 使用浏览器设置）")
            .arg(grid.Caption(names.type));
    if (grid.HasRow(names.needPassword)) {
        const QVariant need = grid.Value(names.needPassword);
        const QString needText = blank(need) ? QString() : need.toString().trimmed();
        if (!needText.isEmpty() && needText != QLatin1String("0") && needText != QLatin1String("1"))
            return QStringLiteral("%1必须是0或1").arg(grid.Caption(names.needPassword));
    }
    // A blank type must end here: ProxyCheckMessage takes a null type for one that uses a proxy
    // and would ask for an address.
    if (typeText.isEmpty())
        return {};
    return ProxyCheckMessage(grid, names);
}

QString TypedRowsCheckMessage(const ZarnPropertyGrid& grid)
{
    for (const QString& name : grid.EditorNames()) {
        const ConfigKeyInfo* info = keyInfoOfRow(name);
        const QVariant value = grid.Value(name);
        // Blank rows leave here, so both flag types can share one test below.
        if (!info || grid.IsReadOnly(name) || blank(value))
            continue;
        const QString text = value.toString().trimmed();
        switch (info->type) {
        case ConfigType::Bool:
        case ConfigType::BlankTrueBool:
            if (text != QLatin1String("0") && text != QLatin1String("1"))
                return QStringLiteral("%1必须是0或1").arg(grid.Caption(name));
            break;
        case ConfigType::Int32: {
            bool number = false;
            // toInt also enforces the 32-bit range: 2147483647 passes, 2147483648 does not. A
            // minus sign is allowed, a plus sign is refused.
            text.toInt(&number);
            if (!number || text.startsWith(QLatin1Char('+')))
                return QStringLiteral("%1必须是整数").arg(grid.Caption(name));
            break;
        }
        default:
            break;
        }
    }
    return {};
}

QString ConfigRowsCheckMessage(const ZarnPropertyGrid& grid)
{
    // The list is built before the loop starts, so all three checks run each time; their order
    // only decides which message is shown first.
    for (const QString& message : {PortCheckMessage(grid), StoredProxyCheckMessage(grid), TypedRowsCheckMessage(grid)})
        if (!message.isEmpty())
            return message;
    return {};
}

bool CheckPortRows(QWidget* parent, const ZarnPropertyGrid& grid)
{
    // Covers the proxy and typed rows as well as the ports.
    return showWarning(parent, ConfigRowsCheckMessage(grid));
}

void AddProxyRows(ZarnPropertyGrid& grid, const QString& category, const QString& categoryCaption,
                  const ProxyRowNames& names)
{
    using Editor = ZarnPropertyGrid::Editor;
    grid.AddCategory(category, categoryCaption);
    // The numbers are the stored types that ApplyConnectionTypeRule and the proxy checks test for,
    // so they must change together.
    const ZarnPropertyGrid::Choices types = {
        {0, QStringLiteral("直接连接")},      {1, QStringLiteral("使用Socks4代理")}, {2, QStringLiteral("使用Socks4a代理")},
        {3, QStringLiteral("使用Socks5代理")}, {4, QStringLiteral("使用HTTP代理")},   {5, QStringLiteral("使用浏览器设置")},
    };
    // The 0 is the row's tag; it differs from kConfigRowTag, so FillConfigGrid does not remove
    // this row.
    grid.AddEditor(category, names.type, QStringLiteral("连接方式"), Editor::List, 0, {}, types);
    grid.AddEditor(category, names.host, QStringLiteral("地址"), Editor::Text);
    // Free text, checked at the save as every port row is: an editor that
    // drops what is not a digit turns "-1" into port 1 unseen.
    grid.AddEditor(category, names.port, QStringLiteral("端口"), Editor::Text);
    grid.AddEditor(category, names.needPassword, QStringLiteral("需要密码验证"), Editor::CheckBox);
    grid.AddEditor(category, names.userName, QStringLiteral("用户名"), Editor::Text);
    grid.AddEditor(category, names.password, QStringLiteral("密码"), Editor::Password);
}

// Works from the grid's current values, so it has to run again whenever the type or the password
// box changes.
void ApplyConnectionTypeRule(ZarnPropertyGrid& grid, const ProxyRowNames& names)
{
    const QVariant type = grid.Value(names.type);
    // A null type would also convert to 0, so isNull is asked first; a type not yet chosen leaves
    // the rows editable.
    const bool direct = !type.isNull() && (type.toInt() == 0 || type.toInt() == 5);
    if (direct) {
        for (const QString* row : {&names.host, &names.port, &names.needPassword, &names.userName, &names.password}) {
            // The password box is unticked rather than emptied; the other four rows become null.
            grid.SetValue(*row, *row == names.needPassword ? QVariant(false) : QVariant());
            grid.SetReadOnly(*row, true);
        }
        return;
    }
    grid.SetReadOnly(names.host, false);
    grid.SetReadOnly(names.port, false);
    grid.SetReadOnly(names.needPassword, false);
    // Unticking the box locks user name and password but keeps what they hold.
    const bool needPassword = grid.Value(names.needPassword).toBool();
    grid.SetReadOnly(names.userName, !needPassword);
    grid.SetReadOnly(names.password, !needPassword);
}

void LoadProxyRows(ZarnPropertyGrid& grid, const ProxyRowNames& names, const TZarnSytemConfig& config)
{
    grid.SetValue(names.type, config.Text(ConfigKey::ProxyType));
    for (const auto& [row, key] : {std::pair{&names.host, ConfigKey::ProxyHost},
                                   std::pair{&names.port, ConfigKey::ProxyPort},
                                   std::pair{&names.userName, ConfigKey::ProxyUserName},
                                   std::pair{&names.password, ConfigKey::ProxyPassword}}) {
        const QString text = config.Text(key);
        grid.SetValue(*row, text.isEmpty() ? QVariant() : QVariant(text));
    }
    grid.SetValue(names.needPassword, config.Flag(ConfigKey::NeedProxyAuthentication));
    // Must come last, since the rule reads the type and the password box set above. For types 0
    // and 5 it empties the rows just filled.
    ApplyConnectionTypeRule(grid, names);
}

QString ProxyCheckMessage(const ZarnPropertyGrid& grid, const ProxyRowNames& names)
{
    const QVariant type = grid.Value(names.type);
    if (!type.isNull() && (type.toInt() == 0 || type.toInt() == 5))
        return {};
    // The stored rows say "nil" for an emptied text: no value either.
    if (holdsNoPort(grid.Value(names.host)))
        return QStringLiteral("请输入地址");
    // Asked before the range check, so that a missing port gets its own message instead of the
    // range one.
    if (holdsNoPort(grid.Value(names.port)))
        return QStringLiteral("请输入端口");
    if (!validPort(grid.Value(names.port)))
        return portRangeMessage(grid.Caption(names.port));
    if (grid.Value(names.needPassword).toBool()) {
        if (holdsNoPort(grid.Value(names.userName)))
            return QStringLiteral("请输入用户名");
        if (holdsNoPort(grid.Value(names.password)))
            return QStringLiteral("请输入密码");
    }
    return {};
}

bool CheckProxyRows(QWidget* parent, const ZarnPropertyGrid& grid, const ProxyRowNames& names)
{
    return showWarning(parent, ProxyCheckMessage(grid, names));
}

void RunAddressTest(const std::vector<AddressTestRow>& rows, const AddressTestProxy& proxy,
                    const std::function<void(const QString&)>& addLine, int probeTimeoutMs)
{
    int tested = 0;
    int failed = 0;
    for (const AddressTestRow& row : rows) {
        // An empty row is reported but counts neither as tested nor as failed.
        if (row.value.isNull()) {
            addLine(QStringLiteral("配置项[") + row.caption + QStringLiteral("]不能为空，请输入！"));
            continue;
        }
        if (!row.name.contains(QLatin1Char('_')))
            continue;
        const QString value = row.value.toString();
        if (!kServiceRowNames.contains(row.name) && !value.startsWith(QLatin1String("http://")))
            continue;
        addLine(QStringLiteral("正在测试[") + row.caption + QStringLiteral("]："));
        addLine(value);
        const bool reachable = proxy.on ? IsUrlReachableViaProxy(value, proxy.address, proxy.userName,
                                                                 proxy.password, probeTimeoutMs)
                                        : IsUrlReachable(value, probeTimeoutMs);
        ++tested;
        if (!reachable)
            ++failed;
        addLine(reachable ? QStringLiteral("测试成功。") : QStringLiteral("测试失败，无法连接地址！"));
        addLine(QString());
    }
    addLine(QStringLiteral("测试完成，共测试") + QString::number(tested) + QStringLiteral("项。"));
    if (failed > 0)
        addLine(QStringLiteral("有") + QString::number(failed) + QStringLiteral("项测试失败，请仔细检查是否填写有误！"));
}
