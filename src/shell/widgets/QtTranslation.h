#pragma once

class QCoreApplication;

// Qt's own texts (standard buttons, file and input dialogs) in the language
// the program's windows are written in, whatever the desktop's locale, so a
// box reads 是/否 under a Chinese question. Returns false when the
// translation is not installed; Qt's English texts stay then.
bool InstallQtTranslation(QCoreApplication& app);

// The program's default locale, Chinese (China), whatever the desktop's:
// what the windows show in the locale's forms (file lists, calendars, chat
// stamps) reads as the rest of the program. Stored and sent texts never
// take their form from it; they use fixed formats or QLocale::c().
void SetProgramLocale();
