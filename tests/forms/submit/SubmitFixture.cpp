/*
 * Sets up everything a form submitter needs to run against a local back end and reads back what
 * that back end captured. SetUp seeds the account, form type and form, then copies their ids and
 * texts into `source`, and makeSubmitter wires submitters to that shared state. After a run,
 * captured and servicesCalled fetch the request beans by number, while propNames and element pick
 * single parts out of a bean. The source answers from plain fields, so a test steers the submitter
 * by assigning them beforehand.
 */
#include "SubmitFixture.h"

#include "GbkCodec.h"
#include "TOSCUGetPasswordDialog.h"
#include "TZFDGenerator.h"
#include "TZarnFormDataSetting.h"
#include "TZarnPrincipal.h"
#include "TableQuery.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QXmlStreamReader>

QString TestSubmitSource::GetRegionText(const QString& regionName) const
{
    return regionName == QLatin1String("CR_REQ_XML_PRE_SUB") ? RegionText : QString();
}

QString TestSubmitSource::GetFormProperty(const QString& name) const
{
    // Looked up with find, since operator[] would add an empty entry for a property nobody set and
    // cannot be used in a const method.
    const auto found = Properties.find(name);
    return found == Properties.end() ? QString() : found->second;
}

bool TestSubmitSource::SetFormProperty(const QString& name, const QString& value)
{
    Properties[name] = value;
    return true;
}

QByteArray TestSubmitSource::BuildZfdStream(bool withWorkbook, bool forSubmission, int)
{
    ++PackagesBuilt;
    const TZarnFormDataSetting settings;
    // A new generator for each call, so the kinds chosen for a submission cannot carry over to an
    // export.
    TZFDGenerator codec(QStringLiteral("f1.zfd"), ZarnSecrets::Current().FormFileKey);
    codec.SetEncryptorKind(forSubmission ? settings.PackageEncryptorKind() : settings.ExportEncryptorKind());
    codec.SetCompressorKind(forSubmission ? settings.PackageCompressorKind() : settings.ExportCompressorKind());
    // The form XML goes in either way; without a workbook an empty array takes its place.
    return codec.Generate(withWorkbook ? QByteArray("workbook stream") : QByteArray(), FormXml);
}

void SubmitFixture::SetUp()
{
    FormTablesFixture::SetUp();
    // The global instance gets a bare pointer to the fixture's config, so TearDown clears it
    // before the base goes.
    TZarnSytemConfig::SetInstance(config.get());
    // The back end and the TAX.ENCRYPTPSW row get the same key, so that both ends agree.
    backend = std::make_unique<BackendServer>(QString::fromLatin1(kTaxKey));
    setRow(0, QStringLiteral("TAX.ENCRYPTPSW"), QString::fromLatin1(kTaxKey), QString());
    // Ends in a config load, so the key row has to be written before it.
    useServiceUrl(backend->BaseUrl() + QStringLiteral("/zarn"));

    accountId = accounts->InsertAccount(QStringLiteral("演示企业"), QStringLiteral("110101000000001"),
                                        QStringLiteral("0"), QStringLiteral("demo"), QStringLiteral("PW-STORED"));
    accounts->SetAccountProp(accountId, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("USER_TYPE"),
                             QStringLiteral("2"));
    typeId = addFormType(QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("增值税申报表"));
    // Needs typeId from the line above: it updates that row and fills source.FormType.
    setFtConfig(QStringLiteral("000111"));

    source.AccountID = accountId;
    source.FormID = addForm(accountId, typeId, date(2009, 1, 1), date(2009, 12, 31), QStringLiteral("op1"));
    // Taxpayer number and year match the account and the form inserted above.
    source.RegionText = QStringLiteral("<nsrxx><nsrsbh>110101000000001</nsrsbh><ssq>2009</ssq></nsrxx>");
    // Encoded to the charset that its own declaration names.
    source.FormXml = gbk::Encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n"
                                                "<taxML><nsrmc>演示企业</nsrmc><xse>1234.50</xse></taxML>\r\n"));
    watcher = std::make_unique<ConsoleWatcher>();
    ZarnMessageBox::ClearLastShown();
}

