#pragma once

#include <QObject>
#include <QString>

// Where the store of an account's books (its year folders and its yearly
// balance list) says that the books of a year were replaced or removed.
// Every window that shows them hears it here and follows, so that none of
// them offers figures the books no longer hold. GUI thread only.
class TBooksChanges : public QObject {
    Q_OBJECT
public:
    // Told by the store once the change is in place.
    void Changed(const QString& accountId, int fiscalYear);
    // Whether a change of the account's year concerns what a window shows
    // of `shownAccount` and `shownYear`.
    static bool Concerns(const QString& accountId, int fiscalYear, const QString& shownAccount, int shownYear);

signals:
    void booksChanged(const QString& accountId, int fiscalYear);
};
