#include "TFormRightsImport.h"

#include "TDataPacket.h"
#include "TZarnException.h"
#include "TableDatabase.h"
#include "TableQuery.h"

#include <QDir>
#include <QVariant>

namespace {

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

} // namespace

void ImportFormRights(tabledb::Database& database, const QString& folder, const QString& loginName)
{
    const QDir dir(folder);
    const TDataPacket rights = TDataPacket::Load(dir.filePath(QStringLiteral("UserFormRight.xml")));
    const TDataPacket sheets = TDataPacket::Load(dir.filePath(QStringLiteral("UserFormSheetRight.xml")));
    const QString user = QStringLiteral("user");

    database.startTransaction({QStringLiteral("UserFormRight"), QStringLiteral("UserFormSheetRight")});
    try {
        tabledb::Query(database, QStringLiteral("delete from UserFormSheetRight where ID in (select ID from "
                                                "UserFormRight where UserID = :user)"))
            .bind(user, loginName)
            .exec();
        tabledb::Query(database, QStringLiteral("delete from UserFormRight where UserID = :user"))
            .bind(user, loginName)
            .exec();
        tabledb::Query insertRight(database,
                                   QStringLiteral("insert into UserFormRight(ID, UserID, TaxID, Name, BizDateBegin, "
                                                  "BizDateEnd, FormUrl, RightSet) values(:ID, :UserID, :TaxID, "
                                                  ":Name, :BizDateBegin, :BizDateEnd, :FormUrl, :RightSet)"));
        tabledb::Query insertSheet(database, QStringLiteral("insert into UserFormSheetRight(ID, SheetIndex, "
                                                            "SheetName, RightSet) values(:ID, :SheetIndex, "
                                                            ":SheetName, :RightSet)"));
        for (int r = 0; r < rights.RowCount(); ++r) {
            const QVariant id = integerOrNull(rights, r, QStringLiteral("ID"));
            insertRight.reset();
            insertRight.bind(QStringLiteral("ID"), id)
                .bind(QStringLiteral("UserID"), loginName)
                .bind(QStringLiteral("TaxID"), textOrNull(rights, r, QStringLiteral("TaxID")))
                .bind(QStringLiteral("Name"), textOrNull(rights, r, QStringLiteral("name")))
                .bind(QStringLiteral("BizDateBegin"), textOrNull(rights, r, QStringLiteral("BizDateBegin")))
                .bind(QStringLiteral("BizDateEnd"), textOrNull(rights, r, QStringLiteral("BizDateEnd")))
                .bind(QStringLiteral("FormUrl"), textOrNull(rights, r, QStringLiteral("FormUrl")))
                .bind(QStringLiteral("RightSet"), integerOrNull(rights, r, QStringLiteral("RightSet")));
            insertRight.exec();
            for (int s = 0; s < sheets.RowCount(); ++s) {
                if (integerOrNull(sheets, s, QStringLiteral("ID")) != id)
                    continue;
                insertSheet.reset();
                insertSheet.bind(QStringLiteral("ID"), id)
                    .bind(QStringLiteral("SheetIndex"), integerOrNull(sheets, s, QStringLiteral("SheetIndex")))
                    .bind(QStringLiteral("SheetName"), textOrNull(sheets, s, QStringLiteral("SheetName")))
                    .bind(QStringLiteral("RightSet"), integerOrNull(sheets, s, QStringLiteral("RightSet")));
                insertSheet.exec();
            }
        }
        database.commit(true);
    } catch (...) {
        database.rollback();
        throw;
    }
}
