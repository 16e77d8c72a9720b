/*
 * Builds the icon from an SVG in the Qt resources.
 */
#include "ProgramIcon.h"

QIcon ZarnProgramIcon()
{
    return QIcon(QStringLiteral(":/zarn/icons/zarn.svg"));
}
