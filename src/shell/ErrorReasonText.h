#pragma once

#include <QString>
#include <exception>

// The reason an error gives the user, in the words of the program's boxes.
// The program's own texts stay as they are; a system's or the database's
// reason, which come in English, becomes its Chinese one, and a database
// failure without a known reason is named as one (its statement is no text
// for a user).
QString ErrorReasonText(const std::exception& error);
