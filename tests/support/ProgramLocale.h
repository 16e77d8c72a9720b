#pragma once

#include <QLocale>

// The locale the client sets at start-up (SetProgramLocale), Chinese
// (China), as the default for as long as the object lives; the locale
// before it afterwards.
class ProgramLocale {
public:
    ProgramLocale() { QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); }
    ~ProgramLocale() { QLocale::setDefault(previous_); }
    ProgramLocale(const ProgramLocale&) = delete;
    ProgramLocale& operator=(const ProgramLocale&) = delete;

private:
    QLocale previous_;
};
