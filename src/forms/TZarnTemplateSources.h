#pragma once

#include "TZarnFormMD.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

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
    // A global configuration value "CATEGORY.NAME".
    virtual QString GlobalValue(const QString& key) = 0;
    virtual QDate Today() { return QDate::currentDate(); }
};
