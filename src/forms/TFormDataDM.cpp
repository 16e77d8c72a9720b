/*
 * Reads and writes the rows of forms, form types and form responses, and answers a few questions
 * about accounts. Each method builds its own statement with bound values; rows of Form become
 * TZarnFormMD through one shared reader, and insert and update share one set of values. InsertForm
 * also tells OpenFormRecord of the new row, so that open lists can take it in. The list model is
 * made by CreateFormList and gets its parameters and its rows from OpenFormsByCategory.
 */
#include "TFormDataDM.h"

#include "FormFileRoutines.h"
#include "OpenFormRecord.h"
#include "TZarnQueryModel.h"
#include "TableQuery.h"
#include "TableValues.h"

#include <QFileInfo>

namespace {

// Ends in "where ", so each user must append a condition. The columns listed here are the ones
// readFormType looks up by name; a new field has to be added in both places.
const QString kFormTypeSelect = QStringLiteral(
    "select ID,Category,SubCategory,Name,Description,TemplateURL,Version,Build,BiZDateType,PzzlDm,FtConfig "
    "from FormType where ");

// The query must already stand on a row: callers come here only after next() returned true.
TZarnFormType readFormType(const tabledb::Query& q)
{
    TZarnFormType t;
    t.ID = q.value(QStringLiteral("ID")).toInt();
    t.Category = q.value(QStringLiteral("Category")).toString();
    t.SubCategory = q.value(QStringLiteral("SubCategory")).toString();
    t.Name = q.value(QStringLiteral("Name")).toString();
    t.Description = q.value(QStringLiteral("Description")).toString();
    t.TemplateURL = q.value(QStringLiteral("TemplateURL")).toString();
    t.Version = q.value(QStringLiteral("Version")).toString();
    t.Build = q.value(QStringLiteral("Build")).toString();
    t.BizDateType = q.value(QStringLiteral("BizDateType")).toString();
    t.PzzlDm = q.value(QStringLiteral("PzzlDm")).toString();
    t.FtConfig = q.value(QStringLiteral("FtConfig")).toString();
    return t;
}

// The values of a form row that InsertForm and UpdateForm share.
QVariantMap formValues(const TZarnFormMD& form, const QString& whoWrite)
{
    // The keys are the placeholders of both statements, so a renamed placeholder must change here
    // and in InsertForm and UpdateForm alike. The GUID is left out because an update does not
    // write it; InsertForm binds it separately.
    return {
        {QStringLiteral("aid"), form.AccountID},
        {QStringLiteral("tid"), form.FormType},
        {QStringLiteral("version"), form.Version},
        {QStringLiteral("build"), form.Build},
        {QStringLiteral("uid"), form.CreateUser},
        {QStringLiteral("dtCreate"), DateTimeValue(form.CreateDate)},
        {QStringLiteral("dtModified"), DateTimeValue(form.ModifiedDate)},
        {QStringLiteral("url"), form.URL},
        {QStringLiteral("dtBegin"), DateTimeValue(form.BizDateBegin)},
        {QStringLiteral("dtEnd"), DateTimeValue(form.BizDateEnd)},
        {QStringLiteral("BizDateType"), form.BizDateType},
        {QStringLiteral("WhoWrite"), whoWrite},
    };
}

} // namespace

TFormDataDM::TFormDataDM(tabledb::Database& database, const TZarnGlobals& globals)
    : TCustomDM(database), globals_(globals)
{
}

TFormDataDM::~TFormDataDM() = default;

QString TFormDataDM::GetTemplateURL(const QString& typeName)
{
    tabledb::Query q(Database(), kFormTypeSelect + QStringLiteral("Name=:tname"));
    q.bind(QStringLiteral("tname"), typeName);
    // An unknown name gives a null string, the same to isEmpty() as a type whose TemplateURL is
    // empty.
    return q.next() ? q.value(QStringLiteral("TemplateURL")).toString() : QString();
}