void SubmitFixture::TearDown()
{
    watcher.reset();
    TZarnPrincipal::UnregisterClass();
    TZarnSytemConfig::SetInstance(nullptr);
    FormTablesFixture::TearDown();
}

void SubmitFixture::useServiceUrl(const QString& baseUrl)
{
    setRow(0, QStringLiteral("SYSTEM.ZARNSERVICEURLTAX"), baseUrl, QString());
    config->Load();
}

void SubmitFixture::setLoginName(const QString& loginName)
{
    // The update takes the whole record, so the other values repeat what SetUp inserted and have
    // to change together with it.
    accounts->UpdateAccount(accountId, QStringLiteral("演示企业"), QStringLiteral("0"), loginName,
                            QStringLiteral("PW-STORED"), QStringLiteral("110101000000001"));
}

void SubmitFixture::setFtConfig(const QString& ftConfig)
{
    tabledb::Query q(dm->Database(), QStringLiteral("update FormType set FtConfig=:f, PzzlDm=:p where ID=:i"));
    q.bind(QStringLiteral("f"), ftConfig)
        .bind(QStringLiteral("p"), QStringLiteral("10101"))
        .bind(QStringLiteral("i"), typeId);
    q.exec();
    // The source holds its own copy of the form type, which would keep the old FtConfig without
    // this read.
    source.FormType = formHelper->GetFormType(typeId);
}

std::unique_ptr<TZarnFormSubmitter> SubmitFixture::makeSubmitter()
{
    auto submitter = std::make_unique<TZarnFormSubmitter>(source, *accounts, *formHelper, *config,
                                                          TZarnPrincipal::Instance());
    // The step is a member passed by pointer, so a submitter must not outlive the fixture.
    submitter->SetWebFilingStep(&webFiling);
    return submitter;
}

QString SubmitFixture::captured(int n) const
{
    return gbk::Decode(backend->CapturedBean(n));
}

QString SubmitFixture::servicesCalled() const
{
    QString calls;
    // Beans count from 1 and the first empty one ends the loop. A check, a submission and a query
    // give "CSQ"; an unknown handler gives '?', so an unexpected call still shows.
    for (int n = 1;; ++n) {
        const QString bean = captured(n);
        if (bean.isEmpty())
            return calls;
        const QString handler = element(bean, QStringLiteral("head/service/handler"));
        calls += handler == QLatin1String("Zarn.FormCheckDataService")    ? QLatin1Char('C')
                 : handler == QLatin1String("Zarn.FormSubmitDataService") ? QLatin1Char('S')
                 : handler == QLatin1String("Zarn.FormData")              ? QLatin1Char('Q')
                                                                          : QLatin1Char('?');
    }
}

QStringList SubmitFixture::propNames(const QString& bean, const QString& group)
{
    // The lazy match stops at the first closing tag, and the option lets the body span line
    // breaks.
    const QRegularExpression item(QStringLiteral("<item name=\"%1\">(.*?)</item>").arg(group),
                                  QRegularExpression::DotMatchesEverythingOption);
    const QString body = item.match(bean).captured(1);
    QStringList names;
    const QRegularExpression prop(QStringLiteral("<prop name=\"([^\"]*)\""));
    QRegularExpressionMatchIterator props = prop.globalMatch(body);
    while (props.hasNext())
        names << props.next().captured(1);
    return names;
}

QString SubmitFixture::element(const QString& bean, const QString& path)
{
    QString text = bean;
    // The text is already decoded, so the declaration with its encoding is cut off before parsing.
    if (text.startsWith(QLatin1String("<?xml")))
        text = text.mid(text.indexOf(QLatin1String("?>")) + 2);
    QXmlStreamReader reader(text);
    QStringList stack;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            stack << reader.name().toString();
            // The root is left out of the path: root, head, service, handler matches
            // "head/service/handler". The first match in document order wins.
            if (stack.mid(1).join(QLatin1Char('/')) == path)
                return reader.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (reader.isEndElement()) {
            stack.removeLast();
        }
    }
    // Tells an absent element from an empty one, which gives an empty string.
    return QStringLiteral("<missing>");
}
