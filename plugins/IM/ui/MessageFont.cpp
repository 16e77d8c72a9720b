/*
 * Overlays the preferred font on a base font.
 */
#include "MessageFont.h"

#include "IMRoutines.h"

QFont MessageFont(const TPrefController& prefs, QFont base)
{
    const TFontSpec spec = DefaultFontSpec(prefs);
    if (!spec.Name.isEmpty())
        base.setFamily(spec.Name);
    // Qt accepts only point sizes above zero.
    if (spec.Size > 0)
        base.setPointSize(spec.Size);
    return base;
}