TZarnFormType TFormDataDM::GetFormType(qint32 typeId)
{
    tabledb::Query q(Database(), kFormTypeSelect + QStringLiteral("ID=:id"));
    q.bind(QStringLiteral("id"), typeId);
    // An unknown id gives a default-made type and no error, so callers have to look at its fields
    // to tell that nothing was found.
    return q.next() ? readFormType(q) : TZarnFormType();
}

std::map<qint32, TZarnFormType> TFormDataDM::GetFormTypes(const QString& category, const QString& subCategory)
{
    QString sql = QStringLiteral("select ID from FormType");
    const bool byCategory = !category.trimmed().isEmpty();
    // A subcategory counts only together with a category. With an empty category and subcategory
    // "A", no condition is added and all types are returned.
    const bool bySubCategory = byCategory && !subCategory.trimmed().isEmpty();
    if (bySubCategory)
        sql += QStringLiteral(" where (Category=:cat and SubCategory=:subcat)");
    else if (byCategory)
        sql += QStringLiteral(" where (Category=:cat)");
    tabledb::Query q(Database(), sql);
    // Binds follow the same two flags as the text, so that no value is bound to a placeholder that
    // the text lacks. Trimming is for the test alone: the category is bound as it was passed.
    if (byCategory)
        q.bind(QStringLiteral("cat"), category);
    if (bySubCategory)
        q.bind(QStringLiteral("subcat"), subCategory);
    // The ids are collected first, so that no other query runs while this one is being stepped
    // through.
    std::vector<qint32> ids;
    while (q.next())
        ids.push_back(q.value(0).toInt());
    std::map<qint32, TZarnFormType> types;
    // One more query for each id, so ten types cost eleven queries. The map orders the types by
    // ID.
    for (qint32 id : ids)
        types.emplace(id, GetFormType(id));
    return types;
}

QString TFormDataDM::GetFormTypeName(qint32 typeId)
{
    tabledb::Query q(Database(), QStringLiteral("select Name from FormType where ID=:ID"));
    q.bind(QStringLiteral("ID"), typeId);
    return q.next() ? q.value(0).toString() : QString();
}

qint32 TFormDataDM::InsertForm(const TZarnFormMD& form, const QString& whoWrite)
{
    // SBBH and Memo are not among the columns, so a new row starts without them; UpdateFormSBBH
    // and UpdateFormMemo fill them in afterwards. That is why lists must not read the row directly
    // on the signal.
    tabledb::Query q(Database(),
                     QStringLiteral("insert into Form(AccountID,FormType,Version,Build,CreateUser,CreateDate,"
                                    "ModifiedDate,URL,BizDateBegin,BizDateEnd,BizDateType,GUID,WhoWrite) "
                                    "values(:aid, :tid,:version,:build,:uid,:dtCreate,:dtModified,:url,:dtBegin,"
                                    ":dtEnd,:BizDateType,:GUID,:WhoWrite)"));
    BindValues(q, formValues(form, whoWrite));
    q.bind(QStringLiteral("GUID"), form.GUID);
    // Has to run before lastInsertId below, which reports on the statement just executed.
    q.exec();
    // The row this statement inserted, whatever other rows appear meanwhile.
    const qint32 id = qint32(q.lastInsertId());
    // Every road that adds a form meets here: the open lists learn of it.
    OpenFormRecord::Instance().FormAdded(id, form.AccountID);
    // The form passed in is const and keeps its old ID, so the caller must take the new one from
    // here.
    return id;
}

void TFormDataDM::UpdateForm(const TZarnFormMD& form, const QString& whoWrite)
{
    // The row is found by account and URL, not by form.ID. A changed URL therefore matches no row
    // or another form's row, and cannot be used to rename one. GUID, SBBH and Memo keep their
    // stored values.
    ExecBound(Database(),
              QStringLiteral("update Form set FormType=:tid, Version = :version, Build = :build, CreateUser = :uid, "
                             "CreateDate = :dtCreate, ModifiedDate = :dtModified, BizDateBegin = :dtBegin, "
                             "BizDateEnd = :dtEnd, BizDateType = :BizDateType, WhoWrite = :WhoWrite "
                             "where AccountID=:aid and URL = :url"),
              formValues(form, whoWrite));
}

