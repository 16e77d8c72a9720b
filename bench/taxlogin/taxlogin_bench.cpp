// A first taxpayer login: authentication, download of a 500-property
// account document and the local user, account, properties and link made
// from it in one transaction, against the back-end fixture. The anchor, in
// the same run: curl posting the same two requests to the same fixture plus
// the sqlcipher shell running the same inserts in one transaction.
#include "TableDatabase.h"
#include "BeanWireCodec.h"
#include "BenchSupport.h"
#include "InstallationTables.h"
#include "ManualTiming.h"
#include "ServiceEndpoints.h"
#include "SoapClient.h"
#include "TAccountDM.h"
#include "TUserDM.h"
#include "TXmlDDocument.h"
#include "TXmlDElement.h"
#include "TZarnAccountHelper.h"
#include "TZarnCommonXmlBean.h"
#include "TZarnDM.h"
#include "TZarnGlobals.h"
#include "TZarnSytemConfig.h"
#include "TZarnTaxAccountHelper.h"
#include "TZarnUserHelper.h"
#include "TZarnUserProfile.h"
#include "TZarnXMLBeanParser.h"
#include "TZarnXMLBeanServiceInvoker.h"
#include "TableQuery.h"
#include "TaxAccountDocument.h"
#include "ZarnSecrets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

namespace {

// insertScript writes this login and password out again as literals in its Account row, so a
// change here has to be made there too.
const QString kLogin = QStringLiteral("tp-big500");
const QString kPassword = QStringLiteral("tp123");
// Mean seconds per iteration, set by the two benchmarks and read by main. A value stays 0 when its
// benchmark did not run.
double g_ours = 0;
double g_curl = 0;
double g_sqlcipher = 0;

// A complete client installation in a temporary folder, with the tax account helper wired to it.
// The members are destroyed in reverse order, so the helpers go before the data modules and tables
// they were built on, and the folder goes last.
struct Installation {
    QTemporaryDir dir;
    std::unique_ptr<TZarnGlobals> globals;
    std::unique_ptr<InstallationTables> tables;
    std::unique_ptr<TAccountDM> accountDM;
    std::unique_ptr<TZarnAccountHelper> accounts;
    std::unique_ptr<TUserDM> userDM;
    std::unique_ptr<TZarnUserHelper> users;

