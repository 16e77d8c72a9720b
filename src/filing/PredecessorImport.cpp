/*
 * Turns the tables of the old program's database into an encrypted initial-data file for a
 * taxpayer. MdbPredecessorSource reads whole tables as text rows and narrows them to one taxpayer;
 * BuildInitDataXml lays such rows out as XML, with defaults for absent or unusable settings;
 * WriteInitDataFile encodes, encrypts and stores that text under the name from InitDataFileName.
 * Reading and building are joined only by plain row maps, so the document can be built from the
 * rows of another source as well.
 */
#include "PredecessorImport.h"

#include "DesStreamCipher.h"
#include "Figure.h"
#include "GbkCodec.h"
#include "SafeFileWriter.h"
#include "TZarnException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamWriter>
#include <algorithm>
#include <mdbtools.h>

namespace {

const QString kLossForm = QStringLiteral("200799FB06");

QString text(const QVariantMap& row, const char* column)
{
    return row.value(QLatin1String(column)).toString();
}

// A setting as text: an integer as decimal text, or a number as it stands;
// the default when the row is missing or holds none.
QString settingOr(const QVariantMap* row, const char* column, const char* fallback, bool integer = true)
{
    if (!row)
        return QLatin1String(fallback);
    const QString value = text(*row, column).trimmed();
    bool ok = false;
    if (integer) {
        // Going through a number normalises the text: " 007 " becomes "7", while "1.0" or an empty
        // value does not parse and gives the fallback.
        const qlonglong number = value.toLongLong(&ok);
        return ok ? QString::number(number) : QLatin1String(fallback);
    }
    return Figure::Parse(value, Figure::Syntax{false, true}) ? value : QLatin1String(fallback);
}

// Writes the value and, after it, its meaning as an XML comment. `meaning` is read as UTF-8 and
// must not hold "--", which XML forbids inside a comment.
void element(QXmlStreamWriter& xml, const char* name, const char* meaning, const QString& value)
{
    xml.writeTextElement(QLatin1String(name), value);
    xml.writeComment(QString::fromUtf8(meaning));
}

// Gives the element name for a loss year, or null for a year outside 2003 to 2007;
// BuildInitDataXml uses the null to drop the row.
const char* lossElement(const QString& year)
{
    static const std::pair<const char*, const char*> names[] = {
        {"2003", "dyn"}, {"2004", "den"}, {"2005", "dsn"}, {"2006", "dsin"}, {"2007", "dwn"}};
    for (const auto& [y, name] : names) {
        if (year == QLatin1String(y))
            return name;
    }
    return nullptr;
}

// Separators and NUL go first, since taking them out can bring two dots together: "a./.b" becomes
// "a..b" and then "ab". In the other order that pair would survive.
QString clearedPart(QString part)
{
    part.remove(QLatin1Char('/'));
    part.remove(QLatin1Char('\\'));
    part.remove(QChar(0));
    while (part.contains(QLatin1String("..")))
        part.remove(QLatin1String(".."));
    return part;
}

} // namespace

// Owns the libmdb handle. It is a complete member before the constructor's body runs, so the file
// is closed even when the constructor throws after a successful open.
struct MdbPredecessorSource::Handle {
    MdbHandle* mdb = nullptr;
    ~Handle()
    {
        if (mdb)
            mdb_close(mdb);
    }
};

MdbPredecessorSource::MdbPredecessorSource(const QString& file) : handle_(std::make_unique<Handle>())
{
    // libmdb opens the file read-only; it takes no database password.
    handle_->mdb = mdb_open(QFile::encodeName(file).constData(), MDB_NOFLAGS);
    // A file that opens but whose catalog cannot be read is a failure too, because tables are
    // looked up by name in that catalog.
    if (!handle_->mdb || !mdb_read_catalog(handle_->mdb, MDB_TABLE))
        throw TZarnException(QStringLiteral("连接旧版本数据库失败"));
}

// Defined here because the unique_ptr needs the complete Handle type to delete it.
MdbPredecessorSource::~MdbPredecessorSource() = default;

