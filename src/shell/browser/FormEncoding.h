#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// The body of a form-encoded POST as the portals expect it: the fields in
// order as name "=" value joined by "&", names in GBK as they are, values in
// GBK with letters, digits and "@*._-$!'()" kept, a blank as "+" and every
// other byte as "%" and two upper-case hex digits. No fields: empty.
using FormFields = QList<QPair<QString, QString>>;

QByteArray EncodeFormValue(const QString& value);
QByteArray BuildFormBody(const FormFields& fields);
