#pragma once

#include "FormWriteRefusal.h"
#include "TZarnFormMD.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

class QObject;

// Where the template engine's business properties and hidden sheets come
// from: the form tables, the form's own account and the configuration. An
// interface so the engine can be exercised without a logged-in session.
class TZarnTemplateSources {
public:
    virtual ~TZarnTemplateSources() = default;

    // The sheet indexes (as text) the current operator may not see in the
    // form, by the rights of the form's own account.
    virtual QStringList HiddenSheets(const TZarnFormMD& form) = 0;
    // A column of the record of the form's own account, whichever account is
    // current; empty when there is none.
    virtual QString AccountField(const TZarnFormMD& form, const QString& column) = 0;
    // A property of the form's own account; empty when there is none.
    virtual QString AccountProp(const TZarnFormMD& form, const QString& category, const QString& subCategory,
                                const QString& name) = 0;
    // Whether the current user may write the form's file now, on behalf of
    // `writer` (the editor holding it; TZarnFormHelper::WriteRefusal). An
    // engine without a logged-in session has nobody to ask and writes.
    virtual FormWriteRefusal WriteRefusal(const TZarnFormMD& form, const QString& fileName, const QObject* writer)
    {
        (void)form, (void)fileName, (void)writer;
        return {};
    }
    // A global configuration value "CATEGORY.NAME".
    virtual QString GlobalValue(const QString& key) = 0;
    virtual QDate Today() { return QDate::currentDate(); }
};
