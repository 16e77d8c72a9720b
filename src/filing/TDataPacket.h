#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace tabledb {
class Query;
}

// A table dump as a client-dataset XML data packet:
//   <DATAPACKET Version="2.0"><METADATA><FIELDS>
//     <FIELD attrname="ID" fieldtype="string" WIDTH="32"/>...
//   </FIELDS><PARAMS/></METADATA><ROWDATA><ROW ID="..."/>...</ROWDATA></DATAPACKET>
// A row carries its non-null fields as attributes. Packets are written as
// UTF-8 with a declaration. They are read in their declared encoding (GBK
// under any of its names too); a packet without a declaration is UTF-8 when
// its bytes are valid UTF-8, else GBK. Bytes invalid in the encoding read
// refuse the whole packet: no text is read with replacement characters. Field types written: "i4", "i8", "r8" and "string"; "dateTime" and
// "date" values of other writers are read back as "yyyy-MM-dd HH:mm:ss" and
// "yyyy-MM-dd" text, the form the local tables hold.
class TDataPacket {
public:
    struct Field {
        QString name;
        QString type;
        int width = 0;  // "string" fields only
    };
    using Row = std::vector<std::optional<QString>>;

    // Refuses packets larger than this, and more fields or rows than these.
    static constexpr qint64 kMaxBytes = qint64(512) << 20;
    static constexpr int kMaxFields = 1000;

    // Every row of a statement that has been bound and not yet stepped.
    static TDataPacket FromQuery(tabledb::Query& query);
    // TZarnException for anything that is not a data packet.
    static TDataPacket FromXml(const QByteArray& xml);
    static TDataPacket Load(const QString& fileName);

    QByteArray ToXml() const;
    // Written to a temporary file and renamed into place.
    void Save(const QString& fileName) const;

    const std::vector<Field>& Fields() const { return fields_; }
    const std::vector<Row>& Rows() const { return rows_; }
    int RowCount() const { return int(rows_.size()); }
    // The field's index, matched without regard to case; -1 when missing.
    int FieldIndex(const QString& name) const;
    // Null for a missing field or a null value.
    std::optional<QString> Value(int row, const QString& field) const;
    QString Text(int row, const QString& field) const { return Value(row, field).value_or(QString()); }

    void AddField(const Field& field) { fields_.push_back(field); }
    void AddRow(Row row);

private:
    std::vector<Field> fields_;
    std::vector<Row> rows_;
};