namespace {

// Expects the whole row, since a column that was not selected reads as 0 or empty just like a
// missing one. Map keys are case-sensitive, so the names must match those the query returns.
// WhoWrite is not carried over: a caller that reads a form and saves it with UpdateForm has to
// supply the writer itself.
TZarnFormMD formFromRow(const QVariantMap& row)
{
    TZarnFormMD md;
    md.ID = row.value(QStringLiteral("ID")).toInt();
    md.GUID = row.value(QStringLiteral("GUID")).toString();
    md.AccountID = row.value(QStringLiteral("AccountID")).toString();
    md.FormType = row.value(QStringLiteral("FormType")).toInt();
    md.Version = row.value(QStringLiteral("Version")).toString();
    md.Build = row.value(QStringLiteral("Build")).toString();
    md.CreateUser = row.value(QStringLiteral("CreateUser")).toInt();
    md.CreateDate = ReadDateTime(row.value(QStringLiteral("CreateDate")));
    md.ModifiedDate = ReadDateTime(row.value(QStringLiteral("ModifiedDate")));
    md.URL = row.value(QStringLiteral("URL")).toString();
    md.BizDateBegin = ReadDateTime(row.value(QStringLiteral("BizDateBegin")));
    md.BizDateEnd = ReadDateTime(row.value(QStringLiteral("BizDateEnd")));
    md.BizDateType = row.value(QStringLiteral("BizDateType")).toString();
    // Older databases may lack the columns: their values then stay empty.
    md.SBBH = row.value(QStringLiteral("SBBH")).toString();
    md.Memo = row.value(QStringLiteral("Memo")).toString();
    return md;
}

} // namespace

TZarnFormMD TFormDataDM::GetFormMD(qint32 formId)
{
    // Selects * because naming SBBH and Memo would make the statement fail on a database without
    // these columns; formFromRow copes with their absence.
    tabledb::Query q(Database(), QStringLiteral("select * from Form where ID=:fid"));
    q.bind(QStringLiteral("fid"), formId);
    if (!q.next())
        return {};
    return formFromRow(q.row());
}

void TFormDataDM::DeleteForm(qint32 formId)
{
    // Removes the row of Form and nothing else: the form's file is not touched, and OpenFormRecord
    // is not told here, unlike in InsertForm. The caller reports the deletion once the form is
    // gone.
    ExecBound(Database(), QStringLiteral("delete from Form where ID=:fid"), {{QStringLiteral("fid"), formId}});
}

void TFormDataDM::UpdateFormModifiedDate(qint32 formId, const QDateTime& time)
{
    // Writes this one column by form id, so a save can stamp its time without supplying the other
    // values that UpdateForm would overwrite.
    ExecBound(Database(), QStringLiteral("update Form set ModifiedDate=:md where ID=:fid"),
              {{QStringLiteral("md"), DateTimeValue(time)}, {QStringLiteral("fid"), formId}});
}

void TFormDataDM::UpdateFormSBBH(qint32 formId, const QString& sbbh)
{
    // This value decides which forms CountFormsInPeriod counts for a mode.
    ExecBound(Database(), QStringLiteral("update Form set SBBH =:sbbh where ID =:fid"),
              {{QStringLiteral("sbbh"), sbbh}, {QStringLiteral("fid"), formId}});
}

void TFormDataDM::UpdateFormMemo(qint32 formId, const QString& memo)
{
    ExecBound(Database(), QStringLiteral("update Form set Memo =:Memo where ID =:fid"),
              {{QStringLiteral("Memo"), memo}, {QStringLiteral("fid"), formId}});
}

TZarnFormIDs TFormDataDM::GetFormIDs(const QString& accountId)
{
    // No order is asked for, so callers must not rely on the ids being sorted.
    tabledb::Query q(Database(), QStringLiteral("select ID from Form where AccountID=:aid"));
    q.bind(QStringLiteral("aid"), accountId);
    TZarnFormIDs ids;
    while (q.next())
        ids.push_back(q.value(0).toInt());
    return ids;
}

