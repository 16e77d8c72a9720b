#include "TCaptureForm.h"

QByteArray CaptureScreenToStream(TCaptureMode)
{
    // Screen capture is not available yet: nothing was captured.
    return {};
}
