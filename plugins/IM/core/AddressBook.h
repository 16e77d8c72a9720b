#pragma once

#include <QString>
#include <QStringList>

// The address books of the companion mail client: every "*.ssr" file of its
// address folder ("brelt/Setting/Address" under the program's folder). A
// file is GBK text; line 0 is never a record; a record is a line of at least
// 32 fields separated by character 30: field 0 the display name, field 1
// the e-mail addresses (comma separated), field 31 the JID.
namespace AddressBook {

constexpr int FieldCount = 32;
constexpr QChar Separator = QChar(0x1E);

// The address folder under the program's folder.
QString AddressFolder();

// A line split at every character 30, pieces taken as they are.
QStringList SplitRecord(const QString& line);
// A field as the client writes it: enclosed in double quotes, inner quotes
// doubled, when it holds a blank, a control character, a double quote or
// character 30.
QString QuoteField(const QString& field);
// The first part of an address list split at commas and blanks, where
// double quotes group a part; the whole text when it has no part.
QString FirstAddress(const QString& field);

// The e-mail address of the contact, or the JID when no address book knows it.
QString GetContactEmail(const QString& folder, const QString& jid);
inline QString GetContactEmail(const QString& jid) { return GetContactEmail(AddressFolder(), jid); }
// Sets the name and address of the contact in the first book that holds it,
// else appends a record to "ZarnIM.ssr". False when a file cannot be written.
bool UpdateAddressBook(const QString& folder, const QString& jid, const QString& name, const QString& email);
inline bool UpdateAddressBook(const QString& jid, const QString& name, const QString& email)
{
    return UpdateAddressBook(AddressFolder(), jid, name, email);
}

} // namespace AddressBook
