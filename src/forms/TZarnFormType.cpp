/*
 * Reads FtConfig as one option per character: "101" sets positions 1 and 3.
 */
#include "TZarnFormType.h"

bool TZarnFormType::GetConfigFlag(int position) const
{
    if (position < 1 || FtConfig.size() < position)
        return false;
    return FtConfig.at(position - 1) != QLatin1Char('0');
}