    explicit Installation(const QString& serviceUrl)
    {
        const QString root = dir.path() + QLatin1Char('/');
        for (const char* sub : {"bin", "data", "template", "update", "images", "etc"})
            QDir(root).mkpath(QLatin1String(sub));
        globals = std::make_unique<TZarnGlobals>(root);
        tables = std::make_unique<InstallationTables>(*globals);
        // The service URL is replaced in the table first and the configuration loaded afterwards,
        // so that the loaded values point at the fixture's port.
        tabledb::Query(tables->dm->Database(), QStringLiteral("update SystemConfig set Value='%1' where "
                                                              "Name='ZARNSERVICEURLTAX'")
                                                   .arg(serviceUrl))
            .exec();
        tables->config->Load();
        accountDM = std::make_unique<TAccountDM>(tables->dm->Database());
        accounts = std::make_unique<TZarnAccountHelper>(*accountDM, *tables->config);
        userDM = std::make_unique<TUserDM>(tables->dm->Database(), ZarnSecrets::Current().LegacyPasswordKey);
        users = std::make_unique<TZarnUserHelper>(*userDM, *globals, tables->config.get(), accounts.get());
        // The helper is a single shared instance and receives raw pointers; ownership stays with
        // this object. Two installations alive at once would overwrite each other's services.
        TZarnTaxAccountHelper::Instance().SetServices({accounts.get(), users.get(), tables->config.get(), {}});
    }
    // A destructor's body runs before its members are destroyed, so the shared helper lets go of
    // the pointers while they are still valid.
    ~Installation() { TZarnTaxAccountHelper::Instance().SetServices({}); }
};

// Makes an SQL text literal by doubling the quotes inside: it's becomes 'it''s'. The inner QString
// copy is there because replace changes the string it is called on.
QString quoted(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// The inserts of a first login for the downloaded document, as one script.
QString insertScript(const TXmlDDocument& document, TZarnAccountHelper& accounts, const QString& rawKey)
{
    // Each run gives the account its own ID, as each login does.
    const QString id = QStringLiteral("@ACCOUNT@");
    QString sql = QStringLiteral("PRAGMA key = \"%1\";\nBEGIN;\n").arg(rawKey);
    sql += QStringLiteral("insert into \"User\" (UserName, Password, Enabled, Name, Company, TaxPayerID, RegInServ) "
                          "values ('S1', 'E1DB6F0379E148A24BE84916D1457BD0', 1, '李会计', '大量属性公司', 'T', 0);\n");
    // The new user gets copies of user 1's configuration rows. The fixed user ID 99 is used here
    // and again in the closing UserAccount insert, so the script never has to read back an ID.
    sql += QStringLiteral("insert into SystemConfig(UserID,Category,Name,Label,Description,Value,DefaultValue,Internal) "
                          "select 99,Category,Name,Label,Description,Value,DefaultValue,Internal from SystemConfig "
                          "where UserID=1;\n");
    sql += QStringLiteral("insert into Account (ID, FullName, TaxpayerID, TaxpayerPWD, TaxpayerLoginName, AccountType) "
                          "values ('%1', '大量属性公司', 'T', 'tp123', 'tp-big500', '0');\n")
               .arg(id);
    // Adds one property row. The four values are filled in by a single arg call, which does not
    // scan inserted text again, so a value containing %1 or %2 stays as it is.
    const auto prop = [&](const QString& sub, const QString& name, const QString& value) {
        sql += QStringLiteral("insert into AccountProp (AccountID, Category, SubCategory, Name, Value) values "
                              "('%1', 'TAX', %2, %3, %4);\n")
                   .arg(id, quoted(sub), quoted(name), quoted(value));
    };
    for (const auto& [key, def] : accounts.GetPropDefsWithDefaults())
        prop(def.SubCategory, def.Name, def.DefaultValue);
    // Below body/TAX the document has two levels: a group's node name becomes the SubCategory, an
    // item's node name the Name and its text the Value. A group G with an item A holding 5 gives
    // ('TAX', 'G', 'A', '5') after the account ID.
    const TXmlDNode* tax = document.GetDocumentElement()->FindChild(QStringLiteral("body"))->FindChild(QStringLiteral("TAX"));
    for (const TXmlDNode* group = tax->GetFirstChild(); group; group = group->NextSibling())
        for (const TXmlDNode* item = group->GetFirstChild(); item; item = item->NextSibling())
            prop(group->NodeName(), item->NodeName(), item->GetText());
    prop(QStringLiteral("INFO"), QStringLiteral("USER_TYPE"), QStringLiteral("1"));
    sql += QStringLiteral("insert into UserAccount (UserID, AccountID) values (99, '%1');\nCOMMIT;\n").arg(id);
    return sql;
}

void BM_FirstTaxLogin(benchmark::State& state)
{
    // Declared before the installation, so the server outlives everything that was given its URL.
    BenchBackend backend;
    Installation installation(backend.url);
    TZarnTaxAccountHelper& tax = TZarnTaxAccountHelper::Instance();
    // Counts up for the whole benchmark, giving user names S1, S2 and so on. The cleanup below
    // removes no users, so each round needs a name of its own.
    int n = 0;
    // Each round is a first login: the account the last one made holds the
    // taxpayer number, which a second account may not, so it goes first.
    const auto forgetAccounts = [&] {
        // The first two deletes find their rows through UserAccount, so the links have to be
        // deleted last; otherwise the accounts and properties would remain. The condition on
        // UserID spares whatever belongs to user 1.
        installation.tables->dm->Database().executeScript(QStringLiteral(
            "delete from AccountProp where AccountID in (select AccountID from UserAccount where UserID > 1);\n"
            "delete from Account where ID in (select AccountID from UserAccount where UserID > 1);\n"
            "delete from UserAccount where UserID > 1;"));
    };
    g_ours = TimeIterations(state, forgetAccounts, [&] {
        QString error;
        // The download is attempted only when authentication succeeded. Both calls and the
        // registration below are inside the timed body.
        if (!tax.Authenticate(kLogin, kPassword, error, QStringLiteral("1")) ||
            !tax.QueryAccount(kLogin, kPassword, QStringLiteral("1"))) {
            state.SkipWithError("the taxpayer services refused the login");
            return;
        }
        TZarnUserProfile profile;
        profile.userName = QStringLiteral("S%1").arg(++n);
        profile.password = QStringLiteral("E1DB6F0379E148A24BE84916D1457BD0");
        profile.enabled = true;
        QString accountId;
        // The downloaded document is not among the arguments, so this call has to stay behind
        // QueryAccount. The account ID comes back through `accountId`, where "-1" means that no
        // account was made.
        tax.RegisterTaxUser(profile, kLogin, accountId, QStringLiteral("1"), kPassword);
        if (accountId == QLatin1String("-1"))
            state.SkipWithError("the account was not made");
    });
}

// What the client sends for `service`, as a SOAP envelope on the wire.
QByteArray envelope(const QString& service, const SoapClient& client)
{
    const auto bean = TZarnTaxAccountHelper::NewBean(service, QString());
    bean->User.LoginName = kLogin;
    bean->User.Password = kPassword;
    bean->User.UserType = QStringLiteral("1");
    const QByteArray wire = beanwire::EncodeRequest(TZarnXMLBeanParser::WriteBean(*bean), true, true, QByteArray());
    // The Latin-1 conversion maps each byte to one character, so the encoded request enters the
    // string unchanged. The two type values describe how the request was encoded and have to agree
    // with the EncodeRequest call above.
    return client.Envelope(QStringLiteral("invoke"),
                           {SoapValue::String(QStringLiteral("xml"), QString::fromLatin1(wire)),
                            SoapValue::String(QStringLiteral("encryptType"), QStringLiteral("DES")),
                            SoapValue::String(QStringLiteral("compressType"), QStringLiteral("ZIP"))});
}

// The document the account service gives for the login, read by the
// login's own reader.
std::unique_ptr<TXmlDDocument> downloadDocument(const QString& baseUrl)
{
    const auto bean = TZarnTaxAccountHelper::NewBean(QStringLiteral("Zarn.TaxpayerAccountService"), QString());
    bean->User.LoginName = kLogin;
    bean->User.Password = kPassword;
    bean->User.UserType = QStringLiteral("1");
    // The invoker keeps the response of its last call, so the text is fetched after Call and from
    // the same object.
    TZarnXMLBeanServiceInvoker invoker;
    invoker.SetBaseURL(baseUrl);
    invoker.EncryptKey.clear();
    invoker.Call(*bean);
    return taxdoc::Read(invoker.GetResponseText());
}

void BM_CurlAndSqlcipher(benchmark::State& state)
{
    BenchBackend backend;
    // Used here for the default property definitions that insertScript reads; the anchor's own
    // inserts go to a separate database.
    Installation installation(backend.url);
    QTemporaryDir dir;
    SoapClient client(backend.url + QLatin1String(endpoints::kCoreServicePath),
                      QLatin1String(endpoints::kCoreServiceNamespace));
    // The file is closed when the lambda returns, so its bytes are on disk before curl opens it by
    // the returned name.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    };
    // Both requests are encoded once, before the loop, so the time taken for curl covers posting
    // ready bytes and not building them.
    const QString auth =
        write(QStringLiteral("auth.xml"), envelope(QStringLiteral("Zarn.TaxpayerAuthenticationService"), client));
    const QString account =
        write(QStringLiteral("account.xml"), envelope(QStringLiteral("Zarn.TaxpayerAccountService"), client));
    // The empty Expect header keeps curl from announcing a larger body and waiting for a 100
    // Continue reply. With --data-binary the file is sent byte for byte.
    const QString post = QStringLiteral("-s -H 'Content-Type: text/xml' -H 'SOAPAction: \"\"' -H 'Expect:' "
                                        "--data-binary @%1 %2 -o /dev/null");
    // One curl process makes both posts. Since --next resets the options for the following
    // request, the complete option list is repeated for the second one.
    const QString curl = QStringLiteral("curl ") + post.arg(auth, client.Endpoint()) + QStringLiteral(" --next ") +
                         post.arg(account, client.Endpoint());

    // A database of the same schema and seed under a raw key (no key
    // derivation, as the client opens its tables).
    const QString rawKey = QStringLiteral("x'%1'").arg(QString(64, QLatin1Char('7')));
    const QString database = dir.filePath(QStringLiteral("anchor.db"));
    std::string shellError;
    const auto sqlcipher = [&](const QByteArray& input) {
        const ShellRun run = RunSqlcipher(database, input);
        shellError = run.error.left(300).toStdString();
        return run.ok;
    };
    {
        QFile schema(QStringLiteral(ZARN_SOURCE_DIR "/resources/seed/schema.sql"));
        QFile seed(QStringLiteral(ZARN_SOURCE_DIR "/resources/seed/seed.sql"));
        schema.open(QIODevice::ReadOnly);
        seed.open(QIODevice::ReadOnly);
        // The key comes first, then the schema, then the seed, which needs the tables to exist.
        // This runs before the loop and is not part of the anchor's time.
        if (!sqlcipher(QStringLiteral("PRAGMA key = \"%1\";\n").arg(rawKey).toUtf8() + schema.readAll() +
                       seed.readAll())) {
            state.SkipWithError(("sqlcipher could not make the anchor database: " + shellError).c_str());
            return;
        }
    }
    // Downloaded once and untimed: the document only supplies the rows to insert, while the timed
    // transfer is curl's.
    const std::unique_ptr<TXmlDDocument> document = downloadDocument(backend.url);
    const QByteArray inserts = insertScript(*document, *installation.accounts, rawKey).toUtf8();
    double curlTotal = 0;
    double shellTotal = 0;
    int run = 0;
    TimeIterations(state, [&] {
        // The marker is replaced in a copy, so `inserts` keeps it for the next round. Run 1 gets
        // 31 zeros and a 1 as its account ID. This happens before the first clock reading and so
        // counts towards neither total.
        QByteArray script = inserts;
        script.replace("@ACCOUNT@", QByteArray::number(++run).rightJustified(32, '0'));
        auto begin = std::chrono::steady_clock::now();
        // Waits for the shell to end, so the next clock reading separates the two posts from the
        // inserts. Both parts include starting their processes.
        QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), curl});
        auto middle = std::chrono::steady_clock::now();
        if (!sqlcipher(script))
            state.SkipWithError(("sqlcipher refused the inserts: " + shellError).c_str());
        const auto end = std::chrono::steady_clock::now();
        curlTotal += std::chrono::duration<double>(middle - begin).count();
        shellTotal += std::chrono::duration<double>(end - middle).count();
    });
    // The two parts are averaged separately, because the iteration time reported to the benchmark
    // is only their sum and main prints each one.
    if (state.iterations() > 0) {
        g_curl = curlTotal / double(state.iterations());
        g_sqlcipher = shellTotal / double(state.iterations());
    }
}

// Manual time is required because TimeIterations reports its own clock readings. With the count
// fixed at 5, both sides are averaged over the same number of rounds.
BENCHMARK(BM_FirstTaxLogin)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CurlAndSqlcipher)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

// Runs the benchmarks and then prints the ratio of the two sides. With 60 ms for the client, 20 ms
// for curl and 30 ms for sqlcipher it would print 60 / 50 = 1.200. When a filter leaves out either
// benchmark, one side is 0 and the line is omitted, which also avoids a division by zero.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double anchor = g_curl + g_sqlcipher;
    if (g_ours > 0 && anchor > 0)
        std::printf("first taxpayer login, 500-property document: ours / (curl + sqlcipher) = %.3f "
                    "(%.0f ms vs %.0f ms = %.0f ms curl + %.0f ms sqlcipher)\n",
                    g_ours / anchor, g_ours * 1e3, anchor * 1e3, g_curl * 1e3, g_sqlcipher * 1e3);
    benchmark::Shutdown();
    return 0;
}
