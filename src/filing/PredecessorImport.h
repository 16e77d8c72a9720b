#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <vector>

// The predecessor program's tables that the initial-data files come from.
// Every value is text as the database holds it; a missing column is absent.
class PredecessorSource {
public:
    virtual ~PredecessorSource() = default;
    // JC_QYXX: every taxpayer.
    virtual std::vector<QVariantMap> Taxpayers() = 0;
    // JC_BBSZ rows of the taxpayer.
    virtual std::vector<QVariantMap> Settings(const QString& taxpayerId) = 0;
    // SB_BBMX rows of the taxpayer.
    virtual std::vector<QVariantMap> ReturnRows(const QString& taxpayerId) = 0;
};

// The predecessor's database file read through libmdb, read-only; rows are
// filtered here rather than by SQL. Opening throws TZarnException
// "连接旧版本数据库失败" for a file libmdb cannot read.
class MdbPredecessorSource : public PredecessorSource {
public:
    explicit MdbPredecessorSource(const QString& file);
    ~MdbPredecessorSource() override;

    // "QYSDS.mdb" in the folder, whatever the case of its name; empty when
    // there is none.
    static QString FindDatabase(const QString& folder);

    std::vector<QVariantMap> Taxpayers() override;
    std::vector<QVariantMap> Settings(const QString& taxpayerId) override;
    std::vector<QVariantMap> ReturnRows(const QString& taxpayerId) override;

    // Every row of a table; empty for a table the file lacks.
    std::vector<QVariantMap> Rows(const QString& table);

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

// The account initial-data document of one taxpayer: its basic information,
// income-tax settings from its latest settings row (or the defaults), and
// the loss carry-forward rows of the 2003 to 2007 returns. Values are escaped.
QString BuildInitDataXml(const QVariantMap& taxpayer, const std::vector<QVariantMap>& settings,
                         const std::vector<QVariantMap>& returnRows);
// ZGSWJG + "__" + name + "(" + id + ").xml", every part cleared of path
// separators and "..", so the name stays inside its folder.
QString InitDataFileName(const QVariantMap& taxpayer);
// Writes the document as GBK into `folder` under its file name and encrypts
// the file in place with the data-file cipher. Gives the file's path.
QString WriteInitDataFile(const QString& folder, const QVariantMap& taxpayer, const QString& xml,
                          const QByteArray& dataFileKey);