QString TFormDataDM::GetFormFilePath(const QString& accountId, qint32 formId)
{
    const QString folder = GetAccountDataPath(globals_, accountId);
    // An unknown form has an empty URL, and the result is then the folder alone. Callers that open
    // or delete the file must reckon with that.
    const QString url = GetFormMD(formId).URL;
    // Only the file name of the URL is used: "old\dir\a.xml" ends up as "a.xml" in the account's
    // present folder. The backslashes are turned first because QFileInfo does not split at them on
    // every platform. Nothing is put between the two parts, so the folder has to end with a
    // separator.
    return folder + QFileInfo(QString(url).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
}

bool TFormDataDM::FormExists(const QString& accountId, qint32 typeId, const QDateTime& begin, const QDateTime& end)
{
    // Both dates must be equal, not just overlap: a form for January to March does not stand in
    // the way of one for January to June. The dates pass through DateTimeValue as they do in
    // InsertForm, so stored and asked values have the same form.
    tabledb::Query q(Database(), QStringLiteral("select * from form where AccountId=:accountId and "
                                                "FormType=:formType and BizDateBegin=:bizDateBegin and "
                                                "BizDateEnd=:BizDateEnd"));
    q.bind(QStringLiteral("accountId"), accountId)
        .bind(QStringLiteral("formType"), typeId)
        .bind(QStringLiteral("bizDateBegin"), DateTimeValue(begin))
        .bind(QStringLiteral("BizDateEnd"), DateTimeValue(end));
    return q.next();
}

int TFormDataDM::CountFormsInPeriod(const QString& accountId, qint32 typeId, const QDateTime& date,
                                    const QString& mode)
{
    // Forms written before a mode was kept have no SBBH at all.
    tabledb::Query q(Database(), QStringLiteral("select count(*) from Form where AccountID=:AccountID and "
                                                "formType=:formType and BizDateBegin <= :Bizdt and "
                                                "BizDateEnd > :Bizdt and (SBBH = :Hzsbms or (:Hzsbms = '' and "
                                                "(SBBH is null or SBBH = '')))"));
    // The start of the period is included and its end is not: a form from 1 January 0:00 to 31
    // March 0:00 counts for the first moment but not for the second. A null mode is bound as an
    // empty text, because a comparison with SQL null is never true and the forms without SBBH
    // would be missed.
    q.bind(QStringLiteral("AccountID"), accountId)
        .bind(QStringLiteral("formType"), typeId)
        .bind(QStringLiteral("Bizdt"), DateTimeValue(date))
        .bind(QStringLiteral("Hzsbms"), mode.isNull() ? QStringLiteral("") : mode);
    return q.next() ? q.value(0).toInt() : 0;
}

QString TFormDataDM::GetAccountTaxpayerID(const QString& accountId)
{
    tabledb::Query q(Database(), QStringLiteral("select TaxpayerID from Account where ID = :ID"));
    q.bind(QStringLiteral("ID"), accountId);
    // An unknown account and an account without a taxpayer number both come back as empty text.
    return q.next() ? q.value(0).toString() : QString();
}

QList<qint32> TFormDataDM::GetAccountUsers(const QString& accountId)
{
    tabledb::Query q(Database(), QStringLiteral("select UserID from UserAccount where AccountID = :ID order by UserID"));
    q.bind(QStringLiteral("ID"), accountId);
    QList<qint32> users;
    while (q.next())
        users << q.value(0).toInt();
    return users;
}

bool TFormDataDM::AccountYearExists(const QString& accountId, const QString& fiscalYear)
{
    // The year is compared as the text passed in, so it must be spelled as it was stored.
    tabledb::Query q(Database(), QStringLiteral("select * from t_Account_ZT where AccountID = :AccountID and "
                                                "FiscalYear = :FiscalYear"));
    q.bind(QStringLiteral("AccountID"), accountId).bind(QStringLiteral("FiscalYear"), fiscalYear);
    return q.next();
}

std::unique_ptr<TZarnQueryModel> TFormDataDM::CreateFormList()
{
    // The three parameters are still unset here, so the model is of use only after
    // OpenFormsByCategory. The id and formType are selected without being among the columns listed
    // below. FormStatus is a constant in the statement, the same for each row, and not read from
    // FormResponse. Newest forms come first, by id.
    return std::make_unique<TZarnQueryModel>(
        Database(),
        QStringLiteral("select a.id,a.formType, a.createDate,a.modifiedDate,a.bizDateBegin,a.bizDateEnd,a.SBBH,"
                       "a.Memo,b.Description,'未申报' as FormStatus from form a,formType b where a.formType=b.id "
                       "and  a.AccountId=:AccountId and b.Category=:Category and (b.SubCategory=:SubCategory or "
                       ":SubCategory = '') order by a.id desc"),
        std::vector<TZarnQueryModel::Column>{{QStringLiteral("Description"), QStringLiteral("Description")},
                                             {QStringLiteral("bizDateBegin"), QStringLiteral("bizDateBegin")},
                                             {QStringLiteral("bizDateEnd"), QStringLiteral("bizDateEnd")},
                                             {QStringLiteral("createDate"), QStringLiteral("createDate")},
                                             {QStringLiteral("modifiedDate"), QStringLiteral("modifiedDate")},
                                             {QStringLiteral("SBBH"), QStringLiteral("SBBH")},
                                             {QStringLiteral("Memo"), QStringLiteral("Memo")},
                                             {QStringLiteral("FormStatus"), QStringLiteral("FormStatus")}});
}

void TFormDataDM::OpenFormsByCategory(TZarnQueryModel& list, const QString& accountId, const QString& category,
                                      const QString& subCategory)
{
    // The names are the placeholders of the statement in CreateFormList, so `list` has to come
    // from there. They are set before Reload, which would otherwise run with the values of the
    // previous account or category.
    list.SetParameters({{QStringLiteral("AccountId"), accountId},
                        {QStringLiteral("Category"), category},
                        {QStringLiteral("SubCategory"), subCategory}});
    list.Reload();
}

std::map<qint32, TZarnFormMD> TFormDataDM::GetFormsByCategory(const QString& accountId, const QString& category,
                                                              int year, const QString& subCategory)
{
    tabledb::Query q(Database(),
                     QStringLiteral("select a.* from form a,formType b where "
                                    "a.formType=b.id and  a.AccountId=:AccountId and b.Category=:Category and "
                                    "(b.SubCategory=:SubCategory or :SubCategory = '') and (a.bizDateBegin >= "
                                    ":BizDateBegin and a.bizDateBegin < :BizDateEnd or :FilterByDate = 0) "
                                    "order by a.id desc"));
    // With year 0 the bounds still need some value, as the text names them, but :FilterByDate = 0
    // then lets all rows through and their value does not matter.
    QDateTime from = QDateTime::currentDateTime();
    QDateTime to = from;
    // For 2023 the bounds are 1 January 2023, included, and 1 January 2024, left out. Only the
    // start of a form's period is tested, so one from December 2022 to January 2023 belongs to
    // 2022.
    if (year != 0) {
        from = QDateTime(QDate(year, 1, 1), QTime(0, 0));
        // Stored times have whole seconds, so "before the next 1 January"
        // is the same bound as "up to 31 December, 23:59:59.999".
        to = QDateTime(QDate(year + 1, 1, 1), QTime(0, 0));
    }
    q.bind(QStringLiteral("AccountId"), accountId)
        .bind(QStringLiteral("Category"), category)
        .bind(QStringLiteral("SubCategory"), subCategory)
        .bind(QStringLiteral("BizDateBegin"), from)
        .bind(QStringLiteral("BizDateEnd"), to)
        .bind(QStringLiteral("FilterByDate"), year);
    // The whole rows at once: an account may hold hundreds of forms.
    std::map<qint32, TZarnFormMD> forms;
    while (q.next()) {
        TZarnFormMD md = formFromRow(q.row());
        // The map sorts by ID, so callers walk from the oldest id to the newest, whatever order
        // the query delivers.
        forms.emplace(md.ID, std::move(md));
    }
    return forms;
}

std::vector<TZarnFormListEntry> TFormDataDM::GetFormListByCategory(const QString& accountId, const QString& category,
                                                                   const QString& subCategory)
{
    // The columns are read by position below, so their order here and the indexes 0 to 3 must
    // change together. Ids rise in this list, while CreateFormList shows the highest first.
    tabledb::Query q(Database(),
                     QStringLiteral("select a.ID,a.FormType,a.BizDateBegin,b.Name from form a,formType b where "
                                    "a.formType=b.id and  a.AccountId=:AccountId and b.Category=:Category and "
                                    "(b.SubCategory=:SubCategory or :SubCategory = '') order by a.id"));
    q.bind(QStringLiteral("AccountId"), accountId)
        .bind(QStringLiteral("Category"), category)
        .bind(QStringLiteral("SubCategory"), subCategory);
    std::vector<TZarnFormListEntry> forms;
    while (q.next()) {
        TZarnFormListEntry form;
        form.ID = q.value(0).toInt();
        form.FormType = q.value(1).toInt();
        form.BizDateBegin = ReadDate(q.value(2));
        form.TypeName = q.value(3).toString();
        forms.push_back(std::move(form));
    }
    return forms;
}

qint32 TFormDataDM::InsertFormResponse(qint32 formId, qint32 state, const QDateTime& submitTime)
{
    // HandleDate is left unset until UpdateFormResponseState writes it.
    tabledb::Query q(Database(), QStringLiteral("insert into FormResponse(FormID,SubmitDate,State) "
                                                "values(:fid,:dtSubmit,:state)"));
    q.bind(QStringLiteral("fid"), formId)
        .bind(QStringLiteral("dtSubmit"), DateTimeValue(submitTime))
        .bind(QStringLiteral("state"), state);
    q.exec();
    // This is the response's own id, not the form's; UpdateFormResponseState needs it to find the
    // row again.
    return qint32(q.lastInsertId());
}

void TFormDataDM::UpdateFormResponseState(qint32 responseId, qint32 state, const QDateTime& handleTime)
{
    // Changes the one response, so earlier responses of the same form keep their state and date.
    ExecBound(Database(), QStringLiteral("update FormResponse set State=:state, HandleDate=:dtHandle where ID=:id"),
              {{QStringLiteral("state"), state},
               {QStringLiteral("dtHandle"), DateTimeValue(handleTime)},
               {QStringLiteral("id"), responseId}});
}

std::pair<qint32, qint32> TFormDataDM::GetLatestFormResponse(qint32 formId)
{
    // The latest is the one with the highest ID; SubmitDate plays no part, so a clock set back
    // does not change the answer.
    tabledb::Query q(Database(),
                     QStringLiteral("select ID, State from FormResponse where FormID=:fid order by ID desc limit 1"));
    q.bind(QStringLiteral("fid"), formId);
    // Test the first value for -1 to learn that there is no response. The second cannot tell,
    // since a stored state may be 0 as well.
    if (!q.next())
        return {-1, 0};
    return {q.value(QStringLiteral("ID")).toInt(), q.value(QStringLiteral("State")).toInt()};
}

std::vector<QVariantMap> TFormDataDM::GetFormReferences(const QString& formName)
{
    // The rows are handed on as maps with all the columns the table has, so callers look values up
    // by column name. A name without references gives an empty vector.
    tabledb::Query q(Database(), QStringLiteral("select * from FormReference where FormName = :pFormName"));
    q.bind(QStringLiteral("pFormName"), formName);
    std::vector<QVariantMap> rows;
    while (q.next())
        rows.push_back(q.row());
    return rows;
}
