#pragma once

#include <QString>

// Sent traffic as raw-traffic listeners (the XML console, logs) may see it:
// the text of every password element (a plaintext login, an in-band
// registration) is replaced by asterisks. The wire itself is unchanged.
QString MaskPasswords(const QString& xml);
