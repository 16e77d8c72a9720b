#pragma once

#include "TableSession.h"

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

struct sqlite3;

namespace tabledb {

// One database: a folder holding one encrypted database file. Every thread
// that uses the database gets its own connection; a transaction belongs to the
// connection of the thread that started it.
class Database {
public:
    static constexpr const char* kFileName = "tables.db";

    enum class OpenMode {
        ExistingOnly,  // the file must exist
        CreateIfMissing,
        // Created, for a file one writer fills before anything else opens it
        // (a copy built beside the file it replaces), without the
        // write-ahead log: the writer sets its journal when it is done.
        CreateStaging,
    };

    // `name` is the name users and messages know the database by ("ZarnDB").
    Database(QString name, QString folder, Session session);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& name() const { return name_; }
    const QString& folder() const { return folder_; }
    QString filePath() const;
    static QString filePathIn(const QString& folder);

    // Opens the database with the first registered key that fits it. A new file
    // is created with `createKeyIndex` (an index into the session's keys),
    // readable and writable by its owner alone, and so are the log files the
    // engine makes beside it; a folder made for it is the owner's alone too.
    void open(OpenMode mode = OpenMode::ExistingOnly, int createKeyIndex = 0);
    void close();
    bool isOpen() const;
    // The index of the registered key that opened the database; -1 when it
    // is not open.
    int keyIndex() const;

    // Writes the database as committed into the new file `target`, encrypted
    // with `rawKey` (as Session::rawKeyFor gives it), through a connection of
    // its own that reads while others write. Nothing outside the engine opens
    // the database's files: closing any handle of a file drops every lock the
    // process holds on it, and another process would then take the file and
    // its log for unused. The copy is whole and on disk when this returns;
    // on an error no target is left.
    void exportTo(const QString& target, const QByteArray& rawKey) const;

    // The calling thread's connection, opened on first use.
    sqlite3* connection();
    // Closes the calling thread's connection (a worker thread that ends).
    void releaseThreadConnection();

    bool inTransaction();
    // The table list names what the transaction writes; the engine locks the
    // whole file, so the list documents intent and is kept for messages.
    void startTransaction(const QStringList& tables);
    // `flush` also copies the log into the file when no reader holds it; a
    // commit is durable either way.
    void commit(bool flush = true);
    // What a flushing commit does after it, for a run of commits made without.
    void checkpoint();
    void rollback();
    const QStringList& transactionTables() const { return transactionTables_; }

    // Runs a script of statements without parameters (schema, seed data).
    void executeScript(const QString& sql);

    bool tableExists(const QString& table);
    // Copies a table with its rows into another database, replacing a table of
    // the same name there. Both databases stay open.
    void copyTableTo(const QString& table, Database& target);

    // Makes another open database readable and writable on the calling
    // thread's connection under `alias` (a plain name), so whole tables move
    // between the two files in one statement. Not inside a transaction.
    void attach(const Database& other, const QString& alias);
    void detach(const QString& alias);
    // Creates `table` here with the definition it has in the attached `alias`
    // and copies its rows, replacing a table of that name here. Runs inside
    // the caller's transaction when one is active.
    void copyTableFrom(const QString& alias, const QString& table);

private:
    sqlite3* openConnection(const QByteArray& key) const;
    sqlite3* tryOpen(const QByteArray& key, bool create) const;

    QString name_;
    QString folder_;
    Session session_;
    QByteArray key_;  // the key that opened the file
    int keyIndex_ = -1;
    bool open_ = false;
    mutable std::mutex mutex_;
    std::map<std::thread::id, sqlite3*> connections_;
    QStringList transactionTables_;
};

} // namespace tabledb
