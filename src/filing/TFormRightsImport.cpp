/*
 * Replaces one login name's form rights in the local tables with the rows of two data packets.
 * Both packets are loaded before the transaction opens, so an unreadable file changes nothing.
 * Each server row updates the first free local row with the same key or is inserted as a new one,
 * and its sheet rights are written under the local ID. Local rows left unclaimed are deleted last,
 * once the `taken` marks are complete.
 */
#include "TFormRightsImport.h"

#include "TDataPacket.h"
#include "TZarnException.h"
#include "TableDatabase.h"
#include "TableQuery.h"

#include <QDir>
#include <QVariant>
#include <algorithm>
#include <vector>

namespace {

// Null when the field is missing or the row has no value for it. Text that is present must parse
// as a whole number: an empty string or "12a" throws, which inside the transaction undoes the
// import.
QVariant integerOrNull(const TDataPacket& packet, int row, const QString& field)
{
    const std::optional<QString> v = packet.Value(row, field);
    if (!v)
        return QVariant();
    bool ok = false;
    const qlonglong n = v->toLongLong(&ok);
    if (!ok)
        throw TZarnException(QStringLiteral("%1 is not a number: %2").arg(field, *v));
    return n;
}

QVariant textOrNull(const TDataPacket& packet, int row, const QString& field)
{
    const std::optional<QString> v = packet.Value(row, field);
    return v ? QVariant(*v) : QVariant();
}

// What makes a right row the same right: its account, form type and period
// (a null value counts as empty). The row's ID is only a local key.
QStringList rightKey(const QVariant& taxId, const QVariant& name, const QVariant& begin, const QVariant& end)
{
    // toString() of a null variant is an empty string, so a null and an empty end date give equal
    // keys. Dates are compared as text: "2024-01-01" and "2024-01-01 00:00:00" are different keys.
    return {taxId.toString(), name.toString(), begin.toString(), end.toString()};
}

// Sheet rights of a right row; never the template rows (ID 0 with a form
// type's Name).
void deleteSheetRights(tabledb::Database& database, qint64 id)
{
    // coalesce also catches rows whose Name is null; a bare Name = '' would pass over them.
    tabledb::Query(database, QStringLiteral("delete from UserFormSheetRight where ID = :id and coalesce(Name, '') = ''"))
        .bind(QStringLiteral("id"), id)
        .exec();
}

} // namespace

