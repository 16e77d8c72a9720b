/*
 * Relays a change of books as a signal and matches it against a shown account and year.
 */
#include "TBooksChanges.h"

void TBooksChanges::Changed(const QString& accountId, int fiscalYear)
{
    emit booksChanged(accountId, fiscalYear);
}

bool TBooksChanges::Concerns(const QString& accountId, int fiscalYear, const QString& shownAccount, int shownYear)
{
    return !shownAccount.isEmpty() && accountId == shownAccount && fiscalYear == shownYear;
}
