#pragma once

#include <QDateTime>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace tabledb {
class Database;
class Query;
}

// How the form and working-paper tables hold values, and the statements made
// from column lists. Only column names, never values, go into statement text.

// A date-time as a bound value ("yyyy-MM-dd HH:mm:ss" text); null when invalid.
QVariant DateTimeValue(const QDateTime& value);
// A column read back as a local date-time; invalid for null or unreadable text.
QDateTime ReadDateTime(const QVariant& value);
// The date of such a column, without the time-zone work of a date-time.
QDate ReadDate(const QVariant& value);

// Binds every entry of `values` by its key.
void BindValues(tabledb::Query& query, const QVariantMap& values);
// Runs a statement with those values; returns the number of rows changed.
int ExecBound(tabledb::Database& database, const QString& sql, const QVariantMap& values);

// "insert into <table>(<c1>, ...) values(:<c1>, ...)".
QString InsertStatement(const QString& table, const QStringList& columns);
// "update <table> set <c>=:<c>, ... where <k>=:<k> and ...".
QString UpdateStatement(const QString& table, const QStringList& columns, const QStringList& keys);