void ImportFormRights(tabledb::Database& database, const QString& folder, const QString& loginName)
{
    const QDir dir(folder);
    const TDataPacket rights = TDataPacket::Load(dir.filePath(QStringLiteral("UserFormRight.xml")));
    const TDataPacket sheets = TDataPacket::Load(dir.filePath(QStringLiteral("UserFormSheetRight.xml")));
    const QString user = QStringLiteral("user");

    database.startTransaction({QStringLiteral("UserFormRight"), QStringLiteral("UserFormSheetRight")});
    try {
        // The server's IDs are keys of the server's table: a local row of
        // another user may hold the same number. Each server row takes the
        // login name's local row of the same right, else a new row with an
        // ID of the local table; the rows no server row took go.
        struct LocalRow {
            qint64 id = 0;
            QStringList key;
            // Keeps a second server row off this row and spares it from the final delete.
            bool taken = false;
        };
        std::vector<LocalRow> local;
        // Ordering by ID makes the pairing repeatable: among local rows with equal keys the lowest
        // ID is claimed first.
        tabledb::Query existing(database, QStringLiteral("select ID, TaxID, Name, BizDateBegin, BizDateEnd from "
                                                         "UserFormRight where UserID = :user order by ID"));
        existing.bind(user, loginName);
        while (existing.next())
            local.push_back({existing.value(0).toLongLong(),
                             rightKey(existing.value(1), existing.value(2), existing.value(3), existing.value(4))});

        tabledb::Query updateRight(database,
                                   QStringLiteral("update UserFormRight set TaxID = :TaxID, Name = :Name, "
                                                  "BizDateBegin = :BizDateBegin, BizDateEnd = :BizDateEnd, "
                                                  "FormUrl = :FormUrl, RightSet = :RightSet where ID = :ID"));
        tabledb::Query insertRight(database,
                                   QStringLiteral("insert into UserFormRight(UserID, TaxID, Name, BizDateBegin, "
                                                  "BizDateEnd, FormUrl, RightSet) values(:UserID, :TaxID, "
                                                  ":Name, :BizDateBegin, :BizDateEnd, :FormUrl, :RightSet)"));
        tabledb::Query insertSheet(database, QStringLiteral("insert into UserFormSheetRight(ID, SheetIndex, "
                                                            "SheetName, RightSet) values(:ID, :SheetIndex, "
                                                            ":SheetName, :RightSet)"));
        for (int r = 0; r < rights.RowCount(); ++r) {
            const QVariant serverId = integerOrNull(rights, r, QStringLiteral("ID"));
            const QVariant taxId = textOrNull(rights, r, QStringLiteral("TaxID"));
            const QVariant name = textOrNull(rights, r, QStringLiteral("name"));
            const QVariant begin = textOrNull(rights, r, QStringLiteral("BizDateBegin"));
            const QVariant end = textOrNull(rights, r, QStringLiteral("BizDateEnd"));
            const QVariant formUrl = textOrNull(rights, r, QStringLiteral("FormUrl"));
            const QVariant rightSet = integerOrNull(rights, r, QStringLiteral("RightSet"));
            const QStringList key = rightKey(taxId, name, begin, end);
            // With two server rows of one key and a single local row, the first updates it and the
            // second finds it taken and is inserted.
            auto match = std::find_if(local.begin(), local.end(),
                                      [&](const LocalRow& row) { return !row.taken && row.key == key; });
            qint64 id = 0;
            // Both statements share the six names bound next; ID belongs to the update alone and
            // UserID to the insert alone, so each is bound in its own branch.
            tabledb::Query& write = match != local.end() ? updateRight : insertRight;
            write.reset();
            write.bind(QStringLiteral("TaxID"), taxId)
                .bind(QStringLiteral("Name"), name)
                .bind(QStringLiteral("BizDateBegin"), begin)
                .bind(QStringLiteral("BizDateEnd"), end)
                .bind(QStringLiteral("FormUrl"), formUrl)
                .bind(QStringLiteral("RightSet"), rightSet);
            if (match != local.end()) {
                match->taken = true;
                id = match->id;
                write.bind(QStringLiteral("ID"), id).exec();
                // The row keeps its ID, so its old sheet rights must go before the server's are
                // added, or both would stand under it.
                deleteSheetRights(database, id);
            } else {
                write.bind(QStringLiteral("UserID"), loginName).exec();
                id = write.lastInsertId();
            }
            // Sheets refer to a right by the server's ID. Without this test a right with no ID
            // would pick up the sheets with no ID, because two null variants compare equal.
            if (serverId.isNull())
                continue;
            for (int s = 0; s < sheets.RowCount(); ++s) {
                // Compared as numbers, so "07" and "7" match. A sheet whose ID fits no right is
                // left out.
                if (integerOrNull(sheets, s, QStringLiteral("ID")) != serverId)
                    continue;
                insertSheet.reset();
                // Stored under the local ID: if server right 7 was matched to local row 3, its
                // sheets are written with ID 3.
                insertSheet.bind(QStringLiteral("ID"), id)
                    .bind(QStringLiteral("SheetIndex"), integerOrNull(sheets, s, QStringLiteral("SheetIndex")))
                    .bind(QStringLiteral("SheetName"), textOrNull(sheets, s, QStringLiteral("SheetName")))
                    .bind(QStringLiteral("RightSet"), integerOrNull(sheets, s, QStringLiteral("RightSet")));
                insertSheet.exec();
            }
        }
        // An empty rights packet claims nothing, so every right of the login name goes here.
        for (const LocalRow& row : local) {
            if (row.taken)
                continue;
            deleteSheetRights(database, row.id);
            tabledb::Query(database, QStringLiteral("delete from UserFormRight where ID = :id"))
                .bind(QStringLiteral("id"), row.id)
                .exec();
        }
        database.commit(true);
    } catch (...) {
        // The queries were declared inside the try block, so they are already destroyed when the
        // rollback runs.
        database.rollback();
        throw;
    }
}
