/*
 * Forwards opening and closing to the data module whose database also serves code-table lookups.
 */
#include "TZarnMiscHelper.h"

#include "TCustomMainDM.h"

TZarnMiscHelper::TZarnMiscHelper(TCustomMainDM& mainDM) : mainDM_(mainDM), misc_(mainDM.Database()) {}

void TZarnMiscHelper::OpenDatabase()
{
    mainDM_.OpenDatabase();
}

void TZarnMiscHelper::CloseDatabase()
{
    mainDM_.CloseDatabase();
}
