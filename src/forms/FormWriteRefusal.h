#pragma once

#include "TZarnException.h"

#include <QString>

// Why the current user may not write a saved form's file now. Every road
// that writes one (saving, the fix-ups a load makes, importing filing data
// or initial data, restoring a package) asks TZarnFormHelper::WriteRefusal
// first and writes nothing when it answers.
struct FormWriteRefusal {
    enum class Reason {
        None,
        Held,               // another editor holds the form or its file
        NoRight,            // the user's right on the form is -1 (none)
        ReadOnly,           // the user's right on the form is 0 (read only)
        OtherUsersAccount,  // the form's account belongs to another user
    };
    Reason Why = Reason::None;
    QString Text;  // the reason, in the program's words; empty for None

    explicit operator bool() const { return Why != Reason::None; }
};

// A write of a form file refused by that rule; nothing was written.
class TFormWriteRefused : public TZarnException {
public:
    explicit TFormWriteRefused(FormWriteRefusal refusal)
        : TZarnException(refusal.Text), refusal_(std::move(refusal))
    {
    }
    const FormWriteRefusal& Refusal() const { return refusal_; }

private:
    FormWriteRefusal refusal_;
};
