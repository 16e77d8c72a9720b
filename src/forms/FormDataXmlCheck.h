#pragma once

#include <QByteArray>
#include <QString>

// The form-data XML is made of display texts of template formulas; the
// values they read are escaped, but a template fault can still break its
// markup. Submission and export check it first and refuse it with this
// message rather than send it.
//
// `xml` is the GBK text BuildFormDataXml gives. Returns an empty text when
// it is one well-formed document, otherwise the message for the user.
QString CheckFormDataXml(const QByteArray& xml);
