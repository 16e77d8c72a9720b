#pragma once

#include "TCustomDM.h"

#include <QMap>
#include <QString>
#include <QVariantMap>

namespace tabledb {
class Query;
}

// A filter of LIKE conditions joined by " or ", whose patterns are bound as
// parameters: a quote in a pattern stays part of the pattern.
struct LikeFilter {
    QString Text;          // "(col like :like0) or (col like :like1)"
    QVariantMap Bindings;  // like0 -> first pattern, ...

    void BindTo(tabledb::Query& query) const;
};

// Code tables and category captions.
class TMiscDM : public TCustomDM {
public:
    using TCustomDM::TCustomDM;

    // One condition per item of the comma-separated list, in order; an empty
    // item ends the list; a blank list gives an empty filter.
    static LikeFilter BuildLikeFilter(const QString& list, const QString& column);

    // Code -> description of the CodeTable rows whose Name matches the pattern.
    QMap<QString, QString> GetCodeTable(const QString& namePattern);
    QString GetCategoryLabel(const QString& categoryPattern);
    QString GetCategoryDescription(const QString& category);
};
