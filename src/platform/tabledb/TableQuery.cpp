/*
 * Compiles one SQL statement and runs it step by step. The constructor prepares the text and sizes
 * bound_, bind() fills parameters and marks them there, and next() or exec() refuses to step until
 * every mark is set. After a successful next(), the column readers look at the current row. done_
 * records that the run has ended, and reset() opens the statement for another. A failing SQLite
 * call becomes an Error through fail().
 */
#include "TableQuery.h"

#include "TableDatabase.h"
#include "TableDbError.h"
#include "TableDbReason.h"

#include <QDate>
#include <QDateTime>
#include <sqlite3.h>

namespace tabledb {

Query::Query(Database& database, const QString& sql) : database_(database), sql_(sql)
{
    sqlite3* db = database_.connection();
    const QByteArray text = sql.toUtf8();
    // On failure SQLite leaves statement_ null, so nothing needs finalizing although a throwing
    // constructor skips the destructor.
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement_, nullptr) != SQLITE_OK)
        fail(QStringLiteral("prepare"));
    // One flag for each parameter index; a name used twice in the text shares one index and needs
    // one bind.
    bound_.assign(size_t(sqlite3_bind_parameter_count(statement_)), false);
}

Query::~Query()
{
    sqlite3_finalize(statement_);
}

void Query::fail(const QString& what) const
{
    // The message belongs to the connection's latest failure, so call this straight after the
    // failing call, before anything else uses the connection.
    sqlite3* db = database_.connection();
    throw Error(QStringLiteral("%1 failed in database '%2': %3%4 [%5]")
                    .arg(what, database_.name(), QString::fromUtf8(sqlite3_errmsg(db)), FileSystemReason(db), sql_));
}

Query& Query::bind(const QString& name, const QVariant& value)
{
    const QByteArray key = ':' + name.toUtf8();
    const int index = sqlite3_bind_parameter_index(statement_, key.constData());
    if (index == 0)
        throw Error(QStringLiteral("The statement has no parameter ':%1' [%2]").arg(name, sql_));
    int rc = SQLITE_OK;
    // NULL is a binding like any other: it still marks the parameter as bound.
    if (value.isNull() || !value.isValid()) {
        rc = sqlite3_bind_null(statement_, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
            rc = sqlite3_bind_int64(statement_, index, value.toLongLong());
            break;
        // SQLite integers are signed, so the 64 bits are kept as they are: 18446744073709551615 is
        // stored as -1.
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(statement_, index, qint64(value.toULongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(statement_, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite take its own copy, needed because the local buffer
            // dies at the end of the case, long before the step. The text cases rely on the same.
            rc = sqlite3_bind_blob64(statement_, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDateTime: {
            // Fixed-width fields from year to second make text order equal time order; fractions
            // of a second are dropped.
            const QByteArray text = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
            rc = sqlite3_bind_text64(statement_, index, text.constData(), sqlite3_uint64(text.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        case QMetaType::QDate: {
            const QByteArray text = value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
            rc = sqlite3_bind_text64(statement_, index, text.constData(), sqlite3_uint64(text.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        default: {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text64(statement_, index, text.constData(), sqlite3_uint64(text.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    // SQLite also refuses a bind after a step without a reset, so call reset() before binding new
    // values for another run.
    if (rc != SQLITE_OK)
        fail(QStringLiteral("bind"));
    bound_[size_t(index - 1)] = true;
    return *this;
}

// SQLite would silently read an unbound parameter as NULL; this turns a forgotten bind into an
// error that names it.
void Query::checkAllBound() const
{
    for (size_t i = 0; i < bound_.size(); ++i) {
        if (!bound_[i])
            throw Error(QStringLiteral("Parameter '%1' is not bound [%2]")
                            .arg(QString::fromUtf8(sqlite3_bind_parameter_name(statement_, int(i + 1))), sql_));
    }
}

bool Query::next()
{
    // Stepping a finished statement again would make SQLite restart it, so a loop that calls once
    // too often must stop here.
    if (done_)
        return false;
    checkAllBound();
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    // Set before the throw, so after a failed step next() gives false until reset().
    done_ = true;
    if (rc != SQLITE_DONE)
        fail(QStringLiteral("query"));
    return false;
}

int Query::exec()
{
    checkAllBound();
    const int rc = sqlite3_step(statement_);
    // A first row is accepted but not read; the statement then stays open until reset() or
    // destruction.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(QStringLiteral("statement"));
    done_ = true;
    // Counted per connection for its latest INSERT, UPDATE or DELETE, hence read right after the
    // step.
    return sqlite3_changes(database_.connection());
}

void Query::reset()
{
    // The ignored result only repeats the last step's error, already thrown. Bindings survive, so
    // the flags in bound_ stay true.
    sqlite3_reset(statement_);
    done_ = false;
}

int Query::columnCount() const
{
    return sqlite3_column_count(statement_);
}

QString Query::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(statement_, column));
}

// Goes by the storage class of this row's value, so one column can give different types from row
// to row. Text and blobs are copied and outlive the next step.
QVariant Query::value(int column) const
{
    switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(statement_, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement_, column));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement_, column)),
                                          sqlite3_column_bytes(statement_, column)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement_, column)),
                                   sqlite3_column_bytes(statement_, column)));
    default:
        return QVariant();
    }
}

// Ask before number(), integer() or utf8(): once SQLite has converted a value, its reported type
// is undefined.
Query::Type Query::type(int column) const
{
    switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER: return Type::Integer;
    case SQLITE_FLOAT: return Type::Real;
    case SQLITE_TEXT: return Type::Text;
    case SQLITE_BLOB: return Type::Blob;
    default: return Type::Null;
    }
}

// SQLite converts what is not a number: NULL reads as 0 and the text "12ab" as 12.
double Query::number(int column) const
{
    return sqlite3_column_double(statement_, column);
}

qint64 Query::integer(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

QByteArrayView Query::utf8(int column) const
{
    // The text must be fetched before its size, since this call may convert the value and change
    // its length. NULL gives an empty view.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QByteArrayView(text, text ? sqlite3_column_bytes(statement_, column) : 0);
}

QVariant Query::value(const QString& column) const
{
    // The first match wins when names repeat. The search runs on every call, so loops over many
    // rows do better with an index.
    for (int i = 0; i < columnCount(); ++i) {
        if (columnName(i).compare(column, Qt::CaseInsensitive) == 0)
            return value(i);
    }
    throw Error(QStringLiteral("No column '%1' [%2]").arg(column, sql_));
}

QVariantMap Query::row() const
{
    QVariantMap result;
    // Of columns with the same name the last one stays in the map.
    for (int i = 0; i < columnCount(); ++i)
        result.insert(columnName(i), value(i));
    return result;
}

qint64 Query::lastInsertId() const
{
    // Belongs to the connection, not this statement: a later insert on it replaces the value.
    return sqlite3_last_insert_rowid(database_.connection());
}

} // namespace tabledb
