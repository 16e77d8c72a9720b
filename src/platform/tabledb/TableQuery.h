#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <QVariantMap>

struct sqlite3_stmt;

namespace tabledb {

class Database;

// One SQL statement on the calling thread's connection. Values reach the
// statement only as named parameters (":name"); every parameter the text
// names must be bound before the statement runs.
class Query {
public:
    Query(Database& database, const QString& sql);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // `name` without the leading ":".
    Query& bind(const QString& name, const QVariant& value);

    // Steps to the next row; false when there is none. Runs the statement on
    // the first call.
    bool next();
    // Runs a statement that returns no rows; gives the number of rows changed.
    int exec();
    // Starts again with the same bindings.
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    QVariant value(int column) const;
    QVariant value(const QString& column) const;  // case-insensitive name
    QVariantMap row() const;

    // A column without a QVariant, for a statement that reads many rows:
    // its storage class, its number, and its text as UTF-8 (valid until the
    // next step; a number reads as SQLite writes it).
    enum class Type { Integer, Real, Text, Blob, Null };
    Type type(int column) const;
    double number(int column) const;
    qint64 integer(int column) const;
    QByteArrayView utf8(int column) const;

    qint64 lastInsertId() const;

private:
    void checkAllBound() const;
    [[noreturn]] void fail(const QString& what) const;

    Database& database_;
    sqlite3_stmt* statement_ = nullptr;
    QString sql_;
    std::vector<bool> bound_;
    bool done_ = false;
};

} // namespace tabledb