QString MdbPredecessorSource::FindDatabase(const QString& folder)
{
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files)) {
        if (name.compare(QLatin1String("QYSDS.mdb"), Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    }
    return {};
}

// Binds a text buffer to each column, lets libmdb fill the same buffers again for each fetched
// row, and copies them into a map keyed by column name. The whole table is held in memory.
std::vector<QVariantMap> MdbPredecessorSource::Rows(const QString& table)
{
    QByteArray name = table.toUtf8();
    MdbTableDef* def = mdb_read_table_by_name(handle_->mdb, name.data(), MDB_TABLE);
    if (!def)
        return {};
    // Frees the table definition on each way out, including an exception while the rows are
    // collected.
    struct Free {
        MdbTableDef* def;
        ~Free() { mdb_free_tabledef(def); }
    } release{def};
    mdb_read_columns(def);
    mdb_rewind_table(def);
    const unsigned columns = def->num_cols;
    // The buffers and lengths are sized once, before binding: libmdb keeps the raw pointers, so
    // neither vector may be resized until the last row is fetched.
    std::vector<QByteArray> buffers(columns, QByteArray(MDB_BIND_SIZE, Qt::Uninitialized));
    std::vector<int> lengths(columns, 0);
    QStringList names;
    for (unsigned i = 0; i < columns; ++i) {
        const auto* column = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i));
        names << QString::fromUtf8(column->name);
        // libmdb counts columns from 1, the lists here from 0.
        mdb_bind_column(def, int(i) + 1, buffers[i].data(), &lengths[i]);
    }
    std::vector<QVariantMap> rows;
    while (mdb_fetch_row(def)) {
        QVariantMap row;
        // The clamp keeps the reported length within the bound buffer, so the copy reads no more
        // than MDB_BIND_SIZE bytes.
        for (unsigned i = 0; i < columns; ++i)
            row.insert(names[int(i)], QString::fromUtf8(buffers[i].constData(), std::clamp(lengths[i], 0, MDB_BIND_SIZE)));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<QVariantMap> MdbPredecessorSource::Taxpayers()
{
    return Rows(QStringLiteral("JC_QYXX"));
}

// Reads the full table on each call and keeps the rows whose NSRSBH equals the id exactly; an
// unknown taxpayer gives an empty list.
std::vector<QVariantMap> MdbPredecessorSource::Settings(const QString& taxpayerId)
{
    std::vector<QVariantMap> rows;
    for (QVariantMap& row : Rows(QStringLiteral("JC_BBSZ"))) {
        if (text(row, "NSRSBH") == taxpayerId)
            rows.push_back(std::move(row));
    }
    return rows;
}

// Filters as Settings does and keeps the table's order, which BuildInitDataXml carries over into
// its output.
std::vector<QVariantMap> MdbPredecessorSource::ReturnRows(const QString& taxpayerId)
{
    std::vector<QVariantMap> rows;
    for (QVariantMap& row : Rows(QStringLiteral("SB_BBMX"))) {
        if (text(row, "NSRSBH") == taxpayerId)
            rows.push_back(std::move(row));
    }
    return rows;
}

QString BuildInitDataXml(const QVariantMap& taxpayer, const std::vector<QVariantMap>& settings,
                         const std::vector<QVariantMap>& returnRows)
{
    // The latest settings year counts.
    const QVariantMap* latest = nullptr;
    for (const QVariantMap& row : settings) {
        // Years compare as text, which orders four-digit years by value; with equal years the
        // first row stays. `latest` points into `settings`, so that vector must stay unchanged
        // while the document is built.
        if (!latest || text(row, "nd") > text(*latest, "nd"))
            latest = &row;
    }
    // The declaration is written by hand because the writer only fills a string here. GBK is the
    // encoding WriteInitDataFile applies later, and the two must stay in step.
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>");
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartElement(QStringLiteral("root"));
    xml.writeStartElement(QStringLiteral("head"));
    xml.writeStartElement(QStringLiteral("service"));
    element(xml, "replyCode", "返回代码", QStringLiteral("0"));
    element(xml, "replyMsg", "返回信息", QStringLiteral("调用成功"));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("body"));
    xml.writeStartElement(QStringLiteral("TAX"));

    xml.writeStartElement(QStringLiteral("INFO"));
    const struct {
        const char* name;
        const char* meaning;
        const char* column;  // null: empty
    } info[] = {
        {"NSRSBH", "纳税人识别号", "NSRSBH"},   {"GSDZDAH", "工商电子档案号", nullptr},
        {"DSJSJDM", "地税计算机代码", nullptr}, {"NSRMC", "纳税人名称", "NSRMC"},
        {"NSRMCYW", "纳税人英文名称", nullptr}, {"SCJYDZ", "生产经营地址", "DZ"},
        {"SCJYDZYW", "生产经营地址英文", nullptr}, {"SCJYDZYB", "生产经营地址邮编", "YZBM"},
        {"GSZCRQ", "工商注册日期", "SWDJRQ"},  {"SWDJRQ", "税务登记日期", "SWDJRQ"},
        {"KYRQ", "开业日期", "CLRQ"},          {"FDDBRMC", "法定代表人", "FDDBR"},
        {"CWFZRMC", "财务负责人", "CWFZR"},    {"BSRMC", "办税人员", "BSY"},
        {"BSRDH", "办税人员电话", "BSYDH"},    {"BSRYX", "办税人员邮箱", "EMAIL"},
        {"HYDM", "行业代码", "HYLX"},          {"HYMC", "行业名称", nullptr},
        {"DJZCLXDM", "登记注册类型代码", "ZCLX"}, {"DJZCLXMC", "登记注册类型名称", nullptr},
        {"SWJGDM", "税务机关代码", "ZGSWJG"},  {"SWJGMC", "税务机关名称", nullptr},
        {"NSRSWJGDM", "纳税人主管税务机关代码", "ZGSWJG"}, {"NSRSWJGMC", "纳税人主管税务机关名称", nullptr},
    };
    for (const auto& e : info)
        element(xml, e.name, e.meaning, e.column ? text(taxpayer, e.column) : QString());
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("QYSDSND"));
    // The codes 3 and 4 trade places between the database and the document; other integers keep
    // their value, and a missing setting gives "1".
    QString hdfs = settingOr(latest, "HDZSFS", "1");
    if (hdfs == QLatin1String("3"))
        hdfs = QStringLiteral("4");
    else if (hdfs == QLatin1String("4"))
        hdfs = QStringLiteral("3");
    const QString sys = latest ? text(*latest, "SYS").trimmed() : QString();
    const struct {
        const char* name;
        const char* meaning;
        QString value;
    } settingsElements[] = {
        {"NSRLB", "纳税人类别", QStringLiteral("1")},
        {"GDSBS", "国地税标识", QStringLiteral("1")},
        {"QYLX", "企业类型", settingOr(latest, "ZXKJZD", "0")},
        {"SYKJZD", "适用会计制度", QStringLiteral("1")},
        {"QYSDSBS", "企业所得税标识", sys == QLatin1String("2") ? QStringLiteral("0") : QStringLiteral("-1")},
        {"ZSQ", "征收期", QStringLiteral("1")},
        {"ZSFS", "征收方式", settingOr(latest, "ZSFS", "1")},
        {"YJFS", "预缴方式", settingOr(latest, "YJFS", "1")},
        {"HDFS", "核定方式", hdfs},
        {"YSSDL", "应税所得率", settingOr(latest, "HDSDL", "0.25", false)},
        {"HDSE", "核定税额", settingOr(latest, "HDDE", "0", false)},
        {"JWSDDKFF", "境外所得抵扣方法", settingOr(latest, "JWSDYNSKDKFF", "1")},
        {"GQZRSS6", "股权转让损失", QStringLiteral("0")},
        {"BYKCJSFF", "捐赠扣除计算方法", settingOr(latest, "BZKCDZCZEJSFS", "1")},
        {"SFCSGJJXZHJZHY", "是否从事国家限制和禁止行业", QStringLiteral("0")},
        {"SFYGXJSQYJM", "是否有高新技术企业减免", QStringLiteral("0")},
        {"SFYMCBFJM", "是否有民族自治地方减免", QStringLiteral("0")},
        {"SFYGDQYHJM", "是否有过渡期优惠减免", QStringLiteral("0")},
        {"SFYQTJM", "是否有其他减免", QStringLiteral("0")},
        {"HJBH5", "环境保护", QStringLiteral("0")},
        {"JJNJS5", "节能节水", QStringLiteral("0")},
        {"AQSC5", "安全生产", QStringLiteral("0")},
        {"QTDM5", "其他", QStringLiteral("0")},
        {"SBLB", "申报类别", QStringLiteral("1")},
        {"HJBZ", "汇缴标志", QStringLiteral("1")},
        {"NDJDYJBL", "年度季度预缴比例", settingOr(latest, "JDYJBL", "0", false)},
        {"GLJY", "关联交易", QStringLiteral("0")},
        {"JWTZ", "境外投资", QStringLiteral("0")},
        {"JWZFKX", "境外支付款项", QStringLiteral("0")},
        {"YYJSDSE", "已预缴所得税额", QStringLiteral("0")},
        {"ZJGFTSDSE", "总机构分摊所得税额", QString()},
        {"ZYFPSDSE", "中央分配所得税额", QString()},
        {"FZJGFTSDSE", "分支机构分摊所得税额", QString()},
        {"LJJZYHNDCCE", "累计结转以后年度扣除额", QString()},
    };
    for (const auto& e : settingsElements)
        element(xml, e.name, e.meaning, e.value);
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("InitData"));
    xml.writeStartElement(QStringLiteral("mbks"));
    // The loss carry-forward rows: form 200799FB06, years 2003 to 2007, in
    // the order the database returns them.
    for (const QVariantMap& row : returnRows) {
        const QString year = text(row, "C03").trimmed();
        const char* name = lossElement(year);
        // Besides choosing the form, this check protects the toInt() below: a year that passes is
        // one of the five in the table.
        if (text(row, "SBLSH") != kLossForm || !name)
            continue;
        // Column i is filled when i >= reach: 2003 gives 0 and fills all four, 2005 gives 2 and
        // fills only D4N and D5N from C10 and C12, 2007 gives 4 and leaves all four empty.
        const int reach = year.toInt() - 2003;  // later years carry fewer columns
        const char* later[] = {"C08", "C09", "C10", "C12"};
        xml.writeStartElement(QLatin1String(name));
        element(xml, "ND", "年度", year);
        element(xml, "KSYLE", "亏损或盈利额", text(row, "C04"));
        element(xml, "HBFLQYZRKMBKSE", "合并分立企业转入可弥补亏损额", text(row, "C05"));
        const char* names[] = {"D2N", "D3N", "D4N", "D5N"};
        const char* meanings[] = {"第二年", "第三年", "第四年", "第五年"};
        for (int i = 0; i < 4; ++i)
            element(xml, names[i], meanings[i], i >= reach ? text(row, later[i]) : QString());
        element(xml, "YMBHJ", "已弥补合计", text(row, "C06"));
        element(xml, "BNDKMBKSE", "本年度可弥补亏损额", QString());
        element(xml, "KJZXNDMBKSE", "可结转下年度弥补亏损额", QString());
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();

    xml.writeEndElement();  // TAX
    xml.writeEndElement();  // body
    xml.writeEndElement();  // root
    out += QLatin1Char('\n');
    return out;
}

// Missing columns give empty parts, so an empty row yields "__().xml".
QString InitDataFileName(const QVariantMap& taxpayer)
{
    return clearedPart(text(taxpayer, "ZGSWJG")) + QStringLiteral("__") + clearedPart(text(taxpayer, "NSRMC")) +
           QLatin1Char('(') + clearedPart(text(taxpayer, "NSRSBH")) + QStringLiteral(").xml");
}

QString WriteInitDataFile(const QString& folder, const QVariantMap& taxpayer, const QString& xml,
                          const QByteArray& dataFileKey)
{
    const QString path = QDir(folder).filePath(InitDataFileName(taxpayer));
    // Encrypted before it is written: no plain copy ever reaches the disk, and
    // a failed write leaves a former file as it was.
    const QByteArray bytes = DesStreamForm(gbk::Encode(xml, gbk::Unmappable::CharacterReference), dataFileKey, true);
    if (!SafeFileWriter::WriteAll(path, bytes))
        throw TZarnException(QStringLiteral("无法写入文件“%1”").arg(path));
    return path;
}
